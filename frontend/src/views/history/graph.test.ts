import { describe, expect, it } from 'vitest';
import type { GraphRow } from '../../api/types';
import { blameRows } from './blame';
import { commitInfo, graphRow } from './fixtures';
import { rowColumns, rowSegments, segmentPath, type Segment } from './graph';

const row = (lane: Partial<GraphRow>) => graphRow(commitInfo('o'), lane);

const key = (s: Segment) => `${s.part}:${s.from}->${s.to}`;

describe('lines of a graph row', () => {
  it.each([
    ['the tip of a linear history only leaves downwards', row({ edges: [0] }), ['bottom:0->0'], 1],
    ['a middle commit is entered and left in its lane', row({ incoming: true, edges: [0] }), ['top:0->0', 'bottom:0->0'], 1],
    ['a root commit ends its line', row({ incoming: true }), ['top:0->0'], 1],
    [
      'a second tip beside a running line starts a new lane while the first passes',
      row({ lane: 1, pass_through: [0], edges: [1] }),
      ['through:0->0', 'bottom:1->1'],
      2,
    ],
    [
      'the common parent takes in the joining lane',
      row({ lane: 0, incoming: true, joins: [1], edges: [0] }),
      ['top:0->0', 'top:1->0', 'bottom:0->0'],
      2,
    ],
    [
      'a merge leaves towards each parent',
      row({ lane: 0, incoming: true, edges: [0, 2], pass_through: [1] }),
      ['through:1->1', 'top:0->0', 'bottom:0->0', 'bottom:0->2'],
      3,
    ],
  ])('%s', (_name, r, segs, columns) => {
    expect(rowSegments(r).map(key)).toEqual(segs);
    expect(rowColumns(r)).toBe(columns);
  });

  it('colours a merge\'s second parent in its own lane and the first in the commit\'s', () => {
    const segs = rowSegments(row({ lane: 1, incoming: true, edges: [1, 3] }));
    expect(segs.filter((s) => s.part === 'bottom').map((s) => s.colour)).toEqual([1, 3]);
  });

  it('draws lines that meet the next row at the same point', () => {
    // Bottom of one row and top of the next share the column's x at the row edge.
    const bottom = segmentPath({ from: 0, to: 2, part: 'bottom', colour: 2 });
    const top = segmentPath({ from: 2, to: 2, part: 'top', colour: 2 });
    const endX = bottom.split(' ').slice(-2)[0];
    expect(top.startsWith(`M${endX} 0`)).toBe(true);
  });
});

describe('blame runs', () => {
  it('names a commit once per run of its lines, again when it comes back', () => {
    const line = (n: number, oid: string) => ({
      line_number: n,
      commit_oid: oid,
      commit_short_oid: oid,
      author_name: '',
      author_email: '',
      timestamp: 0,
      summary: '',
      content: '',
    });
    const rows = blameRows([line(1, 'a'), line(2, 'a'), line(3, 'b'), line(4, 'a')]);
    expect(rows.map((r) => r.runStart)).toEqual([true, false, true, true]);
  });
});
