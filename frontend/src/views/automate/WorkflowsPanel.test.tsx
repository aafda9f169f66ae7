import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkflowDef, WorkflowRunResult, WorkflowSchedule, WorkflowTemplate } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import WorkflowsPanel, { localTime } from './WorkflowsPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const nightly: WorkflowDef = {
  id: 'wf-1',
  name: 'Nightly Fetch All',
  yaml: 'name: Nightly Fetch All\nsteps:\n  - shell: git fetch\n',
  created_ts: 1,
  updated_ts: 1,
  tags: ['Sync', 'template'],
};
const macro: WorkflowDef = { id: 'macro-1', name: 'Say hi', yaml: 'name: Say hi\n', created_ts: 2, updated_ts: 2, tags: ['macro'] };

const template: WorkflowTemplate = {
  id: 'tmpl-backup-rsync',
  name: 'Hourly Repo Backup',
  category: 'Maintenance',
  description: 'Rsyncs the working tree to a backup directory every hour.',
  params: [
    { key: 'repo_path', label: 'Repo path', default: '.', help: 'Absolute path to the repo to back up.' },
    { key: 'dest_path', label: 'Backup destination', default: '/tmp/qvx-backup', help: 'Folder that will receive the rsync mirror.' },
  ],
  yaml: 'name: Hourly Repo Backup\n',
  default_cron: '0 * * * *',
};

function run(over: Partial<WorkflowRunResult> = {}): WorkflowRunResult {
  return {
    run_id: 'run-1-2',
    workflow_name: 'Nightly Fetch All',
    started_ts: Date.UTC(2026, 5, 10, 8, 0),
    finished_ts: Date.UTC(2026, 5, 10, 8, 0, 2),
    success: false,
    steps_ok: 1,
    steps_failed: 1,
    log: [
      { idx: 1, name: 'fetch', kind: 'shell', success: true, output: 'Fetching origin\n', error: null },
      { idx: 2, name: 'push', kind: 'shell', success: false, output: '', error: 'exit 1: rejected' },
    ],
    vars: {},
    error: "step 'push' failed: exit 1: rejected",
    ...over,
  };
}

let schedules: WorkflowSchedule[];

beforeEach(() => {
  native.reset();
  schedules = [
    {
      id: 'sched-1',
      workflow_id: 'wf-1',
      cron: '0 2 * * *',
      enabled: true,
      last_fired_ts: null,
      next_fire_ts: Date.UTC(2026, 5, 11, 0, 0),
      last_error: 'The run at 2026-06-09 02:00 did not happen: the app was closed, the computer was asleep or the schedule was off.',
    },
  ];
  native.answer({
    workflow_list: () => [nightly, macro],
    automation_schedule_list: () => schedules,
    workflow_template_list: () => [template],
    workflow_macro_play: () => run(),
    automation_cron_validate: (a: Record<string, unknown>) =>
      a.cron === '0 9 * * 1-5'
        ? { valid: true, error: null, next_fires_ms: [1], next_fires_human: ['2026-06-11 09:00:00', '2026-06-12 09:00:00'] }
        : { valid: false, error: 'expected 5 fields (minute hour dom month dow), got 1', next_fires_ms: [], next_fires_human: [] },
    automation_schedule_create: (a: Record<string, unknown>) => {
      const req = a.req as { workflow_id: string; cron: string; enabled: boolean };
      const s = { id: 'sched-2', ...req, last_fired_ts: null, next_fire_ts: null, last_error: null };
      schedules = [...schedules, s];
      return s;
    },
    automation_schedule_update: (a: Record<string, unknown>) => {
      const req = a.req as { id: string; enabled?: boolean; cron?: string };
      schedules = schedules.map((s) => (s.id === req.id ? { ...s, ...req } : s));
      return schedules.find((s) => s.id === req.id);
    },
    automation_schedule_delete: (a: Record<string, unknown>) => {
      schedules = schedules.filter((s) => s.id !== a.id);
      return true;
    },
  });
});

function mount() {
  render(
    <ConfirmProvider>
      <WorkflowsPanel />
    </ConfirmProvider>,
  );
}

describe('WorkflowsPanel', () => {
  it('shows each workflow with its document and runs it with every step output and the status', async () => {
    mount();
    const item = await screen.findByRole('listitem', { name: 'Nightly Fetch All' });
    await userEvent.click(within(item).getByRole('button', { name: 'Show document' }));
    expect(within(item).getByLabelText('Document of Nightly Fetch All').textContent).toBe(nightly.yaml);
    await userEvent.click(within(item).getByRole('button', { name: 'Run now' }));
    const result = await within(item).findByRole('region', { name: 'Run result' });
    expect(within(result).getByText('Failed')).toBeTruthy();
    expect(within(result).getByText('Fetching origin')).toBeTruthy();
    expect(within(result).getByText('exit 1: rejected')).toBeTruthy();
    expect(within(result).getByText("step 'push' failed: exit 1: rejected")).toBeTruthy();
    expect(native.callsOf('workflow_macro_play')).toEqual([{ workflowId: 'wf-1' }]);
    // The run is kept in the past runs of the panel.
    const past = screen.getByRole('list', { name: 'Past runs' });
    expect(within(past).getByText('Nightly Fetch All')).toBeTruthy();
  });

  it('shows the text a refused run answers', async () => {
    native.on('workflow_macro_play', () => {
      throw 'invalid argument: workflow wf- not found';
    });
    mount();
    const item = await screen.findByRole('listitem', { name: 'Say hi' });
    await userEvent.click(within(item).getByRole('button', { name: 'Run now' }));
    expect((await within(item).findByRole('alert')).textContent).toBe('invalid argument: workflow wf- not found');
  });

  it('lists schedules with their last error, checks a new cron expression as it is typed and adds it', async () => {
    mount();
    const item = await screen.findByRole('listitem', { name: 'Schedule of Nightly Fetch All' });
    expect(within(item).getByText(/did not happen/)).toBeTruthy();
    expect(within(item).getByText(new RegExp(`Next: ${localTime(Date.UTC(2026, 5, 11, 0, 0))}`))).toBeTruthy();

    const form = screen.getByRole('form', { name: 'New schedule' });
    const input = within(form).getByLabelText(/Cron expression/);
    await userEvent.type(input, 'daily');
    expect((await within(form).findByRole('alert')).textContent).toBe('expected 5 fields (minute hour dom month dow), got 1');
    await userEvent.clear(input);
    await userEvent.type(input, '0 9 * * 1-5');
    expect(await within(form).findByText('Next: 2026-06-11 09:00:00, 2026-06-12 09:00:00')).toBeTruthy();
    await userEvent.click(within(form).getByRole('button', { name: 'Add schedule' }));
    await waitFor(() =>
      expect(native.callsOf('automation_schedule_create')).toEqual([{ req: { workflow_id: 'wf-1', cron: '0 9 * * 1-5', enabled: true } }]),
    );
    expect(await screen.findByText('0 9 * * 1-5', { selector: 'code' })).toBeTruthy();
  });

  it('shows a refused schedule, switches one off and deletes one after asking', async () => {
    native.on('automation_schedule_create', () => {
      throw 'invalid argument: bad cron: value 61 out of range [0-59]';
    });
    mount();
    const form = await screen.findByRole('form', { name: 'New schedule' });
    await userEvent.type(within(form).getByLabelText(/Cron expression/), '61 * * * *');
    await userEvent.click(within(form).getByRole('button', { name: 'Add schedule' }));
    expect(await within(form).findByText('invalid argument: bad cron: value 61 out of range [0-59]')).toBeTruthy();

    const item = screen.getByRole('listitem', { name: 'Schedule of Nightly Fetch All' });
    await userEvent.click(within(item).getByRole('switch', { name: 'Run Nightly Fetch All on schedule' }));
    await waitFor(() => expect(native.callsOf('automation_schedule_update')).toEqual([{ req: { id: 'sched-1', enabled: false } }]));
    await userEvent.click(within(item).getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(native.callsOf('automation_schedule_delete')).toEqual([{ id: 'sched-1' }]));
    await waitFor(() => expect(screen.queryByRole('listitem', { name: 'Schedule of Nightly Fetch All' })).toBeNull());
  });

  it('makes a workflow from a template with the given parameters and its schedule, and shows refusals', async () => {
    let fail = true;
    native.on('workflow_template_materialize', () => {
      if (fail) throw 'invalid argument: parameter `dest_path` is a path and cannot hold $, `, \', " or \\; choose a folder without them';
      return { workflow: { ...nightly, id: 'wf-9', name: 'Hourly Repo Backup' }, schedule: { ...schedules[0], cron: '0 * * * *' } };
    });
    mount();
    const item = await screen.findByRole('listitem', { name: 'Hourly Repo Backup' });
    await userEvent.click(within(item).getByRole('button', { name: 'Use template' }));
    const form = within(item).getByRole('form', { name: 'Create from Hourly Repo Backup' });
    expect((within(form).getByLabelText('Backup destination') as HTMLInputElement).placeholder).toBe('/tmp/qvx-backup');
    await userEvent.type(within(form).getByLabelText('Backup destination'), '/tmp/$x');
    await userEvent.click(within(form).getByRole('button', { name: 'Create workflow' }));
    expect((await within(form).findByRole('alert')).textContent).toMatch(/is a path and cannot hold/);
    fail = false;
    await userEvent.click(within(form).getByRole('button', { name: 'Create workflow' }));
    expect(await within(form).findByText('Created “Hourly Repo Backup”, scheduled on 0 * * * *.')).toBeTruthy();
    expect(native.callsOf('workflow_template_materialize').at(-1)).toEqual({
      req: { template_id: 'tmpl-backup-rsync', params: { dest_path: '/tmp/$x' }, also_schedule: true },
    });
    expect(native.callsOf('workflow_list').length).toBeGreaterThan(1);
  });

  it('records a macro of shell and built-in steps and shows what the save refuses', async () => {
    let answer: unknown = 'invalid argument: macro name is required';
    native.on('workflow_macro_save', (a) => {
      if (typeof answer === 'string') throw answer;
      return { ...macro, name: (a.req as { name: string }).name };
    });
    mount();
    const form = await screen.findByRole('form', { name: 'New macro' });
    await userEvent.click(within(form).getByRole('button', { name: 'Save macro' }));
    expect((await within(form).findByRole('alert')).textContent).toBe('invalid argument: macro name is required');

    answer = null;
    await userEvent.type(within(form).getByLabelText('Macro name'), 'Morning');
    const first = within(form).getByRole('listitem', { name: 'Step 1' });
    await userEvent.type(within(first).getByLabelText('Label'), 'fetch');
    await userEvent.type(within(first).getByLabelText('Command'), 'git fetch --all');
    await userEvent.type(within(first).getByLabelText('Working folder'), '/src/app');
    await userEvent.click(within(form).getByRole('button', { name: 'Add step' }));
    const second = within(form).getByRole('listitem', { name: 'Step 2' });
    await userEvent.selectOptions(within(second).getByLabelText('Kind'), 'run');
    await userEvent.type(within(second).getByLabelText('Label'), 'status');
    await userEvent.type(within(second).getByLabelText('Built-in step name'), 'qvx.bulk_status');
    await userEvent.click(within(form).getByRole('button', { name: 'Save macro' }));
    expect(await within(form).findByText('Saved macro “Morning”.')).toBeTruthy();
    expect(native.callsOf('workflow_macro_save').at(-1)).toEqual({
      req: {
        name: 'Morning',
        description: null,
        steps: [
          { kind: 'shell', label: 'fetch', body: 'git fetch --all', cwd: '/src/app' },
          { kind: 'run', label: 'status', body: 'qvx.bulk_status', cwd: null },
        ],
      },
    });
  });

  it('keeps secrets in the keyring: saves, checks and removes one without showing its value', async () => {
    const kept = new Map<string, string>();
    native.answer({
      automation_secret_set: (a: Record<string, unknown>) => {
        const v = String(a.value).trim();
        if (v) kept.set(String(a.key), v);
        else kept.delete(String(a.key));
        return null;
      },
      automation_secret_exists: (a: Record<string, unknown>) => kept.has(String(a.key)),
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Secret' });
    await userEvent.type(within(form).getByLabelText('Secret name'), 'HOOK_TOKEN');
    const value = within(form).getByLabelText(/Secret value/) as HTMLInputElement;
    expect(value.type).toBe('password');
    await userEvent.type(value, ' s3cret ');
    await userEvent.click(within(form).getByRole('button', { name: 'Save secret' }));
    expect(await within(form).findByText('Saved HOOK_TOKEN. Use ${secret:HOOK_TOKEN} in a step.')).toBeTruthy();
    expect(value.value).toBe('');
    expect(native.callsOf('automation_secret_set')).toEqual([{ key: 'HOOK_TOKEN', value: ' s3cret ' }]);
    await userEvent.click(within(form).getByRole('button', { name: 'Check' }));
    expect(await within(form).findByText('HOOK_TOKEN is set.')).toBeTruthy();
    await userEvent.click(within(form).getByRole('button', { name: 'Save secret' }));
    expect(await within(form).findByText('Removed HOOK_TOKEN.')).toBeTruthy();
    native.on('automation_secret_exists', () => {
      throw 'vault is locked';
    });
    await userEvent.click(within(form).getByRole('button', { name: 'Check' }));
    expect((await within(form).findByRole('alert')).textContent).toBe('vault is locked');
  });

  it('shows why the lists could not be read', async () => {
    native.on('workflow_list', () => {
      throw 'io error: Permission denied (os error 13)';
    });
    mount();
    expect(await screen.findByText('io error: Permission denied (os error 13)')).toBeTruthy();
  });
});
