// The repository overview's logic: which repositories a filter and a search keep, how they are
// sorted, and how they are grouped by workspace (or by folder when there are no workspaces).
import type { DiscoveredRepo, MergeState, RepoStatus, Workspace } from '../api/types';
import { tildePath } from './format';

export type StatusFilter = 'all' | 'changed' | 'clean' | 'ahead' | 'behind' | 'conflicts' | 'errors';

export const statusFilters: { id: StatusFilter; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'changed', label: 'Changed' },
  { id: 'clean', label: 'Clean' },
  { id: 'ahead', label: 'To push' },
  { id: 'behind', label: 'To pull' },
  { id: 'conflicts', label: 'Conflicts' },
  { id: 'errors', label: 'Unreadable' },
];

/** The filter names outside clients use ("dirty", "conflicted", ...) mapped to the list's own; null when unknown. */
export function filterFromBridge(name: unknown): StatusFilter | null {
  switch (name) {
    case 'all':
    case 'ahead':
    case 'behind':
    case 'clean':
      return name;
    case 'dirty':
      return 'changed';
    case 'conflicted':
      return 'conflicts';
    default:
      return null;
  }
}

export type SortKey = 'alpha' | 'recent' | 'dirtiest' | 'custom';

export const sortKeys: { id: SortKey; label: string }[] = [
  { id: 'alpha', label: 'Name' },
  { id: 'recent', label: 'Last commit' },
  { id: 'dirtiest', label: 'Most changes' },
  { id: 'custom', label: 'My order' },
];

export interface RepoEntry {
  repo: DiscoveredRepo;
  status?: RepoStatus;
  error?: string;
  /** The operation in progress ("rebasing", "merging", ...); null or absent when there is none. */
  operation?: string | null;
  /** The branch the operation works on where the status cannot say (a rebase detaches HEAD). */
  operationBranch?: string | null;
}

/** The operation a merge state says is under way, in the words a row shows; null when none. */
export function operationOf(m: MergeState): string | null {
  if (m.rebasing) return 'rebasing';
  if (m.merging) return 'merging';
  if (m.cherry_picking) return 'cherry-picking';
  if (m.reverting) return 'reverting';
  return null;
}

/**
 * A folder path as typed: trimmed, "~" and "~/..." made absolute with the home folder, repeated
 * and trailing slashes dropped. Null when it is not absolute then (or "~" was used while the
 * home folder is unknown).
 */
export function expandHome(text: string, home: string | null): string | null {
  let p = text.trim();
  if (p === '~' || p.startsWith('~/')) {
    if (!home) return null;
    p = home.replace(/\/+$/, '') + p.slice(1);
  }
  if (!p.startsWith('/')) return null;
  p = p.replace(/\/{2,}/g, '/');
  if (p.length > 1) p = p.replace(/\/+$/, '') || '/';
  return p;
}

export function changeCount(s: RepoStatus | undefined): number {
  if (!s) return 0;
  return s.dirty.staged + s.dirty.unstaged + s.dirty.untracked + s.dirty.conflicted;
}

export function isDirty(s: RepoStatus | undefined): boolean {
  return changeCount(s) > 0;
}

/** Whether the entry passes the status filter. Entries still loading pass only "all". */
export function passesFilter(e: RepoEntry, filter: StatusFilter): boolean {
  if (filter === 'all') return true;
  if (filter === 'errors') return e.error !== undefined;
  const s = e.status;
  if (!s) return false;
  switch (filter) {
    case 'changed':
      return isDirty(s);
    case 'clean':
      return !isDirty(s);
    case 'ahead':
      return s.ahead > 0;
    case 'behind':
      return s.behind > 0;
    case 'conflicts':
      return s.dirty.conflicted > 0;
  }
}

/** Every word of the query must occur in the name, the path, the branch or the last commit. */
export function matchesQuery(e: RepoEntry, query: string): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const hay = [e.repo.name, e.repo.path, e.status?.branch ?? '', e.status?.last_commit?.summary ?? '']
    .join('\n')
    .toLowerCase();
  return words.every((w) => hay.includes(w));
}

const byName = (a: RepoEntry, b: RepoEntry) => {
  const x = a.repo.name.toLowerCase();
  const y = b.repo.name.toLowerCase();
  return x < y ? -1 : x > y ? 1 : a.repo.path < b.repo.path ? -1 : a.repo.path > b.repo.path ? 1 : 0;
};

export function sortEntries(entries: RepoEntry[], key: SortKey, customOrder: string[] = []): RepoEntry[] {
  const out = [...entries];
  switch (key) {
    case 'recent':
      return out.sort(
        (a, b) => (b.status?.last_commit?.timestamp ?? -1) - (a.status?.last_commit?.timestamp ?? -1) || byName(a, b),
      );
    case 'dirtiest':
      return out.sort((a, b) => changeCount(b.status) - changeCount(a.status) || byName(a, b));
    case 'custom': {
      const rank = new Map(customOrder.map((p, i) => [p, i]));
      const r = (e: RepoEntry) => rank.get(e.repo.path) ?? Number.MAX_SAFE_INTEGER;
      return out.sort((a, b) => r(a) - r(b) || byName(a, b));
    }
    default:
      return out.sort(byName);
  }
}

export function asSortKey(value: string | null | undefined): SortKey {
  return value === 'alpha' || value === 'recent' || value === 'dirtiest' || value === 'custom' ? value : 'alpha';
}

export type ListItem =
  | { kind: 'group'; id: string; title: string; subtitle?: string; shown: number; changed: number; collapsed: boolean }
  | { kind: 'repo'; id: string; groupId: string; entry: RepoEntry };

export interface ListOptions {
  filter: StatusFilter;
  query: string;
  /** The user's workspaces (the built-in "Everything" one excluded); null when workspaces are not available. */
  workspaces: Workspace[] | null;
  /** Show only this workspace (flat); null shows every group. */
  onlyWorkspace: Workspace | null;
  sortKey: SortKey;
  collapsed: ReadonlySet<string>;
  /** The home folder, shown as "~" in folder group titles; null when unknown. */
  home?: string | null;
  /** The own order of the groups that are no workspace (folders, "Not in a workspace"). */
  otherOrder?: string[];
}

export const UNASSIGNED = 'unassigned';

function parentGroupTitle(parent: string, home: string | null): string {
  return parent ? tildePath(parent, home) : '/';
}

/** Builds the rows of the list: group headers followed by their repositories. */
export function buildListItems(entries: RepoEntry[], opts: ListOptions): ListItem[] {
  const keep = (e: RepoEntry) => passesFilter(e, opts.filter) && matchesQuery(e, opts.query);
  const items: ListItem[] = [];
  const emit = (id: string, title: string, members: RepoEntry[], sortKey: SortKey, order: string[], subtitle?: string) => {
    const shown = sortEntries(members.filter(keep), sortKey, order);
    if (shown.length === 0 && (opts.query || opts.filter !== 'all')) return;
    const collapsed = opts.collapsed.has(id);
    items.push({
      kind: 'group',
      id,
      title,
      subtitle,
      shown: shown.length,
      changed: shown.filter((e) => isDirty(e.status)).length,
      collapsed,
    });
    if (!collapsed) for (const e of shown) items.push({ kind: 'repo', id: `${id}\u0000${e.repo.path}`, groupId: id, entry: e });
  };

  if (opts.onlyWorkspace) {
    const ws = opts.onlyWorkspace;
    const members = new Set(ws.included_repos);
    emit(`ws:${ws.id}`, ws.name, entries.filter((e) => members.has(e.repo.path)), opts.sortKey, ws.custom_order);
    return items;
  }

  if (opts.workspaces && opts.workspaces.length > 0) {
    const assigned = new Set<string>();
    for (const ws of opts.workspaces) {
      const members = new Set(ws.included_repos);
      for (const p of members) assigned.add(p);
      emit(`ws:${ws.id}`, ws.name, entries.filter((e) => members.has(e.repo.path)), opts.sortKey, ws.custom_order);
    }
    const rest = entries.filter((e) => !assigned.has(e.repo.path));
    if (rest.length > 0) emit(UNASSIGNED, 'Not in a workspace', rest, opts.sortKey, opts.otherOrder ?? []);
    return items;
  }

  // No workspaces: group by the folder each repository sits in.
  const byParent = new Map<string, RepoEntry[]>();
  for (const e of entries) {
    const list = byParent.get(e.repo.parent);
    if (list) list.push(e);
    else byParent.set(e.repo.parent, [e]);
  }
  const parents = [...byParent.keys()].sort((a, b) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1));
  for (const parent of parents) {
    emit(`dir:${parent}`, parentGroupTitle(parent, opts.home ?? null), byParent.get(parent)!, opts.sortKey, opts.otherOrder ?? []);
  }
  return items;
}

/** Totals for the header line. */
export function summarize(entries: RepoEntry[]) {
  let loaded = 0;
  let changed = 0;
  let ahead = 0;
  let behind = 0;
  let conflicts = 0;
  let errors = 0;
  for (const e of entries) {
    if (e.error !== undefined) errors++;
    if (!e.status) continue;
    loaded++;
    if (isDirty(e.status)) changed++;
    if (e.status.ahead > 0) ahead++;
    if (e.status.behind > 0) behind++;
    if (e.status.dirty.conflicted > 0) conflicts++;
  }
  return { total: entries.length, loaded, changed, ahead, behind, conflicts, errors };
}
