import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TrackerConfig, UserScript } from '../../api/toolbox';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { parseSteps } from './AutomationSection';
import ToolboxView from './ToolboxView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const unset: TrackerConfig = { configured: false, project: null, base_url: null, extra: null };
let scripts: UserScript[];
let configs: Record<string, TrackerConfig>;

beforeEach(() => {
  native.reset();
  scripts = [];
  configs = { jira: { ...unset }, discord: { ...unset } };
  native.answer({
    automation_workflow_list: [],
    automation_workflow_validate: (a: Record<string, unknown>) => ({
      ok: !String(a.yaml).startsWith('{'),
      step_count: String(a.yaml).includes('- ') ? 1 : 0,
      has_conditions: false,
      has_loops: false,
      has_variables: false,
      uses_secrets: String(a.yaml).includes('secrets:'),
      errors: String(a.yaml).startsWith('{') ? ['yaml parse: EOF while parsing an object at line 1 column 1'] : [],
    }),
    pipeline_template_list: [{ id: 'tpl-pr-checks', name: 'PR checks', category: 'build', yaml: 'name: pr-checks\nsteps:\n  - run: npm test\n' }],
    automation_watcher_list: [],
    automation_macro_list: [],
    automation_var_list: {},
    user_script_list: () => scripts,
    user_script_save: (a: Record<string, unknown>) => {
      const s = { id: `scr_${scripts.length + 1}`, name: String(a.name), language: String(a.language), source: String(a.source), created_ts: 1 };
      scripts = [...scripts, s];
      return s;
    },
    user_script_eval: 'hello\nwarn\n',
    service_connection_list_all: () => configs,
    service_connection_set_config: (a: Record<string, unknown>) => {
      configs[String(a.provider)] = { ...configs[String(a.provider)], project: a.project as string | null, base_url: a.baseUrl as string | null };
      return configs[String(a.provider)];
    },
    service_connection_set_token: (a: Record<string, unknown>) => {
      configs[String(a.provider)] = { ...configs[String(a.provider)], configured: String(a.token).trim() !== '' };
      return null;
    },
  });
});

function mount(section?: string) {
  render(
    <ConfirmProvider>
      <ToolboxView initialSection={section} />
    </ConfirmProvider>,
  );
}

describe('the automation section', () => {
  it('saves a script, runs it and shows what it printed', async () => {
    mount();
    await screen.findByText('No scripts yet');
    const form = screen.getByRole('form', { name: 'New script' });
    await userEvent.type(within(form).getByLabelText('Script name'), 'greet');
    fireEvent.change(within(form).getByLabelText(/Script source/), { target: { value: 'echo hello; echo warn >&2' } });
    await userEvent.click(within(form).getByRole('button', { name: 'Save script' }));
    expect(native.callsOf('user_script_save')).toEqual([{ name: 'greet', language: 'bash', source: 'echo hello; echo warn >&2' }]);
    const list = await screen.findByRole('list', { name: 'Saved scripts' });
    await userEvent.click(within(list).getByRole('button', { name: 'Run' }));
    expect((await screen.findByLabelText('Output of greet')).textContent).toBe('hello\nwarn\n');
    expect(native.callsOf('user_script_eval')).toEqual([{ id: 'scr_1' }]);
  });

  it('shows why a script did not run', async () => {
    scripts = [{ id: 'scr_9', name: 'old', language: 'sh', source: 'true', created_ts: 1 }];
    native.on('user_script_eval', () => {
      throw 'invalid argument: unsupported script language: sh';
    });
    mount();
    const list = await screen.findByRole('list', { name: 'Saved scripts' });
    await userEvent.click(within(list).getByRole('button', { name: 'Run' }));
    expect(await screen.findByText('invalid argument: unsupported script language: sh')).toBeTruthy();
  });

  it('checks a workflow text as it is typed', async () => {
    mount();
    const form = await screen.findByRole('form', { name: 'New workflow' });
    fireEvent.change(within(form).getByLabelText(/Workflow text/), { target: { value: 'steps:\n- run: make\nsecrets:\n' } });
    await waitFor(() => expect(within(form).getByRole('status', { name: 'Workflow check' }).textContent).toBe('1 step; uses secrets.'));
    fireEvent.change(within(form).getByLabelText(/Workflow text/), { target: { value: '{"steps":' } });
    await waitFor(() =>
      expect(within(form).getByRole('status', { name: 'Workflow check' }).textContent).toBe(
        'yaml parse: EOF while parsing an object at line 1 column 1',
      ),
    );
  });

  it('refuses macro steps that are not a JSON array before anything is sent', () => {
    expect(parseSteps('[{"run":"make"}, 3]')).toEqual({ steps: [{ run: 'make' }, 3] });
    expect(parseSteps('{"run":"make"}')).toEqual({ error: 'The steps must be a JSON array, such as [{"run": "make"}].' });
    expect('error' in parseSteps('[1,')).toBe(true);
  });
});

describe('the connections section', () => {
  it('saves Jira settings with its token and shows it configured; the token is never sent back', async () => {
    mount('connections');
    const panel = await screen.findByRole('form', { name: 'Jira settings' });
    await userEvent.type(within(panel).getByLabelText('Project key'), 'ABC');
    await userEvent.type(within(panel).getByLabelText('Site address (https)'), 'https://jira.example.test');
    await userEvent.type(within(panel).getByLabelText('API token'), 'tok-1');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save connection' }));
    expect(native.callsOf('service_connection_set_config')).toEqual([
      { provider: 'jira', project: 'ABC', baseUrl: 'https://jira.example.test', extra: null },
    ]);
    expect(native.callsOf('service_connection_set_token')).toEqual([{ provider: 'jira', token: 'tok-1' }]);
    await screen.findByText('Saved the Jira connection.');
    expect(within(screen.getByRole('button', { name: /^Jira/ })).getByText('configured')).toBeTruthy();
    expect((within(panel).getByLabelText('API token') as HTMLInputElement).value).toBe('');
  });

  it('says the token was forgotten when the Jira site moves to another server', async () => {
    configs.jira = { configured: true, project: 'ABC', base_url: 'https://jira.a.test', extra: null };
    native.on('service_connection_set_config', (a: Record<string, unknown>) => {
      configs.jira = { configured: false, project: a.project as string | null, base_url: a.baseUrl as string | null, extra: null };
      return configs.jira;
    });
    mount('connections');
    const panel = await screen.findByRole('form', { name: 'Jira settings' });
    const site = within(panel).getByLabelText('Site address (https)');
    await userEvent.clear(site);
    await userEvent.type(site, 'https://jira.b.test');
    await userEvent.click(within(panel).getByRole('button', { name: 'Save connection' }));
    await screen.findByText('Saved the Jira connection. The saved token was for the old site, so it was removed: enter it again for the new one.');
    expect(native.callsOf('service_connection_set_token')).toEqual([]);
    expect(within(screen.getByRole('button', { name: /^Jira/ })).queryByText('configured')).toBeNull();
  });

  it('lists work items with links, opening only web addresses', async () => {
    configs.jira = { configured: true, project: 'ABC', base_url: 'https://jira.example.test', extra: null };
    native.answer({
      jira_list_issues: [
        { key: 'ABC-1', title: 'First', state: 'To Do', url: 'https://jira.example.test/browse/ABC-1', provider: 'jira' },
        { key: 'ABC-2', title: 'Odd', state: 'Done', url: 'javascript:alert(1)', provider: 'jira' },
      ],
      'plugin:shell|open': null,
    });
    mount('connections');
    await userEvent.click(await screen.findByRole('button', { name: 'List work items' }));
    const items = await screen.findByRole('list', { name: 'Jira items' });
    expect(native.callsOf('jira_list_issues')).toEqual([{ limit: 25, jql: null }]);
    await userEvent.click(within(items).getByRole('link', { name: 'ABC-1' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://jira.example.test/browse/ABC-1' }]);
    expect(within(items).queryByRole('link', { name: 'ABC-2' })).toBeNull();
    expect(within(items).getByText('ABC-2')).toBeTruthy();
  });

  it('shows the error a send answers', async () => {
    configs.discord = { configured: true, project: null, base_url: null, extra: null };
    native.on('discord_send', () => {
      throw 'invalid argument: Discord address must be https';
    });
    mount('connections');
    await userEvent.click(await screen.findByRole('button', { name: /^Discord/ }));
    const box = await screen.findByRole('form', { name: 'Send to Discord' });
    await userEvent.type(within(box).getByLabelText('Message'), 'hi');
    await userEvent.click(within(box).getByRole('button', { name: 'Send' }));
    expect(await within(box).findByText('invalid argument: Discord address must be https')).toBeTruthy();
    expect(native.callsOf('discord_send')).toEqual([{ text: 'hi' }]);
  });
});

describe('the connections section with the vault locked', () => {
  it('says locked, shows the list’s refusal, and the token entered again unlocks it', async () => {
    let locked = true;
    configs.jira = { configured: true, project: 'ABC', base_url: 'https://jira.example.test', extra: null };
    native.answer({
      idle_lock_get: () => ({ idle_lock_minutes: 30, vault_state: { locked, idle_minutes: 30, last_activity_ms: 1 } }),
      jira_list_issues: () => {
        if (locked) throw 'vault is locked';
        return [{ key: 'ABC-1', title: 'First', state: 'To Do', url: 'https://jira.example.test/browse/ABC-1', provider: 'jira' }];
      },
      service_connection_set_token: (a: Record<string, unknown>) => {
        locked = false;
        configs[String(a.provider)] = { ...configs[String(a.provider)], configured: true };
        return null;
      },
    });
    mount('connections');
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(within(screen.getByRole('button', { name: /^Jira/ })).getByText('locked')).toBeTruthy();
    // A provider with nothing stored is not configured, locked or not.
    expect(within(screen.getByRole('button', { name: /^Discord/ })).getByText('not configured')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'List work items' }));
    expect((await screen.findByText('vault is locked')).getAttribute('role')).toBe('alert');

    await userEvent.type(within(notice).getByLabelText('API token'), 'tok-2');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect(native.callsOf('service_connection_set_token')).toEqual([{ provider: 'jira', token: 'tok-2' }]);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    expect(within(screen.getByRole('button', { name: /^Jira/ })).getByText('configured')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'List work items' }));
    expect(await screen.findByRole('list', { name: 'Jira items' })).toBeTruthy();
  });
});

describe('the registries section', () => {
  it('looks a package up and links to its page even when the lookup failed', async () => {
    native.answer({
      registry_maven: {
        registry: 'maven-central',
        name: 'org.x:y',
        current_version: null,
        url: 'https://central.sonatype.com/artifact/org.x/y',
        error: 'https://search.maven.org/solrsearch/select returned 404 Not Found: missing',
      },
    });
    mount('registries');
    const form = await screen.findByRole('form', { name: 'Maven Central lookup' });
    await userEvent.type(within(form).getByLabelText('Group id'), 'org.x');
    await userEvent.type(within(form).getByLabelText('Artifact id'), 'y');
    await userEvent.click(within(form).getByRole('button', { name: 'Look up' }));
    const result = await screen.findByRole('status', { name: 'Maven Central result' });
    expect(native.callsOf('registry_maven')).toEqual([{ groupId: 'org.x', artifactId: 'y' }]);
    expect(result.textContent).toContain('no version found');
    expect(result.textContent).toContain('returned 404 Not Found: missing');
    expect(within(result).getByRole('link', { name: 'Browse' }).getAttribute('href')).toBe('https://central.sonatype.com/artifact/org.x/y');
  });
});
