import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BranchProtection, ForgeAccount } from '../../../api/types';
import { ConfirmProvider } from '../../../components/ui';
import { native } from '../../../test/fakeNative';
import type { ToolTarget } from '../ForgeToolsTab';
import { AutomergePanel, HomepagePanel, ProtectionPanel, TransferPanel, WatchStarPanel } from './WriteTools';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);

const github: ForgeAccount = { id: 'work', provider: 'github', host: 'github.com', username: 'ann', label: 'Ann', note: null, expires_at: null, oauth: false };
const gitlab: ForgeAccount = { ...github, id: 'lab', provider: 'gitlab', host: 'git.corp.test' };
const target = (account = github): ToolTarget => ({ repoPath: '/code/app', account, repo: 'team/app', branch: 'release/1.0' });
const off = (e: HTMLElement) => (e as HTMLButtonElement).disabled;
const val = (e: HTMLElement) => (e as HTMLInputElement).value;

const unprotected: BranchProtection = {
  enforce_admins: false,
  require_pr_reviews: false,
  required_approving_review_count: 0,
  require_code_owner_reviews: false,
  allow_force_push: false,
  allow_deletion: false,
  required_status_checks: [],
  strict_status_checks: false,
  required_reviewers: [],
  auto_merge_enabled: false,
};

beforeEach(() => native.reset());

function mount(node: React.ReactNode) {
  render(<ConfirmProvider>{node}</ConfirmProvider>);
}

describe('WatchStarPanel', () => {
  it.each([
    ['Star', 'forge_star_set', { account_id: 'work', repo: 'team/app', starred: true }, 'Starred team/app.'],
    ['Unstar', 'forge_star_set', { account_id: 'work', repo: 'team/app', starred: false }, 'Removed the star from team/app.'],
  ])('%s sends the flag and says what changed', async (button, cmd, req, text) => {
    native.answer({ [cmd]: req.starred });
    mount(<WatchStarPanel target={target()} />);
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(native.callsOf(cmd)).toEqual([{ req }]);
  });

  it.each([
    ['subscribed', 'Watching team/app: all its activity is notified.'],
    ['ignored', 'Ignoring team/app: no notifications, not even mentions.'],
    ['none', 'No longer watching team/app.'],
  ])('watching set to %s', async (state, text) => {
    native.answer({ forge_watch_set: state });
    mount(<WatchStarPanel target={target()} />);
    await userEvent.selectOptions(screen.getByLabelText('Notifications'), state);
    await userEvent.click(screen.getByRole('button', { name: 'Set watching' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(native.callsOf('forge_watch_set')).toEqual([{ req: { account_id: 'work', repo: 'team/app', state } }]);
  });

  it('shows a forge that does not offer the tool with what to do next, and no success', async () => {
    native.on('forge_star_set', () => {
      throw 'star not supported on this provider';
    });
    mount(<WatchStarPanel target={target()} />);
    await userEvent.click(screen.getByRole('button', { name: 'Star' }));
    expect(await screen.findByText('star not supported on this provider. Choose an account on a forge that offers this tool.')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('ProtectionPanel', () => {
  it('reads the current branch’s rules and sends the edited rules whole, shown as read back', async () => {
    native.answer({
      forge_branch_protection_get: { ...unprotected, require_pr_reviews: true, required_approving_review_count: 1, required_status_checks: ['ci/build'] },
      forge_branch_protection_set: (a: Record<string, unknown>) => ({ ...(a.req as { protection: BranchProtection }).protection, strict_status_checks: true }),
    });
    mount(<ProtectionPanel target={target()} />);
    const rules = await screen.findByRole('form', { name: 'Protection rules' });
    expect(native.callsOf('forge_branch_protection_get')).toEqual([{ req: { account_id: 'work', repo: 'team/app', branch: 'release/1.0' } }]);
    expect((within(rules).getByLabelText('Require reviews before merging') as HTMLInputElement).checked).toBe(true);
    expect(val(within(rules).getByLabelText('Required status checks'))).toBe('ci/build');

    await userEvent.click(within(rules).getByLabelText('Apply to administrators too'));
    const approvals = within(rules).getByLabelText('Required approvals');
    await userEvent.clear(approvals);
    await userEvent.type(approvals, '2');
    const checks = within(rules).getByLabelText('Required status checks');
    await userEvent.clear(checks);
    await userEvent.type(checks, 'ci/build, lint ,');
    await userEvent.type(within(rules).getByLabelText('Required reviewers'), 'bob');
    await userEvent.click(within(rules).getByRole('button', { name: 'Save protection' }));
    expect(await screen.findByText('Saved the protection of release/1.0; shown as the forge reads it back.')).toBeTruthy();
    expect(native.callsOf('forge_branch_protection_set')).toEqual([
      {
        req: {
          account_id: 'work',
          repo: 'team/app',
          branch: 'release/1.0',
          protection: {
            ...unprotected,
            enforce_admins: true,
            require_pr_reviews: true,
            required_approving_review_count: 2,
            required_status_checks: ['ci/build', 'lint'],
            required_reviewers: ['bob'],
          },
        },
      },
    ]);
    expect((within(rules).getByLabelText('Branch must be up to date before merging') as HTMLInputElement).checked).toBe(true);
  });

  it('reads another branch, and a refused save keeps the form with the forge’s reason', async () => {
    native.answer({ forge_branch_protection_get: unprotected });
    native.on('forge_branch_protection_set', () => {
      throw 'gitlab protection set failed: 422 Unprocessable Entity {"message":"Protected branch already exists"}';
    });
    mount(<ProtectionPanel target={target(gitlab)} />);
    await screen.findByRole('form', { name: 'Protection rules' });
    const branch = screen.getByLabelText('Branch');
    await userEvent.clear(branch);
    await userEvent.type(branch, 'main');
    await userEvent.click(screen.getByRole('button', { name: 'Read protection' }));
    await waitFor(() => expect(native.callsOf('forge_branch_protection_get')[1]).toEqual({ req: { account_id: 'lab', repo: 'team/app', branch: 'main' } }));
    await userEvent.click(screen.getByRole('button', { name: 'Save protection' }));
    expect(await screen.findByText(/^gitlab protection set failed: 422 Unprocessable Entity .*The forge refused the values; correct them and try again\.$/)).toBeTruthy();
    expect((native.callsOf('forge_branch_protection_set')[0].req as { branch: string }).branch).toBe('main');
    expect(screen.getByRole('form', { name: 'Protection rules' })).toBeTruthy();
  });
});

describe('AutomergePanel', () => {
  it('shows the setting and switches it on GitHub', async () => {
    native.answer({
      forge_automerge_get: { enabled: false, allowed_merge_methods: ['merge', 'squash'] },
      forge_automerge_set: { enabled: true, allowed_merge_methods: ['merge', 'squash'] },
    });
    mount(<AutomergePanel target={target()} />);
    expect(await screen.findByText('auto-merge off')).toBeTruthy();
    expect(screen.getByText('Merge methods: merge, squash')).toBeTruthy();
    expect(native.callsOf('forge_automerge_get')).toEqual([{ accountId: 'work', repo: 'team/app' }]);
    await userEvent.click(screen.getByRole('button', { name: 'Turn auto-merge on' }));
    expect(await screen.findByText('auto-merge allowed')).toBeTruthy();
    expect(native.callsOf('forge_automerge_set')).toEqual([{ req: { account_id: 'work', repo: 'team/app', enabled: true } }]);
    expect(screen.getByRole('button', { name: 'Turn auto-merge off' })).toBeTruthy();
  });

  it('only reads on GitLab', async () => {
    native.answer({ forge_automerge_get: { enabled: false, allowed_merge_methods: ['merge'] } });
    mount(<AutomergePanel target={target(gitlab)} />);
    expect(off(await screen.findByRole('button', { name: 'Turn auto-merge on' }))).toBe(true);
    expect(screen.getByText('Switched from Quillmoor on GitHub only.')).toBeTruthy();
  });
});

describe('HomepagePanel', () => {
  it('sets the homepage, and an empty one removes it', async () => {
    native.on('forge_repo_homepage_set', (a) => (a.req as { homepage: string }).homepage);
    mount(<HomepagePanel target={target()} />);
    await userEvent.type(screen.getByRole('textbox', { name: 'Homepage' }), ' https://app.example ');
    await userEvent.click(screen.getByRole('button', { name: 'Set homepage' }));
    expect(await screen.findByText('The homepage of team/app is now https://app.example.')).toBeTruthy();
    await userEvent.clear(screen.getByRole('textbox', { name: 'Homepage' }));
    await userEvent.click(screen.getByRole('button', { name: 'Set homepage' }));
    expect(await screen.findByText('Removed the homepage of team/app.')).toBeTruthy();
    expect(native.callsOf('forge_repo_homepage_set').map((c) => c.req)).toEqual([
      { account_id: 'work', repo: 'team/app', homepage: 'https://app.example' },
      { account_id: 'work', repo: 'team/app', homepage: '' },
    ]);
  });

  it('is not offered on GitLab', () => {
    mount(<HomepagePanel target={target(gitlab)} />);
    expect(screen.getByText("GitLab has no homepage field; the project's page stands for it.")).toBeTruthy();
    expect(off(screen.getByRole('button', { name: 'Set homepage' }))).toBe(true);
  });
});

describe('TransferPanel', () => {
  const checklist = [
    { id: 'new-owner-set', label: 'New owner', state: 'ok', detail: 'newco' },
    { id: 'webhooks', label: 'Webhooks', state: 'warn', detail: '2 webhooks move with the repository' },
    { id: 'local-remote', label: 'Local clones', state: 'warn', detail: 'Update origin in every clone' },
  ];

  async function checkFor(owner: string) {
    await userEvent.type(screen.getByLabelText('New owner'), owner);
    await userEvent.click(screen.getByRole('button', { name: 'Check' }));
    await screen.findByRole('list', { name: 'Before the transfer' });
  }

  it('checks first, says plainly what happens, and transfers only once confirmed', async () => {
    native.answer({ repo_transfer_checklist: checklist, repo_transfer_execute: 'newco/app' });
    mount(<TransferPanel target={target()} />);
    const transfer = screen.getByRole('button', { name: 'Transfer…' });
    expect(off(transfer)).toBe(true);
    await checkFor('newco');
    expect(native.callsOf('repo_transfer_checklist')).toEqual([{ req: { account_id: 'work', repo: 'team/app', new_owner: 'newco' } }]);
    expect(screen.getByRole('list', { name: 'Before the transfer' }).textContent).toContain('2 webhooks move with the repository');

    // Cancelled: nothing is sent.
    await userEvent.click(transfer);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Transfer team/app to newco?');
    expect(dialog.textContent).toContain('team/app moves to newco/app on github.com');
    expect(dialog.textContent).toContain("This clone's origin still names the old address");
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('repo_transfer_execute')).toHaveLength(0);

    await userEvent.click(transfer);
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Transfer' }));
    expect(await screen.findByText(/^Transferred\. The project is now newco\/app\./)).toBeTruthy();
    expect(native.callsOf('repo_transfer_execute')).toEqual([{ req: { account_id: 'work', repo: 'team/app', new_owner: 'newco', confirm: true } }]);
  });

  it('holds the transfer while the checklist has a failed item or the owner changed since', async () => {
    native.answer({ repo_transfer_checklist: [{ id: 'new-owner-set', label: 'New owner', state: 'fail', detail: 'No new owner given' }] });
    mount(<TransferPanel target={target()} />);
    await checkFor('x');
    expect(off(screen.getByRole('button', { name: 'Transfer…' }))).toBe(true);
    expect(screen.getByText('Mend the failed items above, then check again.')).toBeTruthy();

    native.answer({ repo_transfer_checklist: checklist });
    await userEvent.click(screen.getByRole('button', { name: 'Check' }));
    await waitFor(() => expect(off(screen.getByRole('button', { name: 'Transfer…' }))).toBe(false));
    await userEvent.type(screen.getByLabelText('New owner'), 'y');
    expect(off(screen.getByRole('button', { name: 'Transfer…' }))).toBe(true);
  });

  it('shows a refused transfer and no success', async () => {
    native.answer({ repo_transfer_checklist: checklist });
    native.on('repo_transfer_execute', () => {
      throw 'transfer failed: 403 {"message":"Must have admin rights to Repository."}';
    });
    mount(<TransferPanel target={target()} />);
    await checkFor('newco');
    await userEvent.click(screen.getByRole('button', { name: 'Transfer…' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Transfer' }));
    expect(await screen.findByText(/transfer failed: 403 .*The account may lack the rights for this project/)).toBeTruthy();
    expect(screen.queryByText(/^Transferred/)).toBeNull();
  });
});
