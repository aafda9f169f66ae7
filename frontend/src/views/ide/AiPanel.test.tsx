// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdeAiAnswerResult } from '../../api/ideAi';
import { native } from '../../test/fakeNative';
import { AiPanel } from './AiPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const answer = (over: Partial<IdeAiAnswerResult>): IdeAiAnswerResult => ({
  repo_path: REPO,
  answer: 'It adds two numbers.',
  citations: [{ rel_path: 'src/math.rs', line: 3, label: 'add' }],
  context_sources: [],
  provider: 'ollama',
  model: 'llama3.1:8b',
  audit_id: 'a1',
  provider_source: 'settings_default',
  routed: false,
  ...over,
});

beforeEach(() => native.reset());

describe('AiPanel', () => {
  it('explains the selection and opens its citations', async () => {
    const sent: unknown[] = [];
    native.answer({ ide_ai_explain_selection: (args: Record<string, unknown>) => (sent.push(args.req), answer({ rel_path: 'src/a.rs' })) });
    const onOpen = vi.fn();
    const selection = { startLine: 2, startColumn: 3, endLine: 4, endColumn: 2, text: 'let x' };
    const { rerender } = render(<AiPanel repoPath={REPO} active="src/a.rs" selection={null} onOpen={onOpen} />);
    expect((screen.getByRole('button', { name: 'Explain selection' }) as HTMLButtonElement).disabled).toBe(true);
    rerender(<AiPanel repoPath={REPO} active="src/a.rs" selection={selection} onOpen={onOpen} />);
    expect(screen.getByText('src/a.rs 2:3 to 4:2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Explain selection' }));
    expect(await screen.findByText('It adds two numbers.')).toBeTruthy();
    expect(sent).toEqual([{ repo_path: REPO, rel_path: 'src/a.rs', range: { start_line: 2, start_column: 3, end_line: 4, end_column: 2 }, selected_text: 'let x' }]);
    expect(screen.getByText(/ollama · llama3.1:8b \(your preferred provider\)/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'src/math.rs:3' }));
    expect(onOpen).toHaveBeenCalledWith('src/math.rs', 3);
  });

  it('asks about the repository, lists the indexed hits and shows the error text', async () => {
    native.answer({
      ide_ai_ask_repo_question: (args: Record<string, unknown>) => {
        const q = (args.req as { question: string }).question;
        if (q === 'fail') throw 'invalid argument: no AI provider is configured in QVX AI settings';
        return answer({ citations: [{ rel_path: 'README.md', line: null, label: null }], context_sources: [{ rel_path: 'src/b.rs', line: 26, score: 0.5, preview: 'fn b' }], routed: true });
      },
    });
    const onOpen = vi.fn();
    render(<AiPanel repoPath={REPO} active={null} selection={null} onOpen={onOpen} />);
    const box = screen.getByRole('textbox', { name: 'Question' });
    expect((screen.getByRole('button', { name: 'Ask' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: 'where is b' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    expect(await screen.findByText('score 0.500', { exact: false })).toBeTruthy();
    expect(screen.getByText(/answered by another provider or model than chosen/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'src/b.rs:26' }));
    expect(onOpen).toHaveBeenCalledWith('src/b.rs', 26);
    fireEvent.click(screen.getByRole('button', { name: 'README.md' }));
    expect(onOpen).toHaveBeenCalledWith('README.md', undefined);

    fireEvent.change(box, { target: { value: 'fail' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    await waitFor(() => expect(screen.getByText(/no AI provider is configured in QVX AI settings/)).toBeTruthy());
  });
});
