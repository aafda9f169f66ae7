import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IssueTrackerStatus, SlackStatus, TrackerIssue } from '../../api/integrations';
import { native } from '../../test/fakeNative';
import IntegrationsPage from './IntegrationsPage';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const unset: IssueTrackerStatus = { project: null, base_url: null, configured: false };
let slack: SlackStatus;
let statuses: Record<string, IssueTrackerStatus>;

const issue = (n: number, title: string, extra: Partial<TrackerIssue> = {}): TrackerIssue => ({
  id: String(n),
  key: `#${n}`,
  title,
  state: 'open',
  url: `https://github.com/acme/web/issues/${n}`,
  assignee: null,
  labels: [],
  updated_at: null,
  provider: 'github-issues',
  ...extra,
});

beforeEach(() => {
  native.reset();
  slack = { webhook_configured: false, bot_configured: false };
  statuses = { 'github-issues': { ...unset }, 'gitlab-issues': { ...unset }, linear: { ...unset } };
  native.answer({
    slack_status: () => slack,
    slack_store_webhook: () => {
      slack = { ...slack, webhook_configured: true };
      return null;
    },
    slack_remove_webhook: () => {
      slack = { ...slack, webhook_configured: false };
      return null;
    },
    slack_store_bot_token: () => {
      slack = { ...slack, bot_configured: true };
      return null;
    },
    issue_tracker_status: (a: Record<string, unknown>) => statuses[String(a.provider)],
    issue_tracker_set_config: (a: Record<string, unknown>) => {
      const s = statuses[String(a.provider)];
      statuses[String(a.provider)] = { ...s, project: (a.project as string | null) ?? s.project, base_url: (a.baseUrl as string | null) ?? s.base_url };
      return statuses[String(a.provider)];
    },
    issue_tracker_set_token: (a: Record<string, unknown>) => {
      statuses[String(a.provider)] = { ...statuses[String(a.provider)], configured: true };
      return null;
    },
  });
});

describe('the chat section', () => {
  it('stores a webhook without showing it again, then sends through it and shows the answer', async () => {
    render(<IntegrationsPage />);
    const hook = await screen.findByRole('form', { name: 'Incoming webhook' });
    expect(within(hook).getByText('not stored')).toBeTruthy();
    const send = screen.getByRole('form', { name: 'Send a Slack message' });
    expect(within(send).getByText('Store a webhook or a bot token first.')).toBeTruthy();

    await userEvent.type(within(hook).getByLabelText('Webhook address'), 'https://hooks.slack.com/services/T/B/x');
    await userEvent.click(within(hook).getByRole('button', { name: 'Store' }));
    expect(native.callsOf('slack_store_webhook')).toEqual([{ url: 'https://hooks.slack.com/services/T/B/x' }]);
    await within(hook).findByText('stored');
    expect((within(hook).getByLabelText('Webhook address') as HTMLInputElement).value).toBe('');
    expect(document.body.innerHTML).not.toContain('hooks.slack.com/services/T/B/x');

    native.answer({ slack_send: { ok: true, channel: null, ts: null, error: null } });
    await userEvent.type(within(send).getByLabelText('Message'), 'hi');
    expect(within(send).getByText('Goes through the webhook.')).toBeTruthy();
    await userEvent.click(within(send).getByRole('button', { name: 'Send' }));
    expect(native.callsOf('slack_send')).toEqual([{ message: { text: 'hi', channel: null } }]);
    expect((await within(send).findByRole('status')).textContent).toBe('Sent.');

    // Slack's refusal is shown as its own words; a failure as the native side's text.
    native.answer({ slack_send: { ok: false, channel: null, ts: null, error: 'http 404 Not Found: no_service' } });
    await userEvent.click(within(send).getByRole('button', { name: 'Send' }));
    expect((await within(send).findByRole('alert')).textContent).toBe('Slack did not take the message: http 404 Not Found: no_service');
    native.on('slack_send', () => {
      throw 'vault is locked';
    });
    await userEvent.click(within(send).getByRole('button', { name: 'Send' }));
    await waitFor(() => expect(within(send).getByRole('alert').textContent).toBe('vault is locked'));

    await userEvent.click(within(hook).getByRole('button', { name: 'Remove' }));
    expect(native.callsOf('slack_remove_webhook')).toEqual([{}]);
    await within(hook).findByText('not stored');
  });

  it('names the route a message takes and shows a refused credential', async () => {
    slack = { webhook_configured: true, bot_configured: true };
    native.on('slack_store_bot_token', () => {
      throw 'invalid argument: slack bot token must start with xoxb- or xoxp-';
    });
    render(<IntegrationsPage />);
    const send = await screen.findByRole('form', { name: 'Send a Slack message' });
    expect(within(send).getByText('Goes through the webhook.')).toBeTruthy();
    await userEvent.type(within(send).getByLabelText('Channel'), '#dev');
    expect(within(send).getByText('Goes through the bot token.')).toBeTruthy();
    native.answer({ slack_send: { ok: true, channel: 'C01', ts: '17.5', error: null } });
    await userEvent.type(within(send).getByLabelText('Message'), 'deploy done');
    await userEvent.click(within(send).getByRole('button', { name: 'Send' }));
    expect(native.callsOf('slack_send')).toEqual([{ message: { text: 'deploy done', channel: '#dev' } }]);
    expect((await within(send).findByRole('status')).textContent).toBe('Sent to C01 (message 17.5).');

    const bot = screen.getByRole('form', { name: 'Bot token' });
    await userEvent.type(within(bot).getByLabelText('Bot or user token'), 'bad');
    await userEvent.click(within(bot).getByRole('button', { name: 'Store' }));
    expect((await within(bot).findByRole('alert')).textContent).toBe('invalid argument: slack bot token must start with xoxb- or xoxp-');
  });
});

describe('the issue trackers section', () => {
  it('saves a tracker with its token, lists issues with the filters and comments on one', async () => {
    render(<IntegrationsPage part="trackers" />);
    const form = await screen.findByRole('form', { name: 'GitHub settings' });
    await userEvent.type(within(form).getByLabelText('Repository (owner/repo)'), ' acme/web ');
    await userEvent.type(within(form).getByLabelText('Access token'), 'ghp_secret');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    expect(native.callsOf('issue_tracker_set_config')).toEqual([{ provider: 'github-issues', project: 'acme/web', baseUrl: null }]);
    expect(native.callsOf('issue_tracker_set_token')).toEqual([{ provider: 'github-issues', token: 'ghp_secret' }]);
    await within(form).findByText('Saved the GitHub settings.');
    expect(within(screen.getByRole('button', { name: /^GitHub/ })).getByText('configured')).toBeTruthy();
    expect((within(form).getByLabelText('Access token') as HTMLInputElement).value).toBe('');
    expect(document.body.innerHTML).not.toContain('ghp_secret');

    native.answer({
      github_list_issues: [issue(12, 'Crash on start', { assignee: 'ann', labels: ['bug'] }), issue(14, 'Slow list')],
      github_post_comment: { id: '99', url: 'https://github.com/acme/web/issues/12#c99' },
    });
    const filters = screen.getByRole('form', { name: 'GitHub issue filters' });
    await userEvent.type(within(filters).getByLabelText('State'), 'open');
    await userEvent.type(within(filters).getByLabelText('Title contains'), 'crash');
    await userEvent.click(within(filters).getByRole('button', { name: 'List issues' }));
    expect(native.callsOf('github_list_issues')).toEqual([{ query: { state: 'open', assignee: null, text: 'crash', limit: 50 } }]);
    const list = await screen.findByRole('list', { name: 'GitHub issue list' });
    expect(screen.getByText('2 issues.')).toBeTruthy();
    expect(within(list).getByText('Crash on start')).toBeTruthy();
    expect(within(list).getByText('ann')).toBeTruthy();

    await userEvent.click(within(list).getAllByRole('button', { name: 'Comment' })[0]);
    const comment = screen.getByRole('form', { name: 'Comment on #12' });
    await userEvent.type(within(comment).getByLabelText('Comment'), 'On it');
    await userEvent.click(within(comment).getByRole('button', { name: 'Post comment' }));
    expect(native.callsOf('github_post_comment')).toEqual([{ issueId: '12', body: 'On it' }]);
    expect((await within(comment).findByRole('status')).textContent).toContain('Commented on #12.');
  });

  it('shows a refused base address and a failed list in the tracker’s words; Linear has no assignee filter', async () => {
    statuses.linear = { project: 'ENG', base_url: null, configured: true };
    native.on('issue_tracker_set_config', () => {
      throw 'invalid argument: tracker base url must be an https address without login, query or fragment';
    });
    native.on('linear_list_issues', () => {
      throw 'linear http 401 Unauthorized: bad key';
    });
    render(<IntegrationsPage part="trackers" />);
    await userEvent.click(await screen.findByRole('button', { name: /^Linear/ }));
    const form = await screen.findByRole('form', { name: 'Linear settings' });
    expect((within(form).getByLabelText('Team key') as HTMLInputElement).value).toBe('ENG');
    await userEvent.type(within(form).getByLabelText('API base address'), 'http://linear.test');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    expect((await within(form).findByRole('alert')).textContent).toBe(
      'invalid argument: tracker base url must be an https address without login, query or fragment',
    );
    const filters = screen.getByRole('form', { name: 'Linear issue filters' });
    expect(within(filters).queryByLabelText('Assignee')).toBeNull();
    await userEvent.click(within(filters).getByRole('button', { name: 'List issues' }));
    expect((await screen.findByText('linear http 401 Unauthorized: bad key')).getAttribute('role')).toBe('alert');
  });

  it('says the token was forgotten when the base address moves to another server, and asks for it again', async () => {
    statuses['gitlab-issues'] = { project: 'grp/app', base_url: 'https://gitlab.a.test', configured: true };
    // The native side forgets a token whose origin is not the new address's.
    native.on('issue_tracker_set_config', (a: Record<string, unknown>) => {
      statuses['gitlab-issues'] = { project: 'grp/app', base_url: a.baseUrl as string, configured: false };
      return statuses['gitlab-issues'];
    });
    render(<IntegrationsPage part="trackers" />);
    await userEvent.click(await screen.findByRole('button', { name: /^GitLab/ }));
    const form = await screen.findByRole('form', { name: 'GitLab settings' });
    const base = within(form).getByLabelText('API base address');
    await userEvent.clear(base);
    await userEvent.type(base, 'https://gitlab.b.test');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    await within(form).findByText(
      'Saved the GitLab settings. The saved token was for the old address, so it was removed: enter it again for the new one.',
    );
    expect(native.callsOf('issue_tracker_set_token')).toEqual([]);
    expect(within(screen.getByRole('button', { name: /^GitLab/ })).queryByText('configured')).toBeNull();

    // Entered with the new address, it is stored and the note is the plain one.
    await userEvent.type(within(form).getByLabelText('Access token'), 'glpat-new');
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    await within(form).findByText('Saved the GitLab settings.');
    expect(native.callsOf('issue_tracker_set_token')).toEqual([{ provider: 'gitlab-issues', token: 'glpat-new' }]);
  });

  it('says a locked vault is locked, and the token entered again unlocks it and reads the settings again', async () => {
    let locked = true;
    statuses['github-issues'] = { project: null, base_url: null, configured: true };
    native.answer({
      idle_lock_get: () => ({ idle_lock_minutes: 30, vault_state: { locked, idle_minutes: 30, last_activity_ms: 1 } }),
      github_list_issues: () => {
        if (locked) throw 'vault is locked';
        return [issue(12, 'Crash on start')];
      },
      issue_tracker_set_token: (a: Record<string, unknown>) => {
        locked = false;
        statuses[String(a.provider)] = { project: 'acme/web', base_url: null, configured: true };
        return null;
      },
    });
    render(<IntegrationsPage part="trackers" />);
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(within(screen.getByRole('button', { name: /^GitHub/ })).getByText('locked')).toBeTruthy();
    expect(within(screen.getByRole('form', { name: 'GitHub settings' })).queryByText('not configured')).toBeNull();
    const filters = screen.getByRole('form', { name: 'GitHub issue filters' });
    await userEvent.click(within(filters).getByRole('button', { name: 'List issues' }));
    expect((await screen.findByText('vault is locked')).getAttribute('role')).toBe('alert');

    await userEvent.type(within(notice).getByLabelText('Access token'), 'ghp_again');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect(native.callsOf('issue_tracker_set_token')).toEqual([{ provider: 'github-issues', token: 'ghp_again' }]);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    const form = screen.getByRole('form', { name: 'GitHub settings' });
    await waitFor(() => expect((within(form).getByLabelText('Repository (owner/repo)') as HTMLInputElement).value).toBe('acme/web'));
    expect(within(screen.getByRole('button', { name: /^GitHub/ })).getByText('configured')).toBeTruthy();
    await userEvent.click(within(filters).getByRole('button', { name: 'List issues' }));
    expect(await screen.findByText('Crash on start')).toBeTruthy();
    expect(document.body.innerHTML).not.toContain('ghp_again');
  });
});

describe('the chat section with the vault locked', () => {
  it('offers only the stored credentials to unlock it with', async () => {
    let locked = true;
    slack = { webhook_configured: true, bot_configured: false };
    native.answer({
      idle_lock_get: () => ({ idle_lock_minutes: 5, vault_state: { locked, idle_minutes: 5, last_activity_ms: 1 } }),
      slack_store_webhook: () => {
        locked = false;
        return null;
      },
    });
    render(<IntegrationsPage />);
    const notice = await screen.findByRole('region', { name: 'Vault locked' });
    expect(notice.textContent).toContain('after 5 minutes without use');
    expect(within(notice).queryByLabelText('Secret')).toBeNull();
    expect(within(screen.getByRole('form', { name: 'Incoming webhook' })).getByText('locked')).toBeTruthy();
    expect(within(screen.getByRole('form', { name: 'Bot token' })).getByText('not stored')).toBeTruthy();
    await userEvent.type(within(notice).getByLabelText('Webhook address'), 'https://hooks.slack.com/services/T/B/y');
    await userEvent.click(within(notice).getByRole('button', { name: 'Unlock' }));
    expect(native.callsOf('slack_store_webhook')).toEqual([{ url: 'https://hooks.slack.com/services/T/B/y' }]);
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Vault locked' })).toBeNull());
    expect(within(screen.getByRole('form', { name: 'Incoming webhook' })).getByText('stored')).toBeTruthy();
  });
});
