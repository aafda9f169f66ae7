// Records of the history views' tests, built with only the fields a case cares about.
import type { CommitInfo, GraphRow } from '../../api/types';

export function commitInfo(oid: string, summary = oid, parents: string[] = []): CommitInfo {
  return { oid, short_oid: oid.slice(0, 7), summary, author_name: 'Ada', author_email: 'ada@example.com', timestamp: 1700000000, parents };
}

/** A graph row; with no lane data given, a commit that starts its own line and has no parents. */
export function graphRow(commit: CommitInfo, lane: Partial<GraphRow> = {}): GraphRow {
  return { ...commit, lane: 0, incoming: false, joins: [], pass_through: [], edges: [], unpushed: false, ...lane };
}
