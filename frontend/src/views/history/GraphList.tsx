// The commit graph: one row per commit with its lane drawing, refs, summary, author and age.
// Only the rows in view are drawn; the next page is asked for as the end comes into view.
import { useCallback, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import type { CommitInfo, GraphRow, RefMap } from '../../api/types';
import { VirtualList } from '../../components/ui';
import { fullDate, relativeTime } from '../../lib/format';
import { useWidth } from '../../lib/useWidth';
import { followDrag } from '../../lib/pointerDrag';
import { lanePitch, laneColours, laneWidth, nodeCentre, rowColumns, rowHeight, rowSegments, segmentPath } from './graph';

/** The widths the user gave the graph and author columns (kept across restarts), in pixels. */
export interface ColumnWidths {
  graph: number;
  author: number;
}

export const defaultColumns: ColumnWidths = { graph: 112, author: 120 };
const limits = { graph: [28, 320], author: [0, 320] } as const;
const columnsKey = 'qm.historyColumns';
/** What a subject keeps at least before other columns give way; the id and age columns' widths. */
const subjectRoom = 180;
const oidWidth = 72;
const ageWidth = 90;

function clampColumn(which: keyof ColumnWidths, w: number): number {
  const [lo, hi] = limits[which];
  return Math.round(Math.max(lo, Math.min(hi, w)));
}

function readColumns(): ColumnWidths {
  try {
    const v = JSON.parse(localStorage.getItem(columnsKey) ?? 'null') as Partial<ColumnWidths> | null;
    if (v && typeof v === 'object')
      return {
        graph: clampColumn('graph', Number(v.graph ?? defaultColumns.graph)),
        author: clampColumn('author', Number(v.author ?? defaultColumns.author)),
      };
  } catch {
    // A damaged value gives the defaults.
  }
  return defaultColumns;
}

/**
 * The columns a list of `listWidth` pixels draws: the subject keeps `subjectRoom`, and the
 * commit id, then the author, then the graph's width give way (in that order) when it would not;
 * the graph never below `graphLeast` (its least, or the width its column's title reads in).
 * An unknown width draws what was asked.
 */
export function fitColumns(
  listWidth: number | null,
  want: ColumnWidths,
  graphLeast: number = limits.graph[0],
): { graph: number; author: number; oid: boolean } {
  if (listWidth === null) return { ...want, oid: true };
  const fixed = ageWidth + 24;
  let oid = true;
  let { graph, author } = want;
  const left = () => listWidth - fixed - graph - author - (oid ? oidWidth : 0);
  if (left() < subjectRoom) oid = false;
  if (left() < subjectRoom) author = Math.max(0, author - (subjectRoom - left()));
  if (author < 24) author = 0;
  if (left() < subjectRoom) graph = Math.max(Math.min(graph, graphLeast), graph - (subjectRoom - left()));
  return { graph, author, oid };
}

function GraphCell({ row, columns, width }: { row: GraphRow; columns: number; width: number }) {
  // Lanes squeeze together rather than push the subject away; past the narrowest they are cut.
  const pitch = lanePitch(columns, width);
  const { cx, cy } = nodeCentre(row, pitch);
  const radius = Math.max(2, Math.min(row.parents.length > 1 ? 3.5 : 4.5, pitch / 2 - 0.5));
  return (
    <svg className="qm-graph-cell" width={width} height={rowHeight} aria-hidden="true" data-pitch={pitch}>
      {rowSegments(row).map((s, i) => (
        <path key={i} d={segmentPath(s, pitch)} className={`qm-lane qm-lane-${s.colour % laneColours}`} />
      ))}
      {row.shallow && (
        // Where a shallow clone's history is cut: the line would go on to parents not fetched.
        <path d={`M ${cx} ${cy} L ${cx} ${rowHeight}`} className={`qm-lane qm-lane-cut qm-lane-${row.lane % laneColours}`} />
      )}
      <circle
        cx={cx}
        cy={cy}
        r={radius}
        className={`qm-node qm-lane-${row.lane % laneColours}${row.unpushed ? ' qm-node-unpushed' : ''}`}
      />
    </svg>
  );
}

/** Labels drawn on a row before the rest are counted in a "+N", so the subject stays readable. */
const shownRefs = 2;

export function RefBadges({ refs, oid }: { refs: RefMap; oid: string }) {
  const list = refs[oid];
  if (!list || list.length === 0) return null;
  const rest = list.slice(shownRefs);
  return (
    <span className="qm-refs" title={list.map((r) => r.name).join(', ')}>
      {list.slice(0, shownRefs).map((r) => (
        <span key={`${r.kind}:${r.name}`} className={`qm-ref qm-ref-${r.kind}${r.is_head ? ' qm-ref-head' : ''}`}>
          {r.name}
        </span>
      ))}
      {rest.length > 0 && <span className="qm-ref qm-ref-more">+{rest.length}</span>}
    </span>
  );
}

/** A drag handle between two column titles; the arrow keys move it too. */
function ColumnHandle({
  label,
  value,
  which,
  onChange,
}: {
  label: string;
  value: number;
  which: keyof ColumnWidths;
  onChange: (w: number) => void;
}) {
  const [lo, hi] = limits[which];
  // The author column's handle sits on its left edge: dragging right narrows it.
  const sign = which === 'author' ? -1 : 1;
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const start = value;
    followDrag(e, (dx) => onChange(start + sign * dx));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? 40 : 8;
    if (e.key === 'ArrowRight') onChange(value + sign * step);
    else if (e.key === 'ArrowLeft') onChange(value - sign * step);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <div
      className="qm-col-handle"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={value}
      aria-valuemin={lo}
      aria-valuemax={hi}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}

export interface CommitListProps<T extends CommitInfo> {
  commits: T[];
  refs: RefMap;
  selected: string | null;
  onSelect: (commit: T) => void;
  label: string;
  /** Asked when the drawn rows come near the end of what is loaded. */
  onNearEnd?: () => void;
  graph?: boolean;
  /** Asked to open the context menu of a commit at a point of the page. */
  onMenu?: (commit: T, at: { x: number; y: number }) => void;
}

/** A keyboard-driven list of commits, with or without the graph column. */
export function CommitList<T extends CommitInfo>({ commits, refs, selected, onSelect, label, onNearEnd, graph, onMenu }: CommitListProps<T>) {
  const index = selected ? commits.findIndex((c) => c.oid === selected) : -1;
  const idBase = `qm-commits-${useId().replace(/:/g, '')}`;
  // One pitch for every row, so the lines meet from row to row and the summaries line up.
  const columns = useMemo(
    () => (graph ? commits.reduce((n, c) => Math.max(n, rowColumns(c as unknown as GraphRow)), 1) : 0),
    [graph, commits],
  );
  const [widths, setWidths] = useState<ColumnWidths>(readColumns);
  const setWidth = (which: keyof ColumnWidths, w: number) =>
    setWidths((cur) => {
      const next = { ...cur, [which]: clampColumn(which, w) };
      try {
        localStorage.setItem(columnsKey, JSON.stringify(next));
      } catch {
        // Not kept: the widths hold until the view closes.
      }
      return next;
    });
  const [listRef, listWidth] = useWidth();
  // The graph column's title reads whole: the column is never narrower than its title's text.
  const graphTitle = useRef<HTMLSpanElement>(null);
  const [titleWidth, setTitleWidth] = useState(0);
  useLayoutEffect(() => {
    const w = Math.ceil(graphTitle.current?.getBoundingClientRect().width ?? 0);
    if (w !== titleWidth) setTitleWidth(w);
  });
  const least = Math.max(limits.graph[0], titleWidth);
  // A graph narrower than its lanes need at full width is only as wide as they need.
  const wanted = { ...widths, graph: Math.max(least, Math.min(widths.graph, columns * laneWidth)) };
  const fit = fitColumns(listWidth, graph ? wanted : { ...wanted, graph: 0 }, least);

  // From the keyboard the menu belongs to the selected commit and opens under its row.
  const menuForSelected = (list: HTMLElement) => {
    if (!onMenu || index < 0) return false;
    const row = list.querySelector(`[data-oid="${commits[index].oid}"]`) ?? list;
    const r = row.getBoundingClientRect();
    onMenu(commits[index], { x: r.left + 24, y: r.bottom });
    return true;
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      if (menuForSelected(e.currentTarget)) e.preventDefault();
      return;
    }
    let next = -1;
    if (e.key === 'ArrowDown') next = Math.min(commits.length - 1, index + 1);
    else if (e.key === 'ArrowUp') next = Math.max(0, index - 1);
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = commits.length - 1;
    if (next < 0 || next === index) return;
    e.preventDefault();
    onSelect(commits[next]);
  };

  const onRange = useCallback(
    (_start: number, end: number) => {
      if (onNearEnd && end >= commits.length - 20) onNearEnd();
    },
    [onNearEnd, commits.length],
  );

  return (
    <div
      className="qm-commit-list"
      ref={listRef}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => {
        if (!onMenu) return;
        e.preventDefault();
        // A right click opens the menu of the row under the pointer; the key, that of the selection.
        const oid = (e.target as HTMLElement).closest('[data-oid]')?.getAttribute('data-oid');
        const hit = oid ? commits.find((c) => c.oid === oid) : undefined;
        if (!hit) {
          // The key sends the event to the focused list itself; a click beside the rows opens nothing.
          if ((e.target as HTMLElement).getAttribute('role') === 'listbox') menuForSelected(e.currentTarget);
          return;
        }
        onSelect(hit);
        onMenu(hit, { x: e.clientX, y: e.clientY });
      }}
    >
      <div className="qm-commit-columns">
        {graph && (
          <>
            <span className="qm-col-title" style={{ width: fit.graph }}>
              <span ref={graphTitle}>Graph</span>
            </span>
            <ColumnHandle label="Width of the graph column" value={widths.graph} which="graph" onChange={(w) => setWidth('graph', w)} />
          </>
        )}
        <span className="qm-col-title qm-col-subject">Subject</span>
        <ColumnHandle label="Width of the author column" value={widths.author} which="author" onChange={(w) => setWidth('author', w)} />
        {fit.author > 0 && (
          <span className="qm-col-title" style={{ width: fit.author }}>
            Author
          </span>
        )}
        {fit.oid && <span className="qm-col-title qm-col-oid">Commit</span>}
        <span className="qm-col-title qm-col-age">Date</span>
      </div>
      <span id={`${idBase}-keys`} className="visually-hidden">
        {`Arrow keys move the selection${onMenu ? '; the context-menu key or Shift+F10 opens the commit\'s menu' : ''}.`}
      </span>
      <VirtualList
        items={commits}
        rowHeight={rowHeight}
        itemKey={(c) => c.oid}
        label={label}
        onRangeChange={onRange}
        scrollToIndex={index >= 0 ? index : null}
        listbox={{ activeId: index >= 0 ? `${idBase}-${commits[index].oid}` : null, describedBy: `${idBase}-keys` }}
        renderRow={(c) => (
          <div
            role="option"
            id={`${idBase}-${c.oid}`}
            className={`qm-commit-row${c.oid === selected ? ' qm-commit-row-selected' : ''}`}
            aria-selected={c.oid === selected}
            onClick={() => onSelect(c)}
            data-oid={c.oid}
          >
            {graph && <GraphCell row={c as unknown as GraphRow} columns={columns} width={fit.graph} />}
            <span className="qm-commit-summary" title={c.summary}>
              <RefBadges refs={refs} oid={c.oid} />
              <span className="qm-commit-subject">{c.summary}</span>
              {(c as Partial<GraphRow>).shallow && (
                <span className="qm-history-cut" title="A shallow clone: the commits before this one were not fetched">
                  history cut
                </span>
              )}
            </span>
            {fit.author > 0 && (
              <span className="qm-commit-author" style={{ flexBasis: fit.author }}>
                {c.author_name}
              </span>
            )}
            {fit.oid && <span className="qm-commit-oid">{c.short_oid}</span>}
            <span className="qm-commit-age" title={fullDate(c.timestamp)}>
              {relativeTime(c.timestamp)}
            </span>
          </div>
        )}
      />
    </div>
  );
}
