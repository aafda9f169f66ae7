// The commit graph: one row per commit with its lane drawing, refs, summary, author and age.
// Only the rows in view are drawn; the next page is asked for as the end comes into view.
import { useCallback, useMemo, type KeyboardEvent } from 'react';
import type { CommitInfo, GraphRow, RefMap } from '../../api/types';
import { VirtualList } from '../../components/ui';
import { fullDate, relativeTime } from '../../lib/format';
import { laneColours, laneWidth, nodeCentre, rowColumns, rowHeight, rowSegments, segmentPath } from './graph';

// Beyond this many lanes the drawing is cut, so the summaries keep some room.
const maxDrawnLanes = 16;

function GraphCell({ row, columns }: { row: GraphRow; columns: number }) {
  const width = columns * laneWidth;
  const { cx, cy } = nodeCentre(row);
  return (
    <svg className="qm-graph-cell" width={width} height={rowHeight} aria-hidden="true">
      {rowSegments(row).map((s, i) => (
        <path key={i} d={segmentPath(s)} className={`qm-lane qm-lane-${s.colour % laneColours}`} />
      ))}
      <circle
        cx={cx}
        cy={cy}
        r={row.parents.length > 1 ? 3.5 : 4.5}
        className={`qm-node qm-lane-${row.lane % laneColours}${row.unpushed ? ' qm-node-unpushed' : ''}`}
      />
    </svg>
  );
}

export function RefBadges({ refs, oid }: { refs: RefMap; oid: string }) {
  const list = refs[oid];
  if (!list || list.length === 0) return null;
  return (
    <span className="qm-refs">
      {list.map((r) => (
        <span key={`${r.kind}:${r.name}`} className={`qm-ref qm-ref-${r.kind}${r.is_head ? ' qm-ref-head' : ''}`}>
          {r.name}
        </span>
      ))}
    </span>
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
  // One width for every row, so the summaries line up whatever each row draws.
  const columns = useMemo(
    () =>
      graph ? Math.min(maxDrawnLanes, commits.reduce((n, c) => Math.max(n, rowColumns(c as unknown as GraphRow)), 1)) : 0,
    [graph, commits],
  );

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
      tabIndex={0}
      onKeyDown={onKeyDown}
      aria-label={`${label}: arrow keys move the selection${onMenu ? ', the context-menu key or Shift+F10 opens the commit\'s menu' : ''}`}
      onContextMenu={(e) => {
        if (!onMenu) return;
        e.preventDefault();
        // A right click opens the menu of the row under the pointer; the key, that of the selection.
        const oid = (e.target as HTMLElement).closest('[data-oid]')?.getAttribute('data-oid');
        const hit = oid ? commits.find((c) => c.oid === oid) : undefined;
        if (!hit) {
          // The key sends the event to the focused list itself; a click beside the rows opens nothing.
          if (e.target === e.currentTarget) menuForSelected(e.currentTarget);
          return;
        }
        onSelect(hit);
        onMenu(hit, { x: e.clientX, y: e.clientY });
      }}
    >
      <VirtualList
        items={commits}
        rowHeight={rowHeight}
        itemKey={(c) => c.oid}
        label={label}
        onRangeChange={onRange}
        scrollToIndex={index >= 0 ? index : null}
        renderRow={(c) => (
          <div
            role="listitem"
            className={`qm-commit-row${c.oid === selected ? ' qm-commit-row-selected' : ''}`}
            aria-selected={c.oid === selected}
            onClick={() => onSelect(c)}
            data-oid={c.oid}
          >
            {graph && <GraphCell row={c as unknown as GraphRow} columns={columns} />}
            <span className="qm-commit-summary">
              <RefBadges refs={refs} oid={c.oid} />
              {c.summary}
            </span>
            <span className="qm-commit-author">{c.author_name}</span>
            <span className="qm-commit-oid">{c.short_oid}</span>
            <span className="qm-commit-age" title={fullDate(c.timestamp)}>
              {relativeTime(c.timestamp)}
            </span>
          </div>
        )}
      />
    </div>
  );
}
