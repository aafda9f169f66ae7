import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AddonRegistryEntry, UiContribution } from '../../api/addons';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { registryEntry, registryList } from '../../test/addonEntries';
import AddonsView from './AddonsView';
import { formArguments, runnableContributions } from './RunTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
const navigate = vi.fn();
vi.mock('../../state/app', () => ({ useOptionalApp: () => ({ navigate, lastRepo: '/work/Proj' }) }));

const form: UiContribution = {
  id: 'lint-form',
  kind: 'panel',
  title: 'Lint the code',
  placement: 'repositoryPanel',
  commandId: 'acme.lint.run',
  requiredCapabilities: [],
  fields: [
    { id: 'rule', label: 'Rule', kind: 'text', required: true, options: [] },
    { id: 'strict', label: 'Strict', kind: 'checkbox', required: false, options: [] },
    {
      id: 'level',
      label: 'Level',
      kind: 'select',
      required: false,
      options: [
        { value: 'low', label: 'Low' },
        { value: 'high', label: 'High' },
      ],
    },
    { id: 'source', label: 'Source to check instead', kind: 'multiline', required: false, options: [] },
  ],
};

function entry(over: Partial<AddonRegistryEntry> = {}): AddonRegistryEntry {
  return registryEntry(
    {
      schemaVersion: 1,
      id: 'acme.lint',
      name: 'Lint',
      version: '1.0.0',
      publisherId: 'acme',
      description: 'Finds slow loops.',
      capabilities: [],
      commands: [{ id: 'acme.lint.run', title: 'Lint' }],
      uiContributions: [form, { ...form, id: 'menu', title: 'Menu only', commandId: null }],
    },
    over,
  );
}

const listing = registryList;

const finding = { repository: 'Proj#0123456789abcdef', path: 'src/Main.ts', line: 12, column: 3, severity: 'warning', label: 'Slow', explanation: 'A loop.' };

beforeEach(() => {
  native.reset();
  navigate.mockReset();
  native.answer({ addon_package_policy: { enabled: false } });
});

const renderRun = () =>
  render(
    <ConfirmProvider>
      <AddonsView initialTab="run" />
    </ConfirmProvider>,
  );

describe('the command runner', () => {
  it('offers only contributions of enabled add-ons that run a declared command', () => {
    const other = entry({ id: 'acme.off', state: 'disabled', enabled: false });
    const undeclared = entry({ id: 'acme.odd' });
    undeclared.manifest = { ...undeclared.manifest, commands: [] };
    expect(runnableContributions(listing([entry(), other, undeclared])).map((r) => `${r.entry.id} ${r.contribution.id}`)).toEqual([
      'acme.lint lint-form',
    ]);
  });

  it('sends a checkbox always and a text only once one was entered', () => {
    expect(formArguments(form.fields, { rule: 'loops', level: '', source: '' })).toEqual([
      { name: 'rule', value: { type: 'text', value: 'loops' } },
      { name: 'strict', value: { type: 'boolean', value: false } },
    ]);
  });

  it('runs the command with the values entered and the repository, shows the result and opens a finding', async () => {
    native.on('addon_registry_list', () => listing([entry()]));
    native.on('addon_registry_invoke_command', () => ({
      values: [
        { name: 'summary', value: { type: 'text', value: 'one slow loop' } },
        { name: 'count', value: { type: 'integer', value: 1 } },
        { name: 'findings', value: { type: 'locations', value: [finding] } },
      ],
      message: 'Linted 3 files.',
    }));
    native.on('addon_registry_resolve_navigation', () => ({ repositoryPath: '/work/Proj', filePath: '/work/Proj/src/Main.ts' }));
    renderRun();
    const card = await screen.findByRole('region', { name: 'Lint the code' });
    expect((within(card).getByLabelText('Repository') as HTMLInputElement).value).toBe('/work/Proj');

    // A required field left empty is asked for before anything runs.
    await userEvent.click(within(card).getByRole('button', { name: 'Run' }));
    expect(within(card).getByText('Fill in Rule first.')).toBeTruthy();
    expect(native.callsOf('addon_registry_invoke_command')).toHaveLength(0);

    await userEvent.type(within(card).getByLabelText('Rule (required)'), 'loops');
    await userEvent.click(within(card).getByLabelText('Strict'));
    await userEvent.selectOptions(within(card).getByLabelText('Level'), 'high');
    await userEvent.click(within(card).getByRole('button', { name: 'Run' }));
    expect(await within(card).findByText('Linted 3 files.')).toBeTruthy();
    expect(native.callsOf('addon_registry_invoke_command')[0]).toEqual({
      addonId: 'acme.lint',
      commandId: 'acme.lint.run',
      arguments: [
        { name: 'rule', value: { type: 'text', value: 'loops' } },
        { name: 'strict', value: { type: 'boolean', value: true } },
        { name: 'level', value: { type: 'text', value: 'high' } },
      ],
      repositoryPath: '/work/Proj',
    });
    expect(within(card).getByText('one slow loop')).toBeTruthy();
    expect(within(card).getByText('1')).toBeTruthy();

    await userEvent.click(within(card).getByRole('button', { name: 'Open src/Main.ts at line 12' }));
    await waitFor(() =>
      expect(navigate).toHaveBeenCalledWith({ view: 'repo', path: '/work/Proj', tab: 'files', at: { file: 'src/Main.ts', line: 12 } }),
    );
    expect(native.callsOf('addon_registry_resolve_navigation')[0]).toEqual({
      addonId: 'acme.lint',
      commandId: 'acme.lint.run',
      repositoryPath: '/work/Proj',
      location: finding,
    });
  });

  it('shows every error the commands answer', async () => {
    native.on('addon_registry_list', () => listing([entry()]));
    native.on('addon_registry_invoke_command', (a) => {
      if (a.repositoryPath === null)
        throw 'invalid argument: Open a repository in Quillmoor before running this analysis, or paste source into the fallback field.';
      return { values: [{ name: 'findings', value: { type: 'locations', value: [finding] } }], message: null };
    });
    native.on('addon_registry_resolve_navigation', () => {
      throw 'invalid argument: That file is not in the selected repository any more.';
    });
    renderRun();
    const card = await screen.findByRole('region', { name: 'Lint the code' });
    await userEvent.type(within(card).getByLabelText('Rule (required)'), 'x');
    await userEvent.clear(within(card).getByLabelText('Repository'));
    await userEvent.click(within(card).getByRole('button', { name: 'Run' }));
    expect(
      await within(card).findByText(
        'invalid argument: Open a repository in Quillmoor before running this analysis, or paste source into the fallback field.',
      ),
    ).toBeTruthy();

    await userEvent.type(within(card).getByLabelText('Repository'), '/work/Proj');
    await userEvent.click(within(card).getByRole('button', { name: 'Run' }));
    await userEvent.click(await within(card).findByRole('button', { name: 'Open src/Main.ts at line 12' }));
    expect(await within(card).findByText('invalid argument: That file is not in the selected repository any more.')).toBeTruthy();
    expect(navigate).not.toHaveBeenCalled();
  });

  it('says so when no enabled add-on offers a command', async () => {
    native.on('addon_registry_list', () => listing([entry({ state: 'disabled', enabled: false })]));
    renderRun();
    expect(await screen.findByText('No command to run')).toBeTruthy();
  });
});
