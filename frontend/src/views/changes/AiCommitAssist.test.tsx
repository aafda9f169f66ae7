// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommitLintScore, CommitSplitPlan, CommitSuggestion, CommitVariantSet } from '../../api/types';
import { fails, fakeBackend, type FakeBackend, type Handler } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { CommitBox } = await import('./CommitBox');

afterEach(cleanup);

const by = { provider: 'openai', model: 'gpt-test', audit_id: 'a1' };
const suggestion: CommitSuggestion = { subject: 'feat: add login', body: 'Checks the password.', footers: ['Refs: #4'], ...by };
const variants: CommitVariantSet = {
  variants: [
    { tone: 'concise', subject: 'fix: trim names', body: '' },
    { tone: 'detailed', subject: 'fix: trim user names on save', body: 'Spaces broke the lookup.' },
  ],
  ...by,
};
const split: CommitSplitPlan = {
  proposals: [
    { subject: 'refactor: move parser', body: '', files: ['src/parse.ts'], rationale: 'Pure move.' },
    { subject: 'feat: parse dates', body: 'Adds ISO dates.', files: ['src/dates.ts', 'test/dates.test.ts'], rationale: 'New behaviour.' },
  ],
  ...by,
};
const lint: CommitLintScore = {
  score: 42,
  passes: false,
  issues: [{ severity: 'warning', message: 'Subject is in past tense.' }],
  suggested_rewrite: 'fix: handle empty input\n',
  ...by,
};

function setup(handlers: Record<string, Handler> = {}, stagedCount = 2) {
  backend = fakeBackend({
    ai_default_provider_get: () => 'openai',
    ai_provider_model_get: () => 'gpt-test',
    ...handlers,
  });
  render(<CommitBox repoPath="/r" stagedCount={stagedCount} hasHead onCommitted={() => {}} />);
  return screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('AI help in the commit box', () => {
  it.each([
    ['AI message', 'ai_commit_generate'],
    ['Variants', 'ai_commit_variants'],
    ['Split', 'ai_commit_split'],
  ])('%s asks with the chosen provider and model for this repository', async (button, cmd) => {
    setup({ ai_commit_generate: () => suggestion, ai_commit_variants: () => variants, ai_commit_split: () => split });
    click(button);
    await screen.findByRole('region', { name: 'AI suggestion' });
    expect(backend.callsOf('ai_provider_model_get')).toEqual([{ provider: 'openai' }]);
    expect(backend.callsOf(cmd)).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test' } }]);
    expect(screen.getByText(/By openai · gpt-test/)).toBeTruthy();
  });

  it('fills an empty box with subject, body and trailers', async () => {
    const box = setup({ ai_commit_generate: () => suggestion });
    click('AI message');
    await waitFor(() => expect(box.value).toBe('feat: add login\n\nChecks the password.\n\nRefs: #4'));
  });

  it('leaves what the user wrote until they choose to replace it', async () => {
    const box = setup({ ai_commit_generate: () => suggestion });
    fireEvent.change(box, { target: { value: 'my own words' } });
    click('AI message');
    await screen.findByText(/already has a message/);
    expect(box.value).toBe('my own words');
    click('Replace the message');
    expect(box.value).toBe('feat: add login\n\nChecks the password.\n\nRefs: #4');
    expect(screen.queryByRole('region', { name: 'AI suggestion' })).toBeNull();
  });

  it('does not overwrite what the user typed while the model was writing', async () => {
    let answer!: (v: unknown) => void;
    const box = setup({ ai_commit_generate: () => new Promise((res) => (answer = res)) });
    click('AI message');
    await screen.findByText('Writing a commit message…');
    fireEvent.change(box, { target: { value: 'typed meanwhile' } });
    answer(suggestion);
    await screen.findByRole('button', { name: 'Replace the message' });
    expect(box.value).toBe('typed meanwhile');
  });

  it('shows progress while the model writes, and the buttons wait', async () => {
    let answer!: (v: unknown) => void;
    setup({ ai_commit_generate: () => new Promise((res) => (answer = res)) });
    click('AI message');
    expect(await screen.findByText('Writing a commit message…')).toBeTruthy();
    const group = within(screen.getByRole('group', { name: 'AI help' }));
    for (const b of group.getAllByRole('button')) expect(b).toHaveProperty('disabled', true);
    answer(suggestion);
    await waitFor(() => expect(screen.queryByText('Writing a commit message…')).toBeNull());
    expect(group.getByRole('button', { name: 'Variants' })).toHaveProperty('disabled', false);
  });

  it('picks a variant into the box', async () => {
    const box = setup({ ai_commit_variants: () => variants });
    click('Variants');
    const list = within(await screen.findByRole('list', { name: 'Message variants' }));
    expect(list.getByText('concise')).toBeTruthy();
    fireEvent.click(list.getByRole('button', { name: 'Use: fix: trim user names on save' }));
    expect(box.value).toBe('fix: trim user names on save\n\nSpaces broke the lookup.');
  });

  it('shows each proposed commit with its files and reason', async () => {
    const box = setup({ ai_commit_split: () => split });
    click('Split');
    await screen.findByText('2 commits proposed. Stage each group\'s files and commit them one at a time.');
    const files = within(screen.getByRole('list', { name: 'Files of feat: parse dates' }));
    expect(files.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['src/dates.ts', 'test/dates.test.ts']);
    expect(screen.getByText('Pure move.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Use the message of feat: parse dates' }));
    expect(box.value).toBe('feat: parse dates\n\nAdds ISO dates.');
  });

  it('says so when no split or no variant came back', async () => {
    setup({ ai_commit_split: () => ({ ...split, proposals: [] }), ai_commit_variants: () => ({ ...variants, variants: [] }) });
    click('Split');
    expect(await screen.findByText(/reads as one commit/)).toBeTruthy();
    click('Variants');
    expect(await screen.findByText(/gave no variants/)).toBeTruthy();
  });

  it('lints the message in the box and offers the rewrite', async () => {
    const box = setup({ ai_commit_lint: () => lint }, 0);
    const lintButton = screen.getByRole('button', { name: 'Lint' });
    expect(lintButton).toHaveProperty('disabled', true);
    fireEvent.change(box, { target: { value: 'Fixed stuff' } });
    click('Lint');
    await screen.findByText(/Score 42\/100/);
    expect(screen.getByText('Needs work')).toBeTruthy();
    expect(screen.getByText('Subject is in past tense.')).toBeTruthy();
    expect(backend.callsOf('ai_commit_lint')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', message: 'Fixed stuff' } }]);
    click('Use the rewrite');
    expect(box.value).toBe('fix: handle empty input');
  });

  it('cannot ask for a message, variants or a split with nothing staged', () => {
    setup({}, 0);
    for (const name of ['AI message', 'Variants', 'Split']) {
      const b = screen.getByRole('button', { name });
      expect(b).toHaveProperty('disabled', true);
      expect(b.getAttribute('title')).toBe('Stage the changes first: the AI reads the staged diff.');
    }
  });

  it.each([
    ['no provider chosen', { ai_default_provider_get: () => null, ai_active_provider_resolve: () => null }, 'No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.'],
    ['the provider refuses', { ai_commit_generate: fails('openai: the key was refused (401)') }, 'openai: the key was refused (401)'],
  ])('shows why nothing came when %s, and keeps the box', async (_, handlers, text) => {
    const box = setup(handlers as Record<string, Handler>);
    fireEvent.change(box, { target: { value: 'draft' } });
    click('AI message');
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(box.value).toBe('draft');
    expect(screen.getByRole('button', { name: 'AI message' })).toHaveProperty('disabled', false);
  });

  it('reviews the uncommitted changes, even with nothing staged, and lists each comment where it points', async () => {
    setup(
      {
        ai_review_diff: () => ({
          summary: 'One risky query.',
          comments: [
            { severity: 'high', file: 'src/db.ts', line: 12, message: 'Built from user input.', suggestion: 'Use a bound parameter.' },
            { severity: 'low', file: null, line: null, message: 'Consider a test.', suggestion: null },
          ],
          provider: 'openai',
          model: 'gpt-test',
        }),
      },
      0,
    );
    click('Review');
    const list = within(await screen.findByRole('list', { name: 'Review comments' }));
    expect(list.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'high src/db.ts:12 Built from user input.Use a bound parameter.',
      'low  Consider a test.',
    ]);
    expect(screen.getByText('One risky query.')).toBeTruthy();
    expect(backend.callsOf('ai_review_diff')).toEqual([{ input: { repo: '/r', provider: 'openai', model: 'gpt-test' } }]);
  });

  it('sends no model when the provider uses its own default', async () => {
    setup({ ai_provider_model_get: () => '', ai_commit_generate: () => suggestion });
    click('AI message');
    await waitFor(() => expect(backend.callsOf('ai_commit_generate')).toEqual([{ req: { repo: '/r', provider: 'openai' } }]));
  });
});
