// The developer toolbox's commands and records: the automation store (scripts, macros,
// watchers, workflows with their graphs, templates, variables), the outside service connections
// and what they read or send, and the package registry lookups.
import { invoke } from '../ipc';

export interface UserScript {
  id: string;
  name: string;
  language: string;
  source: string;
  created_ts: number;
}

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface AutomationMacro {
  id: string;
  name: string;
  steps: JsonValue[];
}

export interface AutomationWatcher {
  id: string;
  kind: string;
  target: string;
  event: string;
  workflow_id: string;
  enabled: boolean;
  last_fired_ts: number | null;
}

export interface ToolboxWorkflow {
  id: string;
  name: string;
  yaml: string;
  created_ts: number;
  updated_ts: number;
}

export interface PipelineTemplate {
  id: string;
  name: string;
  category: string;
  yaml: string;
}

export interface WorkflowValidation {
  ok: boolean;
  step_count: number;
  has_conditions: boolean;
  has_loops: boolean;
  has_variables: boolean;
  uses_secrets: boolean;
  errors: string[];
}

export interface VisualGraph {
  workflow_id: string;
  nodes: JsonValue[];
  edges: JsonValue[];
}

export interface TrackerConfig {
  configured: boolean;
  project: string | null;
  base_url: string | null;
  extra: string | null;
}

export interface TrackerItem {
  key: string;
  title: string;
  state: string;
  url: string;
  provider: string;
}

export interface CalendarEvent {
  id: string;
  title: string;
  start: string;
  end: string;
  url: string | null;
  provider: string;
}

export interface ChatSendResult {
  ok: boolean;
  provider: string;
  detail: string | null;
}

export interface RegistryVersionInfo {
  registry: string;
  name: string;
  current_version: string | null;
  url: string;
  error: string | null;
}

export const toolboxApi = {
  scripts: () => invoke<UserScript[]>('user_script_list'),
  scriptSave: (name: string, language: string, source: string) =>
    invoke<UserScript>('user_script_save', { name, language, source }),
  scriptDelete: (id: string) => invoke<null>('user_script_delete', { id }),
  scriptRun: (id: string) => invoke<string>('user_script_eval', { id }),

  macros: () => invoke<AutomationMacro[]>('automation_macro_list'),
  macroSave: (name: string, steps: JsonValue[]) => invoke<AutomationMacro>('automation_macro_save', { name, steps }),
  macroDelete: (id: string) => invoke<null>('automation_macro_delete', { id }),

  watchers: () => invoke<AutomationWatcher[]>('automation_watcher_list'),
  watcherAdd: (kind: string, target: string, event: string, workflowId: string) =>
    invoke<AutomationWatcher>('automation_watcher_add', { kind, target, event, workflowId }),
  watcherRemove: (id: string) => invoke<null>('automation_watcher_remove', { id }),
  watcherSetEnabled: (id: string, enabled: boolean) => invoke<null>('automation_watcher_set_enabled', { id, enabled }),
  watcherFire: (id: string) => invoke<null>('automation_watcher_fire', { id }),

  workflows: () => invoke<ToolboxWorkflow[]>('automation_workflow_list'),
  workflowValidate: (yaml: string) => invoke<WorkflowValidation>('automation_workflow_validate', { yaml }),
  workflowSave: (name: string, yaml: string) => invoke<ToolboxWorkflow>('automation_workflow_save', { name, yaml }),
  workflowDelete: (id: string) => invoke<null>('automation_workflow_delete', { id }),
  templates: () => invoke<PipelineTemplate[]>('pipeline_template_list'),
  templateDelete: (id: string) => invoke<null>('pipeline_template_delete', { id }),
  graphLoad: (workflowId: string) => invoke<VisualGraph | null>('visual_workflow_load', { workflowId }),
  graphSave: (graph: VisualGraph) => invoke<null>('visual_workflow_save', { graph }),

  vars: () => invoke<Record<string, string>>('automation_var_list'),
  varSet: (key: string, value: string) => invoke<null>('automation_var_set', { key, value }),
  varRemove: (key: string) => invoke<null>('automation_var_remove', { key }),

  connections: () => invoke<Record<string, TrackerConfig>>('service_connection_list_all'),
  connectionStatus: (provider: string) => invoke<TrackerConfig>('service_connection_status', { provider }),
  connectionSetConfig: (provider: string, project: string | null, baseUrl: string | null, extra: string | null) =>
    invoke<TrackerConfig>('service_connection_set_config', { provider, project, baseUrl, extra }),
  connectionSetToken: (provider: string, token: string) => invoke<null>('service_connection_set_token', { provider, token }),

  workItems: (command: WorkItemCommand, limit: number, jql?: string | null) =>
    invoke<TrackerItem[]>(command, command === 'jira_list_issues' ? { limit, jql: jql ?? null } : { limit }),
  calendar: (command: 'google_calendar_list' | 'outlook_calendar_list', limit: number) => invoke<CalendarEvent[]>(command, { limit }),
  send: (command: ChatCommand, text: string, channel?: string | null) =>
    invoke<ChatSendResult>(command, command === 'mattermost_send' ? { text, channel: channel ?? null } : { text }),

  registry: (command: RegistryCommand, args: Record<string, string>) => invoke<RegistryVersionInfo>(command, args),
};

export type WorkItemCommand =
  | 'jira_list_issues'
  | 'bitbucket_list_issues'
  | 'asana_list_tasks'
  | 'trello_list_cards'
  | 'clickup_list_tasks'
  | 'monday_list_items'
  | 'notion_list_pages';

export type ChatCommand = 'telegram_send' | 'rocketchat_send' | 'mattermost_send' | 'msteams_send' | 'discord_send';

export type RegistryCommand =
  | 'registry_npm'
  | 'registry_pypi'
  | 'registry_crates'
  | 'registry_maven'
  | 'registry_docker_hub'
  | 'registry_homebrew'
  | 'registry_ghcr';
