// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RepoStatus } from '../../api/types';
import { fakeBackend, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));
vi.mock('../../monaco/DiffView');
// The tabs of other areas are theirs to test; here each only shows that it was mounted.
vi.mock('../refs', () => ({
  BranchesTab: () => <p>branches tab</p>,
  StashesTab: () => <p>stashes tab</p>,
  TagsTab: () => <p>tags tab</p>,
}));
vi.mock('../conflicts', () => ({ ConflictsTab: () => <p>conflicts tab</p>, RebaseTab: () => <p>rebase tab</p> }));
let app: { capsKnown: boolean; caps: { mergeRequests: boolean } } | null = null;
vi.mock('../../state/app', () => ({
  useApp: () => {
    if (!app) throw new Error('useApp outside AppProvider');
    return app;
  },
}));
vi.mock('../mr', () => ({ MergeRequestsTab: () => <p>merge requests tab</p> }));

const { default: RepoView } = await import('./RepoView');

afterEach(() => {
  cleanup();
  app = null;
});

const status: RepoStatus = {
  path: '/work/quill',
  name: 'quill',
  branch: 'topic',
  detached: false,
  ahead: 2,
  behind: 0,
  upstream: 'origin/topic',
  dirty: { staged: 1, unstaged: 2, untracked: 0, conflicted: 3 },
  last_commit: null,
  remotes: [],
  stashes: 0,
  last_fetched: null,
};

function setup() {
  backend = fakeBackend({
    repo_status: () => status,
    repo_files: () => ({ staged: [], unstaged: [], untracked: [], conflicted: [] }),
    commit_graph_page: () => ({ rows: [], lanes: [], has_more: false, head_oid: null, has_remote: false }),
    repo_refs: () => ({}),
  });
  const onClose = vi.fn();
  render(<RepoView repoPath="/work/quill" onClose={onClose} />);
  return onClose;
}

describe('RepoView', () => {
  it('names the repository and its branch, and counts waiting work on the tabs', async () => {
    setup();
    expect(await screen.findByRole('heading', { name: 'quill' })).toBeTruthy();
    expect(screen.getByText('topic')).toBeTruthy();
    expect(screen.getByText('↑2')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Changes 3' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Conflicts 3' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Stashes' })).toBeTruthy();
  });

  it('has every tab, reachable with the arrow keys, each showing its own view', async () => {
    setup();
    const tabs = await screen.findAllByRole('tab');
    expect(tabs.map((t) => t.textContent?.replace(/\d+$/, '').trim())).toEqual([
      'Changes',
      'History',
      'Branches',
      'Stashes',
      'Tags',
      'Conflicts',
      'Rebase',
      'Merge requests',
    ]);
    fireEvent.keyDown(tabs[0], { key: 'ArrowRight' });
    await waitFor(() => expect(backend.callsOf('commit_graph_page')).toHaveLength(1));
    for (const [tab, text] of [
      ['Branches', 'branches tab'],
      ['Tags', 'tags tab'],
      ['Rebase', 'rebase tab'],
      ['Merge requests', 'merge requests tab'],
    ]) {
      fireEvent.click(screen.getByRole('tab', { name: new RegExp(`^${tab}`) }));
      expect(await screen.findByText(text)).toBeTruthy();
    }
  });

  it('passes the checked-out branch to the push check', async () => {
    setup();
    backend.handlers.sec_check_push = () => ({ allow: false, error: { kind: 'Locked', reasons: ['Repo is locked.'], require_confirm: false, require_2fa: false, secret_findings: [], branch: 'topic', force: false } });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    await screen.findByRole('dialog');
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/work/quill', branch: 'topic', force: false, confirmed: false }]);
  });
});

describe('the merge requests tab', () => {
  it.each([
    ['while the probe runs', { capsKnown: false, caps: { mergeRequests: false } }, false],
    ['when the build lacks the commands', { capsKnown: true, caps: { mergeRequests: false } }, false],
    ['when the build has them', { capsKnown: true, caps: { mergeRequests: true } }, true],
  ])('is offered only when it can work: %s', async (_name, state, shown) => {
    app = state;
    setup();
    await screen.findByRole('tab', { name: /^Changes/ });
    expect(screen.queryByRole('tab', { name: 'Merge requests' }) !== null).toBe(shown);
  });
});
