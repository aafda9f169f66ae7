import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  DestinationConfig,
  MirrorDashboard,
  RestoreBrowseGroup,
  SyncConfig,
  SyncHealthSummary,
  SyncJobWithMeta,
  SyncRunReport,
} from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { answerRepos, pickRepo, WithRepos } from '../../test/withRepos';
import { bucketPresets, destinationConfig as dest, destinationKinds } from '../../test/records';
import { BackupsSection } from './BackupsSection';
import { folderPath, formatBytes, kindLabel, newDestinationId, progressText } from './BackupsShared';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const stats = { last_run_ms: null, last_ok: null, last_error: null, run_count: 0, failure_count: 0, bytes_last_run: 0 };

let config: SyncConfig;
let jobs: SyncJobWithMeta[];

const report = (patch: Partial<SyncRunReport> = {}): SyncRunReport => ({
  repo_path: '/src/shop',
  engine: 'bundle',
  outcomes: [
    {
      destination_id: 'disk',
      destination_kind: 'local',
      destination_display: 'Disk',
      ok: true,
      bytes: 2048,
      key: 'shop/bundle/20250101T000000Z.bundle',
      sha256_hex: 'ab'.repeat(32),
      when: 1,
      error: null,
    },
    {
      destination_id: 'box',
      destination_kind: 'dropbox',
      destination_display: 'Box',
      ok: false,
      bytes: 0,
      key: 'shop/bundle/20250101T000000Z.bundle',
      sha256_hex: '',
      when: 1,
      error: 'Dropbox is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi instead.',
    },
  ],
  ok_count: 1,
  error_count: 1,
  ...patch,
});

const health: SyncHealthSummary = {
  totals: {
    destination_count: 1,
    job_count: 1,
    mirror_count: 0,
    active_job_count: 1,
    paused_job_count: 0,
    manifest_entry_count: 3,
    manifest_ok_count: 2,
    manifest_error_count: 1,
    bytes_last_30d: 3 * 1024 * 1024,
    success_rate_pct: 66,
  },
  jobs: [],
  destinations: [{ destination_id: 'disk', display_name: 'Disk', kind: 'local', last_ok_ts: null, last_attempt_ts: null, stale: true }],
};

const groups: RestoreBrowseGroup[] = [
  {
    repo_path: '/src/shop',
    snapshot_count: 2,
    candidates: [
      {
        ts: 5,
        repo_path: '/src/shop',
        destination_id: 'disk',
        destination_kind: 'local',
        destination_display: 'Disk',
        engine: 'bundle',
        key: 'shop/bundle/x.bundle',
        bytes: 100,
        sha256_hex: 'cd'.repeat(32),
        destination_reachable: true,
      },
      {
        ts: 4,
        repo_path: '/src/shop',
        destination_id: 'gone',
        destination_kind: '?',
        destination_display: '(removed)',
        engine: 'tarball',
        key: 'shop/tarball/y.tar',
        bytes: 10,
        sha256_hex: 'ef'.repeat(32),
        destination_reachable: false,
      },
    ],
  },
];

const dashboard: MirrorDashboard = {
  totals: { repo_count: 1, target_count: 1, enabled_target_count: 1, stale_target_count: 1, global_success_rate_pct: 0 },
  repos: [
    {
      repo_path: '/src/shop',
      target_count: 1,
      enabled_count: 1,
      last_run_ms: null,
      last_ok: null,
      success_rate_pct: 0,
      targets: [
        {
          mirror: {
            id: 'gh',
            repo_path: '/src/shop',
            remote_url: 'https://git.example/shop.git',
            local_destination_id: null,
            direction: 'push',
            include_branches: [],
            exclude_branches: [],
            role: 'private',
            enabled: true,
            stats,
          },
          last_run_ms: null,
          last_ok: null,
          last_error: null,
          run_count: 0,
          failure_count: 0,
          success_rate_pct: 0,
          stale: true,
        },
      ],
    },
  ],
};

beforeEach(() => {
  native.reset();
  answerRepos(['/src/shop']);
  config = { destinations: [dest('disk', 'Disk')], groups: [], repo_bindings: [] };
  jobs = [
    {
      job: { id: 'nightly', repo_path: '/src/shop', destination_ids: ['disk'], engine: 'bundle', state: 'active', notify: true, stats, display_name: null },
      crumb: null,
      last_manifest: null,
      destinations_resolved: 1,
    },
  ];
  native.answer({
    backup_destination_list: () => config,
    backup_destination_defaults: (a: Record<string, unknown>) => ({
      kind: a.kind,
      display: 'Cloudflare R2',
      default_endpoint_hint: 'https://<account>.r2.cloudflarestorage.com',
      default_region: 'auto',
      access_key_label: 'Access Key ID',
      secret_key_label: 'Secret Access Key',
      docs_url: '',
    }),
    sync_jobs_list_with_meta: () => jobs,
    sync_health_summary: health,
    sync_restore_browse: groups,
    sync_mirror_dashboard: dashboard,
    sync_list_destination_kinds: destinationKinds,
    cloud_bucket_presets: bucketPresets,
    sync_manifest_recent: [],
    sync_state_dir_path: '/home/me/.local/share/quillmoor/sync',
  });
});

function mount() {
  render(
    <WithRepos>
      <ConfirmProvider>
        <BackupsSection />
      </ConfirmProvider>
    </WithRepos>,
  );
}

const addForm = () => screen.getByRole('form', { name: 'Add a destination' });
const ready = async () => within(await screen.findByRole('list', { name: 'Backup destinations' })).findByText('Disk');

describe('helpers', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KiB'],
    [20 * 1024 * 1024, '20.0 MiB'],
  ])('formatBytes(%d) is %s', (n, text) => expect(formatBytes(n)).toBe(text));

  it('names kinds by either name and makes ids of the kind and nanoseconds', () => {
    expect(kindLabel('web_dav')).toBe('WebDAV');
    expect(kindLabel('s3')).toBe('Amazon S3');
    expect(newDestinationId('webdav', 1700000000123)).toBe('webdav-1700000000123000000');
    expect(progressText({ repo_path: '/r', stage: 'destination', destination_id: 'a', ok: true, done: 1, total: 2 })).toBe(
      'Done with 1 of 2 destinations…',
    );
  });
});

describe('destinations', () => {
  it('adds a local folder, tests it and shows each answer as it stands', async () => {
    native.answer({
      backup_destination_add_local: (a: Record<string, unknown>) => {
        const req = a.req as { display_name: string; path: string };
        if (!req.path.startsWith('/')) throw 'invalid argument: backup path must be absolute';
        config = { ...config, destinations: [...config.destinations, dest('local-1', req.display_name, { bucket_or_path: req.path })] };
        return config;
      },
      backup_destination_test: (a: Record<string, unknown>) => ({ destination_id: a.id, ok: false, message: 'Spare did not respond. Check the path / endpoint / credentials.' }),
    });
    mount();
    await ready();
    const form = addForm();
    await userEvent.type(within(form).getByLabelText('Name'), 'Spare');
    // A path that is not a full one is refused in the window, before anything is stored.
    await userEvent.type(within(form).getByLabelText('Folder'), 'relative');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('"relative" is not a full path.');
    expect(native.callsOf('backup_destination_add_local')).toEqual([]);

    // "~" is the home folder, so the folder lands where the user was told.
    await userEvent.clear(within(form).getByLabelText('Folder'));
    await userEvent.type(within(form).getByLabelText('Folder'), '~/backups-usb/');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    await within(screen.getByRole('list', { name: 'Backup destinations' })).findByText('Spare');
    expect(native.callsOf('backup_destination_add_local').at(-1)).toEqual({
      req: { display_name: 'Spare', path: '/home/me/backups-usb', group: null },
    });
    // Listed as the rest of the window writes paths: the home folder as "~".
    const spare = within(screen.getByRole('list', { name: 'Backup destinations' })).getByText('Spare').closest('li')!;
    expect(within(spare).getByTitle('/home/me/backups-usb').textContent).toBe('~/backups-usb');

    await userEvent.click(screen.getByRole('button', { name: 'Test Spare' }));
    expect(await screen.findByText(/Spare did not respond/)).toBeTruthy();
  });

  it('adds a WebDAV server with its password filed apart and never shown again', async () => {
    native.answer({
      sync_destination_upsert: (a: Record<string, unknown>) => (config = { ...config, destinations: [...config.destinations, a.dest as DestinationConfig] }),
      sync_secret_set: null,
    });
    mount();
    await ready();
    const form = addForm();
    await userEvent.selectOptions(within(form).getByLabelText('Kind'), 'webdav');
    await userEvent.type(within(form).getByLabelText('Name'), 'Nas');
    await userEvent.type(within(form).getByLabelText('WebDAV address'), 'https://dav.example/b');
    await userEvent.type(within(form).getByLabelText('User'), 'ann');
    await userEvent.type(within(form).getByLabelText('Password'), 'hunter2');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    await within(screen.getByRole('list', { name: 'Backup destinations' })).findByText('Nas');
    const saved = native.callsOf('sync_destination_upsert')[0].dest as DestinationConfig;
    expect(saved).toMatchObject({ kind: 'web_dav', bucket_or_path: 'https://dav.example/b', endpoint: 'https://dav.example/b', username: 'ann', enabled: true });
    expect(saved.id).toMatch(/^webdav-\d+$/);
    expect(native.callsOf('sync_secret_set')).toEqual([{ req: { destinationId: saved.id, kind: 'webdav', username: 'ann', secret: 'hunter2' } }]);
    expect(JSON.stringify(native.callsOf('sync_destination_upsert'))).not.toContain('hunter2');
    expect(document.body.innerHTML).not.toContain('hunter2');
  });

  it('says so when a destination was saved but its password was not', async () => {
    native.answer({
      sync_destination_upsert: (a: Record<string, unknown>) => (config = { ...config, destinations: [...config.destinations, a.dest as DestinationConfig] }),
      sync_secret_set: () => {
        throw 'The encrypted credential backend could not save this secret.';
      },
    });
    mount();
    await ready();
    const form = addForm();
    await userEvent.selectOptions(within(form).getByLabelText('Kind'), 'ftp');
    await userEvent.type(within(form).getByLabelText('FTP address'), 'ftp://files.example/b/');
    await userEvent.type(within(form).getByLabelText('User'), 'ann');
    await userEvent.type(within(form).getByLabelText('Password'), 'pw');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect((await within(form).findByRole('alert')).textContent).toContain(
      'The destination was added, but its password was not stored: The encrypted credential backend could not save this secret.',
    );
    expect(within(screen.getByRole('list', { name: 'Backup destinations' })).getByText('FTP (ftp://files.example/b/)')).toBeTruthy();
  });

  it('adds an S3-compatible bucket with the kind’s hints, and removes a destination after a yes', async () => {
    native.answer({
      backup_destination_add_cloud: (a: Record<string, unknown>) => {
        const req = a.req as { display_name: string; kind: string };
        config = { ...config, destinations: [...config.destinations, dest('r2-1', req.display_name, { kind: 'cloudflare_r2' })] };
        return config;
      },
      backup_destination_remove: (a: Record<string, unknown>) => (config = { ...config, destinations: config.destinations.filter((d) => d.id !== a.id) }),
    });
    mount();
    await ready();
    const form = addForm();
    await userEvent.selectOptions(within(form).getByLabelText('Kind'), 'r2');
    expect(await within(form).findByText('Default: auto')).toBeTruthy();
    await userEvent.type(within(form).getByLabelText('Name'), 'Bucket');
    await userEvent.type(within(form).getByLabelText('Bucket'), 'bk');
    await userEvent.type(within(form).getByLabelText('Access Key ID'), 'AKID');
    await userEvent.type(within(form).getByLabelText('Secret Access Key'), 'sekret');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    await within(screen.getByRole('list', { name: 'Backup destinations' })).findByText('Bucket');
    expect(native.callsOf('backup_destination_add_cloud')[0]).toEqual({
      req: { display_name: 'Bucket', kind: 'r2', bucket: 'bk', region: null, endpoint: null, prefix: null, access_key: 'AKID', secret_key: 'sekret', group: null },
    });

    await userEvent.click(screen.getByRole('button', { name: 'Remove Bucket' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(screen.queryByText('Bucket', { selector: 'strong' })).toBeNull());
    expect(native.callsOf('backup_destination_remove')).toEqual([{ id: 'r2-1' }]);
  });
  it('enters a cloud destination’s keys and a WebDAV password again', async () => {
    config = {
      ...config,
      destinations: [
        dest('disk', 'Disk'),
        dest('s3-1', 'Bucket', { kind: 'aws_s3', bucket_or_path: 'bk', username: 'OLDKEY' }),
        dest('dav', 'Dav', { kind: 'web_dav', bucket_or_path: 'https://dav.example/b', username: 'ann' }),
      ],
    };
    native.answer({
      backup_destination_set_cloud_credentials: (a: Record<string, unknown>) => {
        const req = a.req as { destination_id: string; access_key: string };
        config = { ...config, destinations: config.destinations.map((d) => (d.id === req.destination_id ? { ...d, username: req.access_key } : d)) };
        return config;
      },
      sync_secret_set: () => {
        throw 'The encrypted credential backend could not save this secret.';
      },
    });
    mount();
    await ready();
    expect(screen.queryByRole('button', { name: 'New password for Disk' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'New keys for Bucket' }));
    const keys = screen.getByRole('form', { name: 'Keys for Bucket' });
    const access = within(keys).getByLabelText('Access key') as HTMLInputElement;
    expect(access.value).toBe('OLDKEY');
    await userEvent.clear(access);
    await userEvent.type(access, 'NEWKEY');
    await userEvent.type(within(keys).getByLabelText('Secret key'), 'sek');
    await userEvent.click(within(keys).getByRole('button', { name: 'Store' }));
    expect(await within(keys).findByText('Keys stored.')).toBeTruthy();
    expect(native.callsOf('backup_destination_set_cloud_credentials')).toEqual([{ req: { destination_id: 's3-1', access_key: 'NEWKEY', secret_key: 'sek' } }]);

    await userEvent.click(screen.getByRole('button', { name: 'New password for Dav' }));
    const pw = screen.getByRole('form', { name: 'Password for Dav' });
    await userEvent.type(within(pw).getByLabelText('Password of ann'), 'hunter3');
    await userEvent.click(within(pw).getByRole('button', { name: 'Store' }));
    expect((await within(pw).findByRole('alert')).textContent).toContain('The encrypted credential backend could not save this secret.');
    expect(native.callsOf('sync_secret_set')).toEqual([{ req: { destinationId: 'dav', kind: 'webdav', username: 'ann', secret: 'hunter3' } }]);
  });

  it('files and replaces the restic password of a destination restic can reach, and shows a refusal', async () => {
    config = { ...config, destinations: [dest('disk', 'Disk'), dest('dav', 'Dav', { kind: 'web_dav', bucket_or_path: 'https://dav.example/b' })] };
    native.answer({
      sync_secret_set: (a: Record<string, unknown>) => {
        if ((a.req as { secret: string }).secret.trim() === '') throw 'invalid argument: destination secret is empty';
        return null;
      },
    });
    mount();
    await ready();
    expect(screen.queryByRole('button', { name: 'Restic password of Dav' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Restic password of Disk' }));
    const form = screen.getByRole('form', { name: 'Restic password for Disk' });
    const input = within(form).getByLabelText('Restic repository password');
    await userEvent.type(input, '   ');
    await userEvent.click(within(form).getByRole('button', { name: 'Store password' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('invalid argument: destination secret is empty');

    for (const password of ['first pass', 'second pass']) {
      await userEvent.clear(input);
      await userEvent.type(input, password);
      await userEvent.click(within(form).getByRole('button', { name: 'Store password' }));
      expect(await within(form).findByText('Restic password stored.')).toBeTruthy();
      expect((input as HTMLInputElement).value).toBe('');
    }
    expect(native.callsOf('sync_secret_set').slice(1)).toEqual(
      ['first pass', 'second pass'].map((secret) => ({ req: { destinationId: 'disk', kind: 'local', username: null, secret, resticPassword: true } })),
    );
    expect(document.body.innerHTML).not.toContain('second pass');
  });
});

describe('runs', () => {
  it('backs a repository up now with progress and shows every outcome', async () => {
    let finish: (r: SyncRunReport) => void = () => undefined;
    native.on('sync_run_now', () => new Promise<SyncRunReport>((resolve) => (finish = resolve)));
    mount();
    await ready();
    const form = screen.getByRole('form', { name: 'Back up a repository now' });
    await pickRepo(form, '/src/shop');
    await userEvent.click(within(form).getByRole('checkbox', { name: 'Disk' }));
    await userEvent.selectOptions(within(form).getByLabelText('Engine'), 'tarball');
    await userEvent.click(within(form).getByRole('button', { name: 'Back up now' }));
    expect(await within(form).findByText('Making the backup…')).toBeTruthy();
    await waitFor(() => expect(native.listening('sync::progress')).toBe(true));
    act(() => native.emit('sync::progress', { repo_path: '/src/shop', stage: 'destination', destination_id: 'disk', ok: true, done: 1, total: 2 }));
    expect(within(form).getByText('Done with 1 of 2 destinations…')).toBeTruthy();
    expect((within(form).getByLabelText('Backup progress') as HTMLProgressElement).value).toBe(1);
    act(() => native.emit('sync::progress', { repo_path: '/other', stage: 'destination', destination_id: 'x', ok: true, done: 5, total: 9 }));
    expect(within(form).getByText('Done with 1 of 2 destinations…')).toBeTruthy();

    await act(async () => finish(report()));
    const shown = await screen.findByRole('region', { name: 'Backup report' });
    expect(within(shown).getByText('1 failed')).toBeTruthy();
    expect(within(shown).getByText(/Dropbox is not available yet/)).toBeTruthy();
    expect(native.callsOf('sync_run_now')[0]).toEqual({ req: { repo_path: '/src/shop', destination_ids: ['disk'], engine: 'tarball', dry_run: false } });
  });

  it('leaves destinations and engine to the binding when none is ticked, and shows its refusal', async () => {
    native.answer({
      sync_run_now: () => {
        throw 'invalid argument: no enabled sync binding for /src/shop. Configure it under Settings > Sync.';
      },
    });
    mount();
    await ready();
    const form = screen.getByRole('form', { name: 'Back up a repository now' });
    await pickRepo(form, '/src/shop');
    await userEvent.click(within(form).getByRole('checkbox', { name: /Dry run/ }));
    await userEvent.click(within(form).getByRole('button', { name: 'Back up now' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('no enabled sync binding for /src/shop');
    expect(native.callsOf('sync_run_now')[0]).toEqual({ req: { repo_path: '/src/shop', destination_ids: null, engine: null, dry_run: true } });
  });
});

describe('jobs', () => {
  it('runs a job, pauses and resumes it, and sends a test notice', async () => {
    native.answer({
      sync_run_with_notify: () => report({ outcomes: report().outcomes.slice(0, 1), ok_count: 1, error_count: 0 }),
      sync_pause: (a: Record<string, unknown>) => {
        jobs = [{ ...jobs[0], job: { ...jobs[0].job, state: 'paused' } }];
        return { changed: [{ id: (a.ids as string[])[0], previous: 'active', current: 'paused' }], unchanged: [] };
      },
      sync_resume_all: () => {
        jobs = [{ ...jobs[0], job: { ...jobs[0].job, state: 'active' } }];
        return { changed: [], unchanged: [] };
      },
      sync_notify_test: true,
    });
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Run shop (bundle) now' }));
    const done = await screen.findByRole('region', { name: 'Report of shop (bundle)' });
    expect(within(done).getByText('all stored')).toBeTruthy();
    expect(native.callsOf('sync_run_with_notify')).toEqual([{ req: { job_id: 'nightly' } }]);

    await userEvent.click(screen.getByRole('button', { name: 'Pause shop (bundle)' }));
    expect(await screen.findByRole('button', { name: 'Resume shop (bundle)' })).toBeTruthy();
    expect(native.callsOf('sync_pause')).toEqual([{ ids: ['nightly'] }]);
    await userEvent.click(screen.getByRole('button', { name: 'Resume all' }));
    expect(await screen.findByRole('button', { name: 'Pause shop (bundle)' })).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Send a test notification' }));
    expect(await screen.findByText('A test notification was sent to the desktop.')).toBeTruthy();
  });

  it('shows why a job run failed', async () => {
    native.answer({ sync_run_with_notify: () => Promise.reject('invalid argument: no sync job \'nightly\'') });
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Run shop (bundle) now' }));
    expect(await screen.findByText("invalid argument: no sync job 'nightly'")).toBeTruthy();
  });
});

describe('health, restore and mirrors', () => {
  it('shows totals and stale destinations', async () => {
    mount();
    const facts = await screen.findByLabelText('Backup totals');
    expect(within(facts).getByText('3 (2 ok, 1 failed)')).toBeTruthy();
    expect(within(facts).getByText('3.0 MiB')).toBeTruthy();
    const rows = screen.getByRole('list', { name: 'Destination health' });
    expect(within(rows).getByText('stale')).toBeTruthy();
    expect(within(rows).getByText(/last good backup never/)).toBeTruthy();
  });

  it('restores a bundle into a folder with a clone and tells where it went', async () => {
    native.answer({
      sync_restore: (a: Record<string, unknown>) => {
        const req = a.req as { target_dir: string };
        if (req.target_dir === '/nope') throw "no destination 'disk'";
        return { bytes_written: 100, target_path: `${req.target_dir}/shop_bundle_x.bundle`, cloned_path: `${req.target_dir}/x-restored`, sha256_hex: 'cd'.repeat(32) };
      },
    });
    mount();
    const list = await screen.findByRole('list', { name: 'Backups of /src/shop' });
    expect(within(list).getByText('destination removed')).toBeTruthy();
    expect((within(list).getByRole('button', { name: 'Restore shop/tarball/y.tar from (removed)' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(within(list).getByRole('button', { name: 'Restore shop/bundle/x.bundle from Disk' }));
    const form = screen.getByRole('form', { name: 'Restore a backup' });
    await userEvent.type(within(form).getByLabelText('Restore into folder'), '/nope');
    await userEvent.click(within(form).getByRole('button', { name: 'Restore' }));
    expect((await within(form).findByRole('alert')).textContent).toContain("no destination 'disk'");

    await userEvent.clear(within(form).getByLabelText('Restore into folder'));
    await userEvent.type(within(form).getByLabelText('Restore into folder'), '/tmp/r');
    await userEvent.click(within(form).getByRole('button', { name: 'Restore' }));
    const done = await within(form).findByLabelText('Restored');
    expect(within(done).getByText('/tmp/r/x-restored')).toBeTruthy();
    expect(within(done).getByText('matches the backup')).toBeTruthy();
    expect(native.callsOf('sync_restore').at(-1)).toEqual({
      req: { destination_id: 'disk', key: 'shop/bundle/x.bundle', target_dir: '/tmp/r', clone_after_restore: true },
    });
  });

  it('shows the mirrors and runs them all', async () => {
    native.answer({
      sync_mirror_run_all: {
        outcomes: [{ mirror_id: 'gh', remote_url: 'https://git.example/shop.git', ok: false, bytes: 0, error: 'git push failed: denied', when: 1 }],
        ok_count: 0,
        error_count: 1,
      },
    });
    mount();
    const mirrors = await screen.findByRole('list', { name: 'Mirrors of /src/shop' });
    expect(within(mirrors).getByText('stale')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Run all mirrors' }));
    const ran = await screen.findByRole('list', { name: 'Mirror run' });
    expect(within(ran).getByText(/git push failed: denied/)).toBeTruthy();
    expect(native.callsOf('sync_mirror_run_all')).toEqual([{ req: { repo_path: null, include_disabled: false } }]);
  });

  it('adds a mirror with its branch lists, and shows the refusal of one without an address', async () => {
    native.answer({
      sync_mirror_upsert: (a: Record<string, unknown>) => {
        const m = a.m as { remote_url: string };
        if (!m.remote_url) throw 'invalid argument: mirror needs either remote_url or local_destination_id';
        return { jobs: [], mirrors: [m], templates: [], bulk_clone_accounts: [] };
      },
    });
    mount();
    await screen.findByRole('list', { name: 'Mirrors of /src/shop' });
    const form = screen.getByRole('form', { name: 'Add a mirror' });
    await pickRepo(form, '/src/shop');
    await userEvent.click(within(form).getByRole('button', { name: 'Add mirror' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('mirror needs either remote_url or local_destination_id');

    await userEvent.type(within(form).getByLabelText('Remote address'), ' /srv/git/shop.git ');
    await userEvent.selectOptions(within(form).getByLabelText('Direction'), 'two_way');
    await userEvent.type(within(form).getByLabelText('Only these branches'), 'main, release  dev');
    await userEvent.type(within(form).getByLabelText('Leave out'), 'dev');
    const reads = native.callsOf('sync_mirror_dashboard').length;
    await userEvent.click(within(form).getByRole('button', { name: 'Add mirror' }));
    expect(await within(form).findByText(/Mirror added/)).toBeTruthy();
    const sent = native.callsOf('sync_mirror_upsert').at(-1)?.m as Record<string, unknown>;
    expect(sent).toMatchObject({
      repo_path: '/src/shop',
      remote_url: '/srv/git/shop.git',
      direction: 'two_way',
      include_branches: ['main', 'release', 'dev'],
      exclude_branches: ['dev'],
      enabled: true,
    });
    expect(sent.id).toMatch(/^mirror-[0-9a-f-]{36}$/);
    await waitFor(() => expect(native.callsOf('sync_mirror_dashboard').length).toBeGreaterThan(reads));
    expect((within(form).getByLabelText('Remote address') as HTMLInputElement).value).toBe('');
  });
});

describe('folders typed for backups', () => {
  it.each([
    ['~/backups-usb', '/home/me/backups-usb'],
    ['  ~  ', '/home/me'],
    ['/media/usb//backups/', '/media/usb/backups'],
  ])('%s is %s', (typed, full) => expect(folderPath(typed, '/home/me')).toBe(full));

  it.each([
    ['backups', '/home/me', '"backups" is not a full path.'],
    ['./x', '/home/me', '"./x" is not a full path.'],
    ['~/x', null, 'The home folder is not known yet'],
  ])('%s is refused with a text that says how', (typed, home, text) => expect(() => folderPath(typed, home)).toThrow(text));
});

describe('removing a destination or a mirror from the keyboard', () => {
  dropFocusOffDisabled();
  const addField = (form: string, field: string) => () => within(screen.getByRole('form', { name: form })).getByLabelText(field);

  it.each([
    { what: 'the first of two', dests: ['Disk', 'Spare'], gone: 'Disk', lands: () => screen.getByRole('button', { name: 'Remove Spare' }) },
    { what: 'the last of two', dests: ['Disk', 'Spare'], gone: 'Spare', lands: () => screen.getByRole('button', { name: 'Remove Disk' }) },
    { what: 'the only one', dests: ['Disk'], gone: 'Disk', lands: addField('Add a destination', 'Name') },
  ])('removing $what destination lands on the next Remove or the add form, not on the page', async ({ dests, gone, lands }) => {
    config = { ...config, destinations: dests.map((n) => dest(n.toLowerCase(), n)) };
    native.answer({ backup_destination_remove: (a: Record<string, unknown>) => (config = { ...config, destinations: config.destinations.filter((d) => d.id !== a.id) }) });
    mount();
    await ready();
    await removeLandsOn(screen.getByRole('button', { name: `Remove ${gone}` }), lands, 'Remove');
  });

  it.each([
    { what: 'the first of two', ids: ['gh', 'lab'], gone: 'gh', lands: () => screen.getByRole('button', { name: 'Remove mirror lab' }) },
    { what: 'the only one', ids: ['gh'], gone: 'gh', lands: addField('Add a mirror', 'Remote address') },
  ])('removing $what mirror lands on the next Remove or the add form, not on the page', async ({ ids, gone, lands }) => {
    const [repo] = dashboard.repos;
    const target = repo.targets[0];
    let left = ids;
    const board = (): MirrorDashboard => ({
      ...dashboard,
      totals: { ...dashboard.totals, target_count: left.length },
      repos: left.length ? [{ ...repo, targets: left.map((id) => ({ ...target, mirror: { ...target.mirror, id } })) }] : [],
    });
    native.answer({
      sync_mirror_dashboard: board,
      sync_mirror_remove: (a: Record<string, unknown>) => {
        left = left.filter((id) => id !== a.id);
        return { jobs: [], mirrors: [], templates: [], bulk_clone_accounts: [] };
      },
    });
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: `Remove mirror ${gone}` }), lands, 'Remove');
  });

  // A repository's last mirror takes its group away with it: the keyboard goes on in the group now
  // in its place (else the one before), not back up to the add form.
  it.each([
    { what: 'the first group', gone: 'gh', lands: 'Remove mirror lab' },
    { what: 'the last group', gone: 'lab', lands: 'Remove mirror gh' },
  ])('removing the only mirror of $what lands on the Remove of the group now in its place', async ({ gone, lands }) => {
    const [repo] = dashboard.repos;
    const target = repo.targets[0];
    let left = [
      { path: '/src/shop', id: 'gh' },
      { path: '/src/blog', id: 'lab' },
    ];
    const board = (): MirrorDashboard => ({
      ...dashboard,
      totals: { ...dashboard.totals, target_count: left.length, repo_count: left.length },
      repos: left.map((m) => ({ ...repo, repo_path: m.path, targets: [{ ...target, mirror: { ...target.mirror, id: m.id, repo_path: m.path } }] })),
    });
    native.answer({
      sync_mirror_dashboard: board,
      sync_mirror_remove: (a: Record<string, unknown>) => {
        left = left.filter((m) => m.id !== a.id);
        return { jobs: [], mirrors: [], templates: [], bulk_clone_accounts: [] };
      },
    });
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: `Remove mirror ${gone}` }), () => screen.getByRole('button', { name: lands }), 'Remove');
  });
});
