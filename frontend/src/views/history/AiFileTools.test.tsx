// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiReviewFileResult, RenameResult, TestGenResult } from '../../api/types';
import { native } from '../../test/fakeNative';
import { ConfirmProvider } from '../../components/ui';
import { AiFileTools } from './AiFileTools';
import { FileTools } from './FileTools';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => {
  native.reset();
  native.answer({ ai_default_provider_get: 'openai', ai_provider_model_get: 'gpt-test' });
});
afterEach(cleanup);

const who = { provider: 'openai', model: 'gpt-test' };
const review: AiReviewFileResult = {
  file: 'src/a.ts',
  markdown: '## Review\nOne query is built from input.',
  findings: [
    { severity: 'high', file: 'src/a.ts', line: 12, message: 'Query built from user input.', suggestion: 'Bind the value.' },
    { severity: 'low', file: null, line: null, message: 'No tests cover this file.', suggestion: null },
  ],
  ...who,
};
const tests: TestGenResult = {
  target_file: 'src/a.ts',
  suggested_test_path: 'src/a.test.ts',
  framework_hint: 'vitest',
  test_code: "import { a } from './a';\ntest('a', () => expect(a()).toBe(1));",
  note: 'Review and run the test locally before accepting.',
};
const renames: RenameResult = {
  original: 'tmp',
  suggestions: ['userCount', 'activeUsers'],
  diff_preview: '- 2: let tmp = 0;\n+ 2: let userCount = 0;',
};

function open(file = 'src/a.ts') {
  return render(<AiFileTools repoPath="/r" file={file} revspec="abcdef123456" />);
}
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
// Only these commands may be called: the tools propose, they never write a file.
const readOnly = new Set([
  'ai_default_provider_get',
  'ai_provider_model_get',
  'file_at_revision',
  'plugin:clipboard-manager|write_text',
  'ai_review_file',
  'ai_test_generate',
  'ai_doc_comment_generate',
  'ai_rename_suggest',
]);
const writes = () => native.calls.filter((c) => !readOnly.has(c.cmd)).map((c) => c.cmd);

describe('AI tools for one file', () => {
  it('reviews the working-tree file and lists each finding with its line', async () => {
    native.answer({ ai_review_file: review });
    open();
    fireEvent.click(screen.getByRole('checkbox', { name: "Follow the repository's style guide" }));
    click('Review the file');
    const list = within(await screen.findByRole('list', { name: 'Findings' }));
    expect(list.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'high line 12 Query built from user input.Bind the value.',
      'low  No tests cover this file.',
    ]);
    expect(native.callsOf('ai_review_file')).toEqual([{ input: { repo: '/r', file: 'src/a.ts', ...who, use_style_guide: true } }]);
    expect(screen.getByText(/One query is built from input/)).toBeTruthy();
    expect(screen.getByText(/By openai · gpt-test/)).toBeTruthy();
  });

  it('says so when the review found nothing', async () => {
    native.answer({ ai_review_file: { ...review, findings: [], markdown: '' } });
    open();
    click('Review the file');
    expect(await screen.findByText('No problems found.')).toBeTruthy();
    expect(native.callsOf('ai_review_file')[0]).toEqual({ input: { repo: '/r', file: 'src/a.ts', ...who, use_style_guide: false } });
  });

  it.each([
    ['a blank framework lets the extension choose', '  ', { repo: '/r', file_rel: 'src/a.ts', ...who }],
    ['a named framework goes as typed', 'jest', { repo: '/r', file_rel: 'src/a.ts', framework_hint: 'jest', ...who }],
  ])('proposes tests: %s', async (_, framework, req) => {
    native.answer({ ai_test_generate: tests });
    open();
    tab('Tests');
    fireEvent.change(screen.getByRole('textbox', { name: 'Test framework' }), { target: { value: framework } });
    click('Write tests');
    await screen.findByRole('region', { name: 'AI answer' });
    expect(native.callsOf('ai_test_generate')).toEqual([{ req }]);
  });

  it('shows the proposed test with its path, copies it, and saves nothing', async () => {
    native.answer({ ai_test_generate: tests, 'plugin:clipboard-manager|write_text': null });
    open();
    tab('Tests');
    click('Write tests');
    expect((await screen.findByLabelText('Proposed test')).textContent).toBe(tests.test_code);
    expect(screen.getByText('src/a.test.ts')).toBeTruthy();
    expect(screen.getByText(/Nothing was saved/)).toBeTruthy();
    expect(screen.getByText('Review and run the test locally before accepting.')).toBeTruthy();
    click('Copy the test');
    expect(await screen.findByText('Copied.')).toBeTruthy();
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: tests.test_code }]);
    expect(writes()).toEqual([]);
  });

  it('starts the code box as the file at the revision and documents the code as edited, in the chosen style', async () => {
    native.answer({
      file_at_revision: 'function a() {\n  return 1;\n}\n',
      ai_doc_comment_generate: { original_snippet: 'function a() {}', annotated_snippet: '/** Returns one. */\nfunction a() {}', style: 'jsdoc' },
    });
    open();
    tab('Doc comments');
    const box = (await screen.findByRole('textbox', { name: /Code/ })) as HTMLTextAreaElement;
    await waitFor(() => expect(box.value).toBe('function a() {\n  return 1;\n}\n'));
    expect(native.callsOf('file_at_revision')).toEqual([{ path: '/r', file: 'src/a.ts', revspec: 'abcdef123456' }]);
    fireEvent.change(box, { target: { value: 'function a() {}' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Comment style' }), { target: { value: 'jsdoc' } });
    click('Write doc comments');
    expect((await screen.findByLabelText('Code with doc comments')).textContent).toBe('/** Returns one. */\nfunction a() {}');
    expect(native.callsOf('ai_doc_comment_generate')).toEqual([{ req: { repo: '/r', snippet: 'function a() {}', style: 'jsdoc', ...who } }]);
    // The rename tool works on the same code, read once.
    tab('Rename');
    expect((screen.getByRole('textbox', { name: /Code/ }) as HTMLTextAreaElement).value).toBe('function a() {}');
    expect(native.callsOf('file_at_revision')).toHaveLength(1);
  });

  it('says how to go on when the file cannot be read, and waits for pasted code', async () => {
    native.on('file_at_revision', () => {
      throw 'the file is binary';
    });
    open();
    tab('Doc comments');
    expect((await screen.findByRole('alert')).textContent).toBe(
      "The file's text could not be loaded: the file is binary. Paste the code into the box instead.",
    );
    const button = screen.getByRole('button', { name: 'Write doc comments' });
    expect(button).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByRole('textbox', { name: /Code/ }), { target: { value: 'x = 1' } });
    expect(button).toHaveProperty('disabled', false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('suggests names for an identifier and previews the first rename', async () => {
    native.answer({ file_at_revision: 'let tmp = 0;\n', ai_rename_suggest: renames });
    open();
    tab('Rename');
    await waitFor(() => expect((screen.getByRole('textbox', { name: /Code/ }) as HTMLTextAreaElement).value).toBe('let tmp = 0;\n'));
    const button = screen.getByRole('button', { name: 'Suggest names' });
    expect(button.getAttribute('title')).toBe('Name the identifier to rename first.');
    expect(button).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Identifier to rename' }), { target: { value: ' tmp ' } });
    click('Suggest names');
    const names = within(await screen.findByRole('list', { name: 'Names for tmp' }));
    expect(names.getAllByRole('listitem').map((li) => li.querySelector('code')?.textContent)).toEqual(['userCount', 'activeUsers']);
    expect(screen.getByLabelText('Rename preview').textContent).toBe(renames.diff_preview);
    expect(native.callsOf('ai_rename_suggest')).toEqual([{ req: { repo: '/r', snippet: 'let tmp = 0;\n', symbol: 'tmp', ...who } }]);
    expect(writes()).toEqual([]);
  });

  it('says so when the model gave no names', async () => {
    native.answer({ file_at_revision: 'let tmp = 0;\n', ai_rename_suggest: { original: 'tmp', suggestions: [], diff_preview: '' } });
    open();
    tab('Rename');
    await waitFor(() => expect((screen.getByRole('textbox', { name: /Code/ }) as HTMLTextAreaElement).value).not.toBe(''));
    fireEvent.change(screen.getByRole('textbox', { name: 'Identifier to rename' }), { target: { value: 'tmp' } });
    click('Suggest names');
    expect(await screen.findByText('The model gave no names for tmp. Try again with more of the code around it.')).toBeTruthy();
    expect(screen.queryByLabelText('Rename preview')).toBeNull();
  });

  it.each([
    ['no provider is chosen', { ai_default_provider_get: null, ai_active_provider_resolve: null }, 'No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.'],
    ['the file is refused', { ai_review_file: () => Promise.reject('path escapes the repository') }, 'path escapes the repository'],
  ])('shows why nothing came when %s, and can be asked again', async (_, handlers, text) => {
    native.answer(handlers);
    open();
    click('Review the file');
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(screen.getByRole('button', { name: 'Review the file' })).toHaveProperty('disabled', false);
  });

  it('shows progress while the model works and drops an answer that arrives after another file was chosen', async () => {
    let answer!: (v: unknown) => void;
    native.on('ai_review_file', () => new Promise((res) => (answer = res)));
    const view = open();
    click('Review the file');
    expect(await screen.findByText('Reviewing the file…')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Review the file' })).toHaveProperty('disabled', true);
    view.rerender(<AiFileTools repoPath="/r" file="src/b.ts" revspec="abcdef123456" />);
    answer(review);
    await waitFor(() => expect(screen.queryByText('Reviewing the file…')).toBeNull());
    expect(screen.queryByRole('region', { name: 'AI answer' })).toBeNull();
    expect(screen.getByText(/reads src\/b.ts as it is in the working tree/)).toBeTruthy();
  });

  it("opens from a file's history panel", async () => {
    native.answer({ file_history: [] });
    render(
      <FileTools repoPath="/r" tool={{ kind: 'history', file: 'src/a.ts', revspec: 'abcdef1' }} onClose={() => {}} onSelect={() => {}} onSelectOid={() => {}} />,
    );
    expect(screen.queryByRole('region', { name: 'AI tools for src/a.ts' })).toBeNull();
    click('AI tools');
    expect(screen.getByRole('region', { name: 'AI tools for src/a.ts' })).toBeTruthy();
    click('Hide AI tools');
    expect(screen.queryByRole('region', { name: 'AI tools for src/a.ts' })).toBeNull();
  });
});

describe('writing what the AI tools proposed', () => {
  const withConfirm = () =>
    render(
      <ConfirmProvider>
        <AiFileTools repoPath="/r" file="src/a.ts" revspec="abcdef123456" />
      </ConfirmProvider>,
    );
  const written = (rel: string, backup: string | null = null) => ({ repo: '/r', file_rel: rel, abs_path: `/r/${rel}`, bytes_written: 12, backup_path: backup });

  it('writes the proposed test where asked, replacing an existing file only after a yes', async () => {
    let exists = true;
    native.answer({
      ai_test_generate: tests,
      ai_test_apply: (a: Record<string, unknown>) => {
        const req = a.req as { target_rel: string; overwrite: boolean };
        if (exists && !req.overwrite) throw `invalid argument: target already exists: ${req.target_rel} (pass overwrite=true to replace)`;
        exists = true;
        return written(req.target_rel);
      },
    });
    withConfirm();
    tab('Tests');
    click('Write tests');
    const path = (await screen.findByRole('textbox', { name: 'Test file path' })) as HTMLInputElement;
    expect(path.value).toBe('src/a.test.ts');
    click('Write to…');
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Replace' }));
    expect(await screen.findByText('/r/src/a.test.ts')).toBeTruthy();
    expect(native.callsOf('ai_test_apply').map((c) => (c.req as { overwrite: boolean }).overwrite)).toEqual([false, true]);
    expect((native.callsOf('ai_test_apply')[1].req as { content: string }).content).toBe(tests.test_code);
  });

  it('applies the doc comments over the file with a backup, and works on a picked changed file read from the working tree', async () => {
    native.answer({
      file_at_revision: 'function a() {}\n',
      ai_authoring_changed_files: [{ path: 'src/b.ts', status: ' M', staged: false }, { path: 'src/b.ts', status: 'M ', staged: true }],
      ai_authoring_file_read: { repo: '/r', file_rel: 'src/b.ts', content: 'function b() {}\n', bytes: 16, truncated: false },
      ai_doc_comment_generate: { original_snippet: 'function b() {}', annotated_snippet: '/** B. */\nfunction b() {}\n', style: 'jsdoc' },
      ai_doc_comment_apply: (a: Record<string, unknown>) => written((a.req as { file_rel: string }).file_rel, '/r/src/b.ts.bak'),
    });
    withConfirm();
    click('Pick a changed file…');
    const picker = (await screen.findByRole('combobox', { name: 'Changed file' })) as HTMLSelectElement;
    expect([...picker.options].map((o) => o.value)).toEqual(['', 'src/b.ts']);
    fireEvent.change(picker, { target: { value: 'src/b.ts' } });
    tab('Doc comments');
    const box = (await screen.findByRole('textbox', { name: /Code/ })) as HTMLTextAreaElement;
    await waitFor(() => expect(box.value).toBe('function b() {}\n'));
    expect(native.callsOf('ai_authoring_file_read')).toEqual([{ req: { repo: '/r', file_rel: 'src/b.ts' } }]);
    click('Write doc comments');
    await screen.findByLabelText('Code with doc comments');
    click('Apply');
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('/r/src/b.ts.bak')).toBeTruthy();
    expect(native.callsOf('ai_doc_comment_apply')).toEqual([{ req: { repo: '/r', file_rel: 'src/b.ts', annotated: '/** B. */\nfunction b() {}\n', backup: true } }]);
  });
});
