// The IDE debugger's records and one call per command it answers. Keys of the arguments are
// exactly the ones each command reads; records keep the native field names.
import { invoke } from '../../../ipc';

export interface DebugBlocker {
  id: string;
  message: string;
  severity: 'warning' | 'info' | string;
  adapter_id: string | null;
  config_id?: string | null;
  fix_hint: string | null;
}

export interface DebugAdapter {
  id: string;
  label: string;
  kind: string;
  priority: number;
  available: boolean;
  runtime_available: boolean;
  adapter_available: boolean;
  runtime_command: string[];
  adapter_command: string[] | null;
  version: null;
  detail: string | null;
  setup_hint: string | null;
  blockers: DebugBlocker[];
}

export interface DebugLaunchConfig {
  id: string;
  label: string;
  adapter_id: string;
  type: string;
  request: string;
  program: string | null;
  cwd: string;
  args: string[];
  env: Record<string, string>;
  source: string | null;
  status: 'ready' | 'blocked';
  blockers: DebugBlocker[];
}

export interface DebugBreakpoint {
  id: string;
  repo_path: string;
  rel_path: string;
  abs_path: string;
  line: number;
  column: number | null;
  condition: string | null;
  hit_condition: string | null;
  log_message: string | null;
  enabled: boolean;
  verified: boolean | null;
  message: string | null;
}

export interface DebugSession {
  id: string;
  repo_path: string;
  adapter_id: string;
  adapter_label: string;
  config_id: string;
  label: string;
  status: 'running' | 'exited' | 'stopped';
  pid: number | null;
  started_at: string;
  last_activity_at: string;
  idle_ms: number;
  event_count: number;
  last_error: string | null;
}

export interface DebugThread {
  id: number;
  name: string;
  stopped: boolean;
  reason: string | null;
}

export interface DebugFrame {
  id: number;
  name: string;
  rel_path: string | null;
  source_path: string | null;
  line: number | null;
  column: number | null;
}

export interface DebugScope {
  id: number;
  variables_reference: number;
  name: string;
  expensive: boolean;
}

export interface DebugVariable {
  name: string;
  value: string;
  type: string | null;
  evaluate_name: string | null;
  variables_reference: number;
}

export interface DebugConsoleEntry {
  id: string;
  session_id: string;
  category: string;
  text: string;
  timestamp: string;
  source: string;
}

export interface DebugEventEntry {
  id: string;
  session_id: string;
  event: string;
  body: unknown;
  timestamp: string;
}

/** One session as the state view shows it, with a live look into its adapter. */
export interface DebugSessionDetail {
  id: string;
  config_id: string;
  adapter_id: string;
  label: string;
  status: 'running' | 'paused' | 'exited' | 'stopped';
  started_at: string;
  stopped_at: string | null;
  stop_reason: string | null;
  active_thread_id: number | null;
  active_frame_id: number | null;
  threads: DebugThread[];
  stack: DebugFrame[];
  scopes: DebugScope[];
  variables: DebugVariable[];
  console: DebugConsoleEntry[];
  events: DebugEventEntry[];
  last_error: string | null;
}

export interface DebugState {
  repo_path: string;
  checked_at: string;
  adapters: DebugAdapter[];
  launch_configs: DebugLaunchConfig[];
  selected_config_id: string | null;
  sessions: DebugSessionDetail[];
  active_session_id: string | null;
  breakpoints: DebugBreakpoint[];
  blockers: DebugBlocker[];
  console: DebugConsoleEntry[];
  events: DebugEventEntry[];
}

export type DebugAction = 'continue' | 'pause' | 'step_over' | 'step_in' | 'step_out' | 'stop';

export interface DebugControlResult {
  message: string | null;
  raw?: unknown;
  session: DebugSessionDetail;
  status: 'running' | 'error' | 'stopped';
}

export interface DebugEvaluation {
  expression: string;
  result: string;
  type: string | null;
  variables_reference: number | null;
  named_variables: number | null;
  indexed_variables: number | null;
  frame_id: number | null;
  raw: unknown;
}

export const debugApi = {
  state: (repoPath: string) => invoke<DebugState>('ide_debugger_state', { repoPath }),
  start: (repoPath: string, configId: string, relPath: string | null = null) =>
    invoke<DebugSession>('ide_debugger_start', { repoPath, configId, relPath, extraArguments: null }),
  control: (repoPath: string, action: DebugAction, sessionId: string) =>
    invoke<DebugControlResult>('ide_debugger_control', { repoPath, action, sessionId }),
  toggleBreakpoint: (repoPath: string, relPath: string, line: number) =>
    invoke<DebugBreakpoint[]>('ide_debugger_toggle_breakpoint', { repoPath, relPath, line }),
  evaluate: (repoPath: string, sessionId: string, expression: string, frameId: number | null) =>
    invoke<DebugEvaluation>('ide_debugger_evaluate', { repoPath, sessionId, expression, frameId }),
};
