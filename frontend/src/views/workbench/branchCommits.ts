// The commits the workbench offers to tag and cherry-pick: those of the current branch, those of
// another branch that the current one lacks (what a cherry-pick can bring over), or the newest of
// every branch as the history graph walks them.
import { api } from '../../api/commands';
import type { CommitInfo, RefMap } from '../../api/types';

/** Where the listed commits come from: "" the current branch, "all", or "local:NAME" / "remote:NAME". */
export type CommitSource = string;

export const currentSource: CommitSource = '';
export const allSource: CommitSource = 'all';
export const branchSource = (name: string, remote: boolean): CommitSource => `${remote ? 'remote' : 'local'}:${name}`;

/** The most commits a list shows. */
export const shownCommits = 40;
/** The graph is read this many commits at a time, and no further than `graphLimit`. */
const graphPage = 300;
const graphLimit = 2000;

/** The commit a branch points at, from the repository's references. */
export function branchTip(refs: RefMap, name: string, remote: boolean): string | null {
  const kind = remote ? 'remote' : 'branch';
  for (const [oid, list] of Object.entries(refs)) if (list.some((r) => r.kind === kind && r.name === name)) return oid;
  return null;
}

function headOf(refs: RefMap): string | null {
  for (const [oid, list] of Object.entries(refs)) if (list.some((r) => r.kind === 'head')) return oid;
  return null;
}

/** The commits among `rows` reachable from `from` (itself included). */
function reachable(rows: Map<string, CommitInfo>, from: string | null): Set<string> {
  const seen = new Set<string>();
  const todo = from ? [from] : [];
  while (todo.length) {
    const oid = todo.pop()!;
    const c = rows.get(oid);
    if (!c || seen.has(oid)) continue;
    seen.add(oid);
    todo.push(...c.parents);
  }
  return seen;
}

/**
 * The commits of `rows` (in the graph's order: every commit before its parents, so the stretch
 * read so far holds every path from a tip down to any commit in it) that are reachable from
 * `tip` and not from `head`, in that order.
 */
export function onlyOn(rows: CommitInfo[], tip: string, head: string | null): CommitInfo[] {
  const byOid = new Map(rows.map((c) => [c.oid, c]));
  const theirs = reachable(byOid, tip);
  const ours = reachable(byOid, head);
  return rows.filter((c) => theirs.has(c.oid) && !ours.has(c.oid));
}

export interface SourceCommits {
  commits: CommitInfo[];
  /** More of them lie beyond what was read or shown. */
  more: boolean;
  /**
   * Of a branch's commits, those the current branch already holds a copy of (a cherry-pick keeps
   * the subject and the author): the short id of that copy, by the listed commit's id.
   */
  picked?: Record<string, string>;
}

const sameChange = (c: CommitInfo) => `${c.summary}\u0000${c.author_name}\u0000${c.author_email}`;

/** The commits of `theirs` whose subject and author a commit of `ours` repeats, with that commit's short id. */
export function pickedCopies(theirs: CommitInfo[], ours: CommitInfo[]): Record<string, string> {
  const copies = new Map<string, string>();
  for (const c of ours) if (!copies.has(sameChange(c))) copies.set(sameChange(c), c.short_oid);
  const picked: Record<string, string> = {};
  for (const c of theirs) {
    const copy = copies.get(sameChange(c));
    if (copy) picked[c.oid] = copy;
  }
  return picked;
}

/**
 * Reads the commits of a source. A branch's own commits come from the graph of every branch,
 * read until the branch's tip and one page past it (its older commits follow the tip).
 */
export async function readSourceCommits(repoPath: string, source: CommitSource): Promise<SourceCommits> {
  if (source === currentSource) {
    const commits = await api.log(repoPath, shownCommits + 1);
    return { commits: commits.slice(0, shownCommits), more: commits.length > shownCommits };
  }
  const rows: CommitInfo[] = [];
  let lanes: (string | null)[] = [];
  const page = async () => {
    const p = await api.graphPage(repoPath, true, rows.length, graphPage, lanes);
    rows.push(...p.rows);
    lanes = p.lanes;
    return p.has_more;
  };
  if (source === allSource) {
    const more = await page();
    return { commits: rows.slice(0, shownCommits), more: more || rows.length > shownCommits };
  }
  const [kind, ...rest] = source.split(':');
  const name = rest.join(':');
  const refs = await api.refs(repoPath);
  const tip = branchTip(refs, name, kind === 'remote');
  if (!tip) throw new Error(`The branch ${name} is gone. Choose another one.`);
  let more = await page();
  while (more && rows.length < graphLimit && !rows.some((c) => c.oid === tip)) more = await page();
  if (more && rows.length < graphLimit) more = await page();
  const head = headOf(refs);
  const own = onlyOn(rows, tip, head);
  const shown = own.slice(0, shownCommits);
  const picked = head ? pickedCopies(shown, onlyOn(rows, head, tip)) : {};
  return { commits: shown, more: own.length > shownCommits || (more && own.length > 0), picked };
}
