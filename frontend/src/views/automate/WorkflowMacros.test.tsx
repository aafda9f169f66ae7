import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkflowDef, WorkflowRunResult } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import WorkflowsPanel from './WorkflowsPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const def = (id: string, name: string, tags: string[]): WorkflowDef => ({ id, name, yaml: `name: ${name}\n`, created_ts: 1, updated_ts: 1, tags });
const nightly = def('wf-1', 'Nightly Fetch All', ['Sync', 'template']);
const hello = def('macro-1', 'Say hi', ['macro']);
const played: WorkflowRunResult = {
  run_id: 'run-9',
  workflow_name: 'Say hi',
  started_ts: 0,
  finished_ts: 5,
  success: true,
  steps_ok: 1,
  steps_failed: 0,
  log: [{ idx: 1, name: 'hi', kind: 'shell', success: true, output: 'hi\n', error: null }],
  vars: {},
  error: null,
};

let macros: WorkflowDef[];
beforeEach(() => {
  native.reset();
  macros = [hello];
  native.answer({
    workflow_list: () => [nightly, ...macros],
    workflow_macro_list: () => macros,
    automation_schedule_list: [],
    workflow_template_list: [],
    workflow_macro_play: played,
    workflow_macro_save: (a: Record<string, unknown>) => {
      const m = def('macro-2', String((a.req as { name: string }).name), ['macro']);
      macros = [...macros, m];
      return m;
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

describe('the recorded macros', () => {
  it('lists only the macros once asked and plays one', async () => {
    mount();
    await screen.findByRole('list', { name: 'Stored workflows' });
    expect(native.callsOf('workflow_macro_list')).toEqual([]);
    await userEvent.click(screen.getByRole('button', { name: 'Macros' }));
    const list = await screen.findByRole('list', { name: 'Recorded macros' });
    expect(within(list).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['Say hi']);
    await userEvent.click(within(list).getByRole('button', { name: 'Play' }));
    expect(native.callsOf('workflow_macro_play')).toEqual([{ workflowId: 'macro-1' }]);
    expect(await within(list).findByRole('region', { name: 'Run result' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(screen.getByRole('list', { name: 'Stored workflows' })).toBeTruthy();
  });

  it('shows a macro saved below in the list', async () => {
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Macros' }));
    await screen.findByRole('list', { name: 'Recorded macros' });
    const form = screen.getByRole('form', { name: 'New macro' });
    await userEvent.type(within(form).getByLabelText('Macro name'), 'Tidy');
    await userEvent.type(within(form).getByLabelText('Command'), 'git gc');
    await userEvent.click(within(form).getByRole('button', { name: /Save/ }));
    const list = screen.getByRole('list', { name: 'Recorded macros' });
    expect(await within(list).findByRole('listitem', { name: 'Tidy' })).toBeTruthy();
  });

  it('explains an empty list and shows a failed one', async () => {
    macros = [];
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Macros' }));
    expect(await screen.findByText('No macros yet')).toBeTruthy();
    native.on('workflow_macro_list', () => {
      throw 'automation store unreadable: bad json';
    });
    await userEvent.click(screen.getByRole('button', { name: 'All' }));
    await userEvent.click(screen.getByRole('button', { name: 'Macros' }));
    expect(await screen.findByText(/automation store unreadable: bad json/)).toBeTruthy();
  });
});
