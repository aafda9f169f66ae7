import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import type { DatabaseProfileSummary } from '../../api/addonDatabase';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import AddonsView from './AddonsView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const target = { addonId: 'acme.db', commandId: 'acme.db.analyse' };

const registry = {
  hostApiVersion: '1.0.0',
  currentPlatform: 'linux',
  addons: [
    {
      id: 'acme.db',
      manifest: {
        schemaVersion: 1,
        id: 'acme.db',
        name: 'Schema Doctor',
        version: '1.0.0',
        publisherId: 'acme',
        description: '',
        capabilities: [],
        commands: [
          { id: 'acme.db.other', title: 'Other' },
          { id: 'acme.db.analyse', title: 'Analyse', databaseSource: { argument: 'schema' } },
        ],
      },
      state: 'enabled',
      enabled: true,
    },
  ],
};

function summary(over: Partial<DatabaseProfileSummary> = {}): DatabaseProfileSummary {
  return {
    name: 'local',
    driver: 'sqlite',
    host: null,
    port: null,
    database: null,
    username: null,
    sqlitePath: 'data/app.db',
    tls: false,
    passwordConfigured: false,
    ...over,
  };
}

const renderView = () =>
  render(
    <ConfirmProvider>
      <AddonsView initialTab="database" />
    </ConfirmProvider>,
  );

beforeEach(() => {
  native.reset();
  native.answer({ addon_package_policy: { enabled: false }, addon_registry_list: registry });
});

describe('database workbench', () => {
  it('saves a server profile, stores its password in the vault and shows a refusal as the host words it', async () => {
    let profiles: DatabaseProfileSummary[] = [];
    native.on('addon_database_profile_list', () => profiles);
    native.on('addon_database_profile_save', (a) => {
      const input = a.input as Record<string, unknown>;
      if (input.host === 'db.example.com' && input.tls === false) throw 'invalid argument: TLS may be disabled only for a loopback database.';
      const saved = summary({ ...(input as object), sqlitePath: null, passwordConfigured: false } as Partial<DatabaseProfileSummary>);
      profiles = [saved];
      return saved;
    });
    native.on('addon_database_password_set', () => {
      profiles = [{ ...profiles[0], passwordConfigured: true }];
      return null;
    });
    renderView();
    await userEvent.click(await screen.findByRole('button', { name: 'New profile' }));
    const form = screen.getByRole('form', { name: 'Database profile' });
    await userEvent.type(within(form).getByLabelText('Name'), 'main');
    await userEvent.type(within(form).getByLabelText('Host'), 'db.example.com');
    await userEvent.type(within(form).getByLabelText('Database'), 'app');
    await userEvent.type(within(form).getByLabelText('User name'), 'reader');
    await userEvent.click(within(form).getByRole('switch', { name: 'Use TLS' }));
    await userEvent.click(within(form).getByRole('button', { name: 'Save profile' }));
    expect(await within(form).findByText('invalid argument: TLS may be disabled only for a loopback database.')).toBeTruthy();

    await userEvent.click(within(form).getByRole('switch', { name: 'Use TLS' }));
    await userEvent.click(within(form).getByRole('button', { name: 'Save profile' }));
    const row = await screen.findByRole('listitem', { name: 'Profile main' });
    expect(native.callsOf('addon_database_profile_save').at(-1)).toEqual({
      ...target,
      input: { name: 'main', driver: 'postgresql', host: 'db.example.com', port: null, database: 'app', username: 'reader', tls: true },
    });
    expect(row.textContent).toContain('no password');
    await userEvent.type(within(row).getByLabelText('Password of main'), 's3cret');
    await userEvent.click(within(row).getByRole('button', { name: 'Store password' }));
    await waitFor(() => expect(row.textContent).toContain('password in the vault'));
    expect(native.callsOf('addon_database_password_set')).toEqual([{ ...target, profileName: 'main', password: 's3cret' }]);
    // The password field is emptied once stored.
    expect((within(row).getByLabelText('Password of main') as HTMLInputElement).value).toBe('');
  });

  it('with the vault locked, says so for a stored password, shows the refused query and unlocks with the password', async () => {
    let locked = true;
    let profiles = [summary(), summary({ name: 'main', driver: 'postgresql', host: '127.0.0.1', port: 5432, database: 'app', username: 'reader', sqlitePath: null, passwordConfigured: true })];
    native.answer({
      idle_lock_get: () => ({ idle_lock_minutes: 30, vault_state: { locked, idle_minutes: 30, last_activity_ms: 1 } }),
      addon_database_profile_list: () => profiles,
      addon_database_query: () => {
        throw 'vault is locked';
      },
      addon_database_password_set: () => {
        locked = false;
        profiles = [...profiles];
        return null;
      },
    });
    renderView();
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    // Only the stored password is offered: the SQLite profile has none.
    expect(within(notice).queryByLabelText('Secret')).toBeNull();
    expect(within(screen.getByRole('listitem', { name: 'Profile main' })).getByText('locked')).toBeTruthy();
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Profile' }), 'main');
    await userEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect((await screen.findByText('vault is locked')).getAttribute('role')).toBe('alert');

    await userEvent.type(within(notice).getByLabelText('main password'), 's3cret');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect(native.callsOf('addon_database_password_set')).toEqual([{ ...target, profileName: 'main', password: 's3cret' }]);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    expect(within(screen.getByRole('listitem', { name: 'Profile main' })).getByText('password in the vault')).toBeTruthy();
  });

  it('runs a query into a grid, explains it, exports it and shows each error text', async () => {
    native.answer({
      addon_database_profile_list: [summary()],
      addon_database_query: (a: Record<string, unknown>) => {
        const run = a.run as { sql: string; mode: string };
        if (run.sql.startsWith('DELETE')) throw 'invalid argument: Only one read-only SELECT or WITH query is allowed.';
        return {
          mode: run.mode,
          columns: ['id', 'name'],
          columnTypes: ['dynamic', 'dynamic'],
          rows: [
            ['1', 'Ada'],
            ['2', 'NULL'],
          ],
          rowCount: 2,
          truncated: run.mode === 'query',
          bytes: 9,
          elapsedMs: 3,
        };
      },
      addon_database_export: (a: Record<string, unknown>) => {
        const request = a.request as { destinationPath: string };
        if (!request.destinationPath.endsWith('.csv')) throw 'invalid argument: Choose an absolute .csv destination in an existing directory.';
        return { rows: 2, bytes: 20 };
      },
    });
    renderView();
    const panel = await screen.findByRole('region', { name: 'Query' });
    await userEvent.type(within(panel).getByLabelText('Repository'), '/work/repo');
    const sql = within(panel).getByLabelText('SQL');
    await userEvent.clear(sql);
    await userEvent.type(sql, 'SELECT id, name FROM people');
    await userEvent.click(within(panel).getByRole('button', { name: 'Run' }));
    const grid = await within(panel).findByRole('table', { name: 'Query result' });
    expect(within(grid).getAllByRole('row').map((r) => r.textContent)).toEqual(['idname', '1Ada', '2NULL']);
    expect(panel.textContent).toContain('more rows were left unread');
    expect(native.callsOf('addon_database_query')[0]).toEqual({
      ...target,
      repositoryPath: '/work/repo',
      run: { profileName: 'local', sql: 'SELECT id, name FROM people', mode: 'query', rowLimit: 100 },
    });

    await userEvent.click(within(panel).getByRole('button', { name: 'Explain' }));
    await waitFor(() => expect(panel.textContent).toContain('Plan: 2 rows'));
    expect((native.callsOf('addon_database_query')[1].run as { mode: string }).mode).toBe('explain');

    await userEvent.type(within(panel).getByLabelText('Export to'), '/tmp/out.CSV');
    await userEvent.click(within(panel).getByRole('button', { name: 'Export CSV' }));
    expect(await within(panel).findByText('invalid argument: Choose an absolute .csv destination in an existing directory.')).toBeTruthy();
    await userEvent.clear(within(panel).getByLabelText('Export to'));
    await userEvent.type(within(panel).getByLabelText('Export to'), '/tmp/out.csv');
    await userEvent.click(within(panel).getByRole('button', { name: 'Export CSV' }));
    expect(await within(panel).findByText('Wrote 2 rows (20 bytes) to /tmp/out.csv')).toBeTruthy();

    await userEvent.clear(sql);
    await userEvent.type(sql, 'DELETE FROM people');
    await userEvent.click(within(panel).getByRole('button', { name: 'Run' }));
    expect(await within(panel).findByText('invalid argument: Only one read-only SELECT or WITH query is allowed.')).toBeTruthy();
  });

  it('removes a profile only after the user confirms, and says when no add-on has a database command', async () => {
    let profiles = [summary()];
    native.on('addon_database_profile_list', () => profiles);
    native.on('addon_database_profile_delete', () => {
      profiles = [];
      return null;
    });
    const view = renderView();
    const row = await screen.findByRole('listitem', { name: 'Profile local' });
    await userEvent.click(within(row).getByRole('button', { name: 'Remove' }));
    const dialog = await screen.findByRole('dialog');
    expect(native.callsOf('addon_database_profile_delete')).toHaveLength(0);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('This command has no database profiles yet.')).toBeTruthy();
    expect(native.callsOf('addon_database_profile_delete')).toEqual([{ ...target, profileName: 'local' }]);
    view.unmount();

    native.answer({ addon_registry_list: { ...registry, addons: [] } });
    renderView();
    expect(await screen.findByText('No installed add-on declares a database command.')).toBeTruthy();
  });

  it('shows the inspected schema as a tree with the add-on answer', async () => {
    native.answer({
      addon_database_profile_list: [summary()],
      addon_database_inspect: {
        schema: {
          profileName: 'local',
          driver: 'sqlite',
          tables: [
            {
              schema: 'main',
              name: 'orders',
              objectType: 'table',
              columns: [{ name: 'id', dataType: 'INTEGER', nullable: false, defaultValue: null }],
              indexes: [{ name: 'orders_id', definition: 'orders_id', unique: true }],
              foreignKeys: [{ name: 'fk_orders_0', columns: ['a', 'b'], referencedTable: 'people', referencedColumns: ['x', 'y'] }],
            },
          ],
        },
        analysis: { values: [], message: 'One table looks fine.' },
      },
    });
    renderView();
    const panel = await screen.findByRole('region', { name: 'Query' });
    await userEvent.click(within(panel).getByRole('button', { name: 'Inspect schema' }));
    const tree = await within(panel).findByRole('list', { name: 'Schema' });
    expect(tree.textContent).toContain('main.orders');
    expect(within(tree).getByRole('list', { name: 'Columns of orders' }).textContent).toContain('id INTEGER not null');
    expect(within(tree).getByRole('list', { name: 'Foreign keys of orders' }).textContent).toContain(
      'fk_orders_0: (a, b) references people (x, y)',
    );
    expect(panel.textContent).toContain('One table looks fine.');
    expect(native.callsOf('addon_database_inspect')).toEqual([{ ...target, arguments: [], repositoryPath: null, profileName: 'local' }]);
  });
});
