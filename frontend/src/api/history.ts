// A repository's history as its views read it: graph pages that continue one another, search,
// and the two sides of a file changed by a commit.
import { api } from './commands';
import type { CommitFileChange, CommitGraphPage, GraphRow, RefMap, TagInfo } from './types';

export const graphPageSize = 200;

/** The rows shown so far and what the next page needs to continue their lines. */
export interface GraphState {
  rows: GraphRow[];
  lanes: (string | null)[];
  hasMore: boolean;
  headOid: string | null;
}

export const emptyGraph: GraphState = { rows: [], lanes: [], hasMore: true, headOid: null };

/** Appends a page; the lane list the page ends with is what the next call must hand back. */
export function appendPage(state: GraphState, page: CommitGraphPage): GraphState {
  return {
    rows: [...state.rows, ...page.rows],
    lanes: page.lanes,
    hasMore: page.has_more,
    headOid: state.rows.length === 0 ? page.head_oid : state.headOid,
  };
}

/**
 * The reference map with each annotated tag moved from its tag object to the commit it tags, so
 * the label stands on the commit in a history (the map files it under the tag object's id).
 */
export function labelsOnCommits(refs: RefMap, tags: TagInfo[]): RefMap {
  const out: RefMap = {};
  const add = (oid: string, r: RefMap[string][number]) => (out[oid] ??= []).push(r);
  const moved = new Map(tags.filter((t) => t.is_annotated && t.oid !== t.target_oid).map((t) => [`${t.oid}\n${t.name}`, t.target_oid]));
  for (const [oid, list] of Object.entries(refs)) {
    for (const r of list) add(r.kind === 'tag' ? moved.get(`${oid}\n${r.name}`) ?? oid : oid, r);
  }
  // A moved tag keeps the map's order of kinds on its commit: HEAD, branches, tags, remotes.
  const rank = (k: string) => ['head', 'branch', 'tag', 'remote'].indexOf(k);
  for (const list of Object.values(out)) list.sort((a, b) => rank(a.kind) - rank(b.kind));
  return out;
}

/** The labels of a repository's commits; the tag list is read only when there are tags. */
export async function commitLabels(path: string): Promise<RefMap> {
  const refs = await api.refs(path);
  const hasTags = Object.values(refs).some((list) => list.some((r) => r.kind === 'tag'));
  if (!hasTags) return refs;
  const tags = await api.tags(path).catch(() => [] as TagInfo[]);
  return labelsOnCommits(refs, tags);
}

export async function loadNextPage(path: string, state: GraphState, all: boolean, limit = graphPageSize) {
  const page = await api.graphPage(path, all, state.rows.length, limit, state.lanes);
  return appendPage(state, page);
}

function headOf(refs: RefMap): string | null {
  for (const [oid, list] of Object.entries(refs)) if (list.some((r) => r.kind === 'head')) return oid;
  return null;
}

/**
 * Whether the graph drawn from `rows` may no longer be the repository's after its labels went
 * from `before` to `after`. The graph of the current branch changes only when HEAD moves. The
 * graph of every branch changes when a label leaves a commit (what only it held may be gone) or
 * lands on one not drawn yet (it may be new); a branch or tag added on a drawn commit changes
 * nothing, so the list keeps its place.
 */
export function graphOutdated(before: RefMap, after: RefMap, rows: { oid: string }[], all: boolean): boolean {
  if (headOf(before) !== headOf(after)) return true;
  if (!all) return false;
  if (Object.keys(before).some((oid) => !(oid in after))) return true;
  const drawn = new Set(rows.map((r) => r.oid));
  return Object.keys(after).some((oid) => !(oid in before) && !drawn.has(oid));
}

export const searchModes = [
  { id: 'all', label: 'Everything' },
  { id: 'message', label: 'Message' },
  { id: 'author', label: 'Author' },
  { id: 'file', label: 'File' },
  { id: 'oid', label: 'Commit id' },
] as const;

export type SearchMode = (typeof searchModes)[number]['id'];

export const searchLimit = 500;

/** How far a running search has come, as its progress events tell. */
export interface SearchProgress {
  search_id: string;
  path: string;
  scanned: number;
  matched: number;
}

export const searchProgressEvent = 'log_search::progress';

/** A search over the branches the user ticked; `searchId` lets it report progress and be stopped. */
export function searchLog(path: string, query: string, mode: SearchMode, all = false, searchId?: string) {
  return api.logSearch(path, query, mode, searchLimit, { all, searchId });
}

/** Asks the search with this id to stop; it answers with what it found so far. */
export function stopSearch(path: string, searchId: string) {
  return api.logSearch(path, '', 'all', searchLimit, { searchId });
}

export interface SidePair {
  original: string;
  modified: string;
  /** Set when either side cannot be shown as text. */
  binary: boolean;
}

/**
 * The file before and after a commit. An added file has no "before", a deleted one no "after";
 * a renamed file is read under its old name from the parent. A root commit has no parent, so
 * everything in it counts as added.
 */
export async function commitFileSides(
  path: string,
  commit: { oid: string; parents: string[] },
  change: CommitFileChange,
): Promise<SidePair> {
  if (change.binary) return { original: '', modified: '', binary: true };
  const parent = commit.parents[0] ?? null;
  const before = parent && change.status !== 'added' ? api.fileAtRevision(path, change.old_path ?? change.path, parent) : null;
  const after = change.status !== 'deleted' ? api.fileAtRevision(path, change.path, commit.oid) : null;
  const [original, modified] = await Promise.all([before ?? Promise.resolve(''), after ?? Promise.resolve('')]);
  return { original, modified, binary: false };
}
