// The developer toolbox's commands and records: the automation store (scripts, macros,
// watchers, workflows with their graphs, templates, variables), the outside service connections
// and what they read or send, the package registry lookups, and the code, release and
// infrastructure tools.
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

export interface CodeSearchHit {
  file: string;
  line: number;
  preview: string;
}

export interface CodeSymbolHit extends CodeSearchHit {
  kind: string;
  name: string;
}

export interface CodeIntelStatus {
  repo: string;
  lsif_files: string[];
  scip_files: string[];
  tantivy_index_path: string | null;
  treesitter_supported: boolean;
}

export interface CodemodRunResult {
  tool: string;
  repo: string;
  command: string[];
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

export interface RefactorChange {
  repo: string;
  file: string;
  replacements: number;
  sample_before: string | null;
  sample_after: string | null;
}

export interface TestImpactResult {
  changed_files: string[];
  suggested_tests: string[];
  method: string;
}

export interface TestSnapshotFile {
  path: string;
  framework: string;
  size: number;
  modified_ts: number;
}

export interface CoverageOverlay {
  file: string;
  total_lines: number;
  covered_lines: number;
  uncovered_lines: number[];
}

export interface DependencyBotStatus {
  source: string;
  config_present: boolean;
  path: string | null;
}

export interface ChangesetEntry {
  file: string;
  front_matter: string;
  body: string;
}

export interface ReleasePleaseStatus {
  config_present: boolean;
  manifest_present: boolean;
  repo: string;
}

export interface SemverAdvice {
  current: string;
  next_major: string;
  next_minor: string;
  next_patch: string;
  recommended: string;
  reason: string;
}

export interface CommitLintResult {
  ok: boolean;
  category: string | null;
  scope: string | null;
  breaking: boolean;
  subject: string | null;
  reason: string | null;
}

export interface ManagedHookStatus {
  repo: string;
  hook: string;
  installed: boolean;
  managed: boolean;
  content_preview: string | null;
}

export interface CiConfigSummary {
  kind: string;
  files: string[];
  job_names: string[];
}

/** A tool run: a local CI job or an infrastructure tool. */
export interface IacRunResult {
  kind: string;
  stdout: string;
  stderr: string;
  exit_code: number | null;
  command: string[];
}

export interface ImageScanResult {
  image: string;
  scanner: string;
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

export interface ContainerBuildResult {
  repo: string;
  tag: string;
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

export interface BuildCacheStatus {
  repo: string;
  sccache_env: string | null;
  mold_present: boolean;
  bazel_cache_dir: string | null;
}

export interface MonorepoTask {
  source: string;
  name: string;
  depends_on: string[];
  file: string;
}

export interface IacFinding {
  kind: string;
  path: string;
  preview: string;
}

export interface EnvStatus {
  repo: string;
  pixi: boolean;
  mise: boolean;
  asdf: boolean;
  devbox: boolean;
  nix_flake: boolean;
  direnv: boolean;
}

export type SearchMode = 'text' | 'symbol' | 'pattern';
export type CodemodTool = 'comby' | 'ast-grep' | 'jscodeshift' | 'gritql';
export type CiKind = 'github-actions' | 'gitlab-ci';
export type IacKind = 'terraform-plan' | 'pulumi-preview' | 'ansible-run' | 'k8s-apply';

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

  searchText: (repo: string, query: string, limit: number) => invoke<CodeSearchHit[]>('code_plaintext_search', { repo, query, limit }),
  searchSymbols: (repo: string, query: string, limit: number) => invoke<CodeSymbolHit[]>('code_symbol_search', { repo, query, limit }),
  searchPattern: (repo: string, pattern: string, limit: number) =>
    invoke<CodeSearchHit[]>('code_treesitter_search', { repo, pattern, limit }),
  codeIntel: (repo: string) => invoke<CodeIntelStatus>('code_intel_status', { repo }),
  codemod: (tool: CodemodTool, repo: string, args: string[]) => invoke<CodemodRunResult>('codemod_run', { tool, repo, args }),
  refactorPreview: (repos: string[], find: string, replace: string, glob: string | null) =>
    invoke<RefactorChange[]>('multi_repo_refactor_preview', { repos, find, replace, glob }),
  refactorApply: (repos: string[], find: string, replace: string, glob: string | null) =>
    invoke<number>('multi_repo_refactor_apply', { repos, find, replace, glob }),
  testImpact: (repo: string, changedFiles: string[]) => invoke<TestImpactResult>('test_impact', { repo, changedFiles }),
  snapshots: (repo: string) => invoke<TestSnapshotFile[]>('test_snapshot_files', { repo }),
  coverage: (repo: string, file: string) => invoke<CoverageOverlay>('coverage_overlay', { repo, file }),

  dependencyBots: (repo: string) => invoke<DependencyBotStatus[]>('renovate_dependabot_status', { repo }),
  changesets: (repo: string) => invoke<ChangesetEntry[]>('changesets_status', { repo }),
  releasePlease: (repo: string) => invoke<ReleasePleaseStatus>('release_please_status', { repo }),
  semverAdvise: (current: string, commits: string[]) => invoke<SemverAdvice>('semver_advise', { current, commits }),
  commitLint: (message: string) => invoke<CommitLintResult>('commit_lint', { message }),
  hookStatus: (repo: string, hook: string) => invoke<ManagedHookStatus>('managed_git_hook_status', { repo, hook }),
  hookInstall: (repo: string, hook: string, command: string) =>
    invoke<ManagedHookStatus>('managed_git_hook_install', { repo, hook, command }),
  hookUninstall: (repo: string, hook: string) => invoke<ManagedHookStatus>('managed_git_hook_uninstall', { repo, hook }),

  ciInspect: (repo: string) => invoke<CiConfigSummary[]>('ci_inspect', { repo }),
  ciRunLocal: (kind: CiKind, repo: string, job: string) => invoke<IacRunResult>('ci_run_local', { kind, repo, job }),
  imageScan: (image: string) => invoke<ImageScanResult>('image_vuln_scan', { image }),
  containerBuild: (repo: string, tag: string, dockerfile: string | null) =>
    invoke<ContainerBuildResult>('container_build', { repo, tag, dockerfile }),
  buildCache: (repo: string) => invoke<BuildCacheStatus>('build_cache_status', { repo }),
  monorepoTasks: (repo: string) => invoke<MonorepoTask[]>('monorepo_task_graph', { repo }),
  iacInspect: (repo: string) => invoke<IacFinding[]>('iac_inspect', { repo }),
  iacRun: (repo: string, kind: IacKind, path: string | null) => invoke<IacRunResult>('iac_run', { repo, kind, path }),
  envStatus: (repo: string) => invoke<EnvStatus>('env_status', { repo }),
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
