import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, OfflineState, Workspace } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { cleanPath } from './FoldersSection';
import SettingsView from './SettingsView';
import { newWorkspaceId } from './WorkspacesSection';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const baseConfig = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;

function mount(section: string) {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <SettingsView section={section} />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

beforeEach(() => {
  native.reset();
  native.answer({ load_config: baseConfig, discover_repos: [], repo_status: null });
});

describe('folders', () => {
  it.each([
    ['/home/me/code', '/home/me/code'],
    ['  /srv/x/  ', '/srv/x'],
    ['/', '/'],
    ['code/x', null],
    ['~/code', null],
    ['', null],
  ])('cleanPath(%j) is %j', (text, expected) => {
    expect(cleanPath(text)).toBe(expected);
  });

  it('adds a typed root, refuses a relative one, and removes a root only after a yes', async () => {
    native.answer({ save_config: null });
    mount('folders');
    const input = await screen.findByRole('textbox', { name: 'Folder to search' });
    await userEvent.type(input, 'relative/path{Enter}');
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(native.callsOf('save_config')).toHaveLength(0);

    await userEvent.clear(input);
    await userEvent.type(input, '/srv/more/{Enter}');
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(1));
    expect((native.callsOf('save_config')[0].cfg as AppConfig).roots).toEqual(['/code', '/srv/more']);

    await userEvent.click(screen.getByRole('button', { name: 'Remove /code' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('save_config')).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'Remove /code' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove folder' }));
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(2));
    expect((native.callsOf('save_config')[1].cfg as AppConfig).roots).toEqual(['/srv/more']);
  });

  it('shows the native failure when saving fails and keeps the old list', async () => {
    native.on('save_config', () => {
      throw 'io error: Permission denied';
    });
    mount('folders');
    await userEvent.type(await screen.findByRole('textbox', { name: 'Folder to search' }), '/x{Enter}');
    expect((await screen.findByRole('alert')).textContent).toBe('io error: Permission denied');
    expect(within(screen.getByRole('list', { name: 'Searched folders' })).getAllByRole('listitem')).toHaveLength(1);
  });
});

describe('forge hosts', () => {
  it('sends a token once and never shows it; an empty replacement clears it', async () => {
    let hosts = [{ host: 'gitlab.example.com', kind: 'gitlab', has_token: false }];
    native.answer({
      forge_hosts_list: () => hosts,
      forge_hosts_add: ({ req }: Record<string, unknown>) => {
        const r = req as { host: string; kind: string; token: string | null };
        hosts = [...hosts.filter((h) => h.host !== r.host), { host: r.host, kind: r.kind, has_token: !!r.token }];
        return baseConfig;
      },
    });
    mount('forges');
    await screen.findByText('gitlab.example.com');
    await userEvent.type(screen.getByLabelText('Host'), 'git.corp.test');
    await userEvent.selectOptions(screen.getByLabelText('Kind'), 'gitea');
    await userEvent.type(screen.getByLabelText('Access token (optional)'), 's3cret-token');
    await userEvent.click(screen.getByRole('button', { name: 'Add host' }));
    await screen.findByText('git.corp.test');
    expect(native.callsOf('forge_hosts_add')[0]).toEqual({ req: { host: 'git.corp.test', kind: 'gitea', token: 's3cret-token' } });
    // The secret is gone from the page once sent.
    expect(document.body.innerHTML).not.toContain('s3cret-token');
    expect((screen.getByLabelText('Access token (optional)') as HTMLInputElement).value).toBe('');

    await userEvent.click(screen.getAllByRole('button', { name: 'Replace token' })[0]);
    await userEvent.click(screen.getByRole('button', { name: 'Save token' }));
    await waitFor(() => expect(native.callsOf('forge_hosts_add')).toHaveLength(2));
    expect(native.callsOf('forge_hosts_add')[1]).toEqual({ req: { host: 'git.corp.test', kind: 'gitea', token: '' } });
  });
});

describe('offline mode', () => {
  const queued = (id: string, op: string): OfflineState['queue'][number] => ({
    id,
    created_ts: 1_700_000_000,
    repo_path: `/code/${id}`,
    repo_name: id,
    op,
    args: [op],
    replayed_ts: null,
    last_error: null,
  });

  it('drops a queued operation only after a yes, and shows what a replay could not do', async () => {
    let state: OfflineState = { enabled: true, queue: [queued('app', 'push'), queued('lib', 'fetch')] };
    native.answer({
      offline_queue_state: () => state,
      offline_queue_drop: ({ id }: Record<string, unknown>) => (state = { ...state, queue: state.queue.filter((q) => q.id !== id) }),
      offline_queue_replay: () => {
        const report = {
          total: 1,
          ok: 0,
          failed: 1,
          outputs: [{ id: 'lib', repo_path: '/code/lib', op: 'fetch', ok: false, stdout: '', stderr: 'fatal: Could not read from remote repository.\n', exit_code: 128 }],
        };
        state = { ...state, queue: [] };
        return report;
      },
    });
    mount('offline');
    await userEvent.click(await screen.findByRole('button', { name: 'Drop push of app' }));
    await userEvent.keyboard('{Escape}');
    expect(native.callsOf('offline_queue_drop')).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Drop push of app' }));
    await userEvent.click(screen.getByRole('button', { name: 'Drop' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Drop push of app' })).toBeNull());

    await userEvent.click(screen.getByRole('button', { name: 'Replay 1 operation' }));
    expect(await screen.findByText('Replayed 1: 0 succeeded, 1 failed.')).toBeTruthy();
    expect(screen.getByText('fatal: Could not read from remote repository.')).toBeTruthy();
  });
});

describe('workspaces', () => {
  it.each([[() => 0], [() => 0.999999]])('new ids are valid and short', (random) => {
    expect(newWorkspaceId(random)).toMatch(/^ws-[0-9a-f]{12}$/);
  });

  it('creates a workspace from the chosen repositories and keeps the built-in one undeletable', async () => {
    const stored: Workspace[] = [
      { id: 'default', name: 'Everything', color: null, icon: null, included_repos: [], tags_filter: [], sort_key: 'recent', custom_order: [], default_status_filter: null, created_ts: 1 },
    ];
    native.answer({
      discover_repos: [
        { path: '/code/web', name: 'web', parent: '/code' },
        { path: '/code/api', name: 'api', parent: '/code' },
      ],
      workspace_store_all: () => ({ active_workspace_id: 'default', workspaces: stored }),
      workspace_save: ({ req }: Record<string, unknown>) => {
        // Like the native side, a call without its argument is refused before anything happens.
        if (!req) throw 'missing argument `req`';
        stored.push({ ...(req as Workspace), created_ts: 2 });
        return req;
      },
      workspace_delete: () => null,
      workspace_set_active: () => null,
      notifications_list: [],
      notification_dismiss: null,
      recent_actions_get: [],
    });
    mount('workspaces');
    await screen.findByText('Everything');
    expect(screen.queryByRole('button', { name: 'Delete Everything' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'New workspace' }));
    const dialog = screen.getByRole('dialog', { name: 'New workspace' });
    await userEvent.type(within(dialog).getByLabelText('Name'), 'Front end');
    await userEvent.click(await within(dialog).findByRole('checkbox', { name: /web/ }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save workspace' }));
    await screen.findByText('Front end');
    const saved = native.callsOf('workspace_save').find((c) => c.req)!.req as Workspace;
    expect(saved).toMatchObject({ name: 'Front end', included_repos: ['/code/web'], sort_key: 'alpha' });
    expect(saved.id).toMatch(/^ws-/);
  });
});

describe('removing a workspace or a forge host from the keyboard', () => {
  dropFocusOffDisabled();
  const workspace = (id: string, name: string): Workspace => ({
    id,
    name,
    color: null,
    icon: null,
    included_repos: [],
    tags_filter: [],
    sort_key: 'recent',
    custom_order: [],
    default_status_filter: null,
    created_ts: 1,
  });

  it.each([
    { what: 'a workspace in the middle', gone: 'Web', lands: () => screen.getByRole('button', { name: 'Delete Api' }) },
    { what: 'the last workspace', gone: 'Api', lands: () => screen.getByRole('button', { name: 'Delete Web' }) },
  ])('deleting $what lands on the Delete of the row now in its place, else the one before', async ({ gone, lands }) => {
    let stored = [workspace('default', 'Everything'), workspace('ws-web', 'Web'), workspace('ws-api', 'Api')];
    native.answer({
      workspace_store_all: () => ({ active_workspace_id: 'default', workspaces: stored }),
      workspace_delete: ({ id }: Record<string, unknown>) => {
        stored = stored.filter((w) => w.id !== id);
        return null;
      },
      // Bound, so the workspaces show.
      workspace_save: null,
      workspace_set_active: null,
      notifications_list: [],
      recent_actions_get: [],
    });
    mount('workspaces');
    await removeLandsOn(await screen.findByRole('button', { name: `Delete ${gone}` }), lands, 'Delete');
  });

  it('making a workspace active lands on its row\'s "active", read with its name, where the button was', async () => {
    let active = 'default';
    native.answer({
      workspace_store_all: () => ({ active_workspace_id: active, workspaces: [workspace('default', 'Everything'), workspace('ws-web', 'Web')] }),
      // The capability probe calls it bare; only a real call names a workspace.
      workspace_set_active: ({ id }: Record<string, unknown>) => {
        if (typeof id === 'string') active = id;
        return null;
      },
      workspace_delete: null,
      workspace_save: null,
      notifications_list: [],
      recent_actions_get: [],
    });
    mount('workspaces');
    const list = await screen.findByRole('list', { name: 'Workspaces' });
    const make = await within(list).findByRole('button', { name: 'Make active' });
    await removeLandsOn(make, () => within(list).getByText('Web is', { exact: false }).parentElement!);
    expect(document.activeElement?.textContent).toBe('Web is active');
    expect(document.activeElement?.getAttribute('tabindex')).toBe('-1');
  });

  it.each([
    { what: 'the first of two', keep: 2, gone: 'gitlab.example.com', lands: () => screen.getByRole('button', { name: 'Remove git.corp.test' }) },
    { what: 'the only one', keep: 1, gone: 'gitlab.example.com', lands: () => screen.getByLabelText('Host') },
  ])('removing $what forge host lands on the next Remove or the host field', async ({ keep, gone, lands }) => {
    let hosts = [
      { host: 'gitlab.example.com', kind: 'gitlab', has_token: false },
      { host: 'git.corp.test', kind: 'gitea', has_token: true },
    ].slice(0, keep);
    native.answer({
      forge_hosts_list: () => hosts,
      forge_hosts_remove: ({ host }: Record<string, unknown>) => {
        hosts = hosts.filter((h) => h.host !== host);
        return baseConfig;
      },
    });
    mount('forges');
    await removeLandsOn(await screen.findByRole('button', { name: `Remove ${gone}` }), lands, 'Remove');
  });
});
