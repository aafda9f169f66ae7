import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MirrorFlavor } from '../../api/types';
import { native } from '../../test/fakeNative';
import { BackupPolicyMirrors, stepText } from './BackupPoliciesMirrors';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

let flavors: MirrorFlavor[];

beforeEach(() => {
  native.reset();
  flavors = [];
  native.answer({
    mirror_flavor_list: () => flavors,
    mirror_flavor_upsert: (a: Record<string, unknown>) => {
      const f = a.flavor as MirrorFlavor;
      if (!f.target_url.trim()) throw 'invalid argument: target_url required';
      flavors = [...flavors.filter((x) => x.id !== f.id), { ...f, last_change_ms: 5 }];
      return flavors;
    },
    mirror_flavor_remove: (a: Record<string, unknown>) => (flavors = flavors.filter((f) => f.id !== a.id)),
    mirror_flavor_plan: (a: Record<string, unknown>) => ({
      id: a.id,
      steps: [
        { kind: 'git_remote_add', args: ['remote', 'add', '--', `mirror-${a.id}`, '/t.git'], explain: 'Register the mirror target as a push-only mirror remote.' },
        { kind: 'git_push', args: ['push', '--', `mirror-${a.id}`, '+refs/heads/main:refs/heads/main'], explain: 'Push refs matching +refs/heads/main:refs/heads/main' },
      ],
      warnings: ['PR refs (refs/pull/*, refs/merge-requests/*) are excluded.'],
    }),
    forge_migration_plan: () => ({
      steps: [{ kind: 'api_issues_export', args: ['source=https://a/x', 'target=https://b/x'], explain: 'Export issues from source forge JSON, import on target forge.' }],
      warnings: ['Issue export depends on source-forge API limits. Comments are best-effort.'],
      mirror_flavor_id: 'forge_migration_github_to_forgejo',
    }),
  });
});

describe('mirror steps', () => {
  it.each([
    [{ kind: 'git_push', args: ['push', '--', 'mirror-a', '+refs/tags/*:refs/tags/*'], explain: '' }, 'git push -- mirror-a +refs/tags/*:refs/tags/*'],
    [{ kind: 'copy_hooks', args: ['.git/hooks', '/t'], explain: '' }, 'copy .git/hooks → /t'],
    [{ kind: 'api_labels_export', args: ['source=u', 'target=v'], explain: '' }, 'api_labels_export: source=u target=v'],
  ])('%o reads as %s', (step, text) => expect(stepText(step)).toBe(text));
});

describe('BackupPolicyMirrors', () => {
  it('saves a mirror with its globs, shows its steps and a refusal', async () => {
    render(<BackupPolicyMirrors repo="/code/app" />);
    const form = screen.getByRole('form', { name: 'Mirror' });
    await userEvent.type(within(form).getByLabelText('Mirror name'), 'backup');
    await userEvent.click(within(form).getByRole('button', { name: 'Save mirror' }));
    expect(await within(form).findByText('invalid argument: target_url required')).toBeTruthy();
    await userEvent.type(within(form).getByLabelText('Push to'), '/t.git');
    await userEvent.type(within(form).getByLabelText('Branches'), 'main, release/*');
    await userEvent.click(within(form).getByLabelText('Hooks'));
    await userEvent.click(within(form).getByRole('button', { name: 'Save mirror' }));
    await waitFor(() => expect(native.callsOf('mirror_flavor_upsert')).toHaveLength(2));
    expect(native.callsOf('mirror_flavor_upsert')[1]).toMatchObject({
      flavor: { id: 'backup', repo_path: '/code/app', target_url: '/t.git', branch_globs: ['main', 'release/*'], include_hooks: false },
    });
    const list = await screen.findByRole('list', { name: 'Mirrors' });
    await userEvent.click(within(list).getByRole('button', { name: 'Show steps' }));
    const steps = await screen.findByLabelText('Steps of backup');
    expect(within(steps).getByText('git push -- mirror-backup +refs/heads/main:refs/heads/main')).toBeTruthy();
    expect(within(steps).getByText(/PR refs .* are excluded/)).toBeTruthy();
    await userEvent.click(within(list).getByRole('button', { name: 'Remove mirror backup' }));
    await waitFor(() => expect(screen.queryByRole('list', { name: 'Mirrors' })).toBeNull());
  });

  it('plans a forge move for the repository and lists the flavor it kept', async () => {
    render(<BackupPolicyMirrors repo="/code/app" />);
    const form = screen.getByRole('form', { name: 'Forge migration' });
    await userEvent.type(within(form).getByLabelText('Address there'), 'https://a/x');
    await userEvent.type(within(form).getByLabelText('New address'), 'https://b/x');
    await userEvent.click(within(form).getByLabelText('issues'));
    await userEvent.click(within(form).getByRole('button', { name: 'Plan the move' }));
    expect(await within(form).findByText('api_issues_export: source=https://a/x target=https://b/x')).toBeTruthy();
    expect(native.callsOf('forge_migration_plan')).toEqual([
      {
        req: {
          repo_path: '/code/app',
          source: 'git_hub',
          source_url: 'https://a/x',
          target: 'forgejo',
          target_url: 'https://b/x',
          include_issues: true,
          include_labels: false,
          include_releases: false,
        },
      },
    ]);
    await waitFor(() => expect(native.callsOf('mirror_flavor_list')).toHaveLength(2));
  });
});

describe('removing a mirror from the keyboard', () => {
  dropFocusOffDisabled();
  const mirror = (id: string): MirrorFlavor => ({
    id,
    repo_path: '/code/app',
    target_url: `/srv/${id}.git`,
    direction: 'one_way',
    role: 'standard',
    include_lfs: false,
    include_hooks: false,
    include_tags: true,
    branch_globs: [],
    tags_only: false,
    exclude_pr_refs: true,
    cross_account_label: '',
    last_change_ms: 1,
  });
  it.each([
    { what: 'the first of two', ids: ['backup', 'spare'], gone: 'backup', lands: () => screen.getByRole('button', { name: 'Remove mirror spare' }) },
    { what: 'the last of two', ids: ['backup', 'spare'], gone: 'spare', lands: () => screen.getByRole('button', { name: 'Remove mirror backup' }) },
    { what: 'the only one', ids: ['backup'], gone: 'backup', lands: () => within(screen.getByRole('form', { name: 'Mirror' })).getByLabelText('Mirror name') },
  ])('removing $what lands on the next Remove or the mirror form, not on the page', async ({ ids, gone, lands }) => {
    flavors = ids.map(mirror);
    render(<BackupPolicyMirrors repo="/code/app" />);
    await removeLandsOn(await screen.findByRole('button', { name: `Remove mirror ${gone}` }), lands);
  });
});
