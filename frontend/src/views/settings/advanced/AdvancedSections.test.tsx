import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BandwidthHistory, GitRunResult, SparseCheckoutReply } from '../../../api/advanced';
import type { AppConfig } from '../../../api/types';
import { ConfirmProvider } from '../../../components/ui';
import { AppProvider } from '../../../state/app';
import { ReposProvider } from '../../../state/repos';
import { native } from '../../../test/fakeNative';
import SettingsView from '../SettingsView';
import { editablePatterns } from './AdvancedSection';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;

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

const emptyHistory: BandwidthHistory = { samples: [], total_bytes_received: 0, total_bytes_sent: 0, total_ops: 0, low_power_mode: false };

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: config,
    discover_repos: [{ path: '/code/app', name: 'app', parent: '/code' }],
    repo_status: null,
    offline_queue_state: { enabled: false, queue: [] },
    idle_lock_get: { idle_lock_minutes: 30, vault_state: { locked: false, idle_minutes: 30, last_activity_ms: 0 } },
    two_fa_destructive_get: { repo: '/code/app', two_fa_destructive: false },
    repo_proxy_get: { repo: '/code/app', http_proxy: null, https_proxy: null },
    repo_ssh_command_get: { repo: '/code/app', ssh_command: null, key_path: null },
  });
});

describe('performance', () => {
  it('keeps offline mode beside low power, and saves the fetch depth and gc schedule', async () => {
    let history: BandwidthHistory = {
      ...emptyHistory,
      samples: [{ ts: 1_700_000_000, repo_path: '/code/app', repo_name: 'app', op: 'fetch-shallow', bytes_received: 2048, bytes_sent: 0, duration_ms: 40, exit_code: 0 }],
      total_bytes_received: 2048,
      total_ops: 1,
    };
    native.answer({
      bandwidth_snapshot: () => history,
      low_power_set: ({ enabled }: Record<string, unknown>) => {
        history = { ...history, low_power_mode: enabled as boolean };
        return { enabled };
      },
      bandwidth_reset: () => {
        history = { ...emptyHistory, low_power_mode: history.low_power_mode };
        return null;
      },
      shallow_fetch_get: { enabled: false, depth: 0 },
      shallow_fetch_set: ({ enabled, depth }: Record<string, unknown>) => ({ enabled, depth: depth === 0 ? 50 : Math.min(depth as number, 10000) }),
      gc_schedule_get: { enabled: false, cadence: 'weekly', hour: 3, last_run_ts: null },
      gc_schedule_set: ({ enabled, cadence, hour }: Record<string, unknown>) => ({ enabled, cadence, hour, last_run_ts: null }),
    });
    mount('offline');
    expect(await screen.findByRole('switch', { name: 'Offline mode' })).toBeTruthy();
    expect((await screen.findByLabelText('Bandwidth totals')).textContent).toBe('1 measured fetch: 2.0 KiB received, 0 B sent.');
    await userEvent.click(screen.getByRole('switch', { name: 'Low power mode' }));
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Low power mode' }).getAttribute('aria-checked')).toBe('true'));
    await userEvent.click(screen.getByRole('button', { name: 'Reset figures' }));
    await waitFor(() => expect(screen.queryByRole('list', { name: 'Recent fetches' })).toBeNull());
    expect(screen.getByRole('switch', { name: 'Low power mode' }).getAttribute('aria-checked')).toBe('true');

    const depth = await screen.findByRole('textbox', { name: 'Depth (commits)' });
    await userEvent.clear(depth);
    await userEvent.type(depth, 'ten{Enter}');
    expect(await screen.findByText('The depth is a whole number of commits.')).toBeTruthy();
    expect(native.callsOf('shallow_fetch_set')).toHaveLength(0);
    await userEvent.clear(depth);
    await userEvent.type(depth, '20000{Enter}');
    await waitFor(() => expect(native.callsOf('shallow_fetch_set')).toEqual([{ enabled: false, depth: 20000 }]));
    await waitFor(() => expect((depth as HTMLInputElement).value).toBe('10000'));

    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Cadence' }), 'monthly');
    await waitFor(() => expect(native.callsOf('gc_schedule_set')).toEqual([{ enabled: false, cadence: 'monthly', hour: 3 }]));
  });
});

describe('advanced', () => {
  it.each([
    [['/*', '!/*/'], []],
    [['/*', '!/*/', '/src/'], ['src']],
    [['/*', '!/*/', '/src/', '!/src/*/', '/src/core/', '/docs/'], ['src/core', 'docs']],
    [['/docs/', '*.txt'], ['/docs/', '*.txt']],
  ])('the patterns %j are edited as %j', (patterns, lines) => {
    expect(editablePatterns(patterns)).toEqual(lines);
  });

  const chooseRepo = async () => {
    const select = await screen.findByRole('combobox', { name: 'Repository' });
    await waitFor(() => expect(within(select).getAllByRole('option')).toHaveLength(2));
    await userEvent.selectOptions(select, '/code/app');
  };

  it('reads storage, confirms an aggressive repack and shows what Git refused', async () => {
    native.answer({
      sparse_checkout_status: { repo: '/code/app', enabled: false, patterns: [] },
      odb_summary: { repo: '/code/app', loose_objects: 12, loose_bytes: 3000, packed_objects: 400, packed_bytes: 2_097_152, pack_count: 1, sample_loose: [] },
      pack_mmap_status: { repo: '/code/app', mmap_enabled: true, pack_count: 1, total_bytes: 2_097_152, packs: [{ name: 'pack-1.pack', bytes: 2_097_152, objects: null }] },
      disk_usage_analyze: {
        path: '/code/app', total_bytes: 5000, total_files: 9, git_dir_bytes: 3000, working_tree_bytes: 2000,
        top_dirs: [{ name: 'src', bytes: 2000, files: 4 }], top_extensions: [{ ext: 'ts', bytes: 2000, files: 4 }], skipped_dirs: 1,
      },
      repo_repack: ({ aggressive }: Record<string, unknown>) =>
        aggressive
          ? { repo: '/code/app', exit_code: 128, stdout: '', stderr: 'fatal: gc is already running\n', duration_ms: 5, size_before: 10, size_after: 10 }
          : { repo: '/code/app', exit_code: 0, stdout: '', stderr: '', duration_ms: 5, size_before: 4096, size_after: 2048 },
    });
    mount('advanced');
    await chooseRepo();
    await userEvent.click(await screen.findByRole('button', { name: 'Read storage' }));
    expect(await screen.findByText('pack-1.pack')).toBeTruthy();
    expect(screen.getByText('no index', { exact: false })).toBeTruthy();
    expect(screen.getByText('(1 dependency or build folder not counted)', { exact: false })).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Repack' }));
    expect(await screen.findByText('Git folder 4.0 KiB → 2.0 KiB in 5 ms.', { exact: false })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Aggressive repack…' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('repo_repack')).toEqual([{ repo: '/code/app', aggressive: false }]);
    await userEvent.click(screen.getByRole('button', { name: 'Aggressive repack…' }));
    await userEvent.click(screen.getByRole('button', { name: 'Repack and prune' }));
    expect(await screen.findByText('fatal: gc is already running')).toBeTruthy();
  });

  it('turns sparse checkout on with patterns, and shows fetch refusals and results', async () => {
    let sparse: SparseCheckoutReply = { repo: '/code/app', enabled: false, patterns: [] };
    const fetched: GitRunResult = { repo: '/code/app', args: ['fetch', '--progress', 'origin', '--depth=50', '--prune'], exit_code: 0, stdout: '', stderr: '', duration_ms: 80 };
    native.answer({
      sparse_checkout_status: () => sparse,
      sparse_checkout_enable: ({ coneMode }: Record<string, unknown>) => (sparse = { ...sparse, enabled: true, patterns: coneMode ? ['/*', '!/*/'] : ['/*'] }),
      sparse_checkout_set_patterns: ({ patterns }: Record<string, unknown>) => (sparse = { ...sparse, patterns: ['/*', '!/*/', ...(patterns as string[]).filter((p) => p.trim()).map((p) => `/${p.trim()}/`)] }),
      sparse_checkout_disable: () => (sparse = { ...sparse, enabled: false }),
      shallow_fetch_run: () => Promise.reject('invalid argument: shallow-fetch default is disabled; toggle it on first'),
      incremental_fetch: () => fetched,
      reflog_read: [{ index: 0, old_oid: 'a'.repeat(40), new_oid: 'b'.repeat(40), short_new_oid: 'bbbbbbb', message: 'commit: first', committer_name: 'T', committer_email: 't@x', timestamp: 1_700_000_000 }],
    });
    mount('advanced');
    await chooseRepo();
    await userEvent.click(await screen.findByRole('button', { name: 'Turn on' }));
    await waitFor(() => expect(native.callsOf('sparse_checkout_enable')).toEqual([{ repo: '/code/app', coneMode: true }]));
    const patterns = screen.getByRole('textbox', { name: 'Patterns' });
    await userEvent.clear(patterns);
    await userEvent.type(patterns, 'src');
    await userEvent.click(screen.getByRole('button', { name: 'Apply patterns' }));
    await waitFor(() => expect(native.callsOf('sparse_checkout_set_patterns')).toHaveLength(1));
    await waitFor(() => expect((patterns as HTMLTextAreaElement).value).toBe('src'));
    expect(native.callsOf('sparse_checkout_set_patterns')).toEqual([{ repo: '/code/app', patterns: ['src'] }]);
    await userEvent.click(screen.getByRole('button', { name: 'Turn off' }));
    expect(await screen.findByRole('button', { name: 'Turn on' })).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Shallow fetch' }));
    expect(await screen.findByText('invalid argument: shallow-fetch default is disabled; toggle it on first')).toBeTruthy();
    await userEvent.type(screen.getByRole('textbox', { name: 'Refspec' }), '  refs/heads/main ');
    await userEvent.click(screen.getByRole('button', { name: 'Incremental fetch' }));
    expect(await screen.findByText('git fetch --progress origin --depth=50 --prune')).toBeTruthy();
    expect(native.callsOf('incremental_fetch')).toEqual([{ repo: '/code/app', remote: null, refspecFilter: 'refs/heads/main' }]);

    await userEvent.click(screen.getByRole('button', { name: 'Show reflog' }));
    expect(await screen.findByText('commit: first')).toBeTruthy();
    expect(native.callsOf('reflog_read')).toEqual([{ repo: '/code/app', limit: 100 }]);
  });

  it('stores the idle lock and the second factor, and says when no security key answered', async () => {
    let minutes = 30;
    native.answer({
      sparse_checkout_status: { repo: '/code/app', enabled: false, patterns: [] },
      idle_lock_get: () => ({ idle_lock_minutes: minutes, vault_state: { locked: false, idle_minutes: minutes, last_activity_ms: 0 } }),
      idle_lock_set: ({ minutes: m }: Record<string, unknown>) => {
        minutes = m as number;
        return { idle_lock_minutes: minutes, vault_state: { locked: true, idle_minutes: minutes, last_activity_ms: 1_700_000_000_000 } };
      },
      two_fa_destructive_get: { repo: '/code/app', two_fa_destructive: false },
      two_fa_destructive_set: ({ repo, enabled }: Record<string, unknown>) => ({ repo, two_fa_destructive: enabled }),
      yubikey_challenge: false,
      webauthn_challenge: true,
    });
    mount('advanced');
    const field = await screen.findByRole('textbox', { name: 'Lock after (minutes)' });
    await waitFor(() => expect((field as HTMLInputElement).value).toBe('30'));
    expect(screen.getByLabelText('Vault state').textContent).toContain('Not used since Quillmoor started.');
    await userEvent.clear(field);
    await userEvent.type(field, '-5{Enter}');
    expect(await screen.findByText('The idle time is a whole number of minutes (0: never lock).')).toBeTruthy();
    await userEvent.clear(field);
    await userEvent.type(field, '0{Enter}');
    await waitFor(() => expect(native.callsOf('idle_lock_set')).toEqual([{ minutes: 0 }]));
    expect(await screen.findByText('locked')).toBeTruthy();

    await chooseRepo();
    await userEvent.click(await screen.findByRole('switch', { name: 'Second factor for destructive operations' }));
    await waitFor(() => expect(native.callsOf('two_fa_destructive_set')).toEqual([{ repo: '/code/app', enabled: true }]));
    await userEvent.click(screen.getByRole('button', { name: 'Try YubiKey' }));
    expect((await screen.findByRole('status', { name: 'Challenge answer' })).textContent).toBe('No security key answered');
    await userEvent.click(screen.getByRole('button', { name: 'Try security key (WebAuthn)' }));
    await waitFor(() => expect(screen.getByRole('status', { name: 'Challenge answer' }).textContent).toBe('The security key verified your presence.'));
  });

  it('imports a scanner report and shows its refusal of what is none', async () => {
    native.answer({
      sca_parse_report: ({ path }: Record<string, unknown>) =>
        path === '/tmp/snyk.json'
          ? [{ source: 'snyk', package: 'lodash', version: '4.17.20', vuln_id: 'SNYK-1', severity: 'high', title: 'Prototype pollution' }]
          : Promise.reject('invalid argument: unknown SCA report format (expected Snyk, Mend, or SARIF)'),
    });
    mount('advanced');
    const file = await screen.findByRole('textbox', { name: 'Report file' });
    await userEvent.type(file, 'snyk.json{Enter}');
    expect(await screen.findByText('Give the report file from the top, such as /home/me/snyk.json.')).toBeTruthy();
    await userEvent.clear(file);
    await userEvent.type(file, '/tmp/other.json{Enter}');
    expect(await screen.findByText('invalid argument: unknown SCA report format (expected Snyk, Mend, or SARIF)')).toBeTruthy();
    await userEvent.clear(file);
    await userEvent.type(file, '/tmp/snyk.json{Enter}');
    const list = await screen.findByRole('list', { name: 'Scan findings' });
    expect(within(list).getByText('lodash')).toBeTruthy();
    expect(within(list).getByText('SNYK-1')).toBeTruthy();
  });

  it("keeps the repository's proxies and SSH key, and shows refusals and submodule warnings", async () => {
    native.answer({
      sparse_checkout_status: { repo: '/code/app', enabled: false, patterns: [] },
      repo_proxy_set: ({ httpProxy, httpsProxy }: Record<string, unknown>) =>
        String(httpProxy ?? '').includes('@')
          ? Promise.reject('invalid argument: httpProxy holds a login; give the proxy without it, and Git asks its credential store for it')
          : { repo: '/code/app', http_proxy: httpProxy, https_proxy: httpsProxy },
      repo_ssh_command_set: ({ keyPath }: Record<string, unknown>) => ({ repo: '/code/app', ssh_command: `ssh -i "${keyPath}" -F /dev/null`, key_path: keyPath }),
      submodule_url_validate: {
        repo: '/code/app', total: 2,
        warnings: [{ path: 'deps/old', url: 'http://host/x', severity: 'high', reason: 'Submodule URL uses unencrypted http:// scheme: http://host/x' }],
      },
    });
    mount('advanced');
    await chooseRepo();
    const http = await screen.findByRole('textbox', { name: 'HTTP proxy' });
    await userEvent.type(http, 'http://me:pw@proxy:3128');
    await userEvent.click(screen.getByRole('button', { name: 'Save proxies' }));
    expect(await screen.findByText(/holds a login/)).toBeTruthy();
    await userEvent.clear(http);
    await userEvent.type(http, 'http://proxy:3128');
    await userEvent.click(screen.getByRole('button', { name: 'Save proxies' }));
    await waitFor(() => expect(native.callsOf('repo_proxy_set').at(-1)).toEqual({ repo: '/code/app', httpProxy: 'http://proxy:3128', httpsProxy: null }));

    await userEvent.type(screen.getByRole('textbox', { name: 'SSH key file' }), '/home/me/.ssh/my key');
    await userEvent.click(screen.getByRole('button', { name: 'Save key' }));
    expect(await screen.findByText('core.sshCommand = ssh -i "/home/me/.ssh/my key" -F /dev/null')).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Check submodule URLs' }));
    const check = await screen.findByRole('status', { name: 'Submodule check' });
    expect(check.textContent).toContain('2 submodules checked, 1 warning.');
    expect(check.textContent).toContain('unencrypted http://');
  });

  it('runs a restore drill and shows what came back or why not', async () => {
    native.answer({
      backup_restore_drill: ({ destination, restoreTo, maxFiles }: Record<string, unknown>) =>
        destination === '/media/none'
          ? Promise.reject("invalid argument: destination '/media/none' does not exist")
          : { destination, restored_to: restoreTo, files_restored: maxFiles === 0 ? 100 : 3, bytes_restored: 3072, elapsed_ms: 12 },
    });
    mount('advanced');
    const from = await screen.findByRole('textbox', { name: 'Backup folder' });
    await userEvent.type(from, '/media/none');
    await userEvent.type(screen.getByRole('textbox', { name: 'Restore into' }), '/tmp/drill');
    await userEvent.click(screen.getByRole('button', { name: 'Run drill' }));
    expect(await screen.findByText("invalid argument: destination '/media/none' does not exist")).toBeTruthy();
    await userEvent.clear(from);
    await userEvent.type(from, '/media/usb/backups');
    const most = screen.getByRole('textbox', { name: 'Most files' });
    await userEvent.clear(most);
    await userEvent.type(most, '3');
    await userEvent.click(screen.getByRole('button', { name: 'Run drill' }));
    expect((await screen.findByRole('status', { name: 'Drill result' })).textContent).toBe('Restored 3 files (3.0 KiB) in 12 ms.');
    expect(native.callsOf('backup_restore_drill').at(-1)).toEqual({ destination: '/media/usb/backups', restoreTo: '/tmp/drill', maxFiles: 3 });
  });

  it('scans for a category, shows the CSV and writes the PDF where asked', async () => {
    native.answer({
      sparse_checkout_status: { repo: '/code/app', enabled: false, patterns: [] },
      compliance_scan_hipaa: { category: 'hipaa', findings: [{ file: '/code/app/p.txt', line: 3, kind: 'mrn', category: 'hipaa', snippet: 'MR...12' }], files_scanned: 4, elapsed_ms: 2 },
      compliance_report_csv: 'category,file,line,kind,snippet\n',
      compliance_report_pdf: ({ outPath }: Record<string, unknown>) => outPath,
    });
    mount('advanced');
    await chooseRepo();
    await userEvent.selectOptions(await screen.findByRole('combobox', { name: 'Category' }), 'hipaa');
    await userEvent.click(screen.getByRole('button', { name: 'Scan' }));
    expect((await screen.findByLabelText('Compliance findings')).textContent).toContain('1 finding in 4 files scanned.');
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Category' }), 'pii');
    expect(screen.queryByRole('button', { name: 'Scan' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'CSV report' }));
    expect(((await screen.findByRole('textbox', { name: 'CSV report' })) as HTMLTextAreaElement).value).toBe('category,file,line,kind,snippet\n');
    await userEvent.type(screen.getByRole('textbox', { name: 'PDF report file' }), '/tmp/r.pdf');
    await userEvent.click(screen.getByRole('button', { name: 'Export PDF' }));
    expect((await screen.findByRole('status', { name: 'PDF written' })).textContent).toBe('Report written to /tmp/r.pdf.');
    expect(native.callsOf('compliance_report_pdf')).toEqual([{ category: 'pii', repo: '/code/app', outPath: '/tmp/r.pdf' }]);
  });
});
