import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AddonRegistryEntry } from '../../api/addons';
import type { HttpEnvironmentInput, HttpEnvironmentSummary } from '../../api/addonHttp';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { registryEntry, registryList } from '../../test/addonEntries';
import AddonsView from './AddonsView';
import { requestNames } from './HttpTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function entry(commands: AddonRegistryEntry['manifest']['commands']): AddonRegistryEntry {
  return registryEntry({
      schemaVersion: 1,
      id: 'acme.probe',
      name: 'Probe',
      version: '1.0.0',
      publisherId: 'acme',
      description: 'Checks an API.',
      capabilities: [],
      commands,
    });
}

const httpCommand = { id: 'acme.probe.check', title: 'Check', httpSource: { argument: 'exchange', historyKey: 'probe-history' } };
const target = { addonId: 'acme.probe', commandId: 'acme.probe.check' };

// A host that keeps environments the way the store does: by name, secrets with a stored flag.
function fakeStore(initial: HttpEnvironmentSummary[] = []) {
  let stored = initial;
  const values = new Map<string, string>();
  native.on('addon_http_environment_list', () => stored);
  native.on('addon_http_environment_save', (a) => {
    const input = a.input as HttpEnvironmentInput;
    const saved = {
      name: input.name.trim(),
      variables: input.variables,
      secrets: [...input.secretNames].sort().map((name) => ({ name, configured: values.has(`${input.name}/${name}`) })),
    };
    stored = [...stored.filter((e) => e.name !== saved.name), saved];
    return saved;
  });
  native.on('addon_http_environment_delete', (a) => {
    stored = stored.filter((e) => e.name !== a.environmentName);
    return null;
  });
  const mark = (env: string, name: string, configured: boolean) =>
    (stored = stored.map((e) => (e.name === env ? { ...e, secrets: e.secrets.map((s) => (s.name === name ? { ...s, configured } : s)) } : e)));
  native.on('addon_http_secret_set', (a) => {
    values.set(`${a.environmentName}/${a.secretName}`, a.value as string);
    mark(a.environmentName as string, a.secretName as string, true);
    return null;
  });
  native.on('addon_http_secret_remove', (a) => {
    values.delete(`${a.environmentName}/${a.secretName}`);
    mark(a.environmentName as string, a.secretName as string, false);
    return null;
  });
  return values;
}

const dev: HttpEnvironmentSummary = { name: 'dev', variables: { BASE: 'http://localhost:8080' }, secrets: [{ name: 'TOKEN', configured: true }] };

beforeEach(() => {
  native.reset();
  native.answer({ addon_package_policy: { enabled: false }, addon_registry_list: registryList([entry([httpCommand])]) });
});

const renderView = () =>
  render(
    <ConfirmProvider>
      <AddonsView initialTab="http" />
    </ConfirmProvider>,
  );

describe('the HTTP workbench', () => {
  it('saves an environment with variables and secret names, stores and removes a secret value, deletes it', async () => {
    const values = fakeStore();
    const user = userEvent.setup();
    renderView();
    const envs = await screen.findByRole('region', { name: 'Environments' });
    await user.type(within(envs).getByLabelText('Environment name'), 'dev');
    await user.click(within(envs).getByRole('button', { name: 'Add variable' }));
    await user.type(within(envs).getByLabelText('Variable 1 name'), 'BASE');
    await user.type(within(envs).getByLabelText('Variable 1 value'), 'http://localhost:8080');
    await user.type(within(envs).getByLabelText('Secret names'), 'TOKEN, KEY');
    await user.click(within(envs).getByRole('button', { name: 'Save environment' }));

    expect(native.callsOf('addon_http_environment_save')[0]).toEqual({
      ...target,
      input: { name: 'dev', variables: { BASE: 'http://localhost:8080' }, secretNames: ['TOKEN', 'KEY'] },
    });
    const token = await within(envs).findByLabelText('Value of TOKEN');
    expect(within(envs).getAllByText('not set')).toHaveLength(2);

    await user.type(token, 's3cret');
    await user.click(within(token.closest('.addons-http-secret') as HTMLElement).getByRole('button', { name: 'Store value' }));
    await waitFor(() => expect(values.get('dev/TOKEN')).toBe('s3cret'));
    expect(await within(envs).findByText('stored')).toBeTruthy();
    expect((within(envs).getByLabelText('Value of TOKEN') as HTMLInputElement).value).toBe('');

    await user.click(within(envs).getByRole('button', { name: 'Remove value' }));
    await waitFor(() => expect(values.has('dev/TOKEN')).toBe(false));
    await waitFor(() => expect(within(envs).getAllByText('not set')).toHaveLength(2));

    await user.click(within(envs).getByRole('button', { name: 'Delete environment' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(native.callsOf('addon_http_environment_delete')).toEqual([{ ...target, environmentName: 'dev' }]));
    await waitFor(() => expect(within(envs).queryByRole('button', { name: 'Delete environment' })).toBeNull());
  });

  it('shows each refusal of the store as it came', async () => {
    fakeStore();
    native.on('addon_http_environment_save', () => {
      throw new Error('invalid argument: Environment variables must use uppercase identifier names and bounded values.');
    });
    const user = userEvent.setup();
    renderView();
    const envs = await screen.findByRole('region', { name: 'Environments' });
    await user.type(within(envs).getByLabelText('Environment name'), 'dev');
    await user.click(within(envs).getByRole('button', { name: 'Save environment' }));
    expect(await within(envs).findByText('invalid argument: Environment variables must use uppercase identifier names and bounded values.')).toBeTruthy();
  });

  it('sends the named request with the chosen environment and shows the result and the runs', async () => {
    fakeStore([dev, { name: 'prod', variables: {}, secrets: [] }]);
    const summary = (status: number, last: string) =>
      `Live exchange\nRequest: ping\nEnvironment: dev\nStatus: ${status}\nResponse: 4 bytes\nSHA-256: ab\nElapsed: 3 ms\n${last}`;
    let answers = [
      { values: [{ name: 'exchange', value: { type: 'text', value: summary(302, 'This is the first captured run for this request and environment.') } }], message: 'checked' },
    ];
    native.on('addon_http_execute', () => {
      const next = answers.shift();
      if (!next) throw new Error('invalid argument: HTTP requests cannot reach the port of Quillmoor\'s local bridge.');
      return next;
    });
    const user = userEvent.setup();
    renderView();
    const request = await screen.findByRole('region', { name: 'Request' });
    const send = within(request).getByRole('button', { name: 'Send' });
    const source = '### ping\nGET {{BASE}}/ping\nAuthorization: Bearer {{secret:TOKEN}}\n';
    fireEvent.change(within(request).getByLabelText(/Request source/), { target: { value: source } });
    expect((send as HTMLButtonElement).disabled).toBe(true);
    await user.type(within(request).getByLabelText('Request name'), 'ping');
    await user.click(send);

    await waitFor(() =>
      expect(native.callsOf('addon_http_execute')).toEqual([
        {
          ...target,
          arguments: [{ name: 'bundle', value: { type: 'text', value: source } }],
          repositoryPath: null,
          run: { requestName: 'ping', environmentName: 'dev' },
        },
      ]),
    );
    const result = await within(request).findByLabelText('Add-on result');
    expect(within(result).getByText('checked')).toBeTruthy();
    expect(within(result).getByText(/Status: 302/)).toBeTruthy();
    const runs = screen.getByRole('region', { name: 'History' });
    expect(within(runs).getByText(/Status: 302 · This is the first captured run/)).toBeTruthy();

    // Another environment, and a refusal shown both at the request and among the runs.
    await user.selectOptions(within(screen.getByRole('region', { name: 'Environments' })).getByLabelText('Environment'), 'prod');
    await user.click(send);
    const refusal = "invalid argument: HTTP requests cannot reach the port of Quillmoor's local bridge.";
    expect(await within(request).findByText(refusal)).toBeTruthy();
    expect(within(runs).getByText(refusal)).toBeTruthy();
    expect(native.callsOf('addon_http_execute')[1].run).toEqual({ requestName: 'ping', environmentName: 'prod' });
    answers = [];
  });

  it('with the vault locked, offers the stored secret values to unlock it with', async () => {
    const values = fakeStore([
      dev,
      { name: 'prod', variables: {}, secrets: [{ name: 'KEY', configured: true }, { name: 'UNSET', configured: false }] },
    ]);
    // Locked until a value is stored, as a vault write unlocks it.
    native.answer({
      idle_lock_get: () => ({ idle_lock_minutes: 30, vault_state: { locked: values.size === 0, idle_minutes: 30, last_activity_ms: 1 } }),
    });
    renderView();
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    const choices = [...(within(notice).getByLabelText('Secret') as HTMLSelectElement).options].map((o) => o.textContent);
    expect(choices).toEqual(['dev: TOKEN', 'prod: KEY']);
    expect(within(screen.getByRole('region', { name: 'Environments' })).getByText('locked')).toBeTruthy();
    await userEvent.selectOptions(within(notice).getByLabelText('Secret'), 'prod: KEY');
    await userEvent.type(within(notice).getByLabelText('prod: KEY'), 'k-2');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect(native.callsOf('addon_http_secret_set')).toEqual([{ ...target, environmentName: 'prod', secretName: 'KEY', value: 'k-2' }]);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    expect(within(screen.getByRole('region', { name: 'Environments' })).getByText('stored')).toBeTruthy();
  });

  it('says so when no installed command sends HTTP requests', async () => {
    native.answer({ addon_registry_list: registryList([entry([{ id: 'acme.probe.run', title: 'Run' }])]) });
    renderView();
    expect(await screen.findByText('No installed add-on has a command that sends HTTP requests.')).toBeTruthy();
  });

  it('lists the request names of a source, each once', () => {
    expect(requestNames('GET https://x\n###  list users \nGET a\n### ping\n#### \n### ping\n###\n')).toEqual(['list users', 'ping', '#']);
  });
});
