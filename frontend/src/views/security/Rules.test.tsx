import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, EnforcePolicy, PolicySet, PushProtectionView, RepoPolicy, SecurityAuditEntry } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { branchNames } from './OwnRules';
import SecurityView, { type SecurityTab } from './SecurityView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });

beforeEach(() => native.reset());

function mount(tab: SecurityTab, table: Record<string, unknown>) {
  native.answer({ load_config: config, discover_repos: [repo('alpha'), repo('beta')], ...table });
  render(
    <AppProvider>
      <ReposProvider>
        <SecurityView initialTab={tab} />
      </ReposProvider>
    </AppProvider>,
  );
}

const standard: RepoPolicy = {
  read_only: false,
  confirm_before_push: false,
  block_push_to_main: false,
  force_push_requires_confirm: true,
  block_force_push_to_protected: true,
  require_signed_commits: false,
  locked: false,
  two_fa_destructive: false,
  scan_on_pre_commit: false,
  protected_branches: [],
};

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

const shared: PolicySet = { protected_branches: ['main', 'release'], idle_lock_minutes: 30, global_block_force_push: false, repo_policies: {} };

const ownRules = () => screen.findByRole('generic', { name: "This repository's own rules" });

describe("a repository's own rules", () => {
  it('saves the lock and the own branches over the policy as stored now, then reloads the push protection and the figures', async () => {
    // The switches were changed after the section was read: the save must keep those values.
    let reads = 0;
    const later = { ...standard, require_signed_commits: true, scan_on_pre_commit: true };
    mount('policies', {
      sec_push_protection_get: view,
      sec_policy_load: shared,
      sec_policy_get_repo: () => (reads++ === 0 ? standard : later),
      sec_policy_set_repo: ({ policy }: Record<string, unknown>) => ({ ...shared, repo_policies: { '/code/alpha': policy } }),
    });
    const section = await ownRules();
    const save = await within(section).findByRole('button', { name: "Save the repository's rules" });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    expect(within(section).getByText(/the shared list applies: main, release\./)).toBeTruthy();

    await userEvent.click(within(section).getByRole('switch', { name: 'Locked: refuse every push and commit' }));
    await userEvent.type(within(section).getByLabelText('Protected branches of this repository'), 'main, stable stable');
    await userEvent.click(save);

    expect(await within(section).findByText('Saved.')).toBeTruthy();
    expect(native.callsOf('sec_policy_set_repo')).toEqual([
      { repo: '/code/alpha', policy: { ...later, locked: true, protected_branches: ['main', 'stable'] } },
    ]);
    expect(native.callsOf('sec_push_protection_get')).toHaveLength(2);
    const figures = screen.getByRole('group', { name: 'Policy set' });
    expect(within(figures).getByText('repositories with own rules').previousSibling?.textContent).toBe('1');
    expect((save as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows why a save was refused and keeps what was typed', async () => {
    mount('policies', {
      sec_push_protection_get: view,
      sec_policy_load: shared,
      sec_policy_get_repo: { ...standard, protected_branches: ['prod'] },
      sec_policy_set_repo: () => Promise.reject('security-policies.toml could not be read (expected a boolean at line 3 column 9). Fix or remove the file; until then what it guards is refused.'),
    });
    const section = await ownRules();
    const field = await within(section).findByLabelText('Protected branches of this repository');
    expect((field as HTMLInputElement).value).toBe('prod');
    await userEvent.click(within(section).getByRole('switch', { name: 'Ask for the two-factor check before force-pushes' }));
    await userEvent.click(within(section).getByRole('button', { name: "Save the repository's rules" }));
    expect((await within(section).findByRole('alert')).textContent).toContain('security-policies.toml could not be read');
    expect(within(section).getByRole('switch', { name: 'Ask for the two-factor check before force-pushes' }).getAttribute('aria-checked')).toBe('true');
    expect(within(section).queryByText('Saved.')).toBeNull();
    expect(native.callsOf('sec_push_protection_get')).toHaveLength(1);
  });

  it('emptying the own list sends none, so the shared list applies again', async () => {
    mount('policies', {
      sec_push_protection_get: view,
      sec_policy_load: shared,
      sec_policy_get_repo: { ...standard, protected_branches: ['prod'] },
      sec_policy_set_repo: shared,
    });
    const section = await ownRules();
    await userEvent.clear(await within(section).findByLabelText('Protected branches of this repository'));
    await userEvent.click(within(section).getByRole('button', { name: "Save the repository's rules" }));
    await within(section).findByText('Saved.');
    expect(native.callsOf('sec_policy_set_repo')[0].policy).toEqual(standard);
  });

  it.each([
    ['main, release', ['main', 'release']],
    ['  main\trelease  ', ['main', 'release']],
    ['a,,b, a', ['a', 'b']],
    [' , ', []],
  ])('reads %j as the branch names %j', (text, names) => {
    expect(branchNames(text)).toEqual(names);
  });
});

const rule = (over: Partial<EnforcePolicy>): EnforcePolicy => ({
  repo_pattern: 'acme',
  require_scan: false,
  require_pr_review: false,
  required_reviewers: [],
  forbid_force_push: false,
  label: '',
  ...over,
});

const noViolations = { enforcement_violation_list: [] as SecurityAuditEntry[] };

describe('team rules', () => {
  it('adds, changes and removes rules and saves the whole list', async () => {
    mount('team', {
      ...noViolations,
      enforcement_policy_load: { rules: [rule({ forbid_force_push: true }), rule({ repo_pattern: 'old' })] },
      enforcement_policy_save: ({ set }: Record<string, unknown>) => set,
    });
    const section = await screen.findByRole('generic', { name: 'Team rules' });
    const list = await within(section).findByRole('list', { name: 'Rules' });
    expect(list.textContent).toContain('no force-pushes');

    await userEvent.click(within(section).getByRole('button', { name: 'Add a rule' }));
    const form = within(section).getByRole('form', { name: 'New rule' });
    await userEvent.type(within(form).getByLabelText('Repositories whose path contains'), ' payments ');
    await userEvent.type(within(form).getByLabelText('Name (optional)'), 'Review first');
    await userEvent.click(within(form).getByRole('switch', { name: 'Require review through pull requests' }));
    await userEvent.type(within(form).getByLabelText('Reviewers'), 'Ann Lee, bob,');
    await userEvent.click(within(form).getByRole('button', { name: 'Add to the list' }));

    await userEvent.click(within(list).getAllByRole('button', { name: 'Edit' })[0]);
    const edit = within(section).getByRole('form', { name: 'Edit rule' });
    await userEvent.click(within(edit).getByRole('switch', { name: 'Require a clean secret scan' }));
    await userEvent.click(within(edit).getByRole('button', { name: 'Change the rule' }));
    await userEvent.click(within(list).getByRole('button', { name: 'Remove old' }));
    expect(within(section).getByText('Not saved yet.')).toBeTruthy();
    expect(native.callsOf('enforcement_policy_save')).toEqual([]);

    await userEvent.click(within(section).getByRole('button', { name: 'Save the rules' }));
    expect(await within(section).findByText('Saved.')).toBeTruthy();
    expect(native.callsOf('enforcement_policy_save')).toEqual([
      {
        set: {
          rules: [
            rule({ forbid_force_push: true, require_scan: true }),
            rule({ repo_pattern: 'payments', label: 'Review first', require_pr_review: true, required_reviewers: ['Ann Lee', 'bob'] }),
          ],
        },
      },
    ]);
    expect(within(section).getByText('Review first')).toBeTruthy();
    expect((within(section).getByRole('button', { name: 'Save the rules' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a damaged file, says that a save keeps its text aside, and saves over it', async () => {
    const damaged =
      "enforce.toml could not be read (missing field 'repo_pattern' at line 1 column 1). Fix or remove the file; until then what it guards is refused.";
    mount('team', {
      ...noViolations,
      enforcement_policy_load: () => Promise.reject(damaged),
      enforcement_policy_save: ({ set }: Record<string, unknown>) => set,
    });
    const section = await screen.findByRole('generic', { name: 'Team rules' });
    expect((await within(section).findByRole('alert')).textContent).toBe(damaged);
    expect(within(section).getByText(/kept beside it as “enforce.toml.invalid”/)).toBeTruthy();
    // Saving the empty list is a real choice here: it replaces the damaged file.
    expect((within(section).getByRole('button', { name: 'Save the rules' }) as HTMLButtonElement).disabled).toBe(false);

    await userEvent.click(within(section).getByRole('button', { name: 'Add a rule' }));
    await userEvent.type(within(section).getByLabelText('Repositories whose path contains'), '*');
    await userEvent.click(within(section).getByRole('switch', { name: 'Refuse force-pushes' }));
    await userEvent.click(within(section).getByRole('button', { name: 'Add to the list' }));
    await userEvent.click(within(section).getByRole('button', { name: 'Save the rules' }));
    expect(await within(section).findByText('Saved.')).toBeTruthy();
    expect(within(section).queryByText(damaged)).toBeNull();
    expect(within(section).queryByText(/enforce.toml.invalid/)).toBeNull();
    expect(native.callsOf('enforcement_policy_save')).toEqual([{ set: { rules: [rule({ repo_pattern: '*', forbid_force_push: true })] } }]);
  });

  it('refuses a rule without a pattern and shows why a save failed, keeping the list', async () => {
    mount('team', {
      ...noViolations,
      enforcement_policy_load: { rules: [] },
      enforcement_policy_save: () => Promise.reject('io error: Permission denied (os error 13)'),
    });
    const section = await screen.findByRole('generic', { name: 'Team rules' });
    expect(await within(section).findByText('No team rules')).toBeTruthy();
    await userEvent.click(within(section).getByRole('button', { name: 'Add a rule' }));
    await userEvent.type(within(section).getByLabelText('Repositories whose path contains'), '   ');
    await userEvent.click(within(section).getByRole('button', { name: 'Add to the list' }));
    expect((await within(section).findByRole('alert')).textContent).toContain('or * for every repository');
    expect(within(section).queryByRole('list', { name: 'Rules' })).toBeNull();

    await userEvent.type(within(section).getByLabelText('Repositories whose path contains'), 'web');
    await userEvent.click(within(section).getByRole('button', { name: 'Add to the list' }));
    await userEvent.click(within(section).getByRole('button', { name: 'Save the rules' }));
    expect((await within(section).findByRole('alert')).textContent).toBe('io error: Permission denied (os error 13)');
    expect(within(section).getByRole('list', { name: 'Rules' }).textContent).toContain('web');
    expect(within(section).getByText('Not saved yet.')).toBeTruthy();
  });

  it.each([
    [rule({}), 'acme', 'nothing yet'],
    [rule({ repo_pattern: ' acme ', forbid_force_push: true }), ' acme ', 'no force-pushes'],
    [rule({ label: 'Payments', require_pr_review: true, required_reviewers: ['ann', 'bob'] }), 'Payments', 'review by pull request (ann, bob)'],
    [rule({ require_pr_review: true, require_scan: true }), 'acme', 'review by pull request · a clean secret scan'],
  ])('names the rule %# and says what it demands', async (r, name, demands) => {
    mount('team', { ...noViolations, enforcement_policy_load: { rules: [r] } });
    const item = (await screen.findByRole('list', { name: 'Rules' })).querySelector('li')!;
    expect(item.querySelector('strong')!.textContent).toBe(name);
    expect(item.textContent).toContain(`: ${demands}`);
  });

  it('lists the refused pushes newest first with their reasons, and shows why they could not be read', async () => {
    const entry = (ts: number, action: string, reasons: string[]): SecurityAuditEntry => ({
      ts,
      day: '2026-12-19',
      kind: 'enforce',
      repo: '/code/alpha',
      actor: 'quillmoor',
      action,
      outcome: 'blocked',
      detail: { reasons, matched: ['acme'] },
    });
    let fail = false;
    mount('team', {
      enforcement_policy_load: { rules: [] },
      enforcement_violation_list: () =>
        fail
          ? Promise.reject('io error: Permission denied (os error 13)')
          : [
              entry(2_000, 'ForcePush', ["Rule 'acme' forbids force-push to repos matching 'acme'.", 'second reason']),
              entry(1_000, 'Push', ["Rule 'acme' requires PR review for repos matching 'acme'."]),
            ],
    });
    const table = await screen.findByRole('table', { name: 'Refused pushes' });
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows.map((r) => r.children[2].textContent)).toEqual(['force-push', 'push']);
    expect(rows[0].children[3].textContent).toBe("Rule 'acme' forbids force-push to repos matching 'acme'.; second reason");
    expect(native.callsOf('enforcement_violation_list')).toEqual([{ limit: 50 }]);

    fail = true;
    const section = screen.getByRole('generic', { name: 'Refused pushes' });
    await userEvent.click(within(section).getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(within(section).getByRole('alert').textContent).toBe('io error: Permission denied (os error 13)'));
  });
});
