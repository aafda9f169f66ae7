// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UxDropAction } from '../../api/types';
import { fakeBackend, fails, type FakeBackend, type Handler } from '../refs/fakeIpc';
import { commitInfo, graphRow } from './fixtures';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));
vi.mock('../../monaco/DiffView');

const { default: HistoryView } = await import('./HistoryView');

afterEach(cleanup);

const top = commitInfo('abcdef1234567890abcdef1234567890abcdef12', 'Top');
const old = commitInfo('1234567aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'Older one');

function setup(classified: UxDropAction | Handler, handlers: Record<string, Handler> = {}, openFile: { file: string; line: number } | null = null) {
  backend = fakeBackend({
    commit_graph_page: () => ({ rows: [graphRow(top)], lanes: [], has_more: false, head_oid: top.oid, has_remote: false }),
    repo_refs: () => ({}),
    commit_changes: () => [],
    ux_dnd_classify: typeof classified === 'function' ? classified : () => classified,
    ...handlers,
  });
  render(<HistoryView repoPath="/code/alpha" openFile={openFile} />);
}
const box = () => screen.getByRole('searchbox', { name: 'Search commits' });
const paste = (text: string) => fireEvent.paste(box(), { clipboardData: { getData: () => text } });

describe('a text pasted or dropped into the history search', () => {
  it('classifies a pasted commit id on the history surface and shows that commit', async () => {
    setup({ action: 'checkout_commit', note: 'commit oid on history surface' }, {
      repo_log_search: () => ({ commits: [old], matched: 1, scanned: 1, truncated: false }),
    });
    await screen.findAllByText('Top');
    paste(' 1234567 ');
    const hint = await screen.findByRole('status', { name: 'Suggested action' });
    expect(backend.callsOf('ux_dnd_classify')).toEqual([{ payload: ' 1234567 ', surface: 'history' }]);
    expect(hint.textContent).toContain('(commit oid on history surface)');
    fireEvent.click(screen.getByRole('button', { name: 'Show the commit' }));
    expect(await screen.findAllByText('Older one')).not.toHaveLength(0);
    expect(backend.callsOf('repo_log_search')).toEqual([expect.objectContaining({ path: '/code/alpha', query: '1234567' })]);
    expect(screen.queryByRole('status', { name: 'Suggested action' })).toBeNull();
  });

  it('says so when the dropped id names no commit here', async () => {
    setup({ action: 'checkout_commit', note: 'commit oid on history surface' }, {
      repo_log_search: () => ({ commits: [], matched: 0, scanned: 5, truncated: false }),
    });
    await screen.findAllByText('Top');
    fireEvent.drop(box(), { dataTransfer: { getData: (t: string) => (t === 'text/plain' ? 'fedcba9' : '') } });
    fireEvent.click(await screen.findByRole('button', { name: 'Show the commit' }));
    expect(await screen.findByText('No commit fedcba9 in this repository.')).toBeTruthy();
  });

  it.each([
    [{ action: 'search', note: 'ref-name guess' }, 'parser', 'Search for it'],
    [{ action: 'open_url', note: 'non-clone URL' }, 'https://example.org/page', 'Open the link'],
    [{ action: 'open_file', note: 'path-like payload' }, 'src/parse.ts', "Show the file's history"],
  ] as const)('offers %j', async (action, payload, label) => {
    setup(action, {
      repo_log_search: () => ({ commits: [], matched: 0, scanned: 1, truncated: false }),
      'plugin:shell|open': () => null,
      file_history: () => [],
    });
    await screen.findAllByText('Top');
    paste(payload);
    fireEvent.click(await screen.findByRole('button', { name: label }));
    await waitFor(() => expect(screen.queryByRole('status', { name: 'Suggested action' })).toBeNull());
    if (action.action === 'open_url') expect(backend.callsOf('plugin:shell|open')).toEqual([{ path: payload }]);
    if (action.action === 'open_file') expect(backend.callsOf('file_history')).toEqual([expect.objectContaining({ file: 'src/parse.ts' })]);
    if (action.action === 'search') expect(backend.callsOf('repo_log_search')).toEqual([expect.objectContaining({ query: 'parser' })]);
  });

  it('takes a file dropped from a file manager as its path and offers its history', async () => {
    setup({ action: 'open_file', note: 'path-like payload' }, { file_history: () => [] });
    await screen.findAllByText('Top');
    fireEvent.drop(box(), { dataTransfer: { getData: (t: string) => (t === 'text/uri-list' ? 'file:///code/alpha/src/parse.ts\r\n' : '') } });
    fireEvent.click(await screen.findByRole('button', { name: "Show the file's history" }));
    expect(backend.callsOf('ux_dnd_classify')).toEqual([{ payload: '/code/alpha/src/parse.ts', surface: 'history' }]);
    await waitFor(() => expect(backend.callsOf('file_history')).toEqual([expect.objectContaining({ file: 'src/parse.ts' })]));
  });

  it('names a repository URL for cloning and a path outside the repository without a dead button', async () => {
    setup((a) => (String(a.payload).endsWith('.git') ? { action: 'clone', note: 'URL detected on surface history' } : { action: 'open_file', note: 'path-like payload' }));
    await screen.findAllByText('Top');
    paste('https://example.org/team/app.git');
    expect(await screen.findByText('A repository to clone: use Clone… in the repository list.')).toBeTruthy();
    paste('/etc/hosts');
    expect(await screen.findByText('The path is not inside this repository.')).toBeTruthy();
    const hint = screen.getByRole('status', { name: 'Suggested action' });
    expect(Array.from(hint.querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Dismiss']);
  });

  it('offers nothing for an empty payload and shows a failed classification', async () => {
    setup(fails('Command ux_dnd_classify failed'));
    await screen.findAllByText('Top');
    paste('   ');
    expect(backend.callsOf('ux_dnd_classify')).toEqual([]);
    paste('x');
    expect(await screen.findByText(/Command ux_dnd_classify failed/)).toBeTruthy();
  });
});

describe('a file opened at a line from elsewhere', () => {
  it('shows the blame of the file as it is now with that line chosen', async () => {
    setup({ action: 'noop', note: 'empty payload' }, { file_blame: () => [] }, { file: 'src/parse.ts', line: 42 });
    expect(await screen.findByRole('region', { name: 'Blame of src/parse.ts' })).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Line number' }) as HTMLInputElement).value).toBe('42');
    expect(backend.callsOf('file_blame')).toEqual([{ path: '/code/alpha', file: 'src/parse.ts', revspec: 'HEAD' }]);
  });
});
