// The repository overview's logic: which repositories a filter and a search keep, how they are
// sorted, and how they are grouped by workspace (or by folder when there are no workspaces).
import type { CommitInfo, DirtyCounts, DiscoveredRepo, MergeState, RepoStatus, Workspace } from '../api/types';
import { tildePath } from './format';
import { spanEnd, spanStart } from './pageProfile';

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

/**
 * What the list keeps of a repository's status (see listStatus in state/repoStatuses): what its
 * rows, filters, sorts and totals show.
 */
export interface ListStatus {
  branch: string | null;
  detached: boolean;
  ahead: number;
  behind: number;
  upstream: string | null;
  dirty: DirtyCounts;
  last_commit: Pick<CommitInfo, 'short_oid' | 'summary' | 'timestamp'> | null;
  last_fetched: number | null;
  /** How many remotes the repository has. */
  remote_count: number;
}

export interface RepoEntry {
  repo: DiscoveredRepo;
  status?: ListStatus;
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

export function changeCount(s: Pick<RepoStatus, 'dirty'> | undefined): number {
  if (!s) return 0;
  return s.dirty.staged + s.dirty.unstaged + s.dirty.untracked + s.dirty.conflicted;
}

export function isDirty(s: Pick<RepoStatus, 'dirty'> | undefined): boolean {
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

/** The words of a search, lower-cased; none for an empty one. */
export function queryWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean);
}

// What the search looks through for each entry, lower-cased.
function searchText(e: RepoEntry): string {
  return `${e.repo.name}\n${e.repo.path}\n${e.status?.branch ?? ''}\n${e.status?.last_commit?.summary ?? ''}`.toLowerCase();
}

function hasWords(hay: string, words: string[]): boolean {
  for (const w of words) if (!hay.includes(w)) return false;
  return true;
}

/** Every word of the query must occur in the name, the path, the branch or the last commit. */
export function matchesQuery(e: RepoEntry, query: string): boolean {
  const words = queryWords(query);
  return words.length === 0 || hasWords(searchText(e), words);
}

// By lower-cased name, then by path.
const byNameThenPath = (name: string, path: string, otherName: string, otherPath: string) =>
  name < otherName ? -1 : name > otherName ? 1 : path < otherPath ? -1 : path > otherPath ? 1 : 0;

/**
 * The places `members` (into `entries`) in name order (ties by path). Given in that order
 * already (as the saved list and the folder search give them), they are not sorted: that is
 * told by comparing neighbours, each name lower-cased once and nothing else made per entry. A
 * sort makes each entry's key once, not once per comparison: a list of thousands compares
 * hundreds of thousands of times.
 */
function placesByName(entries: RepoEntry[], members: number[]): number[] {
  let name = '';
  let path = '';
  let ordered = true;
  for (let j = 0; ordered && j < members.length; j++) {
    const r = entries[members[j]].repo;
    const n = r.name.toLowerCase();
    ordered = j === 0 || byNameThenPath(name, path, n, r.path) <= 0;
    name = n;
    path = r.path;
  }
  if (ordered) return members;
  const names = members.map((i) => entries[i].repo.name.toLowerCase());
  const order = members.map((_, j) => j);
  order.sort((x, y) => byNameThenPath(names[x], entries[members[x]].repo.path, names[y], entries[members[y]].repo.path));
  return order.map((j) => members[j]);
}

// What the status-dependent orders compare first; ties keep the name order (the sort is stable).
const recentKey = (e: RepoEntry) => e.status?.last_commit?.timestamp ?? -1;
const changesKey = (e: RepoEntry) => changeCount(e.status);

/** Sorts by a number, largest first, keeping the given order among equal numbers. */
function byNumberDown(entries: RepoEntry[], key: (e: RepoEntry) => number): RepoEntry[] {
  const keyed = entries.map((e, i) => ({ e, n: key(e), i }));
  keyed.sort((a, b) => b.n - a.n || a.i - b.i);
  return keyed.map((x) => x.e);
}

/** The custom order of places already in name order: the ranked paths first by rank, the rest after them, each part by name. */
function placesByRank(entries: RepoEntry[], named: number[], customOrder: string[]): number[] {
  const rank = new Map(customOrder.map((p, i) => [p, i]));
  const ranks = named.map((i) => rank.get(entries[i].repo.path) ?? Number.MAX_SAFE_INTEGER);
  const order = named.map((_, j) => j);
  order.sort((x, y) => ranks[x] - ranks[y] || x - y);
  return order.map((j) => named[j]);
}

/** Whether the order of this sort depends on the statuses (and not only on names and paths). */
export function sortFollowsStatus(key: SortKey): boolean {
  return key === 'recent' || key === 'dirtiest';
}

/** Puts entries already in the order of sortStructure(key) into the order of `key`. */
function sortByStatus(entries: RepoEntry[], key: SortKey): RepoEntry[] {
  if (key === 'recent') return byNumberDown(entries, recentKey);
  if (key === 'dirtiest') return byNumberDown(entries, changesKey);
  return entries;
}

/** The part of the order that statuses do not change, of the places `members`: by name, or by the custom order. */
function structureOrder(entries: RepoEntry[], members: number[], key: SortKey, customOrder: string[]): number[] {
  const named = placesByName(entries, members);
  return key === 'custom' ? placesByRank(entries, named, customOrder) : named;
}

function sortStructure(entries: RepoEntry[], key: SortKey, customOrder: string[]): RepoEntry[] {
  return structureOrder(entries, entries.map((_, i) => i), key, customOrder).map((i) => entries[i]);
}

export function sortEntries(entries: RepoEntry[], key: SortKey, customOrder: string[] = []): RepoEntry[] {
  return sortByStatus(sortStructure(entries, key, customOrder), key);
}

export function asSortKey(value: string | null | undefined): SortKey {
  return value === 'alpha' || value === 'recent' || value === 'dirtiest' || value === 'custom' ? value : 'alpha';
}

export type ListItem =
  | { kind: 'group'; id: string; title: string; subtitle?: string; shown: number; changed: number; collapsed: boolean }
  | RepoItem;

/**
 * A repository's row. Its id (the group's and the path) is made when asked for, which only the
 * rows drawn are: a list of tens of thousands keeps no text of its own for each row.
 */
export class RepoItem {
  readonly kind = 'repo' as const;
  constructor(
    readonly groupId: string,
    readonly entry: RepoEntry,
  ) {}

  get id(): string {
    return `${this.groupId}\u0000${this.entry.repo.path}`;
  }
}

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

/** How a list of entries came from an earlier one: only the entries at these places were replaced (each place once). */
export interface ListStep {
  from: readonly RepoEntry[];
  places: number[];
}

function parentGroupTitle(parent: string, home: string | null): string {
  return parent ? tildePath(parent, home) : '/';
}

// The list's groups with their members in the order statuses do not change: what a batch of
// arriving statuses leaves as it was, so only the filter, the search and a status-dependent sort
// are applied again.
interface GroupPlan {
  id: string;
  title: string;
  subtitle?: string;
  /** The members' places in the entries, in the group's order as far as it does not follow the statuses. */
  members: Int32Array;
  /** Each member's row as last built (kept while its entry is the same). */
  rows: (RepoItem | undefined)[];
  /** For a sort that follows the statuses: the members in its order, kept up to date batch by batch. */
  byStatus?: StatusOrder;
  /** What a build needs of each member's entry, kept beside the plan (see memberFacts). */
  facts?: MemberFacts;
}

/**
 * Each member's entry as last looked at and whether it has changes. A build compares only the
 * entries' identities, in list order, and looks into an entry only when it was replaced: with
 * tens of thousands of rows in an order by the statuses, reaching into every entry and its
 * status in that order costs more than all the rest of a build.
 */
interface MemberFacts {
  seen: RepoEntry[] | null;
  from: (RepoEntry | undefined)[];
  dirty: Uint8Array;
}

/** The members' facts for these entries; a member whose entry was replaced loses its row. */
function memberFacts(g: GroupPlan, entries: RepoEntry[]): MemberFacts {
  const n = g.members.length;
  const f = (g.facts ??= { seen: null, from: new Array(n), dirty: new Uint8Array(n) });
  if (f.seen === entries) return f;
  for (let k = 0; k < n; k++) {
    const e = entries[g.members[k]];
    if (e === f.from[k]) continue;
    f.from[k] = e;
    f.dirty[k] = isDirty(e.status) ? 1 : 0;
    g.rows[k] = undefined;
  }
  f.seen = entries;
  return f;
}

/**
 * The members of a group (their places in its plan) in the order of a sort by a number taken
 * from each status, largest first, ties in the plan's order; with the number and the entry it
 * was taken from for each member.
 */
interface StatusOrder {
  /** The entries the order was last brought up to date with. */
  seen: RepoEntry[] | null;
  order: Int32Array;
  numbers: Float64Array;
  from: (RepoEntry | undefined)[];
}

/**
 * The members in the order of the status sort `key`. Only the members whose number changed
 * since the order before are placed anew: the others keep their order, and the moved ones are
 * merged in at their places, so a batch of a few statuses costs one pass, not a sort of
 * thousands.
 */
function statusOrder(g: GroupPlan, entries: RepoEntry[], key: (e: RepoEntry) => number): Int32Array {
  const n = g.members.length;
  let s = g.byStatus;
  if (s?.seen === entries) return s.order;
  let moved: number[] | null = null;
  if (!s) {
    s = g.byStatus = { seen: null, order: new Int32Array(n), numbers: new Float64Array(n), from: new Array(n) };
    for (let k = 0; k < n; k++) s.order[k] = k;
    moved = [];
    for (let k = 0; k < n; k++) moved.push(k);
  }
  const { numbers, from } = s;
  if (!moved)
    for (let k = 0; k < n; k++) {
      const e = entries[g.members[k]];
      if (e === from[k]) continue;
      from[k] = e;
      const v = key(e);
      if (v !== numbers[k]) {
        numbers[k] = v;
        (moved ??= []).push(k);
      }
    }
  else
    for (let k = 0; k < n; k++) {
      const e = entries[g.members[k]];
      from[k] = e;
      numbers[k] = key(e);
    }
  s.seen = entries;
  if (!moved) return s.order;
  const before = (a: number, b: number) => numbers[b] - numbers[a] || a - b;
  if (moved.length * 8 > n) {
    s.order.sort(before);
    return s.order;
  }
  const isMoved = new Uint8Array(n);
  for (const k of moved) isMoved[k] = 1;
  moved.sort(before);
  const out = new Int32Array(n);
  let o = 0;
  let m = 0;
  for (let i = 0; i < n; i++) {
    const k = s.order[i];
    if (isMoved[k]) continue;
    while (m < moved.length && before(moved[m], k) < 0) out[o++] = moved[m++];
    out[o++] = k;
  }
  while (m < moved.length) out[o++] = moved[m++];
  s.order = out;
  return out;
}

/**
 * What the search kept last: its words, the entries it looked at, which of them matched (by
 * place) and the places that matched, in order.
 */
interface LastSearch {
  words: string[];
  entries: RepoEntry[];
  mask: Uint8Array;
  matched: Int32Array;
}

/**
 * The search's texts of every entry (by place), each with the entry it was made from: a key
 * typed into the search looks only at texts, made again only for an entry replaced since. A key
 * that narrows a search made before it over the same entries (a word made longer, a word
 * added) looks only at the entries that matched that one, and a key taken back, back to one of
 * the last few searches, takes that one's answer.
 */
const KEPT_SEARCHES = 12;

class SearchTexts {
  private texts: string[] = [];
  private of: (RepoEntry | undefined)[] = [];
  /** The last few searches over the same entries, latest first: a key taken back finds its answer here. */
  private recent: LastSearch[] = [];

  /** For each place, 1 when every word is in that entry's text. */
  match(entries: RepoEntry[], words: string[]): Uint8Array {
    this.recent = this.recent.filter((r) => r.entries === entries);
    const again = this.recent.find((r) => sameWords(r.words, words));
    if (again) {
      this.recent = [again, ...this.recent.filter((r) => r !== again)];
      return again.mask;
    }
    const last = this.recent.find((r) => narrows(r.words, words));
    const n = entries.length;
    const mask = new Uint8Array(n);
    const hits = new Int32Array(n);
    let count = 0;
    const test = (i: number) => {
      const e = entries[i];
      let hay = this.texts[i];
      if (this.of[i] !== e) {
        this.of[i] = e;
        hay = this.texts[i] = searchText(e);
      }
      if (hasWords(hay, words)) {
        mask[i] = 1;
        hits[count++] = i;
      }
    };
    if (last) for (let j = 0; j < last.matched.length; j++) test(last.matched[j]);
    else for (let i = 0; i < n; i++) test(i);
    this.recent.unshift({ words, entries, mask, matched: hits.slice(0, count) });
    if (this.recent.length > KEPT_SEARCHES) this.recent.pop();
    return mask;
  }
}

function sameWords(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((w, i) => w === b[i]);
}

/** Whether every text holding all of `after` holds all of `before`: each word before is within a word after. */
function narrows(before: string[], after: string[]): boolean {
  return before.every((w) => after.some((v) => v.includes(w)));
}

/** The number a status sort orders by, largest first. */
function statusNumber(key: SortKey): ((e: RepoEntry) => number) | null {
  if (key === 'recent') return recentKey;
  if (key === 'dirtiest') return changesKey;
  return null;
}

interface Plan {
  texts: SearchTexts;
  repos: DiscoveredRepo[];
  /** The last entries found to list these repositories: an entry still the same needs no look at its repository. */
  checked: RepoEntry[];
  workspaces: Workspace[] | null;
  onlyWorkspace: Workspace | null;
  sortKey: SortKey;
  home: string | null;
  otherOrder: string[] | undefined;
  groups: GroupPlan[];
}

function planGroups(entries: RepoEntry[], opts: ListOptions): GroupPlan[] {
  // Each group's members as their places in the entries: the order needs only their repositories.
  const groups: GroupPlan[] = [];
  const plan = (id: string, title: string, members: number[], order: string[]) => {
    const places = Int32Array.from(structureOrder(entries, members, opts.sortKey, order));
    groups.push({ id, title, members: places, rows: new Array(places.length) });
  };
  const placesOf = (keep: (path: string) => boolean) => {
    const out: number[] = [];
    for (let i = 0; i < entries.length; i++) if (keep(entries[i].repo.path)) out.push(i);
    return out;
  };

  if (opts.onlyWorkspace) {
    const ws = opts.onlyWorkspace;
    const members = new Set(ws.included_repos);
    plan(`ws:${ws.id}`, ws.name, placesOf((p) => members.has(p)), ws.custom_order);
    return groups;
  }

  if (opts.workspaces && opts.workspaces.length > 0) {
    const assigned = new Set<string>();
    for (const ws of opts.workspaces) {
      const members = new Set(ws.included_repos);
      for (const p of members) assigned.add(p);
      plan(`ws:${ws.id}`, ws.name, placesOf((p) => members.has(p)), ws.custom_order);
    }
    const rest = placesOf((p) => !assigned.has(p));
    if (rest.length > 0) plan(UNASSIGNED, 'Not in a workspace', rest, opts.otherOrder ?? []);
    return groups;
  }

  // No workspaces: group by the folder each repository sits in.
  const byParent = new Map<string, number[]>();
  for (let i = 0; i < entries.length; i++) {
    const parent = entries[i].repo.parent;
    const list = byParent.get(parent);
    if (list) list.push(i);
    else byParent.set(parent, [i]);
  }
  const parents = [...byParent.keys()].map((p) => ({ p, k: p.toLowerCase() }));
  parents.sort((a, b) => (a.k < b.k ? -1 : 1));
  for (const { p } of parents) plan(`dir:${p}`, parentGroupTitle(p, opts.home ?? null), byParent.get(p)!, opts.otherOrder ?? []);
  return groups;
}

function samePlan(plan: Plan, entries: RepoEntry[], opts: ListOptions, step?: ListStep): boolean {
  if (
    plan.workspaces !== opts.workspaces ||
    plan.onlyWorkspace !== opts.onlyWorkspace ||
    plan.sortKey !== opts.sortKey ||
    plan.home !== (opts.home ?? null) ||
    plan.otherOrder !== opts.otherOrder ||
    plan.repos.length !== entries.length
  )
    return false;
  const checked = plan.checked;
  if (entries === checked) return true;
  if (step?.from === checked) {
    for (const i of step.places) if (plan.repos[i] !== entries[i].repo) return false;
    plan.checked = entries;
    return true;
  }
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    if (e !== checked[i] && plan.repos[i] !== e.repo) return false;
  }
  plan.checked = entries;
  return true;
}

/**
 * Builds the rows of the list again and again as statuses arrive. While the repositories, the
 * workspaces and the sort stay the same, the groups and their order are kept from the build
 * before (a sort by name or by the own order does not depend on statuses), and a row whose entry
 * did not change is the same object as before.
 */
export class ListBuilder {
  private plan: Plan | null = null;
  /** What the last build gave, and where each entry's rows and group headers sit in it. */
  private last: {
    entries: RepoEntry[];
    opts: ListOptions;
    items: ListItem[];
    /** For each entry (by its place), the places of its rows (-1 in a collapsed group) and of their group headers. */
    places: RowPlaces;
  } | null = null;
  private shapeCount = 0;

  /**
   * Bumped by every build that may list other rows than the one before (other repositories, order,
   * filter, search or groups), not while only statuses change under a view that does not look at
   * them: what depends only on which repositories are listed can be kept while it stays.
   */
  get shape(): number {
    return this.shapeCount;
  }

  /**
   * The rows for these entries. `step`, when given, tells how the entries came from those of the
   * build before (the store knows which statuses it replaced): only those places are looked at.
   */
  build(entries: RepoEntry[], opts: ListOptions, step?: ListStep): ListItem[] {
    if (!this.plan || !samePlan(this.plan, entries, opts, step)) {
      this.plan = {
        repos: entries.map((e) => e.repo),
        checked: entries,
        workspaces: opts.workspaces,
        onlyWorkspace: opts.onlyWorkspace,
        sortKey: opts.sortKey,
        home: opts.home ?? null,
        otherOrder: opts.otherOrder,
        groups: planGroups(entries, opts),
        texts: new SearchTexts(),
      };
      this.last = null;
    }
    const patched = this.patch(entries, opts, step);
    if (patched) return patched;
    const items = this.full(entries, opts);
    this.shapeCount++;
    return items;
  }

  /**
   * Only statuses changed since the last build, and neither the filter, the search nor the sort
   * looks at them: the rows stay where they were, those whose entry changed are made anew, and
   * their group headers count their changes again. Null when that is not the case.
   */
  private patch(entries: RepoEntry[], opts: ListOptions, step?: ListStep): ListItem[] | null {
    const last = this.last;
    if (!last || (last.opts !== opts && !sameView(last.opts, opts))) return null;
    if (opts.query !== '' || opts.filter !== 'all' || sortFollowsStatus(opts.sortKey)) return null;
    let items: ListItem[] | null = null;
    // Each changed place once: from the step when it starts at the last build's entries, else
    // found by comparing every entry.
    const changed = step?.from === last.entries ? step.places : null;
    const count = changed ? changed.length : entries.length;
    for (let n = 0; n < count; n++) {
      const i = changed ? changed[n] : n;
      const before = last.entries[i];
      const e = entries[i];
      if (before === e) continue;
      const out = (items ??= last.items.slice());
      const moved = (isDirty(e.status) ? 1 : 0) - (isDirty(before.status) ? 1 : 0);
      last.places.forEach(i, (row, header) => {
        if (row >= 0) {
          const old = out[row] as RepoItem;
          out[row] = new RepoItem(old.groupId, e);
        }
        if (moved !== 0) {
          const h = out[header] as Extract<ListItem, { kind: 'group' }>;
          out[header] = { ...h, changed: h.changed + moved };
        }
      });
    }
    if (!items) items = last.items;
    this.last = { entries, opts, items, places: last.places };
    return items;
  }

  private full(entries: RepoEntry[], opts: ListOptions): ListItem[] {
    const plan = this.plan!;
    const narrowed = opts.query !== '' || opts.filter !== 'all';
    // The query's words once per build, not once per row.
    const words = queryWords(opts.query);
    const byNumber = statusNumber(opts.sortKey);
    let start = spanStart();
    const matching = words.length > 0 ? plan.texts.match(entries, words) : null;
    spanEnd('list search', start);
    const filtered = opts.filter !== 'all';
    const items: ListItem[] = [];
    const places = new RowPlaces(entries.length);
    for (const g of plan.groups) {
      // The members shown, as their places in the group's plan, in the order shown.
      start = spanStart();
      const order = byNumber ? statusOrder(g, entries, byNumber) : null;
      spanEnd('list status order', start);
      start = spanStart();
      const facts = memberFacts(g, entries);
      const shown: number[] = [];
      let changed = 0;
      for (let j = 0; j < g.members.length; j++) {
        const k = order ? order[j] : j;
        const i = g.members[k];
        if (matching && matching[i] === 0) continue;
        if (filtered && !passesFilter(entries[i], opts.filter)) continue;
        changed += facts.dirty[k];
        shown.push(k);
      }
      spanEnd('list shown', start);
      if (shown.length === 0 && narrowed) continue;
      start = spanStart();
      const collapsed = opts.collapsed.has(g.id);
      const header = items.length;
      items.push({ kind: 'group', id: g.id, title: g.title, subtitle: g.subtitle, shown: shown.length, changed, collapsed });
      if (collapsed) {
        for (const k of shown) places.add(g.members[k], -1, header);
        continue;
      }
      for (const k of shown) {
        const i = g.members[k];
        const row = g.rows[k] ?? (g.rows[k] = new RepoItem(g.id, entries[i]));
        places.add(i, items.length, header);
        items.push(row);
      }
      spanEnd('list rows', start);
    }
    this.last = { entries, opts, items, places };
    return items;
  }
}

/**
 * Where each entry's rows and their group headers sit in the built list. Most entries are in one
 * group: their one place is kept in two number arrays, so a build makes no object per entry, and
 * only an entry listed in several workspaces has a list of the further places.
 */
class RowPlaces {
  private readonly rows: Int32Array;
  private readonly headers: Int32Array;
  private more: Map<number, number[]> | null = null;

  constructor(count: number) {
    this.rows = new Int32Array(count);
    this.headers = new Int32Array(count).fill(-1);
  }

  /** Notes a row of entry `i` (-1 when its group is collapsed) under the header at `header`. */
  add(i: number, row: number, header: number): void {
    if (this.headers[i] < 0) {
      this.rows[i] = row;
      this.headers[i] = header;
      return;
    }
    this.more ??= new Map();
    const list = this.more.get(i);
    if (list) list.push(row, header);
    else this.more.set(i, [row, header]);
  }

  forEach(i: number, fn: (row: number, header: number) => void): void {
    if (this.headers[i] < 0) return;
    fn(this.rows[i], this.headers[i]);
    const list = this.more?.get(i);
    if (list) for (let k = 0; k < list.length; k += 2) fn(list[k], list[k + 1]);
  }
}

/** Whether two sets of options show the same rows for the same entries. */
function sameView(a: ListOptions, b: ListOptions): boolean {
  return (
    a.filter === b.filter &&
    a.query === b.query &&
    a.workspaces === b.workspaces &&
    a.onlyWorkspace === b.onlyWorkspace &&
    a.sortKey === b.sortKey &&
    a.collapsed === b.collapsed &&
    (a.home ?? null) === (b.home ?? null) &&
    a.otherOrder === b.otherOrder
  );
}

/** Builds the rows of the list: group headers followed by their repositories. */
export function buildListItems(entries: RepoEntry[], opts: ListOptions): ListItem[] {
  return new ListBuilder().build(entries, opts);
}

export interface Totals {
  total: number;
  loaded: number;
  changed: number;
  ahead: number;
  behind: number;
  conflicts: number;
  errors: number;
}

export const noTotals = (): Totals => ({ total: 0, loaded: 0, changed: 0, ahead: 0, behind: 0, conflicts: 0, errors: 0 });

/** Adds one entry's share to the totals (`sign` -1 takes it away again). */
export function countEntry(t: Totals, e: RepoEntry, sign: 1 | -1 = 1): void {
  t.total += sign;
  if (e.error !== undefined) t.errors += sign;
  const s = e.status;
  if (!s) return;
  t.loaded += sign;
  if (isDirty(s)) t.changed += sign;
  if (s.ahead > 0) t.ahead += sign;
  if (s.behind > 0) t.behind += sign;
  if (s.dirty.conflicted > 0) t.conflicts += sign;
}

/** Totals for the header line. */
export function summarize(entries: RepoEntry[]): Totals {
  const t = noTotals();
  for (const e of entries) countEntry(t, e);
  return t;
}
