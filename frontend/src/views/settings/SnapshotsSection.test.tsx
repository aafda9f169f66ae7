import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UsbProfile } from '../../api/types';
import { native } from '../../test/fakeNative';
import { answerRepos, pickRepo, WithRepos } from '../../test/withRepos';
import { qrModules } from './SnapshotQr';
import { SnapshotsSection } from './SnapshotsSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let profiles: UsbProfile[];

beforeEach(() => {
  native.reset();
  answerRepos(['/code/app']);
  profiles = [{ id: 'usb__media_KEY', mount_label: 'app', mount_path: '/media/KEY', encrypt: true, last_used_ms: 1 }];
  native.answer({
    snapshot_time_machine_query: () => ({
      repo_path: '/code/app',
      min_ts: 1000,
      max_ts: 2000,
      entries: [
        { ts: 1000, key: 'app/bundle/a.bundle', destination_id: 'nas', engine: 'bundle', bytes: 100, sha256_hex: 'a', ok: true, label: '1970-01-01 00:00:01 UTC' },
        { ts: 2000, key: 'app/bundle/b.bundle', destination_id: 's3', engine: 'bundle', bytes: 200, sha256_hex: 'b', ok: true, label: '1970-01-01 00:00:02 UTC' },
      ],
    }),
    snapshot_archive_export: (a: Record<string, unknown>) => {
      const req = a.req as { target_path: string; flavor: string };
      if (req.target_path.endsWith('exists.tar')) throw 'io error: File exists';
      return { flavor: req.flavor, output_path: '/out/snap.tar', manifest_path: '/out/snap.tar.manifest.json', bytes: 4096, sha256_hex: 'cd'.repeat(32) };
    },
    snapshot_qr_export: (a: Record<string, unknown>) => {
      const req = a.req as { max_bytes: number };
      return req.max_bytes >= 10
        ? { fits: true, bundle_bytes: 10, bundle_sha256_hex: 'ef'.repeat(32), base64: 'IyB2MiBnaXQgYnVuZGxl', message: 'Bundle fits a QR payload; render the base64 string with any QR library.' }
        : { fits: false, bundle_bytes: 10, bundle_sha256_hex: 'ef'.repeat(32), base64: null, message: `bundle is 10 bytes, over QR budget of ${req.max_bytes}` };
    },
    usb_handoff_profiles: () => profiles,
    usb_handoff_start: (a: Record<string, unknown>) => {
      const req = a.req as { mount_path: string };
      if (req.mount_path === '/media/GONE') throw 'mount path /media/GONE does not exist';
      return { ok: true, bundle_path: `${req.mount_path}/app-x.bundle`, manifest_path: 'm', bytes: 10, sha256_hex: 'a', message: `Wrote 10 byte bundle + manifest to ${req.mount_path}. The bundle is not encrypted: encrypt the drive before you unplug it.` };
    },
    snapshot_bundle_list: () => ({
      bundle_path: '/b.bundle',
      head_commit: '0123456789abcdef0123456789abcdef01234567',
      entries: [
        { path: 'src', mode: '40000', bytes: 0 },
        { path: 'src/main.rs', mode: '100644', bytes: 13 },
        { path: 'README.md', mode: '100644', bytes: 6 },
        { path: 'vendor/lib', mode: '160000', bytes: 0 },
        { path: '.git/config', mode: '100644', bytes: 40 },
        { path: 'sub/.GIT/hooks/pre-commit', mode: '100755', bytes: 20 },
      ],
    }),
    snapshot_bundle_restore: (a: Record<string, unknown>) => {
      const req = a.req as { target_dir: string; paths: string[] };
      return { restored: req.paths, skipped: [], target_dir: req.target_dir };
    },
  });
});

async function withRepo() {
  render(<WithRepos><SnapshotsSection /></WithRepos>);
  await pickRepo(document.body, '/code/app');
}

describe('QR modules', () => {
  it('is a square of the smallest version, and refuses what no code holds', () => {
    // Version 1 at low correction holds 17 bytes.
    const small = qrModules('A'.repeat(17))!;
    expect(small.length).toBe(21);
    expect(small.every((row) => row.length === 21)).toBe(true);
    expect(qrModules('A'.repeat(18))!.length).toBe(25);
    expect(small[0].slice(0, 7)).toEqual([true, true, true, true, true, true, true]); // finder pattern
    expect(qrModules('A'.repeat(2953))!.length).toBe(177);
    expect(qrModules('A'.repeat(2954))).toBeNull();
  });
});

describe('SnapshotsSection', () => {
  it('lists stored backups between two local times', async () => {
    await withRepo();
    const form = screen.getByRole('form', { name: 'Time machine' });
    await userEvent.type(within(form).getByLabelText('From'), '2024-03-01T09:30');
    await userEvent.click(within(form).getByRole('button', { name: 'Show backups' }));
    const list = await screen.findByRole('list', { name: 'Backups over time' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(2);
    expect(within(list).getByText('1970-01-01 00:00:02 UTC')).toBeTruthy();
    expect(native.callsOf('snapshot_time_machine_query')).toEqual([
      { req: { repo_path: '/code/app', since_ms: new Date('2024-03-01T09:30').getTime(), until_ms: null, limit: 256 } },
    ]);
  });

  it('exports an archive and shows a refusal as the native side words it', async () => {
    await withRepo();
    const form = screen.getByRole('form', { name: 'Export snapshot' });
    await userEvent.click(within(form).getByLabelText('Archive with manifest (.tar)'));
    await userEvent.type(within(form).getByLabelText('Archive file to write'), '/out/exists.tar');
    await userEvent.click(within(form).getByRole('button', { name: 'Export' }));
    expect(await within(form).findByText('io error: File exists')).toBeTruthy();
    await userEvent.clear(within(form).getByLabelText('Archive file to write'));
    await userEvent.type(within(form).getByLabelText('Archive file to write'), '/out/snap.tgz');
    await userEvent.click(within(form).getByRole('button', { name: 'Export' }));
    expect(await within(form).findByText('/out/snap.tar.manifest.json')).toBeTruthy();
    expect(native.callsOf('snapshot_archive_export')[1]).toEqual({ req: { repo_path: '/code/app', target_path: '/out/snap.tgz', flavor: 'tar_gz' } });
  });

  it('draws the QR code only when the bundle fits the budget', async () => {
    await withRepo();
    const form = screen.getByRole('form', { name: 'QR snapshot' });
    await userEvent.clear(within(form).getByLabelText('Largest bundle (bytes)'));
    await userEvent.type(within(form).getByLabelText('Largest bundle (bytes)'), '9');
    await userEvent.click(within(form).getByRole('button', { name: 'Make QR code' }));
    expect(await screen.findByText('bundle is 10 bytes, over QR budget of 9')).toBeTruthy();
    expect(screen.queryByRole('img', { name: 'Snapshot QR code' })).toBeNull();
    await userEvent.clear(within(form).getByLabelText('Largest bundle (bytes)'));
    await userEvent.type(within(form).getByLabelText('Largest bundle (bytes)'), '2048');
    await userEvent.click(within(form).getByRole('button', { name: 'Make QR code' }));
    expect(await screen.findByRole('img', { name: 'Snapshot QR code' })).toBeTruthy();
  });

  it('hands off to a drive chosen from those used before and names a missing one', async () => {
    await withRepo();
    const form = screen.getByRole('form', { name: 'USB hand-off' });
    await userEvent.click(await within(form).findByRole('button', { name: '/media/KEY' }));
    expect(within(form).getByRole('switch', { name: 'I will encrypt this drive' }).getAttribute('aria-checked')).toBe('true');
    await userEvent.click(within(form).getByRole('button', { name: 'Write to drive' }));
    expect(await within(form).findByText(/The bundle is not encrypted/)).toBeTruthy();
    expect(native.callsOf('usb_handoff_start')).toEqual([{ req: { repo_path: '/code/app', mount_path: '/media/KEY', encrypt: true } }]);
    await waitFor(() => expect(native.callsOf('usb_handoff_profiles')).toHaveLength(2));

    await userEvent.clear(within(form).getByLabelText('Drive folder'));
    await userEvent.type(within(form).getByLabelText('Drive folder'), '/media/GONE');
    await userEvent.click(within(form).getByRole('button', { name: 'Write to drive' }));
    expect(await within(form).findByText('mount path /media/GONE does not exist')).toBeTruthy();
  });

  it('lists the files of a bundle and restores the chosen ones', async () => {
    render(<WithRepos><SnapshotsSection /></WithRepos>);
    const open = screen.getByRole('form', { name: 'Open bundle' });
    await userEvent.type(within(open).getByLabelText('Bundle file'), '/b.bundle');
    await userEvent.click(within(open).getByRole('button', { name: 'List files' }));
    const files = await screen.findByRole('list', { name: 'Bundle files' });
    expect(within(files).getAllByRole('checkbox')).toHaveLength(2); // folders and submodules are not files
    // Paths in a Git folder are shown as refused, with nothing to tick.
    for (const path of ['.git/config', 'sub/.GIT/hooks/pre-commit']) {
      const row = within(files).getByText(path).closest('li')!;
      expect(row.getAttribute('aria-disabled')).toBe('true');
      expect(within(row).queryByRole('checkbox')).toBeNull();
      expect(within(row).getByText('Refused: inside the Git folder, never restored')).toBeTruthy();
    }
    await userEvent.click(within(files).getByLabelText('src/main.rs'));
    await userEvent.type(screen.getByLabelText('Restore into folder'), '/restore');
    await userEvent.click(screen.getByRole('button', { name: 'Restore 1 file' }));
    expect(await screen.findByText(/Restored 1 into/)).toBeTruthy();
    expect(native.callsOf('snapshot_bundle_restore')).toEqual([{ req: { bundle_path: '/b.bundle', target_dir: '/restore', paths: ['src/main.rs'] } }]);
  });
});
