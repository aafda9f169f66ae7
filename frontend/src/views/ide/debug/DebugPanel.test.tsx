// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../../test/fakeNative';
import { IdeTab } from '../IdeTab';
import type { DebugBreakpoint, DebugSessionDetail, DebugState } from './debugApi';
import { sessionStatusText } from './DebugPanel';
import { dropFocusOffDisabled } from '../../../test/dropFocus';
import { removeLandsOn } from '../../../test/pressRemove';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);
vi.mock('../../../monaco/CodeView');
vi.mock('../../../monaco/DiffView');

const REPO = '/code/py';

// The native side's debugger as a small state machine: breakpoints by file and line, one
// session that pauses at the first breakpoint, steps a line and runs to its end.
let trusted: boolean;
let breakpoints: DebugBreakpoint[];
let session: DebugSessionDetail | null;
let line: number;
let startError: string | null;

const bp = (rel: string, l: number): DebugBreakpoint => ({
  id: `${REPO}:${rel}:${l}`,
  repo_path: REPO,
  rel_path: rel,
  abs_path: `${REPO}/${rel}`,
  line: l,
  column: null,
  condition: null,
  hit_condition: null,
  log_message: null,
  enabled: true,
  verified: null,
  message: null,
});

function paused(at: number, reason: string): DebugSessionDetail {
  return {
    id: 's-1',
    config_id: 'python:launch-file',
    adapter_id: 'python',
    label: 'Launch Python main.py',
    status: 'paused',
    started_at: '2026-01-01T00:00:00.000Z',
    stopped_at: null,
    stop_reason: reason,
    active_thread_id: 1,
    active_frame_id: 7,
    threads: [{ id: 1, name: 'MainThread', stopped: true, reason }],
    stack: [
      { id: 7, name: '<module>', rel_path: 'main.py', source_path: `${REPO}/main.py`, line: at, column: 1 },
      { id: 8, name: 'runpy', rel_path: null, source_path: '/usr/lib/python3.11/runpy.py', line: 88, column: 1 },
    ],
    scopes: [{ id: 3, variables_reference: 3, name: 'Locals', expensive: false }],
    variables: [{ name: 'x', value: '21', type: 'int', evaluate_name: 'x', variables_reference: 0 }],
    console: [{ id: 's-1:1', session_id: 's-1', category: 'telemetry', text: 'ptvsd', timestamp: '', source: 'output' }],
    events: [],
    last_error: null,
  };
}

let debugpy: boolean;
let withMainPy: boolean;
let files: string[];

function state(): DebugState {
  const ready = debugpy;
  return {
    repo_path: REPO,
    checked_at: '2026-01-01T00:00:00.000Z',
    adapters: [
      {
        id: 'python', label: 'Python debugpy', kind: 'python', priority: 3, available: ready, runtime_available: true, adapter_available: ready,
        runtime_command: ['python'], adapter_command: ready ? ['python3', '-m', 'debugpy.adapter'] : null,
        version: null, detail: ready ? 'python3 | python3 -m debugpy.adapter' : 'python, python3 | debugpy is not importable',
        setup_hint: ready
          ? 'Install debugpy with python -m pip install debugpy, or set a Python executable on PATH.'
          : 'Install debugpy with python -m pip install debugpy (Debian: apt install python3-debugpy), or put a Python that has it on PATH.',
        blockers: ready ? [] : [{ id: 'adapter-missing:python', message: 'Install debugpy with python -m pip install debugpy (Debian: apt install python3-debugpy), or put a Python that has it on PATH.', severity: 'warning', adapter_id: 'python', fix_hint: null }],
      },
    ],
    launch_configs: [
      { id: 'php:xdebug-listen', label: 'Listen for PHP Xdebug', adapter_id: 'php', type: 'php-xdebug', request: 'launch', program: null, cwd: REPO, args: [], env: {}, source: 'Listens on Xdebug port 9003 for browser, CLI, and test sessions.', status: 'blocked',
        blockers: [{ id: 'config-blocked:php:xdebug-listen', message: 'PHP Xdebug adapter is not ready', severity: 'warning', adapter_id: 'php', config_id: 'php:xdebug-listen', fix_hint: 'Listens on Xdebug port 9003 for browser, CLI, and test sessions.' }] },
      ...(withMainPy
        ? [{ id: 'python:launch-file', label: 'Launch Python main.py', adapter_id: 'python', type: 'python', request: 'launch', program: 'main.py', cwd: REPO, args: [], env: {}, source: 'Launches the selected Python file through debugpy.', status: ready ? ('ready' as const) : ('blocked' as const), blockers: [] }]
        : []),
    ],
    selected_config_id: withMainPy ? 'python:launch-file' : 'php:xdebug-listen',
    sessions: session ? [session] : [],
    active_session_id: session?.id ?? null,
    breakpoints,
    blockers: trusted ? [] : [{ id: 'ide-trust-required', message: 'Enable IDE project trust before the app starts debugger adapters.', severity: 'warning', adapter_id: null, config_id: null, fix_hint: null }],
    console: session?.console ?? [],
    events: [],
  };
}

beforeEach(() => {
  native.reset();
  trusted = true;
  breakpoints = [];
  session = null;
  line = 0;
  startError = null;
  debugpy = true;
  withMainPy = true;
  files = ['main.py'];
  native.answer({
    ide_project_trust_status: () => ({ repo_path: REPO, trusted, read_write_trusted: trusted, storage: 'user_config', storage_path: '/h/t.json', updated_at: null }),
    repo_browse_dir: () => ({ rel_path: '.', entries: files.map((f) => ({ name: f, rel_path: f, is_dir: false, size: 40, modified: 0 })) }),
    repo_view_file: ({ relPath }: Record<string, unknown>) => ({ kind: 'text', rel_path: String(relPath), size: 40, language_hint: 'python', content: 'x = 21\nprint("start")\ny = x * 2\nprint("y", y)\n', truncated: false }),
    ide_search: () => ({ repo_path: REPO, query: '', case_sensitive: false, results: [], truncated: false, files_scanned: 0, files_skipped: 0 }),
    ide_debugger_state: () => state(),
    ide_debugger_toggle_breakpoint: ({ relPath, line: l }: Record<string, unknown>) => {
      if (!trusted) throw 'invalid argument: IDE project trust is required for debugger breakpoint update';
      const at = breakpoints.findIndex((b) => b.rel_path === relPath && b.line === l);
      breakpoints = at >= 0 ? breakpoints.filter((_, i) => i !== at) : [...breakpoints, bp(String(relPath), Number(l))];
      return breakpoints;
    },
    ide_debugger_start: () => {
      if (startError) throw startError;
      breakpoints = breakpoints.map((b) => ({ ...b, verified: true }));
      line = breakpoints[0]?.line ?? 1;
      session = paused(line, 'breakpoint');
      return { id: 's-1', status: 'running' };
    },
    ide_debugger_evaluate: ({ expression }: Record<string, unknown>) => ({
      expression: String(expression).trim(), result: '42', type: 'int', variables_reference: 0, named_variables: null, indexed_variables: null, frame_id: 7, raw: {},
    }),
    ide_debugger_control: ({ action }: Record<string, unknown>) => {
      if (action === 'step_over') session = paused(++line, 'step');
      if (action === 'continue') {
        session = { ...paused(line, 'step'), status: 'running', threads: [], stack: [], scopes: [], variables: [],
          events: [
            { id: 's-1:7', session_id: 's-1', event: 'exited', body: { exitCode: 0 }, timestamp: '' },
            { id: 's-1:8', session_id: 's-1', event: 'terminated', body: null, timestamp: '' },
          ],
          console: [...session!.console, { id: 's-1:9', session_id: 's-1', category: 'stdout', text: 'y 42', timestamp: '', source: 'output' }] };
      }
      if (action === 'stop') {
        const last = session!;
        session = null;
        return { message: 'Debug session stopped', session: { ...last, status: 'stopped' }, status: 'stopped' };
      }
      return { message: null, raw: {}, session: session!, status: 'running' };
    },
  });
});

async function openMain() {
  render(<IdeTab repoPath={REPO} />);
  fireEvent.click(await screen.findByRole('button', { name: 'main.py' }));
  return screen.findByLabelText('Editor for main.py');
}

async function debugTab() {
  fireEvent.click(screen.getByRole('tab', { name: 'Debug' }));
  return screen.findByRole('region', { name: 'Debugger' });
}

describe('DebugPanel', () => {
  it('sets a breakpoint from the gutter, starts, steps, evaluates, continues and stops', async () => {
    await openMain();
    fireEvent.click(screen.getByRole('button', { name: 'Toggle breakpoint at line 3' }));
    const marks = await screen.findByRole('list', { name: 'Editor for main.py: gutter marks' });
    await waitFor(() => expect(marks.textContent).toBe('3 qm-breakpoint: Breakpoint at line 3, not yet confirmed by a debug adapter'));
    expect(native.callsOf('ide_debugger_toggle_breakpoint')).toEqual([{ repoPath: REPO, relPath: 'main.py', line: 3 }]);

    const panel = await debugTab();
    expect((within(panel).getByRole('combobox', { name: 'Launch configuration' }) as HTMLSelectElement).value).toBe('python:launch-file');
    expect(within(panel).getByText('main.py:3')).toBeTruthy();
    fireEvent.click(within(panel).getByRole('button', { name: 'Start' }));
    const status = await within(panel).findByRole('status', { name: 'Session status' });
    await waitFor(() => expect(status.textContent).toContain('Paused at main.py:3 (breakpoint)'));
    expect(native.callsOf('ide_debugger_start')).toEqual([{ repoPath: REPO, configId: 'python:launch-file', relPath: null, extraArguments: null }]);
    // The paused line is tinted in the editor, the breakpoint now verified.
    expect(screen.getByRole('list', { name: 'Editor for main.py: tinted lines' }).textContent).toBe('qm-debug-current-line 3-3');
    expect(within(panel).getByText('verified')).toBeTruthy();
    const variables = within(panel).getByRole('region', { name: 'Variables' });
    expect(within(variables).getByRole('rowheader', { name: 'x' }).parentElement!.textContent).toBe('x21int');
    // Adapter telemetry stays out of the console unless asked for.
    expect(within(panel).getByText('Nothing printed yet.')).toBeTruthy();

    fireEvent.change(within(panel).getByRole('textbox', { name: 'Expression to evaluate' }), { target: { value: ' x*2 ' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Evaluate' }));
    expect((await within(panel).findByRole('status', { name: 'Evaluation result' })).textContent).toBe('x*2 = 42 (int)');
    expect(native.callsOf('ide_debugger_evaluate')).toEqual([{ repoPath: REPO, sessionId: 's-1', expression: ' x*2 ', frameId: 7 }]);

    fireEvent.click(within(panel).getByRole('button', { name: 'Step over' }));
    await waitFor(() => expect(status.textContent).toContain('Paused at main.py:4 (step)'));
    fireEvent.click(within(panel).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(within(panel).getByLabelText('Console output').textContent).toBe('y 42\n'));
    // The program has ended while its adapter lives on: only Stop is left.
    expect(status.textContent).toBe('ended The program has ended with exit code 0');
    for (const name of ['Continue', 'Pause', 'Step over', 'Step into', 'Step out'])
      expect(within(panel).getByRole('button', { name })).toHaveProperty('disabled', true);
    expect(within(panel).getByRole('button', { name: 'Stop' })).toHaveProperty('disabled', false);
    expect(native.callsOf('ide_debugger_control').map((c) => c.action)).toEqual(['step_over', 'continue']);

    fireEvent.click(within(panel).getByRole('button', { name: 'Stop' }));
    expect(await within(panel).findByText('No debugging session')).toBeTruthy();
    expect(native.callsOf('ide_debugger_control')[2]).toEqual({ repoPath: REPO, action: 'stop', sessionId: 's-1' });
  });

  it('shows what blocks a start and every error the commands answer', async () => {
    trusted = false;
    await openMain();
    const panel = await debugTab();
    expect(await within(panel).findByText('Enable IDE project trust before the app starts debugger adapters.')).toBeTruthy();
    expect(within(panel).getByRole('button', { name: 'Start' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Toggle breakpoint at line 1' }));
    expect(
      await within(panel).findByText(
        'The breakpoint at main.py:1 could not be changed: invalid argument: IDE project trust is required for debugger breakpoint update',
      ),
    ).toBeTruthy();

    // A configuration whose adapter is missing says why.
    fireEvent.change(within(panel).getByRole('combobox', { name: 'Launch configuration' }), { target: { value: 'php:xdebug-listen' } });
    expect(within(panel).getByText('PHP Xdebug adapter is not ready')).toBeTruthy();

    trusted = true;
    startError = "debug adapter request 'launch' timed out after 10000 ms";
    fireEvent.click(within(panel).getByRole('button', { name: 'Refresh' }));
    fireEvent.change(within(panel).getByRole('combobox', { name: 'Launch configuration' }), { target: { value: 'python:launch-file' } });
    await waitFor(() => expect(within(panel).queryByText('Enable IDE project trust before the app starts debugger adapters.')).toBeNull());
    fireEvent.click(within(panel).getByRole('button', { name: 'Start' }));
    expect(await within(panel).findByText("The debugger could not start: debug adapter request 'launch' timed out after 10000 ms")).toBeTruthy();
  });

  it('offers the open Python file when no well-known program file is there', async () => {
    withMainPy = false;
    files = ['scripts/tool.py'];
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: 'scripts/tool.py' }));
    await screen.findByLabelText('Editor for scripts/tool.py');
    const panel = await debugTab();
    const select = within(panel).getByRole('combobox', { name: 'Launch configuration' }) as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe('Launch this file (scripts/tool.py)');
    fireEvent.click(within(panel).getByRole('button', { name: 'Start' }));
    await within(panel).findByRole('status', { name: 'Session status' });
    expect(native.callsOf('ide_debugger_start')).toEqual([{ repoPath: REPO, configId: 'python:launch-file', relPath: 'scripts/tool.py', extraArguments: null }]);
  });

  it('says why the Python adapter is missing and how to get it', async () => {
    debugpy = false;
    await openMain();
    const panel = await debugTab();
    const why = within(panel).getByRole('note', { name: 'Why the adapter is missing' });
    expect(why.textContent).toBe(
      'Python debugpy is not ready: python, python3 | debugpy is not importable. How to get it: Install debugpy with python -m pip install debugpy (Debian: apt install python3-debugpy), or put a Python that has it on PATH.',
    );
    expect(within(panel).getByRole('button', { name: 'Start' })).toHaveProperty('disabled', true);
  });

  it('says that a C file has no built-in debug adapter', async () => {
    files = ['main.py', 'src/main.c'];
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: 'src/main.c' }));
    await screen.findByLabelText('Editor for src/main.c');
    const panel = await debugTab();
    expect(within(panel).getByText(/C files have no built-in debug adapter here/)).toBeTruthy();
    expect(within(panel).queryByText(/Launch this file/)).toBeNull();
  });

  it('words each session state', () => {
    const s = paused(3, 'breakpoint');
    expect(sessionStatusText(s)).toBe('Paused at main.py:3 (breakpoint)');
    expect(sessionStatusText({ ...s, status: 'exited', last_error: 'debug adapter exited with Some(3)' })).toBe(
      'The debug adapter has ended: debug adapter exited with Some(3)',
    );
    expect(sessionStatusText({ ...s, status: 'running' })).toBe('Running');
    const ended = [
      { id: 'a', session_id: 's-1', event: 'stopped', body: {}, timestamp: '' },
      { id: 'b', session_id: 's-1', event: 'exited', body: { exitCode: 0 }, timestamp: '' },
      { id: 'c', session_id: 's-1', event: 'terminated', body: null, timestamp: '' },
    ];
    expect(sessionStatusText({ ...s, status: 'running', events: ended })).toBe('The program has ended with exit code 0');
    expect(sessionStatusText({ ...s, status: 'running', events: ended.slice(0, 1) })).toBe('Running');
  });
});

describe('removing a breakpoint from the keyboard', () => {
  dropFocusOffDisabled();
  const remove = (l: number) => `Remove the breakpoint at main.py:${l}`;
  it.each([
    { what: 'the first of two', lines: [1, 3], gone: 1, lands: () => screen.getByRole('button', { name: remove(3) }) },
    { what: 'the last of two', lines: [1, 3], gone: 3, lands: () => screen.getByRole('button', { name: remove(1) }) },
    { what: 'the only one', lines: [3], gone: 3, lands: () => screen.getByRole('combobox', { name: 'Launch configuration' }) },
  ])('removing $what lands on the next Remove or the launch configuration, not on the page', async ({ lines, gone, lands }) => {
    breakpoints = lines.map((l) => bp('main.py', l));
    await openMain();
    const panel = await debugTab();
    await removeLandsOn(await within(panel).findByRole('button', { name: remove(gone) }), lands);
  });
});
