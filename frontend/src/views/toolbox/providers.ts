// The fourteen outside services the toolbox connects to: what each is called, which settings
// it uses, what its secret is, and what the toolbox does with it.
import type { ChatCommand, WorkItemCommand } from '../../api/toolbox';

export type ProviderUse =
  | { kind: 'items'; command: WorkItemCommand }
  | { kind: 'calendar'; command: 'google_calendar_list' | 'outlook_calendar_list' }
  | { kind: 'chat'; command: ChatCommand };

export interface ProviderInfo {
  key: string;
  name: string;
  /** The label of each setting the provider uses; absent ones are not shown. */
  project?: string;
  baseUrl?: string;
  extra?: string;
  secret: string;
  use: ProviderUse;
}

export const providers: ProviderInfo[] = [
  { key: 'jira', name: 'Jira', project: 'Project key', baseUrl: 'Site address (https)', secret: 'API token', use: { kind: 'items', command: 'jira_list_issues' } },
  { key: 'bitbucket', name: 'Bitbucket', project: 'Workspace/repository', secret: 'Access token', use: { kind: 'items', command: 'bitbucket_list_issues' } },
  { key: 'notion', name: 'Notion', project: 'Database id', secret: 'Integration token', use: { kind: 'items', command: 'notion_list_pages' } },
  { key: 'trello', name: 'Trello', project: 'Board id', extra: 'App key', secret: 'Token', use: { kind: 'items', command: 'trello_list_cards' } },
  { key: 'asana', name: 'Asana', project: 'Project gid', secret: 'Access token', use: { kind: 'items', command: 'asana_list_tasks' } },
  { key: 'clickup', name: 'ClickUp', project: 'List id', secret: 'API token', use: { kind: 'items', command: 'clickup_list_tasks' } },
  { key: 'monday', name: 'Monday', project: 'Board id (a number)', secret: 'API token', use: { kind: 'items', command: 'monday_list_items' } },
  { key: 'discord', name: 'Discord', secret: 'Webhook address (https)', use: { kind: 'chat', command: 'discord_send' } },
  { key: 'ms-teams', name: 'Microsoft Teams', secret: 'Webhook address (https)', use: { kind: 'chat', command: 'msteams_send' } },
  { key: 'mattermost', name: 'Mattermost', secret: 'Webhook address (https)', use: { kind: 'chat', command: 'mattermost_send' } },
  { key: 'rocketchat', name: 'Rocket.Chat', secret: 'Webhook address (https)', use: { kind: 'chat', command: 'rocketchat_send' } },
  { key: 'telegram', name: 'Telegram', project: 'Chat id', secret: 'Bot token', use: { kind: 'chat', command: 'telegram_send' } },
  { key: 'google-calendar', name: 'Google Calendar', project: 'Calendar id (empty: primary)', secret: 'Access token', use: { kind: 'calendar', command: 'google_calendar_list' } },
  { key: 'outlook-365', name: 'Outlook 365', secret: 'Access token', use: { kind: 'calendar', command: 'outlook_calendar_list' } },
];
