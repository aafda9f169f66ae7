// The team integrations' commands and records: Slack (a webhook address or a bot token, a message
// sent through either) and the issue trackers GitHub, GitLab and Linear (settings kept in the
// desktop keyring, issue lists, comments, commits linked to issues).
import { invoke } from '../ipc';

export interface SlackStatus {
  webhook_configured: boolean;
  bot_configured: boolean;
}

export interface SlackMessage {
  text: string;
  channel?: string | null;
  username?: string | null;
  icon_emoji?: string | null;
}

export interface SlackSendResult {
  ok: boolean;
  channel: string | null;
  ts: string | null;
  error: string | null;
}

export type TrackerId = 'github-issues' | 'gitlab-issues' | 'linear';

export interface IssueTrackerStatus {
  project: string | null;
  base_url: string | null;
  configured: boolean;
}

export interface IssueTrackerQuery {
  project?: string | null;
  state?: string | null;
  assignee?: string | null;
  text?: string | null;
  limit?: number;
}

export interface TrackerIssue {
  id: string;
  key: string;
  title: string;
  state: string;
  url: string;
  assignee: string | null;
  labels: string[];
  updated_at: string | null;
  provider: TrackerId;
}

export interface TrackerIssueRef {
  id: string;
  url: string | null;
}

export interface CommitLinkResult {
  provider: TrackerId;
  issue_id: string;
  commit: string;
  comment: TrackerIssueRef | null;
}

/** What the page says about each tracker and which commands answer for it. */
export interface TrackerInfo {
  id: TrackerId;
  name: string;
  /** What the project setting holds there. */
  project: string;
  projectHint: string;
  /** The API root asked for when no base address is stored. */
  baseHint: string;
  token: string;
  /** The filters its list takes. */
  filters: { state: boolean; assignee: boolean; text: boolean };
  /** An example issue id for the comment and link forms. */
  issueExample: string;
  commands: {
    list: 'github_list_issues' | 'gitlab_list_issues' | 'linear_list_issues';
    comment: 'github_post_comment' | 'gitlab_post_comment' | 'linear_post_comment';
    link: 'github_link_commit' | 'gitlab_link_commit' | 'linear_link_commit';
  };
}

export const trackers: TrackerInfo[] = [
  {
    id: 'github-issues',
    name: 'GitHub',
    project: 'Repository (owner/repo)',
    projectHint: 'acme/web',
    baseHint: 'https://api.github.com, or https://HOST/api/v3 for an enterprise server',
    token: 'Access token',
    filters: { state: true, assignee: true, text: true },
    issueExample: '#12',
    commands: { list: 'github_list_issues', comment: 'github_post_comment', link: 'github_link_commit' },
  },
  {
    id: 'gitlab-issues',
    name: 'GitLab',
    project: 'Project (id or group/repo)',
    projectHint: 'group/app',
    baseHint: 'https://gitlab.com, or your server’s address',
    token: 'Access token',
    filters: { state: true, assignee: true, text: true },
    issueExample: '#3',
    commands: { list: 'gitlab_list_issues', comment: 'gitlab_post_comment', link: 'gitlab_link_commit' },
  },
  {
    id: 'linear',
    name: 'Linear',
    project: 'Team key',
    projectHint: 'ENG',
    baseHint: 'https://api.linear.app',
    token: 'API key',
    filters: { state: true, assignee: false, text: true },
    issueExample: 'ENG-42 or the issue’s id',
    commands: { list: 'linear_list_issues', comment: 'linear_post_comment', link: 'linear_link_commit' },
  },
];

export const integrationsApi = {
  slackStatus: () => invoke<SlackStatus>('slack_status'),
  slackStoreWebhook: (url: string) => invoke<null>('slack_store_webhook', { url }),
  slackStoreBotToken: (token: string) => invoke<null>('slack_store_bot_token', { token }),
  slackRemoveWebhook: () => invoke<null>('slack_remove_webhook'),
  slackRemoveBotToken: () => invoke<null>('slack_remove_bot_token'),
  slackSend: (message: SlackMessage) => invoke<SlackSendResult>('slack_send', { message }),

  trackerStatus: (provider: TrackerId) => invoke<IssueTrackerStatus>('issue_tracker_status', { provider }),
  trackerSetConfig: (provider: TrackerId, project: string | null, baseUrl: string | null) =>
    invoke<IssueTrackerStatus>('issue_tracker_set_config', { provider, project, baseUrl }),
  trackerSetToken: (provider: TrackerId, token: string) => invoke<null>('issue_tracker_set_token', { provider, token }),
  listIssues: (tracker: TrackerInfo, query: IssueTrackerQuery) => invoke<TrackerIssue[]>(tracker.commands.list, { query }),
  postComment: (tracker: TrackerInfo, issueId: string, body: string) =>
    invoke<TrackerIssueRef>(tracker.commands.comment, { issueId, body }),
  linkCommit: (tracker: TrackerInfo, issueId: string, commit: string, note: string | null) =>
    invoke<CommitLinkResult>(tracker.commands.link, { issueId, commit, note }),
};
