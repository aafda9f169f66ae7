// Turns one graph row's lane data into the lines drawn beside it. A row is one cell of fixed
// height; the commit's node sits in the middle of its lane. Lines entering from above end at the
// node (its own lane and the lanes that join it), lines leaving below start at it (one per
// parent), and the other occupied lanes pass straight through.
import type { GraphRow } from '../../api/types';

export const laneWidth = 14;
export const rowHeight = 30;
export const laneColours = 8;

export interface Segment {
  /** Column the line starts in (top) and ends in (bottom), and which half of the row it spans. */
  from: number;
  to: number;
  part: 'top' | 'bottom' | 'through';
  /** The lane whose colour the line takes. */
  colour: number;
}

export function rowSegments(row: GraphRow): Segment[] {
  const segs: Segment[] = [];
  for (const p of row.pass_through) segs.push({ from: p, to: p, part: 'through', colour: p });
  if (row.incoming) segs.push({ from: row.lane, to: row.lane, part: 'top', colour: row.lane });
  for (const j of row.joins) segs.push({ from: j, to: row.lane, part: 'top', colour: j });
  row.edges.forEach((e, i) => {
    // The first parent continues the commit's own line; a merge's other parents branch off in theirs.
    segs.push({ from: row.lane, to: e, part: 'bottom', colour: i === 0 ? row.lane : e });
  });
  return segs;
}

/** How many columns the row's drawing needs. */
export function rowColumns(row: GraphRow): number {
  return Math.max(row.lane, ...row.joins, ...row.pass_through, ...row.edges, 0) + 1;
}

/** The narrowest lane a drawing is squeezed to before lanes beyond its width are cut off. */
export const minLaneWidth = 4;

/**
 * The distance between lanes when `columns` lanes share `width` pixels: the full lane width when
 * they fit, else squeezed (down to `minLaneWidth`), so a wide history keeps a narrow column.
 */
export function lanePitch(columns: number, width: number): number {
  if (columns <= 0) return laneWidth;
  return Math.max(minLaneWidth, Math.min(laneWidth, Math.floor((width / columns) * 10) / 10));
}

const x = (col: number, pitch: number) => col * pitch + pitch / 2;

/** The SVG path of a segment: straight where it stays in its column, a curve where it moves. */
export function segmentPath(s: Segment, pitch = laneWidth): string {
  const mid = rowHeight / 2;
  const [y0, y1] = s.part === 'top' ? [0, mid] : s.part === 'bottom' ? [mid, rowHeight] : [0, rowHeight];
  const x0 = x(s.from, pitch);
  const x1 = x(s.to, pitch);
  if (x0 === x1) return `M${x0} ${y0}L${x1} ${y1}`;
  const ym = (y0 + y1) / 2;
  return `M${x0} ${y0}C${x0} ${ym} ${x1} ${ym} ${x1} ${y1}`;
}

export function nodeCentre(row: GraphRow, pitch = laneWidth): { cx: number; cy: number } {
  return { cx: x(row.lane, pitch), cy: rowHeight / 2 };
}
