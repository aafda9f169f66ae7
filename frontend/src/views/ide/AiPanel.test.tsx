// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdeAiAnswerResult, IdeAiPatchProposal } from '../../api/ideAi';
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

const proposal = (over: Partial<IdeAiPatchProposal>): IdeAiPatchProposal => ({
  id: '6f1c2c1e-8c43-4a57-9a43-2e7b1b0f9c11',
  repo_path: REPO,
  action: 'generate_docblocks',
  title: 'Document add',
  summary: 'Adds a doc comment.',
  files: [
    {
      rel_path: 'src/math.rs',
      change_type: 'modify',
      summary: 'doc comment',
      diff: '--- a/src/math.rs\n+++ b/src/math.rs\n@@ -1 +1,2 @@\n+/// Adds.\n pub fn add',
      hunks: [{ header: '@@ -1 +1,2 @@', diff: '@@ -1 +1,2 @@\n+/// Adds.\n pub fn add', old_start_line: 1, new_start_line: 1, additions: 1, deletions: 0 }],
      blockers: [],
      warnings: ['check the wording'],
    },
  ],
  total_files: 1,
  total_edits: 1,
  blockers: [],
  warnings: [],
  provider: 'ollama',
  model: 'm',
  audit_id: 'a2',
  provider_source: 'request',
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

  it('proposes docblocks, tests and a refactor for the selection as per-file diffs', async () => {
    const sent: Record<string, unknown> = {};
    const take = (name: string, action: IdeAiPatchProposal['action']) => (args: Record<string, unknown>) => {
      sent[name] = args.req;
      if ((args.req as { instruction?: string }).instruction === 'fail') throw 'invalid argument: AI patch preview did not include files or blockers';
      return proposal({ action, title: name });
    };
    native.answer({
      ide_ai_generate_docblocks: take('docs', 'generate_docblocks'),
      ide_ai_generate_tests: take('tests', 'generate_tests'),
      ide_ai_refactor_selection: take('refactor', 'refactor_selection'),
    });
    const onOpen = vi.fn();
    const selection = { startLine: 1, startColumn: 1, endLine: 1, endColumn: 9, text: 'pub fn a' };
    render(<AiPanel repoPath={REPO} active="src/math.rs" selection={selection} onOpen={onOpen} />);
    const range = { start_line: 1, start_column: 1, end_line: 1, end_column: 9 };

    fireEvent.click(screen.getByRole('button', { name: 'Docblocks' }));
    const region = await screen.findByRole('region', { name: 'AI patch proposal' });
    expect(region.textContent).toContain('docs');
    expect(region.textContent).toContain('1 file, 1 edit. A proposal only: no file was changed.');
    expect(screen.getByText('+/// Adds.')).toBeTruthy();
    expect(screen.getByText('check the wording')).toBeTruthy();
    expect(sent.docs).toEqual({ repo_path: REPO, rel_path: 'src/math.rs', range, selected_text: 'pub fn a' });
    fireEvent.click(screen.getByRole('button', { name: 'src/math.rs' }));
    expect(onOpen).toHaveBeenCalledWith('src/math.rs', 1);

    fireEvent.click(screen.getByRole('button', { name: 'Tests' }));
    await waitFor(() => expect(screen.getByRole('region', { name: 'AI patch proposal' }).textContent).toContain('tests'));

    const refactor = screen.getByRole('button', { name: 'Refactor' }) as HTMLButtonElement;
    expect(refactor.disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Refactor instruction' }), { target: { value: 'inline it' } });
    fireEvent.click(refactor);
    await waitFor(() => expect(screen.getByRole('region', { name: 'AI patch proposal' }).textContent).toContain('refactor'));
    expect(sent.refactor).toEqual({ repo_path: REPO, rel_path: 'src/math.rs', range, selected_text: 'pub fn a', instruction: 'inline it' });

    fireEvent.change(screen.getByRole('textbox', { name: 'Refactor instruction' }), { target: { value: 'fail' } });
    fireEvent.click(refactor);
    expect(await screen.findByText(/AI patch preview did not include files or blockers/)).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'AI patch proposal' })).toBeNull();
  });

  it('runs a fix asked for from Problems once, and shows blockers of a proposal without files', async () => {
    let calls = 0;
    const diagnostic = { rel_path: 'src/a.rs', language: 'rust', severity: 'error', message: 'unused', line: 2, column: 5, code: null, source: 'rustc' };
    native.answer({
      ide_ai_fix_diagnostic: (args: Record<string, unknown>) => {
        calls += 1;
        expect(args.req).toEqual({ repo_path: REPO, diagnostic });
        return proposal({ action: 'fix_diagnostic', title: 'fix diagnostic', files: [], total_files: 0, total_edits: 0, blockers: ['The file is generated.'] });
      },
    });
    const { rerender } = render(<AiPanel repoPath={REPO} active={null} selection={null} fix={{ diagnostic, key: 1 }} onOpen={vi.fn()} />);
    expect(await screen.findByText('The file is generated.')).toBeTruthy();
    expect(screen.getByText(/0 files, 0 edits/)).toBeTruthy();
    rerender(<AiPanel repoPath={REPO} active="src/a.rs" selection={null} fix={{ diagnostic, key: 1 }} onOpen={vi.fn()} />);
    rerender(<AiPanel repoPath={REPO} active="src/a.rs" selection={null} fix={{ diagnostic, key: 2 }} onOpen={vi.fn()} />);
    await waitFor(() => expect(calls).toBe(2));
  });
});
