import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Workspace } from '../../api/types';
import { AppProvider } from '../../state/app';
import { native } from '../../test/fakeNative';
import { workspace as ws } from '../../test/records';
import { mergeText, SharedWorkspaceSection, workspaceChanges } from './SharedWorkspaceSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let stored: Workspace[];
let incoming: Workspace[];

// A merge as the native side does it: new ids appended, same ids replaced; answers the count added.
function mergeIn(): number {
  let added = 0;
  for (const w of incoming) {
    if (stored.some((s) => s.id === w.id)) stored = stored.map((s) => (s.id === w.id ? w : s));
    else {
      stored = [...stored, w];
      added++;
    }
  }
  return added;
}

beforeEach(() => {
  native.reset();
  stored = [ws('default', 'Everything'), ws('front', 'Front end', ['/code/a'])];
  incoming = [ws('front', 'Front end', ['/code/a', '/code/b']), ws('ops', 'Operations')];
  native.answer({
    load_config: { roots: [], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] },
    workspace_list: () => stored,
    workspace_store_all: () => ({ active_workspace_id: 'default', workspaces: stored }),
    shared_workspace_set_dir: (a: Record<string, unknown>) => a.dir,
    shared_workspace_export: () => '/mnt/share/workspace.shared.json',
    shared_workspace_import: mergeIn,
    workspace_cloud_push: (a: Record<string, unknown>) => ({
      destination_id: a.destinationRoot,
      key: 'workspace-1700000000.json',
      bytes: 812,
      when: 1700000000123,
    }),
    workspace_cloud_pull: mergeIn,
  });
});

function mount() {
  render(
    <AppProvider>
      <SharedWorkspaceSection />
    </AppProvider>,
  );
}

describe('what a merge did', () => {
  it('names the added and the changed workspaces, and leaves alone the same ones', () => {
    const before = [ws('a', 'A'), ws('b', 'B')];
    expect(workspaceChanges(before, [ws('a', 'A'), ws('b', 'B', ['/x']), ws('c', 'C')])).toEqual({ added: ['C'], changed: ['B'] });
    expect(workspaceChanges(before, before)).toEqual({ added: [], changed: [] });
  });

  it.each([
    [1, { added: ['Ops'], changed: ['Front'] }, '1 workspace added: Ops. Updated: Front.'],
    [0, { added: [], changed: [] }, '0 workspaces added. No workspace changed.'],
    [2, null, '2 workspaces added.'],
  ])('%i with %j reads "%s"', (count, diff, text) => expect(mergeText(count, diff)).toBe(text));
});

describe('SharedWorkspaceSection', () => {
  it('sets the shared folder, exports to it and imports with what came in shown', async () => {
    mount();
    await userEvent.type(screen.getByRole('textbox', { name: 'Shared folder' }), '/mnt/share');
    await userEvent.click(screen.getByRole('button', { name: 'Use this folder' }));
    expect(await screen.findByText('Sharing through /mnt/share.')).toBeTruthy();
    expect(native.callsOf('shared_workspace_set_dir')).toEqual([{ dir: '/mnt/share' }]);

    await userEvent.click(screen.getByRole('button', { name: 'Export workspaces' }));
    expect(await screen.findByText('Exported to /mnt/share/workspace.shared.json.')).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Import workspaces' }));
    expect(await screen.findByText('1 workspace added: Operations. Updated: Front end.')).toBeTruthy();
    // The rest of the window learns of the new workspaces.
    await waitFor(() => expect(native.callsOf('workspace_store_all').length).toBeGreaterThan(0));
  });

  it.each([
    ['shared_workspace_export', 'Export workspaces', 'shared workspace dir not configured'],
    ['shared_workspace_import', 'Import workspaces', 'no workspace.shared.json in shared dir'],
    ['shared_workspace_import', 'Import workspaces', 'import JSON parse failed: expected an object'],
  ])('shows what %s refused', async (cmd, button, error) => {
    native.on(cmd, () => {
      throw error;
    });
    mount();
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(await screen.findByText(error)).toBeTruthy();
  });

  it('shows a folder that does not exist', async () => {
    native.on('shared_workspace_set_dir', (a) => {
      throw `dir does not exist: ${String(a.dir)}`;
    });
    mount();
    await userEvent.type(screen.getByRole('textbox', { name: 'Shared folder' }), '/nowhere{Enter}');
    expect(await screen.findByText('dir does not exist: /nowhere')).toBeTruthy();
    expect(screen.queryByText(/Sharing through/)).toBeNull();
  });

  it('fills a folder from the picker and shows a picker that fails', async () => {
    native.on('plugin:dialog|open', () => '/media/usb/handoff');
    mount();
    await userEvent.click(screen.getAllByRole('button', { name: 'Choose…' })[1]);
    await waitFor(() => expect((screen.getByRole('textbox', { name: 'Hand-off folder' }) as HTMLInputElement).value).toBe('/media/usb/handoff'));
    expect((screen.getByRole('button', { name: 'Pull workspaces' }) as HTMLButtonElement).disabled).toBe(false);

    native.on('plugin:dialog|open', () => {
      throw 'no portal for file choosers';
    });
    await userEvent.click(screen.getAllByRole('button', { name: 'Choose…' })[0]);
    expect(await screen.findByText('no portal for file choosers')).toBeTruthy();
  });

  it('pushes and pulls through a hand-off folder with their outcomes, and shows a pull that finds nothing', async () => {
    mount();
    const push = screen.getByRole('button', { name: 'Push workspaces' }) as HTMLButtonElement;
    expect(push.disabled).toBe(true);
    await userEvent.type(screen.getByRole('textbox', { name: 'Hand-off folder' }), '/mnt/handoff');
    await userEvent.click(push);
    const outcome = await screen.findByRole('status', { name: 'Hand-off outcome' });
    expect(outcome.textContent).toMatch(/^Pushed workspace-1700000000\.json \(812 bytes\) to \/mnt\/handoff at /);
    expect(native.callsOf('workspace_cloud_push')).toEqual([{ destinationRoot: '/mnt/handoff' }]);

    await userEvent.click(screen.getByRole('button', { name: 'Pull workspaces' }));
    await waitFor(() =>
      expect(screen.getByRole('status', { name: 'Hand-off outcome' }).textContent).toBe(
        'Pulled the newest snapshot from /mnt/handoff. 1 workspace added: Operations. Updated: Front end.',
      ),
    );

    native.on('workspace_cloud_pull', () => {
      throw 'no workspace blobs found at destination';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Pull workspaces' }));
    expect(await screen.findByText('no workspace blobs found at destination')).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Hand-off outcome' })).toBeNull();
  });
});
