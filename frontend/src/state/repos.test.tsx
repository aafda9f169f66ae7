import { render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, MetadataCache, RepoMetadata } from '../api/types';
import { native } from '../test/fakeNative';
import { AppProvider } from './app';
import { askFirstAnswers, takeFirstAnswer } from './firstAnswers';
import { ReposProvider, savedRepos, useRepos } from './repos';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;

const meta = (path: string, name: string): RepoMetadata =>
  ({ path, name, ahead: 0, behind: 0, dirty: 0, indexed_at: 1, fingerprint: {} }) as unknown as RepoMetadata;
const cache = (...repos: RepoMetadata[]): MetadataCache => ({
  schema_version: 1,
  repos: Object.fromEntries(repos.map((r) => [r.path, r])),
  last_full_pass_ts: 0,
});
const status = { branch: 'main', detached: false, ahead: 0, behind: 0, dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 0 } };

function Names() {
  const { repos, store } = useRepos();
  return (
    <>
      <p data-testid="names">{repos === null ? 'none' : repos.map((r) => r.name).join(',')}</p>
      <p data-testid="rows">{store.snapshot().map((e) => e.repo.name).join(',')}</p>
    </>
  );
}

function mount() {
  render(
    <AppProvider>
      <ReposProvider>
        <Names />
      </ReposProvider>
    </AppProvider>,
  );
}

beforeEach(() => native.reset());

describe('the repository list at start', () => {
  it('takes what the change index saved as discovery would give it', () => {
    const saved = savedRepos(cache(meta('/code/zeta', 'zeta'), meta('/code/sub/Alpha', 'Alpha'), meta('/top', 'top')));
    expect(saved).toEqual<DiscoveredRepo[]>([
      { path: '/code/sub/Alpha', name: 'Alpha', parent: '/code/sub' },
      { path: '/top', name: 'top', parent: '' },
      { path: '/code/zeta', name: 'zeta', parent: '/code' },
    ]);
    expect(savedRepos({ schema_version: 1, repos: {}, last_full_pass_ts: 0 })).toEqual([]);
    // Discovery orders the lower-cased names character by character, not by a locale's collation.
    const names = (snap: MetadataCache) => savedRepos(snap).map((r) => r.name);
    expect(names(cache(meta('/c/zeta', 'zeta'), meta('/c/ecole', 'École'), meta('/c/tools', '_tools'), meta('/c/a', 'alpha')))).toEqual(
      ['_tools', 'alpha', 'zeta', 'École'],
    );
  });

  it('shows the saved list while the folders are still searched, and their statuses are read', async () => {
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(meta('/code/beta', 'beta'), meta('/code/alpha', 'alpha')),
      discover_repos: () => new Promise(() => {}),
      repo_status: () => status,
    });
    mount();
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('alpha,beta'));
    // Those reads are the store's: none is asked a second time.
    await waitFor(() => expect(native.callsOf('repo_status').map((a) => a.path).sort()).toEqual(['/code/alpha', '/code/beta']));
  });

  it('replaces the saved list with what the search finds: one repository gone, one new', async () => {
    let answerSearch: (found: DiscoveredRepo[]) => void = () => {};
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(meta('/code/alpha', 'alpha'), meta('/code/beta', 'beta')),
      discover_repos: () => new Promise<DiscoveredRepo[]>((resolve) => (answerSearch = resolve)),
      repo_status: () => status,
    });
    mount();
    await waitFor(() => expect(screen.getByTestId('rows').textContent).toBe('alpha,beta'));
    answerSearch([
      { path: '/code/alpha', name: 'alpha', parent: '/code' },
      { path: '/code/gamma', name: 'gamma', parent: '/code' },
    ]);
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('alpha,gamma'));
    expect(screen.getByTestId('rows').textContent).toBe('alpha,gamma');
    await waitFor(() => expect(native.callsOf('repo_status').map((a) => a.path)).toContain('/code/gamma'));
  });

  it('keeps the saved list when the search finds the same repositories', async () => {
    let answerSearch: (found: DiscoveredRepo[]) => void = () => {};
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(meta('/code/alpha', 'alpha'), meta('/code/beta', 'beta')),
      discover_repos: () => new Promise<DiscoveredRepo[]>((resolve) => (answerSearch = resolve)),
      repo_status: () => status,
    });
    const seen: (DiscoveredRepo[] | null)[] = [];
    function Lists() {
      seen.push(useRepos().repos);
      return null;
    }
    render(
      <AppProvider>
        <ReposProvider>
          <Names />
          <Lists />
        </ReposProvider>
      </AppProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('alpha,beta'));
    const shown = seen.at(-1);
    answerSearch([
      { path: '/code/alpha', name: 'alpha', parent: '/code' },
      { path: '/code/beta', name: 'beta', parent: '/code' },
    ]);
    await waitFor(() => expect(native.callsOf('discover_repos')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(seen.at(-1)).toBe(shown);
    expect(screen.getByTestId('names').textContent).toBe('alpha,beta');
  });

  it('draws its first render from the answers asked before it, and asks for them no second time', async () => {
    native.answer({
      load_config: { ...config, theme: 'light' },
      repo_indexer_snapshot: cache(meta('/code/beta', 'beta'), meta('/code/alpha', 'alpha')),
      discover_repos: () => new Promise(() => {}),
      repo_status: () => status,
    });
    await askFirstAnswers(1000);
    // With a saved list to show, the search waits for the first render; the first rows'
    // statuses are read meanwhile, in the list's order.
    expect(native.callsOf('discover_repos')).toHaveLength(0);
    expect(native.callsOf('repo_status').map((a) => a.path)).toEqual(['/code/alpha', '/code/beta']);
    mount();
    // No wait: the very first render holds the saved list, the configuration's theme applies.
    expect(screen.getByTestId('names').textContent).toBe('alpha,beta');
    expect(screen.getByTestId('rows').textContent).toBe('alpha,beta');
    expect(document.documentElement.classList.contains('light')).toBe(true);
    // The search starts with the configuration's folders, and statuses are read.
    await waitFor(() => expect(native.callsOf('discover_repos')).toEqual([{ roots: ['/code'], extras: [], maxDepth: 4 }]));
    // Those reads are the store's: none is asked a second time.
    await waitFor(() => expect(native.callsOf('repo_status').map((a) => a.path).sort()).toEqual(['/code/alpha', '/code/beta']));
    expect(native.callsOf('load_config')).toHaveLength(1);
    expect(native.callsOf('repo_indexer_snapshot')).toHaveLength(1);
    document.documentElement.classList.remove('light');
  });

  it('looks for changes first against the fingerprints the saved list came with, asking for the index\'s entries once', async () => {
    const printed = (path: string, name: string): RepoMetadata => ({
      ...meta(path, name),
      fingerprint: { head_secs: 1, index_secs: 1, refs_secs: 1, stat_digest: 1 },
    });
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(printed('/code/beta', 'beta'), printed('/code/alpha', 'alpha')),
      repo_indexer_refresh_now: 0,
      discover_repos: () => new Promise(() => {}),
      repo_status: () => status,
    });
    mount();
    await waitFor(() => expect(native.callsOf('repo_indexer_refresh_now')).toEqual([{ repos: ['/code/alpha', '/code/beta'] }]));
    await new Promise((r) => setTimeout(r, 20));
    expect(native.callsOf('repo_indexer_snapshot')).toHaveLength(1);
  });

  it.each([
    ['waits for the statuses of the list when the saved list gave every fingerprint', true],
    ['goes at once when the saved list knows no fingerprint', false],
  ])('starts its first look for changes: %s', async (_, printed) => {
    const answers: (() => void)[] = [];
    const saved = (path: string, name: string): RepoMetadata => ({
      ...meta(path, name),
      ...(printed ? { fingerprint: { head_secs: 1, index_secs: 1, refs_secs: 1, stat_digest: 1 } } : {}),
    });
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(saved('/code/beta', 'beta'), saved('/code/alpha', 'alpha')),
      repo_indexer_refresh_now: 0,
      discover_repos: () => new Promise(() => {}),
      repo_status: () => new Promise((resolve) => answers.push(() => resolve(status))),
    });
    mount();
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[0]();
    await new Promise((r) => setTimeout(r, 20));
    const pass = [{ repos: ['/code/alpha', '/code/beta'] }];
    expect(native.callsOf('repo_indexer_refresh_now')).toEqual(printed ? [] : pass);
    answers[1]();
    await waitFor(() => expect(native.callsOf('repo_indexer_refresh_now')).toEqual(pass));
  });

  it('without a saved list, searches the folders before the first render and uses that one search', async () => {
    let answerSearch: (found: DiscoveredRepo[]) => void = () => {};
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(),
      discover_repos: () => new Promise<DiscoveredRepo[]>((resolve) => (answerSearch = resolve)),
      repo_status: () => status,
    });
    await askFirstAnswers(1000);
    expect(native.callsOf('discover_repos')).toEqual([{ roots: ['/code'], extras: [], maxDepth: 4 }]);
    mount();
    expect(screen.getByTestId('names').textContent).toBe('none');
    answerSearch([{ path: '/code/alpha', name: 'alpha', parent: '/code' }]);
    await waitFor(() => expect(screen.getByTestId('rows').textContent).toBe('alpha'));
    await waitFor(() => expect(native.callsOf('repo_status').map((a) => a.path)).toEqual(['/code/alpha']));
    expect(native.callsOf('discover_repos')).toHaveLength(1);
  });

  it('asks again when the folders changed after the search before the first render went out', async () => {
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(),
      discover_repos: [{ path: '/code/alpha', name: 'alpha', parent: '/code' }],
    });
    await askFirstAnswers(1000);
    native.answer({
      load_config: { ...config, roots: ['/work'] },
      discover_repos: [{ path: '/work/beta', name: 'beta', parent: '/work' }],
      repo_status: () => status,
    });
    // The configuration asked before was not taken: the provider reads it afresh.
    takeFirstAnswer('config');
    mount();
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('beta'));
    expect(native.callsOf('discover_repos').at(-1)).toEqual({ roots: ['/work'], extras: [], maxDepth: 4 });
  });

  it('asks again on its own when the answers asked before it were not there in time', async () => {
    native.answer({
      load_config: () => new Promise(() => {}),
      repo_indexer_snapshot: () => new Promise(() => {}),
    });
    await askFirstAnswers(10);
    native.answer({
      load_config: config,
      repo_indexer_snapshot: cache(meta('/code/alpha', 'alpha')),
      discover_repos: () => new Promise(() => {}),
      repo_status: () => status,
    });
    mount();
    expect(screen.getByTestId('names').textContent).toBe('none');
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('alpha'));
    expect(native.callsOf('load_config')).toHaveLength(2);
  });

  it('keeps what the search found when it answers first', async () => {
    let answerSnapshot: (c: MetadataCache) => void = () => {};
    native.answer({
      load_config: config,
      repo_indexer_snapshot: () => new Promise<MetadataCache>((resolve) => (answerSnapshot = resolve)),
      discover_repos: [{ path: '/code/gamma', name: 'gamma', parent: '/code' }],
      repo_status: () => status,
    });
    mount();
    await waitFor(() => expect(screen.getByTestId('names').textContent).toBe('gamma'));
    answerSnapshot(cache(meta('/code/old', 'old')));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByTestId('names').textContent).toBe('gamma');
  });
});
