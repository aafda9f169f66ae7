// The IDE workspace of one repository: its records and one call per command it answers. Keys of
// the arguments are exactly the ones each command reads; records keep the native field names.
import { invoke } from '../ipc';
import type { RepoFileView } from './types';

export interface IdeWorkspaceState {
  repo_path: string;
  trusted: boolean;
  file_count: number;
  file_count_truncated: boolean;
  source_roots: string[];
  ignored_dirs: string[];
}

export interface IdeTrustStatus {
  repo_path: string;
  trusted: boolean;
  read_write_trusted: boolean;
  storage: 'user_config' | 'default';
  storage_path: string;
  updated_at: string | null;
}

export interface IdeGitFileStatus {
  repo_path: string;
  rel_path: string;
  status: 'clean' | 'staged' | 'unstaged' | 'staged_and_unstaged' | 'conflicted' | 'untracked' | 'ignored';
  index_status: string;
  worktree_status: string;
  raw: string;
}

export interface IdeGitFileActionResult {
  repo_path: string;
  rel_path: string;
  action: 'stage' | 'unstage' | 'discard';
  status: IdeGitFileStatus;
}

export interface IdeLocalHistorySnapshot {
  id: string;
  repo_path: string;
  rel_path: string;
  created_at: string;
  byte_len: number;
  content_sha256: string;
}

export interface IdeLocalHistoryContent {
  snapshot: IdeLocalHistorySnapshot;
  content: string;
}

export interface IdeCreateResult {
  repo_path: string;
  rel_path: string;
  abs_path: string;
  action: 'created' | 'overwritten';
  kind: 'file' | 'directory';
  bytes_written: number | null;
}

export interface IdeCopyResult {
  repo_path: string;
  from_rel_path: string;
  to_rel_path: string;
  from_abs_path: string;
  to_abs_path: string;
  kind: 'file';
  bytes_copied: number;
}

export interface IdeMoveResult {
  repo_path: string;
  from_rel_path: string;
  to_rel_path: string;
  from_abs_path: string;
  to_abs_path: string;
  kind: 'file' | 'directory';
}

export interface IdeDeleteResult {
  repo_path: string;
  rel_path: string;
  quarantined_rel_path: string;
  quarantined_abs_path: string;
  kind: 'file' | 'directory';
}

export interface IdeSearchMatch {
  rel_path: string;
  line_number: number;
  column: number;
  line_byte_offset: number;
  line_text: string;
  line_text_truncated: boolean;
}

export interface IdeSearchResult {
  repo_path: string;
  query: string;
  case_sensitive: boolean;
  results: IdeSearchMatch[];
  truncated: boolean;
  files_scanned: number;
  files_skipped: number;
}

export interface IdeReplaceMatch extends IdeSearchMatch {
  replacement_line_text: string;
}

export interface IdeReplaceFilePreview {
  rel_path: string;
  matches: IdeReplaceMatch[];
  match_count: number;
}

export interface IdeReplacePreview {
  repo_path: string;
  query: string;
  replacement: string;
  case_sensitive: boolean;
  files: IdeReplaceFilePreview[];
  total_matches: number;
  truncated: boolean;
  files_scanned: number;
  files_skipped: number;
}

export interface IdeReplaceApplyResult {
  preview: IdeReplacePreview;
  changed_files: { rel_path: string; replacements: number; bytes_written: number }[];
  total_replacements: number;
  bytes_written: number;
}

export interface IdeTask {
  id: string;
  label: string;
  kind: string;
  source: string;
  cwd_rel_path: string;
  command: string[];
  display_command: string;
  description: string | null;
  safe_to_run: boolean;
  safety_note: string;
}

export interface IdeTaskList {
  repo_path: string;
  tasks: IdeTask[];
  notes: string[];
  truncated: boolean;
}

export interface IdeTaskRunResult {
  task: IdeTask;
  stdout: string;
  stderr: string;
  exit_code: number | null;
  timed_out: boolean;
  duration_ms: number;
  stdout_truncated: boolean;
  stderr_truncated: boolean;
  /** The compiler-style errors and warnings in its output, files relative to the root. */
  problems: IdeDiagnostic[];
}

export interface IdeToolStatus {
  tool: string;
  available: boolean;
  version: string | null;
  command: string[];
  source: 'path' | 'node_modules' | 'vendor/bin';
  requires_trust: boolean;
}

export interface IdeLanguageToolStatus {
  language: string;
  detected: boolean;
  file_count: number;
  project_markers: string[];
  diagnostics: IdeToolStatus | null;
  formatter: IdeToolStatus | null;
  notes: string[];
}

export interface IdeLanguageToolReport {
  repo_path: string;
  trusted: boolean;
  languages: IdeLanguageToolStatus[];
}

export interface IdeDiagnostic {
  rel_path: string | null;
  language: string;
  severity: string;
  message: string;
  line: number | null;
  column: number | null;
  code: string | null;
  source: string;
}

export interface IdeToolRun {
  language: string;
  command: string[];
  display_command: string;
  executed: boolean;
  exit_code: number | null;
  timed_out: boolean;
  stdout_truncated: boolean;
  stderr_truncated: boolean;
  note: string;
}

export interface IdeProjectDiagnostics {
  repo_path: string;
  trusted: boolean;
  diagnostics: IdeDiagnostic[];
  notes: string[];
  tool_runs: IdeToolRun[];
  truncated: boolean;
}

export interface DirEntry {
  name: string;
  rel_path: string;
  is_dir: boolean;
  size: number;
  modified: number;
}

export interface DirListing {
  rel_path: string;
  entries: DirEntry[];
}

export interface LanguageServerCommand {
  language: string;
  command: string[];
  display_command: string;
  source: 'node_modules' | 'vendor/bin' | 'path';
  available: boolean;
  note: string;
}

export type LspLanguage = 'typescript' | 'javascript' | 'php' | 'json' | 'css' | 'html';

export interface LanguageServerStatus {
  repo_path: string;
  language: LspLanguage;
  trusted: boolean;
  status: 'running' | 'crashed' | 'stopped' | 'missing';
  command: LanguageServerCommand | null;
  pid: number | null;
  started_at: string | null;
  last_activity_at: string | null;
  idle_ms: number | null;
  last_error: string | null;
  exit_code: number | null;
  restart_count: number;
  events_queued: number;
  cached_diagnostic_files: number;
}

export interface LanguageServerDiagnostics {
  repo_path: string;
  language: string;
  uri: string;
  rel_path: string | null;
  version: number | null;
  /** The server's own diagnostic objects, as it sent them. */
  diagnostics: unknown[];
  diagnostic_count: number;
  truncated: boolean;
  updated_at: string;
}

export interface IdeLspResponse {
  repo_path: string;
  language: string;
  id: number;
  /** The server's whole JSON-RPC answer ("result" or "error"); null when none came in time. */
  response: { result?: unknown; error?: { code: number; message: string } } | null;
  timed_out: boolean;
}

export interface IdeSymbol {
  name: string;
  kind: string;
  language: string;
  rel_path: string;
  line: number;
  column: number;
  end_line: number;
  detail: string;
  container_name: string | null;
}

export interface IdeDefinition {
  rel_path: string;
  line: number;
  column: number;
  name: string;
  kind: string;
  language: string;
  detail: string;
}

export interface IdeDocumentSymbols {
  repo_path: string;
  rel_path: string;
  language: string;
  symbols: IdeSymbol[];
  truncated: boolean;
}

export interface IdeDefinitionLookup {
  repo_path: string;
  rel_path: string;
  language: string;
  symbol: string;
  definitions: IdeDefinition[];
  truncated: boolean;
}

export interface IdeHoverInfo {
  repo_path: string;
  rel_path: string;
  language: string;
  symbol: string;
  line: number;
  column: number;
  contents: string[];
  definitions: IdeDefinition[];
}

export const ideApi = {
  workspaceState: (repoPath: string) => invoke<IdeWorkspaceState>('ide_workspace_state', { repoPath }),
  trustStatus: (repoPath: string) => invoke<IdeTrustStatus>('ide_project_trust_status', { repoPath }),
  setTrust: (repoPath: string, trusted: boolean) => invoke<IdeTrustStatus>('ide_set_read_write_trust', { repoPath, trusted }),

  browseDir: (repoPath: string, rel: string) => invoke<DirListing>('repo_browse_dir', { path: repoPath, rel }),
  viewFile: (repoPath: string, rel: string) => invoke<RepoFileView>('repo_view_file', { path: repoPath, rel }),
  createFile: (repoPath: string, relPath: string, content: string, overwrite: boolean) =>
    invoke<IdeCreateResult>('ide_create_file', { repoPath, relPath, content, overwrite }),
  createDirectory: (repoPath: string, relPath: string) => invoke<IdeCreateResult>('ide_create_directory', { repoPath, relPath }),
  copyFile: (repoPath: string, fromRelPath: string, toRelPath: string) =>
    invoke<IdeCopyResult>('ide_copy_file', { repoPath, fromRelPath, toRelPath, overwrite: false }),
  movePath: (repoPath: string, fromRelPath: string, toRelPath: string) =>
    invoke<IdeMoveResult>('ide_move_path', { repoPath, fromRelPath, toRelPath }),
  deletePath: (repoPath: string, relPath: string) => invoke<IdeDeleteResult>('ide_delete_path', { repoPath, relPath }),

  snapshot: (repoPath: string, relPath: string, content: string) =>
    invoke<IdeLocalHistorySnapshot>('ide_file_snapshot', { repoPath, relPath, content }),
  historyList: (repoPath: string, relPath: string) => invoke<IdeLocalHistorySnapshot[]>('ide_local_history_list', { repoPath, relPath }),
  historyRead: (snapshotId: string) => invoke<IdeLocalHistoryContent>('ide_local_history_read', { snapshotId }),

  gitStage: (repoPath: string, relPath: string) => invoke<IdeGitFileActionResult>('ide_git_stage_file', { repoPath, relPath }),
  gitUnstage: (repoPath: string, relPath: string) => invoke<IdeGitFileActionResult>('ide_git_unstage_file', { repoPath, relPath }),
  gitDiscard: (repoPath: string, relPath: string) => invoke<IdeGitFileActionResult>('ide_git_discard_file', { repoPath, relPath }),

  search: (repoPath: string, query: string, caseSensitive: boolean, maxResults?: number) =>
    invoke<IdeSearchResult>('ide_search', { repoPath, query, caseSensitive, maxResults: maxResults ?? null }),
  replacePreview: (repoPath: string, query: string, replacement: string, caseSensitive: boolean, maxResults?: number) =>
    invoke<IdeReplacePreview>('ide_replace_preview', { repoPath, query, replacement, caseSensitive, maxResults: maxResults ?? null }),
  replaceApply: (repoPath: string, query: string, replacement: string, caseSensitive: boolean, expectedMatches: number, maxResults?: number) =>
    invoke<IdeReplaceApplyResult>('ide_replace_apply', {
      repoPath,
      query,
      replacement,
      caseSensitive,
      maxResults: maxResults ?? null,
      expectedMatches,
    }),

  detectTasks: (repoPath: string) => invoke<IdeTaskList>('ide_detect_tasks', { repoPath }),
  runTask: (repoPath: string, taskId: string, timeoutSecs?: number) =>
    invoke<IdeTaskRunResult>('ide_run_task', { repoPath, taskId, timeoutSecs: timeoutSecs ?? null }),
  languageTools: (repoPath: string) => invoke<IdeLanguageToolReport>('ide_language_tool_status', { repoPath }),
  diagnostics: (repoPath: string) => invoke<IdeProjectDiagnostics>('ide_project_diagnostics', { repoPath }),

  lspStart: (repoPath: string, language: string) => invoke<LanguageServerStatus>('ide_lsp_start', { repoPath, language }),
  lspNotify: (repoPath: string, language: string, method: string, params: unknown) =>
    invoke<LanguageServerStatus>('ide_lsp_notify', { repoPath, language, method, params }),
  lspRequest: (repoPath: string, language: string, method: string, params: unknown, timeoutMs?: number) =>
    invoke<IdeLspResponse>('ide_lsp_request', { repoPath, language, method, params, timeoutMs: timeoutMs ?? null }),
  lspDocumentSymbols: (repoPath: string, language: string, relPath: string, timeoutMs?: number) =>
    invoke<IdeLspResponse>('ide_lsp_document_symbols', { repoPath, language, relPath, timeoutMs: timeoutMs ?? null }),
  lspResolveCompletion: (repoPath: string, language: string, item: unknown, timeoutMs?: number) =>
    invoke<IdeLspResponse>('ide_lsp_completion_item_resolve', { repoPath, language, item, timeoutMs: timeoutMs ?? null }),
  lspDiagnostics: (repoPath: string, language?: string, relPath?: string) =>
    invoke<LanguageServerDiagnostics[]>('ide_lsp_list_diagnostics', { repoPath, language: language ?? null, relPath: relPath ?? null }),
  lspStatuses: (repoPath: string) => invoke<LanguageServerStatus[]>('ide_lsp_list_statuses', { repoPath }),

  documentSymbols: (repoPath: string, relPath: string, maxSymbols?: number) =>
    invoke<IdeDocumentSymbols>('ide_document_symbols', { repoPath, relPath, maxSymbols: maxSymbols ?? null }),
  hoverInfo: (repoPath: string, relPath: string, line: number, column: number) =>
    invoke<IdeHoverInfo>('ide_hover_info', { repoPath, relPath, line, column }),
  definitionLookup: (repoPath: string, relPath: string, line: number, column: number) =>
    invoke<IdeDefinitionLookup>('ide_definition_lookup', { repoPath, relPath, line, column }),
};
