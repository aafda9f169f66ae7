import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, CronPushJob, DiscoveredRepo, TriggerRule } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import RulesPanel from './RulesPanel';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });

// What every card reads when it opens, for a repository without rules.
const quiet = {
  cron_push_list: [],
  cron_push_validate: ({ cron }: Record<string, unknown>) =>
    String(cron).trim().split(/\s+/).length === 5
      ? { valid: true, error: null, next_fires_ms: [Date.UTC(2026, 11, 21, 17, 0)] }
      : { valid: false, error: `expected 5 fields (minute hour dom month dow), got ${String(cron).trim().split(/\s+/).length}`, next_fires_ms: [] },
  count_push_get: { enabled: false, threshold: 0, anchor_commit: null, since_anchor: 0 },
  milestone_tag_get: { commits_every: 0, friday_every_nth: 0, last_tag_epoch: 0, head_commit_count: 12, tag_suggested: false, suggested_tag: null, reason: 'no policy' },
  branch_prune_get: { enabled: false },
  focus_pull_get: { enabled: false, last_run_epoch: 0 },
  stale_archive_get: { stale_days: 0, archived: false, last_commit_epoch: 1_700_000_000, days_since_last_commit: 3 },
  workflow_triggers_list: [],
  workflow_list: [],
  commit_lint_get: { enabled: false, command: null, quickfix_command: null, detected_command: 'cargo clippy --no-deps', detected_quickfix: null },
  ticket_stash_get: { suggested_label: '[PROJ-42] 2026-12-19 09:00', detected_ticket: 'PROJ-42', branch: 'feature/PROJ-42-login' },
  rules_yaml_get: { yaml: '', parse_error: null, rule_count: 0 },
  rules_yaml_validate: ({ yaml }: Record<string, unknown>) => ({ yaml, parse_error: null, rule_count: (String(yaml).match(/^\s*- /gm) ?? []).length }),
  flow_composer_get: null,
  flow_composer_validate: ({ doc }: Record<string, unknown>) => {
    const nodes = (doc as { nodes: { kind: string }[] }).nodes;
    const errors: string[] = [];
    if (!nodes.some((n) => n.kind === 'trigger')) errors.push('flow must have at least one trigger node');
    if (!nodes.some((n) => n.kind === 'action')) errors.push('flow must have at least one action node');
    return { valid: errors.length === 0, errors, trigger_count: 0, action_count: 0, condition_count: 0 };
  },
};

function mount(extra: Record<string, unknown> = {}) {
  native.answer({ load_config: config, discover_repos: [repo('alpha'), repo('beta')], ...quiet, ...extra });
  render(
    <AppProvider>
      <ReposProvider>
        <ConfirmProvider>
          <RulesPanel />
        </ConfirmProvider>
      </ReposProvider>
    </AppProvider>,
  );
}

const card = async (name: string) => screen.findByRole('region', { name });

beforeEach(() => native.reset());

describe('scheduled pushes', () => {
  it('checks the schedule as it is typed, refuses a bad one and adds a good one for the chosen repository', async () => {
    const stored: CronPushJob[] = [];
    mount({
      cron_push_list: () => stored,
      cron_push_upsert: ({ job }: Record<string, unknown>) => {
        const j = { ...(job as CronPushJob), id: 'cron-1' };
        stored.push(j);
        return j;
      },
      cron_push_fire_now: { id: 'cron-1', fired: false, reason: 'push blocked by security policy: main is protected', stdout: '', stderr: '' },
    });
    const pushes = await card('Scheduled pushes');
    const schedule = within(pushes).getByRole('textbox', { name: 'Schedule' });
    await userEvent.clear(schedule);
    await userEvent.type(schedule, '0 18 * *');
    expect(await within(pushes).findByText('expected 5 fields (minute hour dom month dow), got 4')).toBeTruthy();
    expect((within(pushes).getByRole('button', { name: 'Add scheduled push' }) as HTMLButtonElement).disabled).toBe(true);

    await userEvent.type(schedule, ' 5');
    expect((await within(pushes).findByLabelText('Next pushes')).textContent).toContain('Next:');
    await waitFor(() => expect((within(pushes).getByRole('button', { name: 'Add scheduled push' }) as HTMLButtonElement).disabled).toBe(false));
    await userEvent.selectOptions(within(pushes).getByRole('combobox', { name: 'Repository to push' }), '/code/beta');
    await userEvent.click(within(pushes).getByRole('button', { name: 'Add scheduled push' }));

    await waitFor(() => expect(native.callsOf('cron_push_upsert')).toHaveLength(1));
    expect(native.callsOf('cron_push_upsert')[0].job).toMatchObject({ id: '', repo: '/code/beta', cron: '0 18 * * 5', enabled: true });
    const row = await screen.findByRole('listitem', { name: 'Scheduled push cron-1' });
    await userEvent.click(within(row).getByRole('button', { name: 'Push now' }));
    expect(await within(pushes).findByText('Not pushed: push blocked by security policy: main is protected')).toBeTruthy();
  });
});

describe('push after N commits', () => {
  it('switches the rule on with the typed threshold and refuses one below 1', async () => {
    mount({ count_push_set: ({ enabled, threshold }: Record<string, unknown>) => ({ enabled, threshold, anchor_commit: 'abcdef0123', since_anchor: 0 }) });
    const c = await card('Push after N commits');
    const count = await within(c).findByRole('spinbutton', { name: 'Commits before a push' });
    await userEvent.clear(count);
    await userEvent.type(count, '0');
    expect(within(c).getByText('The number of commits must be a whole number of at least 1.')).toBeTruthy();
    await userEvent.clear(count);
    await userEvent.type(count, '3');
    await userEvent.click(within(c).getByRole('switch', { name: 'Push after N commits' }));
    await waitFor(() => expect(native.callsOf('count_push_set')).toEqual([{ repo: '/code/alpha', enabled: true, threshold: 3 }]));
    expect(await within(c).findByText(/from abcdef01/)).toBeTruthy();
  });

  it('shows the failure of reading the rule', async () => {
    mount({
      count_push_get: () => {
        throw 'json error: missing field `workflow_id` at line 3 column 5';
      },
    });
    const c = await card('Push after N commits');
    expect(await within(c).findByText(/missing field `workflow_id`/)).toBeTruthy();
  });
});

describe('commit lint', () => {
  it('asks before a command the repository proposed runs, then runs it confirmed and offers the quick fix', async () => {
    mount({
      commit_lint_run: ({ confirmed }: Record<string, unknown>) => {
        if (!confirmed) throw 'invalid argument: The command "cargo clippy --no-deps" was proposed by this repository\'s own files. Confirm it before it runs here.';
        return { ran: true, passed: false, stdout: 'warning: unused\n', stderr: '', command: 'cargo clippy --no-deps', quickfix_offered: true, quickfix_command: 'cargo clippy --fix' };
      },
      commit_lint_quickfix: { ran: true, passed: true, stdout: '', stderr: '', command: 'cargo clippy --fix', quickfix_offered: false, quickfix_command: null },
    });
    const c = await card('Commit lint');
    await userEvent.click(await within(c).findByRole('button', { name: 'Run lint' }));
    const dialog = await screen.findByRole('dialog');
    expect((dialog).textContent).toContain('cargo clippy --no-deps');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Run it' }));
    expect(await within(c).findByText('cargo clippy --no-deps found problems.')).toBeTruthy();
    expect(native.callsOf('commit_lint_run').map((a) => a.confirmed)).toEqual([false, true]);
    await userEvent.click(within(c).getByRole('button', { name: /Run the quick fix/ }));
    expect(await within(c).findByText('cargo clippy --fix passed.')).toBeTruthy();
  });

  it('shows why switching on failed', async () => {
    mount({
      commit_lint_set: () => {
        throw 'invalid argument: pre-commit hook exists and was not created by Quillmoor. Refusing to overwrite. Pass overwrite_user_hook=true to replace it.';
      },
    });
    const c = await card('Commit lint');
    await userEvent.type(await within(c).findByRole('textbox', { name: 'Lint command' }), 'make lint');
    await userEvent.click(within(c).getByRole('switch', { name: 'Lint before every commit' }));
    expect(await within(c).findByText(/Refusing to overwrite/)).toBeTruthy();
    expect(native.callsOf('commit_lint_set')[0]).toMatchObject({ enabled: true, command: 'make lint', quickfixCommand: null });
  });
});

describe('workflow triggers', () => {
  it('refuses a time that does not read and stores a post-CI trigger with its status', async () => {
    const stored: TriggerRule[] = [];
    mount({
      workflow_list: [{ id: 'wf-1', name: 'Deploy', yaml: 'name: Deploy\n', created_ts: 0, updated_ts: 0, tags: [] }],
      workflow_triggers_list: () => stored,
      workflow_triggers_upsert: ({ rule }: Record<string, unknown>) => {
        const r = { ...(rule as TriggerRule), id: 'trig-1' };
        stored.push(r);
        return r;
      },
      workflow_triggers_fire: { fired: false, workflow_id: 'wf-1', reason: 'The workflow for this trigger no longer exists.' },
    });
    const c = await card('Workflow triggers');
    await userEvent.selectOptions(within(c).getByRole('combobox', { name: 'Trigger kind' }), 'time_of_day');
    await userEvent.type(within(c).getByRole('textbox', { name: 'Time (HH:MM)' }), '17h30');
    await userEvent.selectOptions(await within(c).findByRole('combobox', { name: 'Workflow' }), 'Deploy');
    expect(within(c).getByText('Type the time as hours and minutes, for example 17:30.')).toBeTruthy();
    expect((within(c).getByRole('button', { name: 'Add trigger' }) as HTMLButtonElement).disabled).toBe(true);

    await userEvent.selectOptions(within(c).getByRole('combobox', { name: 'Trigger kind' }), 'post_ci');
    await userEvent.type(within(c).getByRole('textbox', { name: 'Build status (empty: any)' }), 'failed');
    await userEvent.click(within(c).getByRole('button', { name: 'Add trigger' }));
    await waitFor(() => expect(native.callsOf('workflow_triggers_upsert')).toHaveLength(1));
    expect(native.callsOf('workflow_triggers_upsert')[0]).toMatchObject({ repo: '/code/alpha', rule: { id: '', kind: 'post_ci', params: { status: 'failed' }, workflow_id: 'wf-1' } });
    const row = await within(c).findByRole('listitem', { name: 'Trigger trig-1' });
    expect(row.textContent).toContain('After a build · status: failed → Deploy');
    await userEvent.click(within(row).getByRole('button', { name: 'Run now' }));
    expect(await within(c).findByText('The workflow for this trigger no longer exists.')).toBeTruthy();
    expect(native.callsOf('workflow_triggers_fire')[0]).toEqual({ repo: '/code/alpha', id: 'trig-1', payload: { status: 'failed' } });
  });

  it('says where workflows are made while there are none', async () => {
    mount();
    const c = await card('Workflow triggers');
    expect(await within(c).findByText('Make a workflow on the Workflows tab to bind a trigger to it.')).toBeTruthy();
    expect((within(c).getByRole('combobox', { name: 'Workflow' }) as HTMLSelectElement).disabled).toBe(true);
    expect((within(c).getByRole('button', { name: 'Add trigger' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows the error when the stored workflows cannot be read', async () => {
    mount({ workflow_list: () => { throw new Error('io error: permission denied'); } });
    const c = await card('Workflow triggers');
    expect(await within(c).findByText('io error: permission denied')).toBeTruthy();
  });
});

describe('documents', () => {
  it('counts the rules as they are typed and stores the text as written', async () => {
    mount({ rules_yaml_set: ({ yaml }: Record<string, unknown>) => ({ yaml, parse_error: null, rule_count: 2 }) });
    const c = await card('Rules YAML');
    const text = 'rules:\n  - name: a\n  - name: b\n';
    await userEvent.type(within(c).getByRole('textbox', { name: 'Rules YAML' }), text.replace(/\n/g, '{Enter}'));
    await waitFor(() => expect((within(c).getByLabelText('Rule count')).textContent).toContain('2 rules'));
    await userEvent.click(within(c).getByRole('button', { name: 'Save rules' }));
    await waitFor(() => expect(native.callsOf('rules_yaml_set')).toHaveLength(1));
    expect(native.callsOf('rules_yaml_set')[0].yaml).toBe(text);
    expect(await within(c).findByText('Rules saved.')).toBeTruthy();
  });

  it('shows what a flow lacks and stores it once it has a trigger and an action', async () => {
    mount({ flow_composer_set: { valid: true, errors: [], trigger_count: 1, action_count: 1, condition_count: 0 } });
    const c = await card('Flow composer');
    expect(await within(c).findByText('flow must have at least one trigger node')).toBeTruthy();
    await userEvent.type(within(c).getByRole('textbox', { name: 'Node label' }), 'On push');
    await userEvent.click(within(c).getByRole('button', { name: 'Add node' }));
    await userEvent.selectOptions(within(c).getByRole('combobox', { name: 'Node kind' }), 'action');
    await userEvent.click(within(c).getByRole('button', { name: 'Add node' }));
    await waitFor(() => expect(within(c).getByText('The flow is complete.')).toBeTruthy());
    const from = within(c).getByRole('combobox', { name: 'Edge from' });
    const to = within(c).getByRole('combobox', { name: 'Edge to' });
    await userEvent.selectOptions(from, within(from).getByRole('option', { name: 'On push' }));
    await userEvent.selectOptions(to, within(to).getByRole('option', { name: 'action' }));
    await userEvent.click(within(c).getByRole('button', { name: 'Add edge' }));
    await userEvent.click(within(c).getByRole('button', { name: 'Save flow' }));
    await waitFor(() => expect(native.callsOf('flow_composer_set')).toHaveLength(1));
    const doc = native.callsOf('flow_composer_set')[0].doc as { nodes: { id: string; kind: string }[]; edges: { from: string; to: string }[] };
    expect(doc.nodes.map((n) => n.kind)).toEqual(['trigger', 'action']);
    expect(doc.edges).toEqual([{ from: doc.nodes[0].id, to: doc.nodes[1].id }]);
  });
});

describe('other repositories', () => {
  it('reads the rules of the repository chosen', async () => {
    mount();
    await card('Ticket stash');
    await userEvent.selectOptions(await screen.findByRole('combobox', { name: 'Repository' }), '/code/beta');
    await waitFor(() => expect(native.callsOf('count_push_get').map((a) => a.repo)).toContain('/code/beta'));
  });
});

describe('removing a flow node from the keyboard', () => {
  dropFocusOffDisabled();
  const node = (id: string, kind: string) => ({ id, kind, label: `On ${id}`, params: {}, x: 0, y: 0 });
  it.each([
    { what: 'the first of two', ids: ['push', 'tag'], gone: 'push', lands: () => screen.getByRole('button', { name: 'Remove node On tag' }) },
    { what: 'the last of two', ids: ['push', 'tag'], gone: 'tag', lands: () => screen.getByRole('button', { name: 'Remove node On push' }) },
    { what: 'the only one', ids: ['push'], gone: 'push', lands: () => screen.getByRole('textbox', { name: 'Node label' }) },
  ])('removing $what lands on the next Remove or the node label field, not on the page', async ({ ids, gone, lands }) => {
    mount({ flow_composer_get: { name: 'release', nodes: ids.map((id) => node(id, 'trigger')), edges: [] } });
    const c = await card('Flow composer');
    await removeLandsOn(await within(c).findByRole('button', { name: `Remove node On ${gone}` }), lands);
  });
});
