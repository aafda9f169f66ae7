// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TestRunReply, Toolchain } from '../../api/buildTest';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { BuildTestTab } from './BuildTestTab';
import { parseLocation, placeText, splitCommand } from '../../api/buildTest';
import { clearTaskProblems, taskProblemsOf } from '../../state/taskProblems';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../monaco/CodeView');

const REPO = '/code/calc';
const refusal =
  'invalid argument: The command "make test" was proposed by this repository\'s own files. Confirm it before it runs here.';

const toolchain: Toolchain = {
  kind: 'make',
  label: 'make',
  test_cmd: ['make', 'test'],
  build_cmd: ['make'],
  lint_cmd: ['make', 'lint'],
  format_cmd: ['make', 'format'],
  matched_files: ['Makefile'],
};

function testReply(ok: boolean): TestRunReply {
  return {
    repo: REPO,
    toolchain,
    result: {
      command: 'make test',
      exit_code: ok ? 0 : 2,
      passed: ok ? 0 : 0,
      failed: ok ? 0 : 1,
      skipped: 0,
      duration_ms: 1200,
      cases: ok ? [] : [
        { name: 'ok one', status: 'passed', duration_ms: null, message: null, location: null },
        { name: 'add(2, 2) == 5', status: 'failed', duration_ms: null, message: 'add(2, 2) == 5', location: 'tests/check.c:12' },
      ],
      stdout_tail: 'tests/check.c:12: FAIL: add(2, 2) == 5\n',
      stderr_tail: '',
      ok,
      counted_from: ok ? null : 'cases',
    },
  };
}

let trusted: boolean;
let fixed: boolean;

beforeEach(() => {
  native.reset();
  clearTaskProblems();
  trusted = false;
  fixed = false;
  native.answer({
    toolchain_detect: toolchain,
    ide_project_trust_status: () => ({ repo_path: REPO, trusted, read_write_trusted: trusted, storage: 'default', storage_path: '/h', updated_at: null }),
    ide_set_read_write_trust: ({ trusted: t }: Record<string, unknown>) => {
      trusted = Boolean(t);
      return { repo_path: REPO, trusted, read_write_trusted: trusted, storage: 'user_config', storage_path: '/h', updated_at: 'now' };
    },
    repo_tasks_grouped: {
      repo: REPO,
      make: [{ kind: 'make', name: 'build', display: 'make build', hint: null, command: 'make build' }],
      just: [],
      npm: [],
      cargo: [],
      notes: ['no justfile', 'no package.json scripts', 'no Cargo.toml aliases'],
    },
    repo_test_run: ({ cmd }: Record<string, unknown>) => {
      if (cmd === null && !trusted) throw refusal;
      return testReply(fixed);
    },
    editor_open: { rel_path: 'tests/check.c', content: 'line\n'.repeat(11) + 'CHECK(add(2, 2) == 5);\n', eol: 'crlf', has_bom: true, size: 80, mode: 33261, readonly_hint: false },
    editor_save: ({ relPath, content }: Record<string, unknown>) => {
      fixed = String(content).includes('== 4');
      return { rel_path: relPath, bytes_written: 99 };
    },
  });
});

const view = (onOpenInIde?: (file: string, line: number) => void) =>
  render(
    <ConfirmProvider>
      <BuildTestTab repoPath={REPO} onOpenInIde={onOpenInIde} />
    </ConfirmProvider>,
  );

const taskRefusal =
  'invalid argument: The command "make build" was proposed by this repository\'s own files. Confirm it before it runs here. ' +
  'It runs in your own shell with your own Git credentials: a push it makes does not pass the push gate.';

describe('BuildTestTab', () => {
  it('asks before a proposed command, then shows the failed case first and opens its place in the editor; a save echoes how the file was stored', async () => {
    view();
    expect(await screen.findByText('from Makefile')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Run tests' }));
    const dialog = await screen.findByRole('dialog');
    // A plain question, the command whole; nothing counts as running while it waits.
    const question = within(dialog).getByText(/was proposed by this repository's own files/);
    expect(question.textContent).toBe('The command "make test" was proposed by this repository\'s own files. Confirm it before it runs here.');
    expect(screen.queryByRole('status', { name: 'Tests running' })).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Run it' }));
    const result = await screen.findByRole('region', { name: 'Test result' });
    expect(native.callsOf('repo_test_run')).toEqual([
      { repo: REPO, cmd: null },
      { repo: REPO, cmd: ['make', 'test'] },
    ]);
    expect(within(result).getByLabelText('Verdict').textContent).toBe('failed');
    expect(within(result).getByLabelText('Test counts').textContent).toBe('0 passed, 1 failed, 0 skipped');
    const cases = within(within(result).getByRole('list', { name: 'Test cases' })).getAllByRole('listitem');
    expect(cases[0].textContent).toContain('add(2, 2) == 5');

    fireEvent.click(within(cases[0]).getByRole('button', { name: 'tests/check.c:12' }));
    const editor = (await screen.findByLabelText('tests/check.c text')) as HTMLTextAreaElement;
    expect(native.callsOf('editor_open')).toEqual([{ repoPath: REPO, relPath: 'tests/check.c' }]);
    fireEvent.change(editor, { target: { value: editor.value.replace('== 5', '== 4') } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('status')).textContent).toBe('Saved 99 bytes.');
    expect(native.callsOf('editor_save')[0]).toMatchObject({ relPath: 'tests/check.c', eol: 'crlf', hasBom: true, mode: 33261 });

    fireEvent.click(screen.getByRole('button', { name: 'Run tests' }));
    await screen.findByRole('dialog');
    fireEvent.click(screen.getByRole('button', { name: 'Run it' }));
    await waitFor(() => expect(screen.getByLabelText('Verdict').textContent).toBe('passed'));
    // No summary and no case: the counts are unknown, never "0 passed".
    expect(screen.getByLabelText('Test counts').textContent).toBe('counts not reported');
  });

  it("shows a runner's own counts", async () => {
    native.answer({
      repo_test_run: () => ({
        ...testReply(false),
        result: { ...testReply(false).result, command: 'pytest', passed: 2, failed: 1, skipped: 0, cases: [], counted_from: 'summary' },
      }),
    });
    view();
    fireEvent.change(await screen.findByLabelText('Test command'), { target: { value: 'pytest' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run tests' }));
    expect((await screen.findByLabelText('Test counts')).textContent).toBe('2 passed, 1 failed, 0 skipped');
  });

  it('runs a typed command as its words, and a trusted repository unasked', async () => {
    view();
    const toggle = await screen.findByRole('switch', { name: 'Trust this repository' });
    await waitFor(() => expect((toggle as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(toggle);
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
    fireEvent.click(screen.getByRole('button', { name: 'Run tests' }));
    await screen.findByRole('region', { name: 'Test result' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.change(screen.getByLabelText('Test command'), { target: { value: 'sh -c "exit 1"' } });
    fireEvent.click(screen.getByRole('button', { name: 'Run tests' }));
    await waitFor(() => expect(native.callsOf('repo_test_run')).toHaveLength(2));
    expect(native.callsOf('repo_test_run')[1]).toEqual({ repo: REPO, cmd: ['sh', '-c', 'exit 1'] });
  });

  it('shows the findings at their places and every error text', async () => {
    native.answer({
      repo_lint_run: ({ autoFix }: Record<string, unknown>) => ({
        repo: REPO,
        toolchain,
        result: {
          command: autoFix ? 'eslint . --fix' : 'eslint .',
          exit_code: 1,
          error_count: 1,
          warning_count: 0,
          findings: [{ severity: 'error', rule: 'semi', message: 'Missing semicolon.', file: 'src/a.js', line: 2, column: 15, fixable: true }],
          stderr_tail: '',
          auto_fix_applied: Boolean(autoFix),
        },
      }),
      repo_terminal_open: () => {
        throw 'no Linux terminal emulator on PATH (tried gnome-terminal, konsole, alacritty, kitty, xterm)';
      },
    });
    view();
    fireEvent.change(await screen.findByLabelText('Lint command'), { target: { value: 'eslint .' } });
    fireEvent.click(screen.getByRole('button', { name: 'Auto-fix' }));
    const lint = await screen.findByRole('region', { name: 'Lint result' });
    expect(within(lint).getByRole('button', { name: 'src/a.js:2:15' })).toBeTruthy();
    expect(within(lint).getByLabelText('Lint counts').textContent).toBe('1 error, 0 warnings');
    expect(native.callsOf('repo_lint_run')).toEqual([{ repo: REPO, cmd: ['eslint', '.'], autoFix: true }]);
    fireEvent.click(screen.getByRole('button', { name: 'Open terminal' }));
    expect(await screen.findByText(/no Linux terminal emulator on PATH/)).toBeTruthy();
  });

  it('streams a task line by line until its exit', async () => {
    let release: (v: unknown) => void = () => undefined;
    native.on(
      'task_run_stream',
      (args) =>
        new Promise((resolve) => (release = () => resolve({ run_id: args.runId, command: args.command, exit_code: 0, success: true, lines_emitted: 2, cancelled: false, problems: [] }))),
    );
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Run make build' }));
    await waitFor(() => expect(native.callsOf('task_run_stream')).toHaveLength(1));
    const { runId, command, repo } = native.callsOf('task_run_stream')[0];
    expect({ command, repo }).toEqual({ command: 'make build', repo: REPO });
    act(() => {
      native.emit('task_run:line', { run_id: 'another', stream: 'stdout', text: 'not ours' });
      native.emit('task_run:line', { run_id: runId, stream: 'stdout', text: 'cc -o app' });
      native.emit('task_run:line', { run_id: runId, stream: 'stderr', text: '\u001b[1;32mbuilt\u001b[0m app' });
    });
    const out = screen.getByRole('region', { name: 'Task output' });
    // A line a tool coloured shows its words, not the codes.
    expect(within(out).getByLabelText('Task lines').textContent).toBe('cc -o app\nbuilt app\n');
    expect(within(out).getByLabelText('The task is running')).toBeTruthy();
    act(() => native.emit('task_run:exit', { run_id: runId, exit_code: 0, success: true, cancelled: false }));
    expect(within(out).getByText('exit 0')).toBeTruthy();
    await act(async () => release(null));
  });

  it('asks before a task the repository proposes, and cancels it on request', async () => {
    let release: (v: unknown) => void = () => undefined;
    native.on('task_run_stream', (args) => {
      if (!args.confirmed) throw taskRefusal;
      return new Promise((resolve) => (release = resolve));
    });
    native.answer({ task_run_cancel: true });
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Run make build' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText(/"make build" was proposed .* does not pass the push gate/).textContent).toMatch(/^The command "make build" was proposed/);
    expect(screen.queryByRole('region', { name: 'Task output' })).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Run it' }));
    await waitFor(() => expect(native.callsOf('task_run_stream')).toHaveLength(2));
    const [first, second] = native.callsOf('task_run_stream');
    expect(first.confirmed).toBe(false);
    expect(second).toMatchObject({ command: 'make build', confirmed: true, runId: first.runId });
    act(() => native.emit('task_run:line', { run_id: second.runId, stream: 'stdout', text: 'building' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel make build' }));
    await waitFor(() => expect(native.callsOf('task_run_cancel')).toEqual([{ runId: second.runId }]));
    act(() => native.emit('task_run:exit', { run_id: second.runId, exit_code: null, success: false, cancelled: true }));
    await act(async () => release({ run_id: second.runId, command: 'make build', exit_code: null, success: false, lines_emitted: 1, cancelled: true, problems: [] }));
    const out = screen.getByRole('region', { name: 'Task output' });
    expect(within(out).getByText('cancelled')).toBeTruthy();
    expect(within(out).queryByRole('button', { name: 'Cancel make build' })).toBeNull();
  });

  it("lists a task's compiler lines as problems that open in the IDE and reach its Problems", async () => {
    const warning = { rel_path: 'src/main.c', language: 'text', severity: 'warning' as const, message: "unused variable 'x'", line: 12, column: 9, code: null, source: 'make' };
    // TypeScript's "file(line,column): error CODE: message" arrives with its code.
    const typeError = { rel_path: 'src/index.ts', language: 'typescript', severity: 'error' as const, message: "Type 'string' is not assignable to type 'number'.", line: 5, column: 7, code: 'TS2322', source: 'make' };
    trusted = true;
    native.on('task_run_stream', (args) => {
      native.emit('task_run:line', { run_id: args.runId, stream: 'stderr', text: "src/main.c:12:9: warning: unused variable 'x'" });
      native.emit('task_run:exit', { run_id: args.runId, exit_code: 0, success: true, cancelled: false });
      return { run_id: args.runId, command: args.command, exit_code: 0, success: true, lines_emitted: 1, cancelled: false, problems: [warning, typeError] };
    });
    const opened: [string, number][] = [];
    view((file, line) => opened.push([file, line]));
    fireEvent.click(await screen.findByRole('button', { name: 'Run make build' }));
    const problems = await screen.findByRole('list', { name: 'Task problems' });
    expect(problems.textContent).toContain("unused variable 'x'");
    expect(within(problems).getAllByRole('listitem')[1].textContent).toBe("errorsrc/index.ts:5:7Type 'string' is not assignable to type 'number'.TS2322");
    fireEvent.click(within(problems).getByRole('button', { name: 'src/main.c:12:9' }));
    fireEvent.click(within(problems).getByRole('button', { name: 'src/index.ts:5:7' }));
    expect(opened).toEqual([['src/main.c', 12], ['src/index.ts', 5]]);
    expect(taskProblemsOf(REPO)).toEqual({ command: 'make build', problems: [warning, typeError] });
  });

  it('keeps the last lines of a long run on screen', async () => {
    native.on('task_run_stream', () => new Promise(() => undefined));
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Run make build' }));
    await waitFor(() => expect(native.callsOf('task_run_stream')).toHaveLength(1));
    const { runId } = native.callsOf('task_run_stream')[0];
    act(() => {
      for (let i = 0; i < 2005; i++) native.emit('task_run:line', { run_id: runId, stream: 'stdout', text: `line ${i}` });
    });
    const out = screen.getByRole('region', { name: 'Task output' });
    expect(within(out).getByText('5 earlier lines not shown.')).toBeTruthy();
    const lines = within(out).getByLabelText('Task lines').textContent ?? '';
    expect(lines.startsWith('line 5\n')).toBe(true);
    expect(lines.endsWith('line 2004\n')).toBe(true);
  });
});

describe('command words and places', () => {
  it('splits at blanks outside quotes and reads locations', () => {
    expect(splitCommand(`  make  test "a b" 'c d'e ""`)).toEqual(['make', 'test', 'a b', 'c de', '']);
    expect(parseLocation('tests/check.c:12')).toEqual({ file: 'tests/check.c', line: 12 });
    expect(parseLocation('no line')).toBeNull();
    expect(placeText('a.c', 3, 0)).toBe('a.c:3');
    expect(placeText('a.c', 0, 0)).toBe('a.c');
  });
});
