import { describe, expect, it } from 'vitest';
import type { RepoStatus } from '../api/types';
import { workspace as ws } from '../test/records';
import { buildListItems, ListBuilder, expandHome, filterFromBridge, matchesQuery, operationOf, passesFilter, sortEntries, summarize, type ListItem, type ListOptions, type ListStatus, type RepoEntry, type StatusFilter } from './repoList';

// A status as the list keeps it, from the fields of a status as read.
function status(over: Partial<Omit<RepoStatus, 'dirty'>> & { dirty?: Partial<RepoStatus['dirty']> } = {}): ListStatus {
  const read: RepoStatus = {
    path: '',
    name: '',
    branch: 'main',
    detached: false,
    ahead: 0,
    behind: 0,
    upstream: null,
    last_commit: null,
    remotes: [],
    stashes: 0,
    last_fetched: null,
    ...over,
    dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 0, ...over.dirty },
  };
  return { ...read, remote_count: read.remotes.length };
}

const isChanged = (e: RepoEntry) => !!e.status && e.status.dirty.staged + e.status.dirty.unstaged + e.status.dirty.untracked + e.status.dirty.conflicted > 0;

function entry(path: string, s?: ListStatus, error?: string): RepoEntry {
  const name = path.split('/').pop()!;
  const parent = path.slice(0, path.lastIndexOf('/'));
  return { repo: { path, name, parent }, status: s, error };
}

const clean = entry('/c/clean', status());
const dirty = entry('/c/dirty', status({ dirty: { unstaged: 2 } }));
const ahead = entry('/c/ahead', status({ ahead: 3 }));
const behind = entry('/c/behind', status({ behind: 1 }));
const conflicted = entry('/c/conflicted', status({ dirty: { conflicted: 1 } }));
const loading = entry('/c/loading');
const broken = entry('/c/broken', undefined, 'repo not found at /c/broken');
const all = [clean, dirty, ahead, behind, conflicted, loading, broken];

describe('status filter', () => {
  const cases: [StatusFilter, RepoEntry[]][] = [
    ['all', all],
    ['changed', [dirty, conflicted]],
    ['clean', [clean, ahead, behind]],
    ['ahead', [ahead]],
    ['behind', [behind]],
    ['conflicts', [conflicted]],
    ['errors', [broken]],
  ];
  it.each(cases)('%s keeps exactly the matching repositories', (filter, expected) => {
    expect(all.filter((e) => passesFilter(e, filter))).toEqual(expected);
  });

  it.each([
    ['dirty', 'changed'],
    ['conflicted', 'conflicts'],
    ['clean', 'clean'],
    ['all', 'all'],
    ['Dirty', null],
    ['errors', null],
    [42, null],
  ])('the outside name %s maps to %s', (name, expected) => {
    expect(filterFromBridge(name)).toBe(expected);
  });
});

describe('search', () => {
  const e = entry('/home/me/code/quill-web', status({ branch: 'feature/login', last_commit: { oid: 'a', short_oid: 'a', summary: 'Fix Token refresh', author_name: '', author_email: '', timestamp: 0, parents: [] } }));
  it.each([
    ['', true],
    ['quill', true],
    ['QUILL web', true],
    ['feature/login', true],
    ['token', true],
    ['/home/me', true],
    ['quill missing', false],
  ])('%j matches: %s', (q, expected) => {
    expect(matchesQuery(e, q)).toBe(expected);
  });
});

describe('sorting', () => {
  const at = (path: string, t: number | null, changes = 0) =>
    entry(path, status({ dirty: { unstaged: changes }, last_commit: t === null ? null : { oid: path, short_oid: '', summary: '', author_name: '', author_email: '', timestamp: t, parents: [] } }));
  const b = at('/x/b', 100, 1);
  const a = at('/x/a', 50, 5);
  const c = at('/x/c', null, 0);
  const names = (list: RepoEntry[]) => list.map((e) => e.repo.name);

  it.each([
    ['alpha', [], ['a', 'b', 'c']],
    ['recent', [], ['b', 'a', 'c']],
    ['dirtiest', [], ['a', 'b', 'c']],
    ['custom', ['/x/c', '/x/a'], ['c', 'a', 'b']],
  ] as const)('%s', (key, order, expected) => {
    expect(names(sortEntries([c, b, a], key, [...order]))).toEqual(expected);
  });

  it('orders by name whatever its case, ties by path, whether the list came in that order or not', () => {
    const paths = (list: RepoEntry[]) => list.map((e) => e.repo.path);
    const inOrder = ['/x/alpha', '/x/Beta', '/y/beta', '/x/Gamma'].map((p) => entry(p));
    // Each out of order against its neighbour by one of the keys: the case, the path, the name.
    for (const given of [inOrder, [inOrder[1], inOrder[0], inOrder[2], inOrder[3]], [inOrder[0], inOrder[2], inOrder[1], inOrder[3]], [...inOrder].reverse()]) {
      expect(paths(sortEntries(given, 'alpha'))).toEqual(paths(inOrder));
      // One folder group per parent, each in that order.
      const rows = buildListItems(given, { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set() });
      expect(rows.flatMap((r) => (r.kind === 'repo' ? [r.entry.repo.path] : []))).toEqual(['/x/alpha', '/x/Beta', '/x/Gamma', '/y/beta']);
    }
  });
});

describe('grouping', () => {
  const base: ListOptions = { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set() };
  const repos = [entry('/w/app', status()), entry('/w/lib', status({ dirty: { staged: 1 } })), entry('/other/tool', status())];

  it('puts a repository in every workspace that holds it, and the rest under "Not in a workspace"', () => {
    const items = buildListItems(repos, {
      ...base,
      workspaces: [ws('front', 'Front end', ['/w/app', '/w/lib']), ws('libs', 'Libraries', ['/w/lib'])],
    });
    expect(items.map((i) => (i.kind === 'group' ? `# ${i.title} ${i.shown}/${i.changed}` : i.entry.repo.name))).toEqual([
      '# Front end 2/1',
      'app',
      'lib',
      '# Libraries 1/1',
      'lib',
      '# Not in a workspace 1/0',
      'tool',
    ]);
    // Row ids stay unique although "lib" shows twice.
    expect(new Set(items.map((i) => i.id)).size).toBe(items.length);
  });

  it('groups by folder when there are no workspaces, and hides a collapsed group\'s rows', () => {
    const items = buildListItems(repos, { ...base, collapsed: new Set(['dir:/w']) });
    expect(items.map((i) => (i.kind === 'group' ? `# ${i.title}` : i.entry.repo.name))).toEqual(['# /other', 'tool', '# /w']);
  });

  it('drops groups left empty by a search but keeps empty workspaces otherwise', () => {
    const workspaces = [ws('front', 'Front end', ['/w/app']), ws('empty', 'Empty', [])];
    const searched = buildListItems(repos, { ...base, workspaces, query: 'tool' });
    expect(searched.filter((i) => i.kind === 'group').map((i) => (i.kind === 'group' ? i.title : ''))).toEqual(['Not in a workspace']);
    const plain = buildListItems(repos, { ...base, workspaces });
    expect(plain.some((i) => i.kind === 'group' && i.title === 'Empty')).toBe(true);
  });

  it('shows only the chosen workspace, flat', () => {
    const only = ws('libs', 'Libraries', ['/w/lib']);
    const items = buildListItems(repos, { ...base, workspaces: [only], onlyWorkspace: only });
    expect(items.map((i) => i.kind)).toEqual(['group', 'repo']);
  });
});

describe('building the list again as statuses arrive', () => {
  const commit = (t: number) => ({ oid: 'o', short_oid: 'o', summary: `work ${t}`, author_name: '', author_email: '', timestamp: t, parents: [] });
  // Two folders and a workspace; names that differ only in case, and the same name in two folders.
  const paths = ['/p/Beta', '/p/alpha', '/p/gamma', '/q/alpha', '/q/Delta', '/q/epsilon', '/p/zeta'];
  const repos = paths.map((p) => entry(p).repo);
  // The statuses of round `n`: each repository's changes, time and counts move from round to round.
  const round = (n: number): RepoEntry[] =>
    repos.map((repo, i) => {
      if ((i + n) % 5 === 4) return { repo };  // still loading
      if ((i + n) % 6 === 5) return { repo, error: 'repo not found at ' + repo.path };
      return {
        repo,
        status: status({
          ahead: (i * n) % 3,
          behind: (i + n) % 2,
          dirty: { unstaged: (i * 7 + n * 3) % 4, conflicted: (i + n) % 4 === 0 ? 1 : 0 },
          last_commit: (i + n) % 3 === 0 ? null : commit(((i * 13 + n * 5) % 9) * 100),
          branch: n % 2 ? 'main' : 'topic',
        }),
      };
    });
  const front = ws('front', 'Front end', ['/p/alpha', '/q/alpha', '/p/zeta']);
  front.custom_order = ['/p/zeta', '/q/alpha'];
  const layouts: [string, Partial<ListOptions>][] = [
    ['by folder', {}],
    ['by workspace', { workspaces: [front], otherOrder: ['/q/epsilon'] }],
    ['one workspace', { workspaces: [front], onlyWorkspace: front }],
    ['a folder collapsed', { collapsed: new Set(['dir:/p']) }],
    ['a workspace collapsed', { workspaces: [front], collapsed: new Set(['ws:front']) }],
  ];
  const base: ListOptions = { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set(), home: '/q' };

  it.each(layouts)('gives what a fresh build gives, for every sort, filter and search (%s)', (_, layout) => {
    for (const sortKey of ['alpha', 'recent', 'dirtiest', 'custom'] as const) {
      for (const filter of ['all', 'changed', 'clean', 'ahead', 'behind', 'conflicts', 'errors'] as const) {
        for (const query of ['', 'topic', 'alpha']) {
          const opts = { ...base, ...layout, sortKey, filter, query };
          const builder = new ListBuilder();
          for (let n = 0; n < 6; n++) {
            const entries = round(n);
            expect(builder.build(entries, opts), `${sortKey} ${filter} "${query}" round ${n}`).toEqual(buildListItems(entries, opts));
          }
        }
      }
    }
  });

  it('keeps a sort by the statuses right as a few statuses at a time arrive, change and go', () => {
    // Enough repositories that a batch of a few is merged into the order kept, not sorted
    // afresh; many with the same time or count, so the ties' order counts.
    const many = Array.from({ length: 240 }, (_, i) => entry(`/m/r${String(i).padStart(3, '0')}`).repo);
    const statusOf = (i: number, n: number): RepoEntry => {
      const v = (i * 37 + n * 11) % 7;
      if (v === 6) return { repo: many[i], error: 'unreadable' };
      return { repo: many[i], status: status({ dirty: { unstaged: v % 3 }, last_commit: v === 5 ? null : commit((v % 4) * 100) }) };
    };
    for (const sortKey of ['recent', 'dirtiest'] as const)
      for (const [filter, query] of [['all', ''], ['changed', ''], ['all', 'r1']] as const) {
        const opts = { ...base, sortKey, filter, query };
        const builder = new ListBuilder();
        let entries: RepoEntry[] = many.map((repo) => ({ repo }));
        expect(builder.build(entries, opts)).toEqual(buildListItems(entries, opts));
        for (let n = 0; n < 40; n++) {
          // A batch: a few statuses arrive or change (one of them back to loading now and then).
          const next = entries.slice();
          const places: number[] = [];
          for (let j = 0; j < 1 + (n % 5); j++) {
            const i = (n * 53 + j * 17) % many.length;
            if (places.includes(i)) continue;
            places.push(i);
            next[i] = n % 9 === 8 && j === 0 ? { repo: many[i] } : statusOf(i, n);
          }
          const step = n % 2 ? { from: entries, places } : undefined;
          expect(builder.build(next, opts, step), `${sortKey} ${filter} "${query}" batch ${n}`).toEqual(buildListItems(next, opts));
          entries = next;
        }
      }
  });

  it('keeps the order and the rows of unchanged entries while only statuses change', () => {
    const builder = new ListBuilder();
    const first = round(0);
    const before = builder.build(first, base);
    // One status changes: the order is the same, every other row is the very same object.
    const next = [...first];
    next[2] = { ...next[2], status: status({ dirty: { staged: 9 } }) };
    const after = builder.build(next, base);
    expect(after.map((i) => i.id)).toEqual(before.map((i) => i.id));
    const changedId = after.find((i) => i.kind === 'repo' && i.entry === next[2])!.id;
    for (let k = 0; k < after.length; k++)
      if (after[k].kind === 'repo' && after[k].id !== changedId) expect(after[k]).toBe(before[k]);
    // Its group's changed count follows the new status.
    const group = (items: typeof after) => items.find((i) => i.kind === 'group' && i.id === 'dir:/p');
    expect(group(after)).toMatchObject({ kind: 'group', changed: (group(before) as { changed: number }).changed + (isChanged(first[2]) ? 0 : 1) });
  });

  it('tells by its shape when the rows listed are other ones, not when only statuses change', () => {
    const builder = new ListBuilder();
    builder.build(round(0), base);
    const shape = builder.shape;
    builder.build(round(1), base);
    builder.build(round(2), { ...base });
    expect(builder.shape).toBe(shape);
    builder.build(round(2), { ...base, filter: 'changed' });
    expect(builder.shape).not.toBe(shape);
  });

  it('takes a new set of repositories, a renamed one included, in place of the one it kept', () => {
    const builder = new ListBuilder();
    builder.build(round(1), base);
    const renamed = round(1).map((e) => (e.repo.path === '/p/zeta' ? { ...e, repo: { ...e.repo, name: 'Aardvark' } } : e));
    const items = builder.build(renamed, base);
    expect(items).toEqual(buildListItems(renamed, base));
    const names = items.filter((i) => i.kind === 'repo' && i.groupId === 'dir:/p').map((i) => (i.kind === 'repo' ? i.entry.repo.name : ''));
    expect(names[0]).toBe('Aardvark');
  });
});

describe('searching as the user types', () => {
  const commit = (summary: string) => ({ oid: 'o', short_oid: 'o', summary, author_name: '', author_email: '', timestamp: 1, parents: [] });
  // Names in several cases and scripts, the same name in two folders, a row still loading and
  // one that failed, branches and commit subjects that hold words the names do not.
  const rows: RepoEntry[] = [
    entry('/src/Quill-Web', status({ branch: 'feature/Login', last_commit: commit('Fix token refresh') })),
    entry('/src/quill-cli', status({ branch: 'main', last_commit: commit('Release 2.0') })),
    entry('/src/ÄRGER', status({ branch: 'straße', last_commit: commit('Umlaute überall') })),
    entry('/lib/quill-cli', status({ detached: true, branch: null, last_commit: null })),
    entry('/lib/notes'),
    entry('/lib/broken', undefined, 'repo not found at /lib/broken'),
  ];
  const workspaces = [ws('front', 'Front end', ['/src/Quill-Web', '/lib/quill-cli']), ws('tools', 'Tools', ['/lib/quill-cli', '/lib/notes'])];
  // What the search keeps: each word, in lower case, somewhere in the name, path, branch or subject.
  const expected = (list: RepoEntry[], query: string) => {
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    return list
      .filter((e) => {
        const fields = [e.repo.name, e.repo.path, e.status?.branch ?? '', e.status?.last_commit?.summary ?? ''].map((f) => f.toLowerCase());
        return words.every((w) => fields.some((f) => f.includes(w)));
      })
      .map((e) => e.repo.path)
      .sort();
  };
  const shown = (items: ListItem[]) => [...new Set(items.flatMap((i) => (i.kind === 'repo' ? [i.entry.repo.path] : [])))].sort();
  const base: ListOptions = { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set() };

  it.each([
    ['by folder', {}],
    ['by workspace, a repository in two', { workspaces }],
    ['sorted by the statuses', { sortKey: 'dirtiest' as const }],
  ])('keeps what each key asks for, keys typed and taken back one by one (%s)', (_, layout) => {
    const builder = new ListBuilder();
    const typed = 'quill cli';
    const keys = [...typed].map((_, i) => typed.slice(0, i + 1));
    keys.push(...keys.slice(0, -1).reverse(), '');
    for (const query of keys) {
      const opts = { ...base, ...layout, query };
      const items = builder.build(rows, opts);
      expect(shown(items), `"${query}"`).toEqual(expected(rows, query));
      expect(items, `"${query}"`).toEqual(buildListItems(rows, opts));
    }
  });

  it.each([
    ['QUILL', 3],
    ['  quill   WEB ', 1],
    ['feature/login', 1],
    ['token', 1],
    ['/lib/', 3],
    ['ärger', 1],
    ['STRASSE', 0],
    ['straße', 1],
    ['ÜBERALL', 1],
    ['quill missing', 0],
    ['broken', 1],
    ['cli\nmain', 1],
  ])('%j keeps %i repositories, as a plain look at each field does', (query, count) => {
    const items = buildListItems(rows, { ...base, query });
    expect(shown(items)).toEqual(expected(rows, query));
    expect(shown(items)).toHaveLength(count);
  });

  it('keeps what each key asks for while statuses arrive between the keys', () => {
    // Words made longer, added, reordered and taken back; between some keys a status arrives
    // that brings or takes away what the next key asks for.
    const queries = ['t', 'to', 'tok', 'tok q', 'tok qu', 'qu tok', 'qu', 'q', 'ma', 'mai', 'main', 'main r', 'ma', 'quill-c', 'quill-cl', 'l', ''];
    const later = rows.map((e) =>
      e.repo.path === '/src/quill-cli' ? { ...e, status: status({ branch: 'token-fix', last_commit: commit('Main work') }) } : e,
    );
    for (const sortKey of ['alpha', 'recent'] as const) {
      const builder = new ListBuilder();
      queries.forEach((query, n) => {
        const list = n % 3 === 2 ? later : n % 3 === 1 ? rows.map((e) => ({ ...e })) : rows;
        const opts = { ...base, sortKey, query };
        const items = builder.build(list, opts);
        expect(shown(items), `${sortKey} "${query}"`).toEqual(expected(list, query));
        expect(items, `${sortKey} "${query}"`).toEqual(buildListItems(list, opts));
      });
    }
  });

  it('searches what a status brought once it arrives, and what an entry had no longer once it changes', () => {
    const builder = new ListBuilder();
    const loading = rows.map((e) => ({ repo: e.repo }));
    expect(shown(builder.build(loading, { ...base, query: 'token' }))).toEqual([]);
    expect(shown(builder.build(rows, { ...base, query: 'token' }))).toEqual(['/src/Quill-Web']);
    const moved = rows.map((e) => (e.repo.name === 'Quill-Web' ? { ...e, status: status({ last_commit: commit('Tidy') }) } : e));
    expect(shown(builder.build(moved, { ...base, query: 'token' }))).toEqual([]);
    expect(shown(builder.build(moved, { ...base, query: 'tidy' }))).toEqual(['/src/Quill-Web']);
  });
});

it('summarize counts loaded, changed and failed repositories', () => {
  expect(summarize(all)).toEqual({ total: 7, loaded: 5, changed: 2, ahead: 1, behind: 1, conflicts: 1, errors: 1 });
});

describe('folder titles and typed paths', () => {
  it('titles folder groups with "~" for the home folder, and only for it', () => {
    const base: ListOptions = { filter: 'all', query: '', workspaces: null, onlyWorkspace: null, sortKey: 'alpha', collapsed: new Set() };
    const repos = [entry('/home/me/code/a'), entry('/home/me2/b'), entry('/srv/c'), entry('/home/me/d')];
    const titles = (home: string | null) =>
      buildListItems(repos, { ...base, home }).flatMap((i) => (i.kind === 'group' ? [i.title] : []));
    expect(titles('/home/me')).toEqual(['~', '~/code', '/home/me2', '/srv']);
    expect(titles(null)).toEqual(['/home/me', '/home/me/code', '/home/me2', '/srv']);
  });

  it.each([
    ['~', '/home/me'],
    ['~/code/', '/home/me/code'],
    ['  ~/a//b  ', '/home/me/a/b'],
    ['/srv/x///', '/srv/x'],
    ['/', '/'],
    ['~other/x', null],
    ['code', null],
    ['', null],
  ])('expandHome(%j) is %j', (text, expected) => {
    expect(expandHome(text, '/home/me/')).toBe(expected);
  });

  it('leaves "~" unexpanded (refused) while the home folder is unknown', () => {
    expect(expandHome('~/code', null)).toBeNull();
    expect(expandHome('/abs', null)).toBe('/abs');
  });

  it('names the operation in progress, a rebase before the others', () => {
    const none = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };
    expect(operationOf(none)).toBeNull();
    expect(operationOf({ ...none, bisecting: true })).toBeNull();
    expect(operationOf({ ...none, cherry_picking: true })).toBe('cherry-picking');
    expect(operationOf({ ...none, reverting: true })).toBe('reverting');
    expect(operationOf({ ...none, merging: true, rebasing: true })).toBe('rebasing');
  });
});
