import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ManifestEntry, SyncConfig, SyncRunReport } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { answerRepos, pickRepo, WithRepos } from '../../test/withRepos';
import { bucketPresets, destinationConfig as dest, destinationKinds } from '../../test/records';
import { BackupsBroadcast } from './BackupsBroadcast';
import { BackupsDestinations } from './BackupsDestinations';
import { BackupsLog } from './BackupsLog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const entry = (patch: Partial<ManifestEntry>): ManifestEntry => ({
  ts: Date.now() - 60_000,
  repo_path: '/src/shop',
  destination_id: 'disk',
  engine: 'bundle',
  key: 'shop/bundle/a.bundle',
  bytes: 2048,
  sha256_hex: 'ab'.repeat(32),
  ok: true,
  error: null,
  ...patch,
});

let config: SyncConfig;

beforeEach(() => {
  native.reset();
  config = { destinations: [dest('disk', 'Disk')], groups: [], repo_bindings: [] };
  answerRepos(['/src/shop', '/src/none']);
  native.answer({
    backup_destination_list: () => config,
    sync_list_destination_kinds: destinationKinds,
    cloud_bucket_presets: bucketPresets,
    backup_destination_defaults: (a: Record<string, unknown>) => ({
      kind: a.kind,
      display: String(a.kind),
      default_endpoint_hint: '',
      default_region: '',
      access_key_label: 'Access key',
      secret_key_label: 'Secret key',
      docs_url: '',
    }),
  });
});

// The destinations with the configuration each add answers, as the section holds it.
function Destinations() {
  const [c, setC] = useState(config);
  return (
    <ConfirmProvider>
      <BackupsDestinations config={c} onChange={setC} />
    </ConfirmProvider>
  );
}
const addForm = () => screen.getByRole('form', { name: 'Add a destination' });
const kindSelect = () => within(addForm()).getByLabelText('Kind') as HTMLSelectElement;
const listed = () => screen.getByRole('list', { name: 'Backup destinations' });

describe('adding a destination', () => {
  it('offers the kinds the native side lists, the ones the form cannot add shown but not pickable', async () => {
    render(<Destinations />);
    await waitFor(() => expect(kindSelect().disabled).toBe(false));
    const options = [...kindSelect().options].map((o) => [o.value, o.textContent, o.disabled]);
    expect(options).toEqual([
      ['local', 'Local folder', false],
      ['smb', 'SMB / CIFS share', false],
      ['sshfs', 'SSHFS (mount it and add the folder as a local folder)', true],
      ['webdav', 'WebDAV', false],
      ['ftp', 'FTP', false],
      ['sftp', 'SFTP', false],
      ['s3', 'Amazon S3', false],
      ['b2', 'Backblaze B2', false],
      ['r2', 'Cloudflare R2', false],
      ['wasabi', 'Wasabi', false],
      ['dropbox', 'Dropbox (not available yet)', true],
    ]);
  });

  it('still adds a local folder when the kind list cannot be read, and says why the list is missing', async () => {
    native.answer({
      sync_list_destination_kinds: () => {
        throw 'io error: permission denied';
      },
      backup_destination_add_local: () => (config = { ...config, destinations: [...config.destinations, dest('local-1', 'Spare')] }),
    });
    render(<Destinations />);
    expect((await within(addForm()).findByRole('alert')).textContent).toContain('io error: permission denied');
    expect([...kindSelect().options].map((o) => o.value)).toEqual(['local']);
    await userEvent.type(within(addForm()).getByLabelText('Folder'), '/mnt/spare');
    await userEvent.click(within(addForm()).getByRole('button', { name: 'Add destination' }));
    expect(await within(listed()).findByText('Spare')).toBeTruthy();
  });

  it('adds a network share with its password for the keyring and nothing of it shown', async () => {
    native.answer({
      backup_destination_add_smb: (a: Record<string, unknown>) => {
        const req = a.req as { display_name: string; unc_or_mount: string };
        if (!req.unc_or_mount.trim()) throw 'invalid argument: SMB destination needs a UNC path or a mount point';
        return (config = { ...config, destinations: [...config.destinations, dest('smb-1', req.display_name || `SMB share (${req.unc_or_mount})`, { kind: 'smb_share' })] });
      },
    });
    render(<Destinations />);
    await waitFor(() => expect(kindSelect().disabled).toBe(false));
    await userEvent.selectOptions(kindSelect(), 'smb');
    const form = addForm();
    expect(within(form).queryByLabelText('Folder prefix')).toBeNull();
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('invalid argument: SMB destination needs a UNC path or a mount point');

    await userEvent.type(within(form).getByLabelText('Share'), '//nas/backups');
    await userEvent.type(within(form).getByLabelText('User'), 'ann');
    await userEvent.type(within(form).getByLabelText('Password'), 'hunter2');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect(await within(listed()).findByText('SMB share (//nas/backups)')).toBeTruthy();
    expect(native.callsOf('backup_destination_add_smb').at(-1)).toEqual({
      req: { display_name: '', unc_or_mount: '//nas/backups', username: 'ann', password: 'hunter2', group: null },
    });
    expect(document.body.innerHTML).not.toContain('hunter2');
  });

  it('shows a share that was saved although its password was refused, with the refusal', async () => {
    native.answer({
      backup_destination_add_smb: () => {
        // The native side saves the share before it files the password.
        config = { ...config, destinations: [...config.destinations, dest('smb-1', 'Nas', { kind: 'smb_share' })] };
        throw 'invalid argument: destination secret is empty';
      },
    });
    render(<Destinations />);
    await waitFor(() => expect(kindSelect().disabled).toBe(false));
    await userEvent.selectOptions(kindSelect(), 'smb');
    const form = addForm();
    await userEvent.type(within(form).getByLabelText('Name'), 'Nas');
    await userEvent.type(within(form).getByLabelText('Share'), '/mnt/nas');
    await userEvent.type(within(form).getByLabelText('User'), 'ann');
    await userEvent.type(within(form).getByLabelText('Password'), '   ');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('invalid argument: destination secret is empty');
    expect(await within(listed()).findByText('Nas')).toBeTruthy();
  });

  it('fills the kind, endpoint and region from a bucket preset, and the add sends them', async () => {
    native.answer({
      backup_destination_add_cloud: () => (config = { ...config, destinations: [...config.destinations, dest('wasabi-1', 'Archive', { kind: 'wasabi' })] }),
    });
    render(<Destinations />);
    await waitFor(() => expect(kindSelect().disabled).toBe(false));
    expect(within(addForm()).queryByLabelText('Preset')).toBeNull();
    await userEvent.selectOptions(kindSelect(), 's3');
    const form = addForm();
    await userEvent.selectOptions(await within(form).findByLabelText('Preset'), 'wasabi:eu-central-1');
    expect(kindSelect().value).toBe('wasabi');
    expect((within(form).getByLabelText('Endpoint') as HTMLInputElement).value).toBe('s3.eu-central-1.wasabisys.com');
    expect((within(form).getByLabelText('Region') as HTMLInputElement).value).toBe('eu-central-1');
    expect(within(form).getByText('S3-compatible. Use bucket access key + secret.')).toBeTruthy();

    await userEvent.type(within(form).getByLabelText('Name'), 'Archive');
    await userEvent.type(within(form).getByLabelText('Bucket'), 'bk');
    await userEvent.type(within(form).getByLabelText('Access key'), 'AK');
    await userEvent.type(within(form).getByLabelText('Secret key'), 'sk');
    await userEvent.click(within(form).getByRole('button', { name: 'Add destination' }));
    expect(await within(listed()).findByText('Archive')).toBeTruthy();
    expect(native.callsOf('backup_destination_add_cloud')[0]).toEqual({
      req: {
        display_name: 'Archive',
        kind: 'wasabi',
        bucket: 'bk',
        region: 'eu-central-1',
        endpoint: 's3.eu-central-1.wasabisys.com',
        prefix: null,
        access_key: 'AK',
        secret_key: 'sk',
        group: null,
      },
    });
    // Once added, the form starts over without the preset.
    expect((within(form).getByLabelText('Preset') as HTMLSelectElement).value).toBe('');
    expect((within(form).getByLabelText('Endpoint') as HTMLInputElement).value).toBe('');
  });

  it('drops the preset when another kind is picked by hand, keeping what it filled in', async () => {
    render(<Destinations />);
    await waitFor(() => expect(kindSelect().disabled).toBe(false));
    await userEvent.selectOptions(kindSelect(), 'wasabi');
    const form = addForm();
    await userEvent.selectOptions(await within(form).findByLabelText('Preset'), 'wasabi:us-east-1');
    await userEvent.selectOptions(kindSelect(), 'b2');
    expect((within(form).getByLabelText('Preset') as HTMLSelectElement).value).toBe('');
    expect((within(form).getByLabelText('Endpoint') as HTMLInputElement).value).toBe('s3.wasabisys.com');
  });
});

const report: SyncRunReport = {
  repo_path: '/src/shop',
  engine: 'tarball',
  outcomes: [
    { destination_id: 'disk', destination_kind: 'local', destination_display: 'Disk', ok: true, bytes: 4096, key: 'shop/tarball/x.tar', sha256_hex: 'cd'.repeat(32), when: 1, error: null },
    {
      destination_id: 'off',
      destination_kind: 'local',
      destination_display: 'Off',
      ok: false,
      bytes: 0,
      key: '(destination switched off)',
      sha256_hex: '',
      when: 1,
      error: 'Off is switched off. Switch it on under Settings > Backups to write to it.',
    },
  ],
  ok_count: 1,
  error_count: 1,
};

describe('backing up to every destination', () => {
  it('sends every destination with the engine, shows progress while it runs and each outcome after', async () => {
    config = { ...config, destinations: [dest('disk', 'Disk'), dest('off', 'Off', { enabled: false })] };
    let finish: (r: SyncRunReport) => void = () => undefined;
    native.on('backup_broadcast_run', () => new Promise<SyncRunReport>((resolve) => (finish = resolve)));
    const ran = vi.fn();
    render(<WithRepos><BackupsBroadcast config={config} onRan={ran} /></WithRepos>);
    const form = screen.getByRole('form', { name: 'Back up to every destination' });
    expect(within(form).getByText('To Disk, Off.')).toBeTruthy();
    const go = within(form).getByRole('button', { name: 'Back up to every destination' }) as HTMLButtonElement;
    expect(go.disabled).toBe(true);
    await pickRepo(form, '/src/shop');
    await userEvent.selectOptions(within(form).getByLabelText('Engine'), 'tarball');
    await userEvent.click(go);
    expect(await within(form).findByText('Making the backup…')).toBeTruthy();
    await waitFor(() => expect(native.listening('sync::progress')).toBe(true));
    act(() => native.emit('sync::progress', { repo_path: '/src/shop', stage: 'destination', destination_id: 'disk', ok: true, done: 1, total: 2 }));
    expect(within(form).getByText('Done with 1 of 2 destinations…')).toBeTruthy();

    await act(async () => finish(report));
    const shown = await screen.findByRole('region', { name: 'Report of the backup to every destination' });
    expect(within(shown).getByText('1 failed')).toBeTruthy();
    expect(within(shown).getByText(/Off is switched off/)).toBeTruthy();
    expect(native.callsOf('backup_broadcast_run')).toEqual([
      { req: { repo_path: '/src/shop', destination_ids: ['disk', 'off'], engine: 'tarball', dry_run: false } },
    ]);
    expect(ran).toHaveBeenCalledTimes(1);
  });

  it('shows the refusal of the run, and a dry run refreshes nothing', async () => {
    native.answer({
      backup_broadcast_run: () => {
        throw 'not a git repository: /src/none';
      },
    });
    const ran = vi.fn();
    render(<WithRepos><BackupsBroadcast config={config} onRan={ran} /></WithRepos>);
    const form = screen.getByRole('form', { name: 'Back up to every destination' });
    await pickRepo(form, '/src/none');
    await userEvent.click(within(form).getByRole('checkbox', { name: /Dry run/ }));
    await userEvent.click(within(form).getByRole('button', { name: 'Back up to every destination' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('not a git repository: /src/none');
    expect(native.callsOf('backup_broadcast_run')[0]).toMatchObject({ req: { dry_run: true, engine: 'bundle' } });
    expect(ran).not.toHaveBeenCalled();
  });

  it('cannot start without a destination', async () => {
    render(<WithRepos><BackupsBroadcast config={{ destinations: [], groups: [], repo_bindings: [] }} onRan={() => undefined} /></WithRepos>);
    const form = screen.getByRole('form', { name: 'Back up to every destination' });
    expect(within(form).getByText('Add a destination first.')).toBeTruthy();
    await pickRepo(form, '/src/shop');
    expect((within(form).getByRole('button', { name: 'Back up to every destination' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the backup log', () => {
  it('lists the newest line first with its destination, engine and digest, and where the state is kept', async () => {
    native.answer({
      sync_state_dir_path: '/home/me/.local/share/quillmoor/sync',
      sync_manifest_recent: [
        entry({ ts: 1000, key: 'shop/bundle/old.bundle' }),
        entry({ ts: 2000, destination_id: 'gone', ok: false, bytes: 0, sha256_hex: '', key: 'shop/tarball/x.tar', engine: 'tarball', error: 'disk full' }),
      ],
    });
    render(<BackupsLog config={config} version={0} />);
    expect((await screen.findByLabelText('Sync state folder')).textContent).toBe('Jobs and this log are kept in ~/.local/share/quillmoor/sync');
    const lines = await within(screen.getByRole('list', { name: 'Backup log' })).findAllByRole('listitem');
    expect(lines.map((l) => l.textContent)).toEqual([
      expect.stringMatching(/failed.*gone \(removed\).*Working folder \(tar\).*shop\/tarball\/x\.tar.*disk full/),
      expect.stringMatching(/ok.*\/src\/shop → Disk.*Git bundle.*shop\/bundle\/old\.bundle · 2\.0 KiB · sha256 abababababab/),
    ]);
    expect(native.callsOf('sync_manifest_recent')).toEqual([{ limit: 20 }]);
  });

  it('reads again after a run and asks for older lines on demand', async () => {
    native.answer({ sync_state_dir_path: '/s', sync_manifest_recent: (a: Record<string, unknown>) => Array.from({ length: Number(a.limit) }, (_, i) => entry({ ts: i })) });
    const { rerender } = render(<BackupsLog config={config} version={0} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Show older lines' }));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Backup log' })).getAllByRole('listitem')).toHaveLength(40));
    rerender(<BackupsLog config={config} version={1} />);
    await waitFor(() => expect(native.callsOf('sync_manifest_recent')).toEqual([{ limit: 20 }, { limit: 40 }, { limit: 40 }]));
  });

  it.each([
    ['sync_manifest_recent', 'io error: manifest.jsonl is not valid UTF-8'],
    ['sync_state_dir_path', 'io error: no data folder'],
  ])('shows the error of %s', async (cmd, text) => {
    native.answer({ sync_state_dir_path: '/s', sync_manifest_recent: [] });
    native.on(cmd, () => {
      throw text;
    });
    render(<BackupsLog config={config} version={0} />);
    expect((await screen.findByRole('alert')).textContent).toContain(text);
  });
});
