import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, PushProtectionView } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import SecurityView, { type SecurityTab } from './SecurityView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });

let pending: Record<string, unknown> = {};
const answer = (table: Record<string, unknown>) => (pending = { ...pending, ...table });

beforeEach(() => {
  native.reset();
  pending = {};
});

function mount(tab: SecurityTab, openRepo?: string) {
  native.answer({ load_config: config, discover_repos: [repo('alpha'), repo('beta')], ...pending });
  render(
    <AppProvider initialRoute={openRepo ? { view: 'repo', path: openRepo } : undefined}>
      <ReposProvider>
        <SecurityView initialTab={tab} />
      </ReposProvider>
    </AppProvider>,
  );
}

const view: PushProtectionView = {
  repo: '/code/alpha',
  confirm_before_push: false,
  block_push_to_main: false,
  force_push_requires_confirm: true,
  block_force_push_to_protected: true,
  scan_on_pre_commit: false,
  read_only: false,
  require_signed_commits: false,
  effective_protected_branches: ['main', 'release'],
  global_block_force_push: false,
};

describe('policies', () => {
  it('shows the repository switches and saves one change at a time', async () => {
    answer({
      sec_push_protection_get: view,
      sec_policy_load: { protected_branches: ['main'], idle_lock_minutes: 30, global_block_force_push: false, repo_policies: {} },
      sec_push_protection_set: ({ view: v }: Record<string, unknown>) => v,
    });
    mount('policies');
    const toggle = await screen.findByRole('switch', { name: 'Scan outgoing changes for secrets in alpha' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText(/Protected branches here: main, release/)).toBeTruthy();
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
    expect(native.callsOf('sec_push_protection_set')).toEqual([{ repo: '/code/alpha', view: { ...view, scan_on_pre_commit: true } }]);
    expect(native.callsOf('sec_push_protection_get')).toEqual([{ repo: '/code/alpha' }]);
  });

  it('starts at the repository the window works in, and says what the switches apply to', async () => {
    answer({
      sec_push_protection_get: ({ repo: r }: Record<string, unknown>) => ({ ...view, repo: r }),
      sec_policy_load: { protected_branches: [], idle_lock_minutes: 0, global_block_force_push: false, repo_policies: {} },
      sec_push_protection_set: ({ view: v }: Record<string, unknown>) => v,
    });
    mount('policies', '/code/beta');
    const toggle = await screen.findByRole('switch', { name: 'Read-only: refuse every push in beta' });
    expect((screen.getByRole('combobox', { name: 'Repository' }) as HTMLSelectElement).value).toBe('/code/beta');
    expect(screen.getByText(/These switches apply to beta only \(\/code\/beta\)/)).toBeTruthy();
    await userEvent.click(toggle);
    await waitFor(() => expect(native.callsOf('sec_push_protection_set')).toHaveLength(1));
    expect(native.callsOf('sec_push_protection_set')[0]).toMatchObject({ repo: '/code/beta' });
  });

  it('shows why a change was refused', async () => {
    answer({
      sec_push_protection_get: view,
      sec_policy_load: { protected_branches: [], idle_lock_minutes: 0, global_block_force_push: false, repo_policies: {} },
      sec_push_protection_set: () => Promise.reject('io error: Permission denied'),
    });
    mount('policies');
    await userEvent.click(await screen.findByRole('switch', { name: 'Read-only: refuse every push in alpha' }));
    const section = screen.getByRole('generic', { name: 'Push protection' });
    expect((await within(section).findByRole('alert')).textContent).toBe('io error: Permission denied');
  });
});

describe('scans', () => {
  it('runs a compliance scan of the chosen category and lists the masked findings', async () => {
    answer({
      sec_compliance_scan_repo: {
        category: 'pci',
        findings: [{ file: '/code/alpha/pay.txt', line: 3, kind: 'credit_card', category: 'pci', snippet: '41...11' }],
        files_scanned: 4,
        elapsed_ms: 2,
      },
    });
    mount('scans');
    const section = await screen.findByRole('generic', { name: 'Compliance scan' });
    await userEvent.selectOptions(within(section).getByLabelText('Category'), 'pci');
    await userEvent.click(within(section).getByRole('button', { name: 'Scan' }));
    const table = await within(section).findByRole('table', { name: 'Compliance findings' });
    expect(table.textContent).toContain('41...11');
    expect(within(section).getByText('1 finding in 4 files (pci)')).toBeTruthy();
    expect(native.callsOf('sec_compliance_scan_repo')).toEqual([{ repo: '/code/alpha', category: 'pci' }]);
  });

  it('tells a degraded vulnerability check from a clean one and shows manifest errors', async () => {
    answer({
      sec_vuln_scan_repo: { findings: [], queried: 3, degraded: true, degraded_reason: 'osv returned HTTP 503 Service Unavailable', elapsed_ms: 5 },
      sec_sbom_collect: () => Promise.reject('io error: stream did not contain valid UTF-8'),
    });
    mount('scans');
    const section = await screen.findByRole('generic', { name: 'Dependencies' });
    await userEvent.click(within(section).getByRole('button', { name: 'Check for vulnerabilities' }));
    expect((await within(section).findByRole('alert')).textContent).toBe(
      'The vulnerability database could not be asked: osv returned HTTP 503 Service Unavailable. Try again later.',
    );
    expect(within(section).queryByText(/known vulnerabilit/)).toBeNull();
    await userEvent.click(within(section).getByRole('button', { name: 'List dependencies' }));
    expect(await within(section).findByText('io error: stream did not contain valid UTF-8')).toBeTruthy();
  });

  it('shows the primary licence and the secret findings with their severity', async () => {
    answer({
      sec_license_audit: {
        primary: 'MIT',
        counts: { MIT: 2 },
        entries: [
          { source_path: '/code/alpha/LICENSE', package: null, guessed_spdx: 'MIT', confidence: 'high' },
          { source_path: '/code/alpha/package.json', package: 'web-app', guessed_spdx: 'MIT', confidence: 'declared' },
        ],
      },
      sec_secrets_scan_repo: {
        findings: [{ file: '/code/alpha/.env', line: 1, column: 5, pattern: 'aws_access_key', snippet: 'AKIA...MPLE', severity: 'high' }],
        files_scanned: 9,
        files_skipped: 1,
        bytes_scanned: 100,
        elapsed_ms: 1,
        truncated: false,
      },
    });
    mount('scans');
    await userEvent.click(await screen.findByRole('button', { name: 'Audit licences' }));
    expect(await screen.findByText('MIT (web-app)')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Scan for secrets' }));
    const list = await screen.findByRole('list', { name: 'Secret findings' });
    expect(list.textContent).toContain('AKIA...MPLE');
    expect(native.callsOf('sec_secrets_scan_repo')).toEqual([{ path: '/code/alpha', maxFiles: 0 }]);
  });
});

describe('identity and keys', () => {
  it('sets the repository identity and falls back on the global one', async () => {
    let local = false;
    answer({
      sec_identity_get: () => (local ? { name: 'Ann', email: 'ann@x.test', source: 'local' } : { name: 'Global', email: 'g@x.test', source: 'global' }),
      sec_identity_set: ({ name, email }: Record<string, unknown>) => ((local = true), { name, email, source: 'local' }),
      sec_identity_clear: () => ((local = false), null),
      sec_signed_state: { gpgsign_enabled: false, signing_key: null, recent_signed: 1, recent_unsigned: 4, format: null },
      sec_gpg_list: [],
      sec_ssh_list: [],
    });
    mount('keys');
    const section = await screen.findByRole('generic', { name: 'Commit identity' });
    expect(await within(section).findByText('global')).toBeTruthy();
    await userEvent.type(within(section).getByLabelText('Name'), 'Ann');
    await userEvent.type(within(section).getByLabelText('E-mail address'), 'ann@x.test');
    await userEvent.click(within(section).getByRole('button', { name: 'Use for this repository' }));
    expect(await within(section).findByText('this repository')).toBeTruthy();
    expect(native.callsOf('sec_identity_set')).toEqual([{ repo: '/code/alpha', name: 'Ann', email: 'ann@x.test' }]);
    await userEvent.click(within(section).getByRole('button', { name: 'Use the global identity' }));
    expect(await within(section).findByText('global')).toBeTruthy();
    expect(screen.getByText(/last commits: 1 signed, 4 unsigned/)).toBeTruthy();
  });

  it('adds a key to the agent and shows why a key was not generated', async () => {
    let inAgent = false;
    answer({
      sec_identity_get: { name: null, email: null, source: 'global' },
      sec_signed_state: { gpgsign_enabled: true, signing_key: 'ABC', recent_signed: 0, recent_unsigned: 0, format: 'ssh' },
      sec_gpg_list: [],
      sec_ssh_list: () => [
        { path: '/home/u/.ssh/id_ed25519', kind: 'ssh-ed25519', bits: null, fingerprint: 'SHA256:x', comment: 'me', in_agent: inAgent, has_passphrase: false },
      ],
      sec_ssh_agent_add: () => ((inAgent = true), null),
      sec_ssh_generate: () => Promise.reject("invalid argument: key file '/home/u/.ssh/id_ed25519' already exists; refusing to overwrite"),
    });
    mount('keys');
    const section = await screen.findByRole('generic', { name: 'SSH keys' });
    await userEvent.click(await within(section).findByRole('button', { name: 'Add to agent' }));
    expect(await within(section).findByText('in agent')).toBeTruthy();
    expect(native.callsOf('sec_ssh_agent_add')).toEqual([{ path: '/home/u/.ssh/id_ed25519' }]);
    await userEvent.click(within(section).getByRole('button', { name: 'Generate key' }));
    expect((await within(section).findByRole('alert')).textContent).toContain('already exists; refusing to overwrite');
    expect(native.callsOf('sec_ssh_generate')).toEqual([{ req: { kind: 'ed25519', filename: 'id_ed25519', comment: null } }]);
  });
});

describe('audit, tamper and backup', () => {
  it('lists a day of the trail and exports it', async () => {
    answer({
      sec_audit_list_dates: ['2026-12-19', '2026-12-18'],
      sec_audit_day: {
        day: '2026-12-19',
        entries: [{ ts: 1, day: '2026-12-19', kind: 'backup', repo: null, actor: 'quillmoor', action: 'verify', outcome: 'mismatch', detail: null }],
        kind_counts: { backup: 1 },
        outcome_counts: { mismatch: 1 },
      },
      sec_audit_export: 120,
    });
    mount('audit');
    const table = await screen.findByRole('table', { name: 'Audit entries' });
    expect(table.textContent).toContain('verify');
    await userEvent.type(screen.getByLabelText('Export to file'), '/tmp/a.jsonl');
    await userEvent.click(screen.getByRole('button', { name: 'Export 2026-12-19' }));
    expect(await screen.findByText('Exported 120 bytes.')).toBeTruthy();
    expect(native.callsOf('sec_audit_export')).toEqual([{ day: '2026-12-19', dest: '/tmp/a.jsonl', replace: false }]);
    // Writing over a file the user named is their explicit choice.
    await userEvent.click(screen.getByLabelText('Replace the file if it exists'));
    await userEvent.click(screen.getByRole('button', { name: 'Export 2026-12-19' }));
    await waitFor(() => expect(native.callsOf('sec_audit_export')).toHaveLength(2));
    expect(native.callsOf('sec_audit_export')[1]).toEqual({ day: '2026-12-19', dest: '/tmp/a.jsonl', replace: true });
  });

  it('tells an unchanged, a changed and an unchecked set of settings apart', async () => {
    const tamper = { installed: true, matches: true, last_checked_ms: 1_700_000_000_000, files: ['/c/config.toml'] };
    answer({
      sec_dashboard_snapshot: { vault: { locked: false, idle_minutes: 30, last_activity_ms: 0 }, tamper, idle_lock_minutes: 30 },
      sec_tamper_check: { ...tamper, matches: false },
    });
    mount('tamper');
    expect(await screen.findByText('unchanged')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Check again' }));
    expect(await screen.findByText('changed')).toBeTruthy();
  });

  it('checks a backup and lists what differs', async () => {
    answer({
      sec_backup_verify: ({ destination }: Record<string, unknown>) =>
        destination === '/media/gone'
          ? Promise.reject('invalid argument: destination does not exist; mount the backup target first')
          : { source: '/code/alpha', destination, sampled: 3, matched: 1, mismatched: 1, missing_at_dest: 1, errors: 0, mismatches: ['missing: a', 'mismatch: b'] },
    });
    mount('backup');
    const section = await screen.findByRole('generic', { name: 'Backup check' });
    await userEvent.type(within(section).getByLabelText('Backup folder'), '/media/gone');
    await userEvent.click(within(section).getByRole('button', { name: 'Check backup' }));
    expect((await within(section).findByRole('alert')).textContent).toContain('mount the backup target first');
    await userEvent.clear(within(section).getByLabelText('Backup folder'));
    await userEvent.type(within(section).getByLabelText('Backup folder'), '/media/usb');
    await userEvent.click(within(section).getByRole('button', { name: 'Check backup' }));
    expect(await within(section).findByText('backup differs')).toBeTruthy();
    expect(within(section).getByRole('list', { name: 'Differences' }).textContent).toContain('mismatch: b');
    expect(native.callsOf('sec_backup_verify').at(-1)).toEqual({ source: '/code/alpha', destination: '/media/usb', sampleSize: 25 });
  });
});

describe('release cut and timeline', () => {
  it('cuts a release and reports a hosted release that failed', async () => {
    answer({
      autocommit_release_cut: {
        repo: '/code/alpha',
        tag: 'v1.2.0',
        pushed: true,
        changelog_path: '/code/alpha/CHANGELOG.md',
        release_url: null,
        release_error: 'The tag is on the Git host, but the release could not be made there. Make it by hand on the Git host.',
      },
    });
    mount('release');
    await userEvent.type(await screen.findByLabelText('Version'), '1.2.0');
    await userEvent.click(screen.getByRole('switch', { name: 'Push the tag to origin' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cut release' }));
    const result = await screen.findByRole('status', { name: 'Release result' });
    expect(result.textContent).toContain('v1.2.0');
    expect(result.textContent).toContain('pushed to origin');
    expect(within(result).getByRole('alert').textContent).toContain('Make it by hand on the Git host.');
    expect(native.callsOf('autocommit_release_cut')).toEqual([{ req: { repo: '/code/alpha', version: '1.2.0', notes: null, push: true } }]);
  });

  it('shows the refusal of the push checks as the native side worded it', async () => {
    answer({ autocommit_release_cut: () => Promise.reject('push blocked by security policy: Repo is locked.') });
    mount('release');
    await userEvent.type(await screen.findByLabelText('Version'), '2');
    await userEvent.click(screen.getByRole('button', { name: 'Cut release' }));
    expect((await screen.findByRole('alert')).textContent).toBe('push blocked by security policy: Repo is locked.');
  });

  it('groups the history by the chosen period', async () => {
    answer({
      viz_commit_timeline: ({ granularity }: Record<string, unknown>) => ({
        granularity,
        buckets: [{ key: granularity === 'month' ? '2026-12' : '2026-W51', start_ts: 0, end_ts: 1, count: 3, authors: ['Ann', 'Bob'], top_author: 'Ann' }],
        total_commits: 3,
        earliest_ts: 1_765_000_000,
        latest_ts: 1_766_000_000,
      }),
    });
    mount('timeline');
    const table = await screen.findByRole('table', { name: 'Timeline' });
    expect(table.textContent).toContain('2026-W51');
    await userEvent.selectOptions(screen.getByLabelText('Group by'), 'month');
    await waitFor(() => expect(screen.getByRole('table', { name: 'Timeline' }).textContent).toContain('2026-12'));
    expect(native.callsOf('viz_commit_timeline').at(-1)).toEqual({ path: '/code/alpha', granularity: 'month', limit: 5000 });
  });
});
