// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fails, fakeBackend, type FakeBackend, type Handler } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { CommitBox } = await import('./CommitBox');
const { withSubject } = await import('./AiInlineSuggest');

afterEach(cleanup);

const by = { provider: 'openai', model: 'gpt-test' };

function setup(handlers: Record<string, Handler> = {}, stagedCount = 1) {
  backend = fakeBackend({
    ai_default_provider_get: () => 'openai',
    ai_provider_model_get: () => 'gpt-test',
    ai_commit_inline: () => ({ message: 'feat(auth): add login form', ...by, audit_id: 'a1' }),
    ai_commit_inline_complete: () => ({ message: 'fix: trim names before lookup', ...by }),
    ai_commit_inline_completions: () => ({
      suggestions: [
        { message: 'fix: trim names', ...by },
        { message: 'fix: ignore blanks in names', ...by },
      ],
      partial: 'fix',
    }),
    ...handlers,
  });
  render(<CommitBox repoPath="/r" stagedCount={stagedCount} hasHead onCommitted={() => {}} />);
  return screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const type = (box: HTMLTextAreaElement, value: string) => fireEvent.change(box, { target: { value } });

describe('subject line help in the commit box', () => {
  it.each([
    ['', 'x', 'x'],
    ['old', 'new', 'new'],
    ['old subject\n\nbody stays\nand more', 'new subject', 'new subject\n\nbody stays\nand more'],
  ])('replaces only the first line of %j', (message, subject, expected) => {
    expect(withSubject(message, subject)).toBe(expected);
  });

  it.each([
    ['Suggest subject', 'ai_commit_inline', 'feat(auth): add login form'],
    ['Complete line', 'ai_commit_inline_complete', 'fix: trim names before lookup'],
  ])('%s sends what was typed and offers the line to take with Tab', async (button, cmd, line) => {
    const box = setup();
    type(box, '  fix names  \n\nThe body I wrote.');
    click(button);
    const result = within(await screen.findByRole('region', { name: 'Subject suggestions' }));
    expect(backend.callsOf(cmd)).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', partial: 'fix names' } }]);
    expect(result.getByText(line, { selector: '.qm-ai-inline-text' })).toBeTruthy();
    const tab = fireEvent.keyDown(box, { key: 'Tab' });
    expect(tab).toBe(false); // the key is taken, focus stays in the box
    expect(box.value).toBe(`${line}\n\nThe body I wrote.`);
    expect(screen.queryByRole('region', { name: 'Subject suggestions' })).toBeNull();
  });

  it('sends no partial for an empty box, and Tab moves on as usual without a suggestion', async () => {
    const box = setup();
    expect(fireEvent.keyDown(box, { key: 'Tab' })).toBe(true);
    click('Suggest subject');
    await screen.findByRole('region', { name: 'Subject suggestions' });
    expect(backend.callsOf('ai_commit_inline')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', partial: null } }]);
  });

  it('asks for a quick completion with Ctrl+Space in the box', async () => {
    const box = setup();
    type(box, 'fix');
    fireEvent.keyDown(box, { key: ' ', ctrlKey: true });
    await screen.findByRole('region', { name: 'Subject suggestions' });
    expect(backend.callsOf('ai_commit_inline_complete')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test', partial: 'fix' } }]);
  });

  it('lists ideas to pick from, and Escape dismisses them leaving the box as it was', async () => {
    const box = setup();
    type(box, 'fix');
    click('Ideas');
    const list = within(await screen.findByRole('list', { name: 'Suggested subjects' }));
    expect(backend.callsOf('ai_commit_inline_completions')).toEqual([
      { req: { repo: '/r', provider: 'openai', model: 'gpt-test', partial: 'fix', count: 3 } },
    ]);
    expect(list.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Use fix: trim names', 'Use fix: ignore blanks in names']);
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(screen.queryByRole('region', { name: 'Subject suggestions' })).toBeNull();
    expect(box.value).toBe('fix');
    click('Ideas');
    fireEvent.click(await screen.findByRole('button', { name: 'Use subject: fix: ignore blanks in names' }));
    expect(box.value).toBe('fix: ignore blanks in names');
  });

  it('moves through the ideas with Alt+Down and Alt+Up, and Tab takes the one shown', async () => {
    const box = setup();
    click('Ideas');
    const ghost = () => screen.getByText(/^fix: /, { selector: '.qm-ai-inline-text' }).textContent;
    await screen.findByRole('region', { name: 'Subject suggestions' });
    expect(ghost()).toBe('fix: trim names');
    expect(screen.getByText(/Alt\+↓ for the next of 2/)).toBeTruthy();
    fireEvent.keyDown(box, { key: 'ArrowDown', altKey: true });
    expect(ghost()).toBe('fix: ignore blanks in names');
    fireEvent.keyDown(box, { key: 'ArrowDown', altKey: true });
    fireEvent.keyDown(box, { key: 'ArrowUp', altKey: true });
    expect(ghost()).toBe('fix: ignore blanks in names');
    fireEvent.keyDown(box, { key: 'Tab' });
    expect(box.value).toBe('fix: ignore blanks in names');
  });

  it('says so when the model gave no usable line', async () => {
    setup({ ai_commit_inline: () => ({ message: '', ...by, audit_id: 'a2' }) });
    click('Suggest subject');
    expect(await screen.findByText(/gave no usable line/)).toBeTruthy();
  });

  it('needs staged changes, for the buttons and for Ctrl+Space', () => {
    const box = setup({}, 0);
    for (const name of ['Suggest subject', 'Complete line', 'Ideas']) {
      const b = screen.getByRole('button', { name });
      expect(b).toHaveProperty('disabled', true);
      expect(b.getAttribute('title')).toBe('Stage the changes first: the AI reads the staged diff.');
    }
    fireEvent.keyDown(box, { key: ' ', ctrlKey: true });
    expect(backend.callsOf('ai_commit_inline_complete')).toEqual([]);
  });

  it('shows the failure and keeps what was typed', async () => {
    const box = setup({ ai_commit_inline: fails('no staged changes to summarize') });
    type(box, 'draft');
    click('Suggest subject');
    expect((await screen.findByRole('alert')).textContent).toBe('no staged changes to summarize');
    expect(box.value).toBe('draft');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Suggest subject' })).toHaveProperty('disabled', false));
  });
});
