import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BatteryPolicy, BranchPolicy, NetworkPolicy, RetentionPolicy, ThrottleRule, TierPolicy } from '../../api/types';
import { native } from '../../test/fakeNative';
import { answerRepos, pickRepo, WithRepos } from '../../test/withRepos';
import { BackupPoliciesSection } from './BackupPoliciesSection';
import { listOf, minuteText, parseMinute, windowText } from './backupPolicyText';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let rules: ThrottleRule[];
let network: NetworkPolicy;
let battery: BatteryPolicy;
let branches: BranchPolicy[];
let retention: RetentionPolicy[];
let tiers: TierPolicy[];

const entry = (ts: number, destination_id = 'nas') => ({
  ts,
  repo_path: '/code/app',
  destination_id,
  engine: 'bundle',
  key: `app/bundle/${ts}.bundle`,
  bytes: 2048,
  sha256_hex: 'ab'.repeat(32),
  ok: true,
  error: null,
});

beforeEach(() => {
  native.reset();
  answerRepos(['/code/app', '/nowhere']);
  rules = [{ id: 'night', job_id: '', days: [], start_min: 1320, end_min: 360, max_kbps: 500, enabled: true }];
  network = { defer_on_metered: false, metered_ssids: [], override_active: false, override_until_ms: null };
  battery = { defer_on_battery: false, min_battery_pct: 0, override_active: false, override_until_ms: null };
  branches = [];
  retention = [];
  tiers = [];
  const upsert = <T,>(list: T[], item: T, key: (t: T) => string) => {
    const i = list.findIndex((x) => key(x) === key(item));
    if (i >= 0) list[i] = item;
    else list.push(item);
    return [...list];
  };
  native.answer({
    sync_throttle_rule_list: () => rules,
    sync_throttle_rule_upsert: (a: Record<string, unknown>) => {
      const rule = a.rule as ThrottleRule;
      if (!rule.id.trim()) throw 'invalid argument: throttle id required';
      return (rules = upsert(rules, rule, (r) => r.id));
    },
    sync_throttle_rule_remove: (a: Record<string, unknown>) => (rules = rules.filter((r) => r.id !== a.id)),
    sync_throttle_eval: () => ({ rule_id: 'night', max_kbps: 0, paused: true, now_min: 1385, now_dow: 6 }),
    sync_power_policy_get: () => [network, battery],
    sync_network_policy_set: (a: Record<string, unknown>) => (network = a.policy as NetworkPolicy),
    sync_battery_policy_set: (a: Record<string, unknown>) => (battery = a.policy as BatteryPolicy),
    sync_power_eval: () => ({ network, battery, sync_allowed: false, reason: 'metered network (SSID HomeHotspot)' }),
    sync_branch_policy_list: () => branches,
    sync_branch_policy_set: (a: Record<string, unknown>) => (branches = upsert(branches, a.policy as BranchPolicy, (p) => p.repo_path)),
    sync_branch_policy_preview: (a: Record<string, unknown>) => {
      if (a.repoPath !== '/code/app') throw `repo not found at ${a.repoPath}`;
      return {
        repo_path: '/code/app',
        scope: 'all',
        decisions: [
          { branch: 'main', included: true, reason: 'scope=all' },
          { branch: 'wip/x', included: false, reason: 'excluded by glob wip/*' },
        ],
      };
    },
    snapshot_retention_list: () => retention,
    snapshot_retention_set: (a: Record<string, unknown>) => (retention = upsert(retention, a.policy as RetentionPolicy, (p) => p.repo_path)),
    snapshot_retention_preview: () => ({
      repo_path: '/code/app',
      kept: 1,
      dropped: 1,
      decisions: [
        { entry: entry(2000), keep: true, bucket: 'daily' },
        { entry: entry(1000), keep: false, bucket: 'drop' },
      ],
    }),
    storage_tier_list: () => tiers,
    storage_tier_set: (a: Record<string, unknown>) => (tiers = upsert(tiers, a.policy as TierPolicy, (p) => p.repo_path)),
    mirror_flavor_list: () => [],
    storage_tier_plan: () => ({ repo_path: '/code/app', moves: [{ entry: entry(1000), from_destination: 'nas', to_tier: 'cold', age_days: 95 }] }),
  });
});

const val = (e: HTMLElement) => (e as HTMLInputElement).value;

describe('backup policy texts', () => {
  it.each([
    ['22:00', 1320],
    ['6:05', 365],
    ['24:00', 1440],
    ['00:00', 0],
    ['24:01', null],
    ['12:60', null],
    ['noon', null],
  ])('%s reads as %s', (text, minute) => {
    expect(parseMinute(text)).toBe(minute);
    if (minute !== null) expect(parseMinute(minuteText(minute))).toBe(minute);
  });

  it('describes windows and lists', () => {
    expect(windowText(1320, 360)).toBe('22:00–06:00 (past midnight)');
    expect(windowText(0, 1440)).toBe('all day');
    expect(windowText(480, 480)).toBe('never (empty window)');
    expect(listOf(' a, ,b ,')).toEqual(['a', 'b']);
  });
});

describe('BackupPoliciesSection', () => {
  it('adds a bandwidth rule across midnight on chosen days and shows what the native side refuses', async () => {
    render(<WithRepos><BackupPoliciesSection /></WithRepos>);
    const list = await screen.findByRole('list', { name: 'Bandwidth rules' });
    expect(within(list).getByText(/22:00–06:00 \(past midnight\), every day, every job: 500 kbit\/s/)).toBeTruthy();

    const form = screen.getByRole('form', { name: 'Bandwidth rule' });
    await userEvent.click(within(form).getByRole('button', { name: 'Save rule' }));
    expect(await within(form).findByText('invalid argument: throttle id required')).toBeTruthy();

    await userEvent.type(within(form).getByLabelText('Rule name'), 'weekend');
    await userEvent.type(within(form).getByLabelText('Sync job'), 'nightly');
    await userEvent.clear(within(form).getByLabelText('From'));
    await userEvent.type(within(form).getByLabelText('From'), '23:30');
    await userEvent.clear(within(form).getByLabelText('Until'));
    await userEvent.type(within(form).getByLabelText('Until'), '25:00');
    await userEvent.click(within(form).getByLabelText('Sat'));
    await userEvent.click(within(form).getByLabelText('Sun'));
    await userEvent.clear(within(form).getByLabelText('Limit (kbit/s)'));
    await userEvent.type(within(form).getByLabelText('Limit (kbit/s)'), '0');
    await userEvent.click(within(form).getByRole('button', { name: 'Save rule' }));
    expect(await within(form).findByText(/Times are HH:MM/)).toBeTruthy();
    expect(native.callsOf('sync_throttle_rule_upsert')).toHaveLength(1);

    await userEvent.clear(within(form).getByLabelText('Until'));
    await userEvent.type(within(form).getByLabelText('Until'), '24:00');
    await userEvent.click(within(form).getByRole('button', { name: 'Save rule' }));
    await waitFor(() => expect(native.callsOf('sync_throttle_rule_upsert')).toHaveLength(2));
    expect(native.callsOf('sync_throttle_rule_upsert')[1]).toEqual({
      rule: { id: 'weekend', job_id: 'nightly', days: [0, 6], start_min: 1410, end_min: 1440, max_kbps: 0, enabled: true },
    });
    expect(await within(list).findByText(/23:30–24:00, Sun, Sat, job nightly: paused/)).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Remove rule night' }));
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Bandwidth rules' })).queryByText(/500 kbit/)).toBeNull());

    await userEvent.type(screen.getByLabelText('Job to check'), 'nightly');
    await userEvent.click(screen.getByRole('button', { name: 'Check now' }));
    expect(await screen.findByText('Sat 23:05: paused by night')).toBeTruthy();
    expect(native.callsOf('sync_throttle_eval')).toEqual([{ jobId: 'nightly' }]);
  });

  it('stores the network rule with its list of names and says why a sync would be held back', async () => {
    render(<WithRepos><BackupPoliciesSection /></WithRepos>);
    const form = await screen.findByRole('form', { name: 'Network rule' });
    await userEvent.click(within(form).getByRole('switch', { name: 'Hold syncs on metered networks' }));
    await userEvent.type(within(form).getByLabelText('Metered Wi-Fi networks'), 'HomeHotspot, Café ,');
    await userEvent.click(within(form).getByRole('button', { name: 'Save network rule' }));
    expect(await screen.findByText('Network rule saved.')).toBeTruthy();
    expect(native.callsOf('sync_network_policy_set')).toEqual([
      { policy: { defer_on_metered: true, metered_ssids: ['HomeHotspot', 'Café'], override_active: false, override_until_ms: null } },
    ]);
    expect(val(within(form).getByLabelText('Metered Wi-Fi networks'))).toBe('HomeHotspot, Café');

    const check = screen.getByRole('form', { name: 'Check network and battery' });
    await userEvent.type(within(check).getByLabelText('Wi-Fi name'), ' homehotspot');
    await userEvent.click(within(check).getByRole('button', { name: 'Would a sync run?' }));
    expect(await within(check).findByText('metered network (SSID HomeHotspot)')).toBeTruthy();
    expect(native.callsOf('sync_power_eval')).toEqual([{ hints: { is_metered: false, on_battery: false, battery_pct: 100, ssid: 'homehotspot' } }]);
  });

  it('keeps branch, retention and tier policies per repository and previews them', async () => {
    render(<WithRepos><BackupPoliciesSection /></WithRepos>);
    await pickRepo(document.body, '/code/app');
    const branch = await screen.findByRole('form', { name: 'Branch policy' });
    await userEvent.type(within(branch).getByLabelText('Never branches matching'), 'wip/*');
    await userEvent.click(within(branch).getByRole('button', { name: 'Save branch policy' }));
    await waitFor(() =>
      expect(native.callsOf('sync_branch_policy_set')).toEqual([
        { policy: { repo_path: '/code/app', scope: 'all', active_days: 30, include_globs: [], exclude_globs: ['wip/*'] } },
      ]),
    );
    await userEvent.click(within(branch).getByRole('button', { name: 'Preview branches' }));
    const table = await within(branch).findByRole('table', { name: 'Branch preview' });
    expect(within(table).getByText('excluded by glob wip/*')).toBeTruthy();

    // A repository without a retention policy shows the defaults it is previewed with.
    const keep = screen.getByRole('form', { name: 'Retention policy' });
    expect(val(within(keep).getByLabelText('One a day, days'))).toBe('7');
    expect(val(within(keep).getByLabelText('One a year, years'))).toBe('5');
    await userEvent.click(within(keep).getByRole('button', { name: 'Preview retention' }));
    expect(await within(keep).findByText('1 kept, 1 not kept of the latest snapshots.')).toBeTruthy();
    expect(within(keep).getByText('not kept')).toBeTruthy();

    const tier = screen.getByRole('form', { name: 'Storage tiers' });
    await userEvent.type(within(tier).getByLabelText('Cold destinations'), 'glacier');
    await userEvent.clear(within(tier).getByLabelText('Move to cold after (days)'));
    await userEvent.type(within(tier).getByLabelText('Move to cold after (days)'), '90');
    await userEvent.click(within(tier).getByRole('button', { name: 'Save tiers' }));
    await waitFor(() =>
      expect(native.callsOf('storage_tier_set')).toEqual([
        { policy: { repo_path: '/code/app', hot: [], warm: [], cold: ['glacier'], demote_to_warm_days: 0, demote_to_cold_days: 90 } },
      ]),
    );
    await userEvent.click(within(tier).getByRole('button', { name: 'Plan moves' }));
    const moves = await within(tier).findByRole('table', { name: 'Tier moves' });
    expect(within(moves).getByText('95')).toBeTruthy();
    expect(within(moves).getByText('cold')).toBeTruthy();
  });

  it('shows the preview failure of a path that is no repository', async () => {
    render(<WithRepos><BackupPoliciesSection /></WithRepos>);
    await pickRepo(document.body, '/nowhere');
    const branch = await screen.findByRole('form', { name: 'Branch policy' });
    await userEvent.click(within(branch).getByRole('button', { name: 'Preview branches' }));
    expect(await within(branch).findByText('repo not found at /nowhere')).toBeTruthy();
  });
});

describe('removing a bandwidth rule from the keyboard', () => {
  dropFocusOffDisabled();
  const night = { id: 'night', job_id: '', days: [], start_min: 1320, end_min: 360, max_kbps: 500, enabled: true };
  it.each([
    { what: 'the first of two', ids: ['night', 'lunch'], gone: 'night', lands: () => screen.getByRole('button', { name: 'Remove rule lunch' }) },
    { what: 'the last of two', ids: ['night', 'lunch'], gone: 'lunch', lands: () => screen.getByRole('button', { name: 'Remove rule night' }) },
    { what: 'the only one', ids: ['night'], gone: 'night', lands: () => within(screen.getByRole('form', { name: 'Bandwidth rule' })).getByLabelText('Rule name') },
  ])('removing $what lands on the next Remove or the rule form, not on the page', async ({ ids, gone, lands }) => {
    rules = ids.map((id) => ({ ...night, id }));
    render(<WithRepos><BackupPoliciesSection /></WithRepos>);
    await removeLandsOn(await screen.findByRole('button', { name: `Remove rule ${gone}` }), lands);
  });
});
