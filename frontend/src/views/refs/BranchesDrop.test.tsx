// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BranchInfo, BranchList, UxDropAction } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, type FakeBackend } from './fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { BranchesTab } = await import('./BranchesTab');

const branch = (name: string, extra: Partial<BranchInfo> = {}): BranchInfo => ({
  name,
  is_head: false,
  is_remote: false,
  upstream: null,
  ahead: 0,
  behind: 0,
  last_commit_summary: null,
  last_commit_timestamp: null,
  ...extra,
});
const list: BranchList = { local: [branch('main', { is_head: true }), branch('feature/login')], remote: [] };

let classified: UxDropAction;
beforeEach(() => {
  backend = fakeBackend({
    repo_branches: () => list,
    repo_status: () => ({ remotes: [] }),
    ux_dnd_classify: () => classified,
    repo_checkout: (a) => ({ branch: a.branch, tracking: null, stashed: null }),
  });
});
afterEach(cleanup);

async function pasteIntoFilter(text: string, onCherryPick?: (oid: string) => void) {
  render(
    <ConfirmProvider>
      <BranchesTab repoPath="/code/alpha" onCherryPick={onCherryPick} />
    </ConfirmProvider>,
  );
  await screen.findByRole('list', { name: 'Local branches' });
  fireEvent.paste(screen.getByRole('searchbox', { name: 'Filter branches' }), { clipboardData: { getData: () => text } });
  return screen.findByRole('status', { name: 'Suggested action' });
}

describe('a text pasted or dropped into the branch filter', () => {
  it.each([
    [{ action: 'checkout', note: 'ref-name guess' }, 'topic'],
    // A name with slashes reads as a path, yet a branch of that name is offered as one.
    [{ action: 'open_file', note: 'path-like payload' }, 'feature/login'],
  ] as const)('offers to switch for %j', async (action, name) => {
    classified = action;
    const hint = await pasteIntoFilter(name);
    expect(backend.callsOf('ux_dnd_classify')).toEqual([{ payload: name, surface: 'branches' }]);
    expect(hint.textContent).toContain(`(${action.note})`);
    fireEvent.click(screen.getByRole('button', { name: `Switch to ${name}` }));
    await waitFor(() => expect(backend.callsOf('repo_checkout')).toEqual([{ path: '/code/alpha', branch: name, createIfMissing: false }]));
    expect(await screen.findByText(name, { selector: 'strong' })).toBeTruthy();
  });

  it('shows the failed switch', async () => {
    classified = { action: 'checkout', note: 'ref-name guess' };
    backend.handlers.repo_checkout = () => {
      throw "pathspec 'nope' did not match any file(s) known to git";
    };
    await pasteIntoFilter('nope');
    fireEvent.click(screen.getByRole('button', { name: 'Switch to nope' }));
    expect(await screen.findByText(/pathspec 'nope' did not match/)).toBeTruthy();
  });

  it.each([
    [{ action: 'checkout', note: 'ref-name guess' }, 'main', 'main is the branch checked out now.'],
    [{ action: 'clone', note: 'URL detected on surface branches' }, 'git@example.org:team/app.git', /use Clone… in the repository list/],
  ] as const)('says what it is without a button for %j', async (action, payload, said) => {
    classified = action;
    const hint = await pasteIntoFilter(payload);
    expect(screen.getByText(said)).toBeTruthy();
    expect(Array.from(hint.querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Dismiss']);
  });

  it('leads a commit id to the Workbench, which picks it onto the current branch', async () => {
    classified = { action: 'cherry_pick', note: 'commit oid on branches surface' };
    const onCherryPick = vi.fn();
    await pasteIntoFilter('abcdef1', onCherryPick);
    fireEvent.click(screen.getByRole('button', { name: 'Cherry-pick it in the Workbench' }));
    expect(onCherryPick).toHaveBeenCalledWith('abcdef1');
  });
});
