// What the bridge's clients may learn of the window: the view in front of the user, and each step
// of a batch over many repositories as it happens. The native side only stores what it is sent;
// the window decides when. View changes come in bursts (a click changes the route and then the
// batch state), so they go out together after a short pause, and a state equal to the last one
// sent is not sent again.
import { invoke, listen } from '../ipc';
import type { BatchProgress } from '../api/types';
import type { Route } from './app';

/** The view state the bridge serves; an absent member is one the window does not know. */
export interface McpUiState {
  view?: string;
  selected_repo?: string;
  selected_repo_name?: string;
  current_tab?: string;
  search?: string;
  status_filter?: string;
  log_open?: boolean;
  settings_open?: boolean;
  help_open?: boolean;
  palette_open?: boolean;
  batch_running?: string;
}

/** One entry of the bridge's operation log; `ts` in milliseconds since the Unix epoch. */
export interface McpLogEntry {
  id: string;
  ts: number;
  repo: string;
  op: string;
  stage: string;
  stdout: string;
  stderr: string;
  exit_code: number | null;
  error: string | null;
}

export const PUBLISH_DELAY_MS = 200;

/** The part of the view state a route describes. */
export function uiStateOfRoute(route: Route): McpUiState {
  const ui: McpUiState = { view: route.view, settings_open: route.view === 'settings' };
  if (route.view === 'repo') {
    ui.selected_repo = route.path;
    ui.selected_repo_name = route.path.replace(/\/+$/, '').split('/').pop() || route.path;
  }
  return ui;
}

type SendState = (ui: McpUiState) => Promise<unknown>;

/** Gathers parts of the view state and sends the whole after a quiet `delayMs`. */
export class StatePublisher {
  private route: McpUiState = {};
  private batch: McpUiState = {};
  private lastSent: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly send: SendState,
    private readonly delayMs = PUBLISH_DELAY_MS,
  ) {}

  setRoute(route: Route): void {
    this.route = uiStateOfRoute(route);
    this.schedule();
  }

  /** The operation of the batch that is running; nothing once it has finished. */
  setBatchRunning(op: string | null): void {
    this.batch = op ? { batch_running: op } : {};
    this.schedule();
  }

  /** Sends what is pending at once. */
  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const ui: McpUiState = { ...this.route, ...this.batch };
    const text = JSON.stringify(ui);
    if (text === this.lastSent) return;
    this.lastSent = text;
    // A native side without the bridge has nothing to keep; the next change tries again.
    this.send(ui).catch(() => {
      if (this.lastSent === text) this.lastSent = null;
    });
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private schedule(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), this.delayMs);
  }
}

let sequence = 0;

/** The operation-log entry of one batch step. */
export function logEntryOf(p: BatchProgress, now: number = Date.now()): McpLogEntry {
  sequence += 1;
  return {
    id: `batch-${now}-${sequence}`,
    ts: now,
    repo: p.path,
    op: p.op,
    stage: p.stage,
    stdout: p.stdout,
    stderr: p.stderr,
    exit_code: p.exit_code,
    error: p.error,
  };
}

const sendState: SendState = (ui) => invoke<null>('mcp_publish_state', { ui: ui as Record<string, unknown> });
const sendLogEntry = (entry: McpLogEntry) =>
  invoke<null>('mcp_publish_log_entry', { entry: entry as unknown as Record<string, unknown> });

/**
 * Publishes the route through `publisher` and every batch step to the operation log; resolves to
 * the function that stops. Batch steps also mark a batch as running until its "batch::done".
 */
export async function watchBatches(publisher: StatePublisher): Promise<() => void> {
  const stopProgress = await listen<BatchProgress>('batch::progress', (p) => {
    publisher.setBatchRunning(p.op);
    sendLogEntry(logEntryOf(p)).catch(() => undefined);
  });
  const stopDone = await listen<unknown>('batch::done', () => publisher.setBatchRunning(null));
  return () => {
    void stopProgress();
    void stopDone();
  };
}

/** The window's publisher, sending through the native commands. */
export function createStatePublisher(): StatePublisher {
  return new StatePublisher(sendState);
}
