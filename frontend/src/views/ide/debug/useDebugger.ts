// The debugger of one repository as the IDE view holds it: the state the native side reports
// (asked again every second only while a session runs or is paused, and after every action),
// the breakpoints the editor's gutter shows and switches, and where the program stands.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { EditorGutter, LineHighlight } from '../../../monaco/CodeView';
import { useAsync } from '../../../lib/useAsync';
import { errorText } from '../../../lib/format';
import { debugApi, type DebugBreakpoint, type DebugSessionDetail, type DebugState } from './debugApi';

export const DEBUG_POLL_MS = 1000;

export interface Debugger {
  state: DebugState | undefined;
  error: string | null;
  loading: boolean;
  reload: () => Promise<void>;
  /** Adds or removes the breakpoint at a line; its failure goes to `toggleError`. */
  toggle: (rel: string, line: number) => Promise<void>;
  toggleError: string | null;
  /** The session the panel shows: the one chosen, else the newest. */
  session: DebugSessionDetail | null;
  choose: (sessionId: string) => void;
}

/** `trusted`: the user's trust decision once it is known (undefined while it is read). */
export function useDebugger(repoPath: string, trusted: boolean | undefined): Debugger {
  const state = useAsync(() => debugApi.state(repoPath), [repoPath]);
  const [toggleError, setToggleError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const sessions = state.data?.sessions ?? [];
  const live = sessions.some((s) => s.status === 'running' || s.status === 'paused');
  const { reload } = state;

  // The trust banner changes what the debugger may do: ask again when it does.
  const seenTrust = useRef(trusted);
  useEffect(() => {
    const before = seenTrust.current;
    seenTrust.current = trusted;
    if (before !== undefined && before !== trusted) void reload();
  }, [trusted, reload]);

  // One request at a time: the next poll is asked for only once the last one has answered.
  useEffect(() => {
    if (!live) return;
    let stopped = false;
    let timer = 0;
    const tick = async () => {
      await reload();
      if (!stopped) timer = window.setTimeout(tick, DEBUG_POLL_MS);
    };
    timer = window.setTimeout(tick, DEBUG_POLL_MS);
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, [live, reload]);

  const toggle = useCallback(
    async (rel: string, line: number) => {
      setToggleError(null);
      try {
        const breakpoints = await debugApi.toggleBreakpoint(repoPath, rel, line);
        if (state.data) state.set({ ...state.data, breakpoints });
        else await reload();
      } catch (e) {
        setToggleError(`The breakpoint at ${rel}:${line} could not be changed: ${errorText(e)}`);
      }
    },
    [repoPath, state, reload],
  );

  const session = sessions.find((s) => s.id === chosen) ?? sessions.find((s) => s.id === state.data?.active_session_id) ?? null;
  return { state: state.data, error: state.error, loading: state.loading, reload, toggle, toggleError, session, choose: setChosen };
}

/** Where the shown session's program stands: its top frame, while it is paused inside the repository. */
export function pausedAt(session: DebugSessionDetail | null): { rel: string; line: number } | null {
  const top = session?.status === 'paused' ? session.stack[0] : undefined;
  return top?.rel_path && top.line ? { rel: top.rel_path, line: top.line } : null;
}

function breakpointTitle(bp: DebugBreakpoint): string {
  if (!bp.enabled) return `Breakpoint at line ${bp.line} (disabled)`;
  if (bp.verified === true) return `Breakpoint at line ${bp.line}`;
  if (bp.verified === false) return `Breakpoint at line ${bp.line}, not verified${bp.message ? `: ${bp.message}` : ''}`;
  return `Breakpoint at line ${bp.line}, not yet confirmed by a debug adapter`;
}

export function breakpointClass(bp: DebugBreakpoint): string {
  if (!bp.enabled) return 'qm-breakpoint qm-breakpoint-disabled';
  return bp.verified === false ? 'qm-breakpoint qm-breakpoint-unverified' : 'qm-breakpoint';
}

/** The gutter and the paused line of one file in the editor. */
export function editorDebugView(debug: Debugger, rel: string): { gutter: EditorGutter; highlights: LineHighlight[] } {
  const marks = (debug.state?.breakpoints ?? [])
    .filter((bp) => bp.rel_path === rel)
    .map((bp) => ({ line: bp.line, className: breakpointClass(bp), title: breakpointTitle(bp) }));
  const at = pausedAt(debug.session);
  const highlights = at && at.rel === rel ? [{ startLine: at.line, endLine: at.line, className: 'qm-debug-current-line', gutterClassName: 'qm-debug-current-gutter' }] : [];
  return { gutter: { marks, label: 'Toggle breakpoint', onToggle: (line) => void debug.toggle(rel, line) }, highlights };
}
