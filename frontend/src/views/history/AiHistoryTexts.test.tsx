// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiCommitRewordProposal, CommitInfo } from '../../api/types';
import { native } from '../../test/fakeNative';
import { commitInfo, graphRow } from './fixtures';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../monaco/DiffView');

const { default: HistoryView } = await import('./HistoryView');
const { AiCommitsDialog, BULK_LIMIT } = await import('./AiCommitsDialog');

const c2 = commitInfo('2222222222aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'Second', ['1111111111bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb']);
const c1 = commitInfo('1111111111bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 'First');
const by = { provider: 'openai', model: 'gpt-test' };

function proposal(c: CommitInfo, subject: string, body = ''): AiCommitRewordProposal {
  return { oid: c.oid, original_subject: c.summary, original_body: '', proposed_subject: subject, proposed_body: body, ...by, audit_id: 'a' };
}

const clipboard = vi.fn(async (_text: string) => undefined);

beforeEach(() => {
  native.reset();
  native.answer({
    commit_graph_page: { rows: [graphRow(c2, { edges: [0] }), graphRow(c1, { incoming: true })], lanes: [], has_more: false, head_oid: c2.oid, has_remote: false },
    repo_refs: {},
    commit_changes: [],
    repo_log: [c2],
    repo_files: { staged: [], unstaged: [], untracked: [], conflicted: [] },
    ai_default_provider_get: 'openai',
    ai_provider_model_get: 'gpt-test',
    ai_commit_reword: (a: Record<string, unknown>) => {
      const oid = (a.req as { oid: string }).oid;
      return oid === c2.oid ? proposal(c2, 'feat: add the second step', 'It follows the first.') : proposal(c1, 'chore: start the project');
    },
    repo_commit_amend: '3333333333cccccccccccccccccccccccccccccc',
  });
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: clipboard }, configurable: true });
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  clipboard.mockClear();
  vi.restoreAllMocks();
});

async function menuItem(summary: string, item: string) {
  render(<HistoryView repoPath="/r" />);
  await screen.findByRole('region', { name: 'Commit 2222222' });
  const row = within(screen.getByRole('listbox', { name: 'Commit graph' })).getByText(summary).closest('[data-oid]') as HTMLElement;
  fireEvent.contextMenu(row, { clientX: 40, clientY: 60 });
  fireEvent.click(within(await screen.findByRole('menu')).getByRole('menuitem', { name: item }));
  return screen.findByRole('dialog');
}

const proposed = () => screen.findByRole('textbox', { name: /Proposed message/ }) as Promise<HTMLTextAreaElement>;

describe('rewording one commit with AI', () => {
  it('proposes a message for the commit and replaces the last commit’s message after a yes', async () => {
    const dialog = within(await menuItem('Second', 'Reword with AI…'));
    const box = await proposed();
    expect(native.callsOf('ai_commit_reword')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', oid: c2.oid } }]);
    expect(box.value).toBe('feat: add the second step\n\nIt follows the first.');
    expect(dialog.getByLabelText('Current message').textContent).toBe('Second');
    fireEvent.change(box, { target: { value: 'feat: add step two' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Replace the message' }));
    await waitFor(() => expect(native.callsOf('repo_commit_amend')).toEqual([{ path: '/r', message: 'feat: add step two' }]));
    expect(window.confirm).toHaveBeenCalled();
    expect(await screen.findByText(/The last commit has the new message now, as 3333333/)).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('only copies for an older commit: no amend is offered', async () => {
    const dialog = within(await menuItem('First', 'Reword with AI…'));
    const box = await proposed();
    expect(box.value).toBe('chore: start the project');
    expect(dialog.queryByRole('button', { name: 'Replace the message' })).toBeNull();
    expect(dialog.getByText(/Only the last commit of the branch can take a new message here/)).toBeTruthy();
    fireEvent.click(dialog.getByRole('button', { name: 'Copy message' }));
    expect(await dialog.findByText('Copied.')).toBeTruthy();
    expect(clipboard).toHaveBeenCalledWith('chore: start the project');
  });

  it.each([
    [
      'changes are staged',
      { repo_files: { staged: [{ path: 'a.txt' }], unstaged: [], untracked: [], conflicted: [] } },
      '1 staged file would go into the commit with the new message. Unstage them in the Changes view first, or copy the message.',
    ],
    [
      'the branch moved on',
      { repo_log: () => (native.callsOf('repo_log').length > 1 ? [c1] : [c2]) },
      'This is no longer the last commit of the branch, so its message cannot be replaced here. Copy the message instead.',
    ],
  ])('refuses to amend when %s, and says what to do instead', async (_, answers, text) => {
    native.answer(answers);
    const dialog = within(await menuItem('Second', 'Reword with AI…'));
    await proposed();
    fireEvent.click(dialog.getByRole('button', { name: 'Replace the message' }));
    expect((await dialog.findByRole('alert')).textContent).toBe(text);
    expect(native.callsOf('repo_commit_amend')).toEqual([]);
  });

  it('does not amend when the user says no', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    const dialog = within(await menuItem('Second', 'Reword with AI…'));
    await proposed();
    fireEvent.click(dialog.getByRole('button', { name: 'Replace the message' }));
    await waitFor(() => expect(window.confirm).toHaveBeenCalled());
    expect(native.callsOf('repo_commit_amend')).toEqual([]);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('shows the failure with a way to try again', async () => {
    let calls = 0;
    native.on('ai_commit_reword', () => {
      calls += 1;
      if (calls === 1) throw "could not resolve oid '2222222': bad object";
      return proposal(c2, 'fix: second');
    });
    const dialog = within(await menuItem('Second', 'Reword with AI…'));
    expect((await dialog.findByRole('alert')).textContent).toBe("could not resolve oid '2222222': bad object");
    fireEvent.click(dialog.getByRole('button', { name: 'Try again' }));
    expect((await proposed()).value).toBe('fix: second');
  });
});

describe('AI texts for several commits', () => {
  it('proposes messages for the ticked commits in history order, each to copy', async () => {
    native.answer({
      ai_commit_bulk_reword: (a: Record<string, unknown>) => ({
        proposals: (a.req as { oids: string[] }).oids.map((oid) => (oid === c2.oid ? proposal(c2, 'feat: two') : proposal(c1, 'chore: one'))),
        ...by,
      }),
    });
    // Opened on the newer commit: it is ticked, the older ones below it are offered.
    const dialog = within(await menuItem('Second', 'AI texts for several commits…'));
    const picks = within(dialog.getByRole('list', { name: 'Commits to use' }));
    const [second, first] = picks.getAllByRole('checkbox') as HTMLInputElement[];
    expect([second.checked, first.checked]).toEqual([true, false]);
    fireEvent.click(first);
    fireEvent.click(dialog.getByRole('button', { name: 'Propose new messages' }));
    const list = within(await dialog.findByRole('region', { name: 'Proposed messages' }));
    expect(native.callsOf('ai_commit_bulk_reword')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', oids: [c2.oid, c1.oid] } }]);
    expect(list.getByRole('listitem', { name: 'Proposal for 1111111' }).textContent).toContain('chore: one');
    fireEvent.click(list.getByRole('button', { name: 'Copy the message for 2222222' }));
    await waitFor(() => expect(clipboard).toHaveBeenCalledWith('feat: two'));
  });

  it('writes release notes from the ticked commits’ subjects in the chosen voice', async () => {
    native.answer({ ai_pr_release_notes: { markdown: '## Highlights\n- Second step', ...by } });
    const dialog = within(await menuItem('Second', 'AI texts for several commits…'));
    fireEvent.click(within(dialog.getByRole('list', { name: 'Commits to use' })).getAllByRole('checkbox')[1]);
    fireEvent.change(dialog.getByRole('combobox', { name: 'Release notes style' }), { target: { value: 'developer' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Write release notes' }));
    const notes = (await dialog.findByRole('textbox', { name: 'Release notes (Markdown)' })) as HTMLTextAreaElement;
    expect(notes.value).toBe('## Highlights\n- Second step');
    expect(native.callsOf('ai_pr_release_notes')).toEqual([
      { input: { repo: '/r', provider: 'openai', model: 'gpt-test', style: 'developer', items: [{ title: 'Second' }, { title: 'First' }] } },
    ]);
  });

  it(`ticks at most ${BULK_LIMIT} commits and asks for nothing with none ticked`, () => {
    const many = Array.from({ length: 60 }, (_, i) => commitInfo(`${String(i).padStart(2, '0')}`.padEnd(40, 'a'), `Commit ${i}`));
    render(<AiCommitsDialog repoPath="/r" commits={many} initial={many.map((c) => c.oid)} onClose={() => {}} />);
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.filter((b) => b.checked)).toHaveLength(BULK_LIMIT);
    expect(boxes[55].disabled).toBe(true);
    expect(screen.getByText(/The limit is reached/)).toBeTruthy();
    fireEvent.click(boxes[0]);
    expect(boxes[55].disabled).toBe(false);
    for (const b of boxes.filter((x) => x.checked)) fireEvent.click(b);
    for (const name of ['Propose new messages', 'Write release notes']) {
      expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
    }
  });
});
