// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChangelogDraft, ReleaseBlockersReport, TagInfo } from '../../api/types';
import { fakeBackend, fails, type FakeBackend, type Handler } from './fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { TagsTab } = await import('./TagsTab');
const { ReleaseBlockersPanel } = await import('./ReleaseBlockersPanel');

function tag(name: string): TagInfo {
  return {
    name,
    oid: 'a'.repeat(40),
    target_oid: 'b'.repeat(40),
    is_annotated: false,
    message: null,
    tagger_name: null,
    tagger_email: null,
    tagger_timestamp: null,
    last_commit_summary: null,
  };
}

const draft: ChangelogDraft = {
  markdown: '## [v1.1]\n### Added\n- Login form',
  style: 'keep-a-changelog',
  tag_from: 'v1.0',
  tag_to: 'v1.1',
  commit_count: 3,
  used_provider: 'openai',
};

const clipboard = vi.fn(async (_text: string) => undefined);

function setup(handlers: Record<string, Handler> = {}) {
  backend = fakeBackend({
    repo_tags_list: () => [tag('v1.1'), tag('v1.0')],
    repo_status: () => ({ remotes: [] }),
    ai_default_provider_get: () => 'openai',
    ai_provider_model_get: () => 'gpt-test',
    ai_changelog: () => draft,
    ...handlers,
  });
  render(<TagsTab repoPath="/r" />);
}

beforeEach(() => {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: clipboard }, configurable: true });
});
afterEach(() => {
  cleanup();
  clipboard.mockClear();
});

async function openChangelog() {
  await screen.findByText('v1.0');
  fireEvent.click(screen.getByRole('button', { name: 'Changelog with AI…' }));
  return within(await screen.findByRole('dialog', { name: 'Changelog with AI' }));
}

describe('changelog between two references', () => {
  it('starts from the newest tag up to HEAD, sends the range and style, and shows the entry to copy', async () => {
    setup();
    const dialog = await openChangelog();
    const from = dialog.getByRole('combobox', { name: /From/ }) as HTMLInputElement;
    const to = dialog.getByRole('combobox', { name: /To/ }) as HTMLInputElement;
    expect([from.value, to.value]).toEqual(['v1.1', 'HEAD']);
    fireEvent.change(from, { target: { value: 'v1.0' } });
    fireEvent.change(to, { target: { value: ' v1.1 ' } });
    fireEvent.change(dialog.getByRole('combobox', { name: 'Style' }), { target: { value: 'conventional' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Write changelog' }));
    const entry = (await dialog.findByRole('textbox', { name: 'Changelog (Markdown)' })) as HTMLTextAreaElement;
    expect(backend.callsOf('ai_changelog')).toEqual([
      { req: { repo: '/r', tag_from: 'v1.0', tag_to: 'v1.1', style: 'conventional', provider: 'openai', model: 'gpt-test' } },
    ]);
    expect(entry.value).toBe('## [v1.1]\n### Added\n- Login form');
    expect(dialog.getByText('3 commits in v1.0..v1.1')).toBeTruthy();
    expect(dialog.getByText(/By openai/)).toBeTruthy();
    fireEvent.click(dialog.getByRole('button', { name: 'Copy changelog' }));
    await waitFor(() => expect(clipboard).toHaveBeenCalledWith(draft.markdown));
  });

  it('warns when the range holds no commits', async () => {
    setup({ ai_changelog: () => ({ ...draft, commit_count: 0, tag_from: 'v1.1', tag_to: 'v1.0' }) });
    const dialog = await openChangelog();
    fireEvent.click(dialog.getByRole('button', { name: 'Write changelog' }));
    expect(await dialog.findByText(/the range holds no commits.*Check the order of From and To/)).toBeTruthy();
  });

  it('shows Git’s refusal of a range and asks nothing without a newer end', async () => {
    setup({ ai_changelog: fails("could not resolve changelog range v9..HEAD: fatal: bad revision 'v9..HEAD'") });
    const dialog = await openChangelog();
    fireEvent.change(dialog.getByRole('combobox', { name: /To/ }), { target: { value: '  ' } });
    expect(dialog.getByRole('button', { name: 'Write changelog' })).toHaveProperty('disabled', true);
    fireEvent.change(dialog.getByRole('combobox', { name: /To/ }), { target: { value: 'HEAD' } });
    fireEvent.change(dialog.getByRole('combobox', { name: /From/ }), { target: { value: 'v9' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Write changelog' }));
    expect((await dialog.findByRole('alert')).textContent).toBe("could not resolve changelog range v9..HEAD: fatal: bad revision 'v9..HEAD'");
    expect(dialog.queryByRole('textbox', { name: 'Changelog (Markdown)' })).toBeNull();
  });
});

const report: ReleaseBlockersReport = {
  repo: '/r',
  blockers: [
    { file: 'src/a.ts', line: 3, kind: 'TODO', text: 'handle errors' },
    { file: 'src/b.ts', line: 9, kind: 'DO_NOT_MERGE', text: 'debug only' },
    { file: 'src/b.ts', line: 12, kind: 'TODO', text: '' },
  ],
  summary_markdown: '# Release blockers\n- 3 markers',
};

describe('release blockers', () => {
  it('lists each marker where it stands, counts them by kind and copies the summary', async () => {
    backend = fakeBackend({ ai_release_blockers: () => report });
    render(<ReleaseBlockersPanel repoPath="/r" />);
    fireEvent.click(screen.getByRole('button', { name: 'Scan for unfinished work' }));
    const list = within(await screen.findByRole('list', { name: 'Markers' }));
    expect(backend.callsOf('ai_release_blockers')).toEqual([{ repo: '/r' }]);
    expect(list.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'TODO src/a.ts:3 handle errors',
      'DO_NOT_MERGE src/b.ts:9 debug only',
      'TODO src/b.ts:12 ',
    ]);
    expect(screen.getByText('TODO 2')).toBeTruthy();
    expect(screen.getByText('DO_NOT_MERGE 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Copy summary' }));
    await waitFor(() => expect(clipboard).toHaveBeenCalledWith('# Release blockers\n- 3 markers'));
    expect(screen.getByRole('button', { name: 'Scan again' })).toBeTruthy();
  });

  it.each([
    ['nothing is found', () => ({ ...report, blockers: [] }), 'No work-in-progress markers found.'],
    ['the scan fails', fails('repository not found: /r'), 'repository not found: /r'],
  ])('says so when %s', async (_, handler, text) => {
    backend = fakeBackend({ ai_release_blockers: handler });
    render(<ReleaseBlockersPanel repoPath="/r" />);
    fireEvent.click(screen.getByRole('button', { name: 'Scan for unfinished work' }));
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('drops a scan that ends after another repository is shown', async () => {
    let answer!: (v: unknown) => void;
    backend = fakeBackend({ ai_release_blockers: () => new Promise((res) => (answer = res)) });
    const { rerender } = render(<ReleaseBlockersPanel repoPath="/r" />);
    fireEvent.click(screen.getByRole('button', { name: 'Scan for unfinished work' }));
    rerender(<ReleaseBlockersPanel repoPath="/other" />);
    answer(report);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Scan for unfinished work' })).toHaveProperty('disabled', false));
    expect(screen.queryByRole('list', { name: 'Markers' })).toBeNull();
  });

  it('is part of the tags tab', async () => {
    setup();
    expect(await screen.findByRole('region', { name: 'Release blockers' })).toBeTruthy();
  });
});
