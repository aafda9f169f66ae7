// Blame lines grouped into runs of one commit, so the commit is named once per run.
import type { BlameLine } from '../../api/types';

export interface BlameRow extends BlameLine {
  /** True on the first line of a run of lines from the same commit. */
  runStart: boolean;
}

export function blameRows(lines: BlameLine[]): BlameRow[] {
  return lines.map((l, i) => ({ ...l, runStart: i === 0 || lines[i - 1].commit_oid !== l.commit_oid }));
}
