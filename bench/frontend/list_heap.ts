// The repository list's script heap per repository, without the window: for COUNT made-up
// repositories, the saved list as the change index answers it, the list's store reading every
// status (each answer parsed from its own text, as the page gets it, a few at a time) and the
// list's rows built batch by batch as the view builds them; the heap in use after full
// collections, before and after, divided by COUNT. The same figure from run to run, so two
// versions of the list compare by one run each (bench/frontend/list_heap.sh).
import { savedList } from '../../frontend/src/state/firstAnswers';
import { RepoStatusStore, sameRepoList } from '../../frontend/src/state/repoStatuses';
import { ListBuilder, type ListOptions } from '../../frontend/src/lib/repoList';

// In Node (node --expose-gc), or in the window's own script engine through a host that gives
// COUNT, a timer queue and gcHeap(): the heap's size after a full, synchronous collection.
declare const process: { argv: string[]; memoryUsage: () => { heapUsed: number } };
const host = globalThis as { COUNT?: number; gc?: () => void; gcHeap?: () => number };
const count = host.COUNT ?? Number(process.argv[2] ?? 30000);
const heapUsed = (): number => {
  if (host.gcHeap) return host.gcHeap();
  if (!host.gc) throw new Error('run with node --expose-gc');
  for (let i = 0; i < 4; i++) host.gc();
  return process.memoryUsage().heapUsed;
};

// Laid out as the window benchmark's repositories: one folder, one commit each, every third
// with an untracked file, no remotes.
const root = '/home/user/src/many-repositories';
const nameOf = (i: number) => `repo-${String(i).padStart(4, '0')}`;
const pathOf = (i: number) => `${root}/${nameOf(i)}`;
const numberOf = (path: string) => Number(path.slice(path.lastIndexOf('-') + 1));

function indexAnswer(): string {
  const repos: Record<string, unknown> = {};
  for (let i = 0; i < count; i++)
    repos[pathOf(i)] = {
      path: pathOf(i),
      name: nameOf(i),
      branch: 'main',
      ahead: 0,
      behind: 0,
      dirty: i % 3 === 0 ? 1 : 0,
      last_commit_oid: i.toString(16).padStart(40, '0'),
      last_commit_summary: `Start repository ${i}`,
      last_commit_ts: 1700000000 + i,
      indexed_at: 1700000000,
      fingerprint: { head_secs: 1, index_secs: 2, refs_secs: 3, stat_digest: i },
    };
  return JSON.stringify({ schema_version: 1, repos, last_full_pass_ts: 0 });
}

function statusAnswer(i: number): string {
  const oid = i.toString(16).padStart(40, '0');
  return JSON.stringify({
    path: pathOf(i),
    name: nameOf(i),
    branch: 'main',
    detached: false,
    ahead: 0,
    behind: 0,
    upstream: null,
    dirty: { staged: 0, unstaged: 0, untracked: i % 3 === 0 ? 1 : 0, conflicted: 0 },
    last_commit: {
      oid,
      short_oid: oid.slice(0, 7),
      summary: `Start repository ${i}`,
      author_name: 'A U Thor',
      author_email: 'author@example.com',
      timestamp: 1700000000 + i,
      parents: [],
    },
    remotes: [],
    stashes: 0,
    last_fetched: null,
  });
}

// A status answers a few milliseconds after it is asked, so the statuses arrive in many batches
// over a few seconds, as in the window.
const read = (path: string) => new Promise<never>((done) => setTimeout(() => done(JSON.parse(statusAnswer(numberOf(path)))), 5));

async function main() {
  const before = heapUsed();
  // The saved list as the page takes it: its fingerprints go to the store, which keeps its own.
  let saved: ReturnType<typeof savedList> | null = savedList(JSON.parse(indexAnswer()));
  const repos = saved.repos;
  const store = new RepoStatusStore(read, 32, 40);
  store.setRepos(repos, saved.fingerprints);
  saved = null;
  const builder = new ListBuilder();
  const opts: ListOptions = { filter: 'all', query: '', workspaces: [], onlyWorkspace: null, sortKey: 'recent', collapsed: new Set(), home: '/home/user' };
  let items = builder.build(store.snapshot(), opts);
  store.subscribe(() => {
    const entries = store.snapshot();
    items = builder.build(entries, opts, store.stepTo(entries));
  });
  // The folder search finds the same repositories: the saved list stays.
  const found = JSON.parse(JSON.stringify(repos));
  const listed = sameRepoList(repos, found) ? repos : found;
  store.setRepos(found);
  while (!store.settled) await new Promise((done) => setTimeout(done, 20));
  await new Promise((done) => setTimeout(done, 100));
  const after = heapUsed();
  const shown = items.filter((it) => it.kind === 'repo' && it.entry.status).length;
  console.log(
    `${count} repositories (${shown} rows with a status, ${listed.length} listed): ` +
      `${((after - before) / 1e6).toFixed(1)} MB of script heap, ${Math.round((after - before) / count)} bytes each`,
  );
}

void main();
