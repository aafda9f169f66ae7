// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CodeQaTurn } from '../../api/assistant';
import { native } from '../../test/fakeNative';
import { AssistantTab } from './AssistantTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const provider = (id: string, display: string) => ({ id, display, kind: 'x', has_global_key: false, is_first_class: true, default_model: 'm', auto_detected: false });
const turn = (over: Partial<CodeQaTurn>): CodeQaTurn => ({
  question: 'auth token',
  answer: 'I found 1 file:line reference(s) matching your question.',
  citations: [{ repo: REPO, file: 'src/a.rs', line: 7, preview: 'let token = auth();', score: 2.45 }],
  used_provider: null,
  mode: 'local',
  generated_at: 1,
  ...over,
});

beforeEach(() => {
  native.reset();
  native.answer({
    ai_providers_list: [provider('openai', 'OpenAI'), provider('ollama', 'Ollama')],
    ai_default_provider_get: 'ollama',
    ai_provider_model_get: 'llama3',
    ai_qna_clamp_history: (args: Record<string, unknown>) => {
      const turns = (args.history as { turns: CodeQaTurn[] }).turns;
      return { turns: turns.slice(-20) };
    },
  });
});

describe('Assistant: Ask', () => {
  it('answers from the repository, then from the picked provider, with chips that open the file', async () => {
    const asked: unknown[] = [];
    native.answer({
      ai_qna_with_citations: (args: Record<string, unknown>) => (asked.push(args), turn({})),
      ai_qna_with_citations_ai: (args: Record<string, unknown>) => {
        asked.push(args);
        if (args.provider === 'openai') throw 'invalid argument: unknown provider';
        return turn({ mode: 'ai', used_provider: 'ollama', answer: 'The token is checked in src/a.rs:7.', citations: [{ repo: REPO, file: 'src/a.rs', line: 7, preview: '', score: 1 }] });
      },
    });
    const onOpen = vi.fn();
    render(<AssistantTab repoPath={REPO} onOpenFile={onOpen} />);
    const ask = screen.getByRole('region', { name: 'Ask' });
    const picker = within(ask).getByRole('combobox', { name: 'AI provider' }) as HTMLSelectElement;
    await waitFor(() => expect(picker.value).toBe('ollama'));
    fireEvent.change(within(ask).getByRole('textbox', { name: 'Question' }), { target: { value: 'auth token' } });
    fireEvent.click(within(ask).getByRole('button', { name: 'Ask' }));
    const chip = await within(ask).findByRole('button', { name: 'src/a.rs:7' });
    expect(chip.getAttribute('title')).toBe('let token = auth();');
    expect(within(ask).getByText("From the repository's own lines")).toBeTruthy();
    fireEvent.click(chip);
    expect(onOpen).toHaveBeenCalledWith('src/a.rs', 7);

    fireEvent.click(within(ask).getByRole('button', { name: 'Ask AI' }));
    expect(await within(ask).findByText('The token is checked in src/a.rs:7.')).toBeTruthy();
    expect(within(ask).getByText('Answered by ollama')).toBeTruthy();
    expect(asked).toEqual([
      { repo: REPO, question: 'auth token' },
      { repo: REPO, question: 'auth token', provider: 'ollama' },
    ]);
    fireEvent.change(picker, { target: { value: 'openai' } });
    fireEvent.click(within(ask).getByRole('button', { name: 'Ask AI' }));
    expect(await within(ask).findByText(/unknown provider/)).toBeTruthy();
    expect(within(ask).getAllByRole('listitem')).toHaveLength(2);
  });

  it('keeps the conversation to what the history bound returns', async () => {
    let n = 0;
    native.answer({ ai_qna_with_citations: () => turn({ question: `q${++n}`, citations: [] }) });
    native.answer({ ai_qna_clamp_history: (args: Record<string, unknown>) => ({ turns: (args.history as { turns: CodeQaTurn[] }).turns.slice(-2) }) });
    render(<AssistantTab repoPath={REPO} onOpenFile={vi.fn()} />);
    const ask = screen.getByRole('region', { name: 'Ask' });
    fireEvent.change(within(ask).getByRole('textbox', { name: 'Question' }), { target: { value: 'x' } });
    for (let i = 1; i <= 3; i++) {
      fireEvent.click(within(ask).getByRole('button', { name: 'Ask' }));
      await within(ask).findByText(`q${i}`);
    }
    const list = within(ask).getByRole('list', { name: 'Conversation' });
    expect(list.textContent).not.toContain('q1');
    expect(list.textContent).toContain('q2');
  });
});

describe('Assistant: Git tutor', () => {
  it('reads the command as typed and gives the verdict and concepts on Explain', async () => {
    native.answer({
      ai_tutor_explain: (args: Record<string, unknown>) => ({ command: String(args.command).trim(), plain_english: `reading of ${String(args.command)}`, safe_to_run: false }),
      ai_tutor_with_citations: () => ({
        command: 'git push --force',
        plain_english: 'Sends your local commits to the remote (origin) branch.',
        safe_to_run: false,
        destructive: true,
        mode_hint: 'Destructive: tutor will require a confirm step before this runs.',
        citations: [{ id: 'force-push', topic: 'force push', headline: 'Overwriting remote history. Dangerous.', plain_english: 'A normal push refuses.' }],
        generated_at: 1,
      }),
    });
    render(<AssistantTab repoPath={REPO} onOpenFile={vi.fn()} />);
    const tutor = screen.getByRole('region', { name: 'Git tutor' });
    fireEvent.change(within(tutor).getByRole('textbox', { name: 'Git command' }), { target: { value: 'git push --force' } });
    expect(await within(tutor).findByText('reading of git push --force')).toBeTruthy();
    fireEvent.click(within(tutor).getByRole('button', { name: 'Explain' }));
    const verdict = await within(tutor).findByRole('region', { name: 'Tutor verdict' });
    expect(verdict.textContent).toContain('destructive');
    expect(verdict.textContent).toContain('Destructive: tutor will require a confirm step before this runs.');
    expect(within(verdict).getByRole('list', { name: 'Concepts' }).textContent).toContain('force push: Overwriting remote history. Dangerous.');
  });
});
