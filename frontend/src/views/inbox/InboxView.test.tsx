import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccountHealth, UnifiedItem, UnifiedPullRequest, UnifiedRelease } from '../../api/types';
import { native } from '../../test/fakeNative';
import InboxView from './InboxView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function acct(id: string, provider: 'github' | 'gitlab' | 'gitea', host: string, token = true): ForgeAccountHealth {
  return {
    account: { id, provider, host, username: id, label: `L-${id}`, note: null, expires_at: null, oauth: false },
    token_present: token,
    is_active_for_host: true,
    days_until_expiry: null,
    repo_override_count: 0,
  };
}

function issue(account_id: string, number: number, updated_at: string, extra: Partial<UnifiedItem> = {}): UnifiedItem {
  return {
    provider: 'github',
    host: 'github.com',
    account_id,
    repo: 'team/app',
    number,
    title: `Issue ${number}`,
    author: 'ann',
    state: 'open',
    labels: [],
    web_url: `https://github.com/team/app/issues/${number}`,
    created_at: updated_at,
    updated_at,
    ...extra,
  };
}

beforeEach(() => {
  native.reset();
  native.answer({
    forge_account_list_with_health: [acct('gh', 'github', 'github.com'), acct('lab', 'gitlab', 'gitlab.test'), acct('bare', 'gitea', 'forge.test', false)],
  });
});

describe('inbox', () => {
  it('asks each account on its own, merges newest first and keeps a failing account to itself', async () => {
    native.on('multiforge_unified_issues', (args) => {
      const opts = args.opts as { account_ids: string[] };
      if (opts.account_ids[0] === 'gh')
        return [issue('gh', 1, '2026-12-01T10:00:00Z', { labels: ['bug'] }), issue('gh', 2, '2026-11-01T10:00:00Z')];
      throw 'The encrypted credential backend could not read this secret.';
    });
    render(<InboxView />);
    const list = await screen.findByRole('list', { name: 'Issues' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((i) => i.getAttribute('aria-label'))).toEqual(['team/app#1 Issue 1', 'team/app#2 Issue 2']);
    expect(within(items[0]).getByText('bug')).toBeTruthy();
    expect((await screen.findByText(/L-lab \(gitlab\.test\): The encrypted credential backend/)).getAttribute('role')).toBe('alert');
    // The account without a token is not asked, and the user learns what to do.
    expect(screen.getByRole('note').textContent).toMatch(/L-bare \(forge\.test\) has no stored token.*Rotate its token in Settings/);
    expect(native.callsOf('multiforge_unified_issues')).toEqual(
      expect.arrayContaining([
        { opts: { account_ids: ['gh'], state: 'open', limit_per_account: 50 } },
        { opts: { account_ids: ['lab'], state: 'open', limit_per_account: 50 } },
      ]),
    );
    expect(native.callsOf('multiforge_unified_issues')).toHaveLength(2);
  });

  it('applies the filters only on Show and sends them as the options', async () => {
    native.answer({ multiforge_unified_issues: [] });
    render(<InboxView />);
    await screen.findByText('No issues');
    const form = screen.getByRole('form', { name: 'Inbox filters' });
    await userEvent.selectOptions(within(form).getByLabelText('Account'), 'lab');
    await userEvent.selectOptions(within(form).getByLabelText('State'), 'closed');
    await userEvent.type(within(form).getByLabelText('Filter text'), ' crash ');
    await userEvent.selectOptions(within(form).getByLabelText('Per account'), '200');
    expect(native.callsOf('multiforge_unified_issues')).toHaveLength(2);
    await userEvent.click(within(form).getByRole('button', { name: 'Show' }));
    await waitFor(() => expect(native.callsOf('multiforge_unified_issues')).toHaveLength(3));
    expect(native.callsOf('multiforge_unified_issues')[2]).toEqual({
      opts: { account_ids: ['lab'], state: 'closed', query: 'crash', limit_per_account: 200 },
    });
  });

  it('lists pull requests and releases from their own commands', async () => {
    const pr: UnifiedPullRequest = {
      provider: 'gitlab',
      host: 'gitlab.test',
      account_id: 'lab',
      repo: 'group/sub/app',
      number: 5,
      title: 'Faster start',
      author: 'bob',
      state: 'opened',
      draft: true,
      source_branch: 'fast',
      target_branch: 'main',
      web_url: 'https://gitlab.test/group/sub/app/-/merge_requests/5',
      created_at: '2026-12-01T00:00:00.000+01:00',
      updated_at: '2026-12-02T00:00:00.000+01:00',
      review_decision: 'CHANGES_REQUESTED',
    };
    const rel: UnifiedRelease = {
      provider: 'github',
      host: 'github.com',
      account_id: 'gh',
      repo: 'team/app',
      tag: 'v1.2.0',
      name: '',
      author: 'ann',
      published_at: '2026-12-03T00:00:00Z',
      draft: false,
      prerelease: true,
      web_url: 'javascript:alert(1)',
    };
    native.answer({
      multiforge_unified_issues: [],
      multiforge_unified_prs: (a: Record<string, unknown>) => ((a.opts as { account_ids: string[] }).account_ids[0] === 'lab' ? [pr] : []),
      multiforge_unified_releases: (a: Record<string, unknown>) => ((a.opts as { account_ids: string[] }).account_ids[0] === 'gh' ? [rel] : []),
      'plugin:shell|open': null,
    });
    render(<InboxView />);
    await screen.findByText('No issues');
    await userEvent.click(screen.getByRole('tab', { name: 'Pull requests' }));
    const prs = await screen.findByRole('listitem', { name: 'group/sub/app#5 Faster start' });
    for (const t of ['opened', 'draft', 'changes requested']) expect(within(prs).getByText(t)).toBeTruthy();
    expect(prs.textContent).toContain('fast → main');
    await userEvent.click(within(prs).getByRole('button', { name: 'Open group/sub/app#5 in the browser' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://gitlab.test/group/sub/app/-/merge_requests/5' }]);

    await userEvent.click(screen.getByRole('tab', { name: 'Releases' }));
    const r = await screen.findByRole('listitem', { name: 'team/app v1.2.0 v1.2.0' });
    expect(within(r).getByText('pre-release')).toBeTruthy();
    // Only web pages are offered to the browser.
    expect(within(r).queryByRole('button', { name: /Open/ })).toBeNull();
    // Releases have no state filter.
    expect(screen.queryByLabelText('State')).toBeNull();
  });

  it('offers to add an account when there is none', async () => {
    native.answer({ forge_account_list_with_health: [] });
    const onOpenSettings = vi.fn();
    render(<InboxView onOpenSettings={onOpenSettings} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Add an account' }));
    expect(onOpenSettings).toHaveBeenCalled();
    expect(native.callsOf('multiforge_unified_issues')).toHaveLength(0);
  });
});
