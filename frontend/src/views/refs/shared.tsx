// Pieces the branch, stash, tag, conflict, rebase and merge-request tabs share: loading a
// value for the shown repository, running one action at a time, and showing a git run.
import { useCallback, useEffect, useRef, useState, type DependencyList, type ReactNode } from 'react';
import { gitOk } from '../../api/commands';
import { cleanGitText } from '../../api/repo';
import { withoutGitHints } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import type { GitOutput } from '../../api/types';
import { onRepoChanged, samePath } from '../../state/repoChanges';
import './refs.css';

export interface Loaded<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/**
 * Loads a value for the shown repository and reloads it when `deps` change. Until the new
 * value has come, the old one is hidden: a list read for another repository (or for another
 * stash) must never be acted on here.
 */
export function useLoad<T>(load: () => Promise<T>, deps: DependencyList): Loaded<T> {
  const key = JSON.stringify(deps);
  const state = useAsync(async () => ({ key, value: await load() }), [...deps]);
  const { reload } = state;
  return {
    data: state.data?.key === key ? state.data.value : null,
    error: state.error,
    loading: state.loading,
    reload: useCallback(() => void reload(), [reload]),
  };
}

/** Reads again whenever the repository is changed, here or anywhere else in the window. */
export function useReloadOnChange(repoPath: string, ...reloads: (() => void)[]): void {
  const latest = useRef(reloads);
  latest.current = reloads;
  useEffect(
    () =>
      onRepoChanged((p) => {
        if (samePath(p, repoPath)) latest.current.forEach((reload) => reload());
      }),
    [repoPath],
  );
}

export interface Actions {
  /** The key of the action that runs now, if any. */
  busy: string | null;
  error: unknown;
  clearError: () => void;
  /** Runs `work` unless another action runs; true when it ended without an error. */
  run: (key: string, work: () => Promise<void>) => Promise<boolean>;
}

/**
 * One action at a time per view, so a double click never sends the same change twice. Every button
 * of the view is disabled while it runs, and the window's engine takes the focus off a disabled
 * control: a button pressed from the keyboard gets the focus back once the action is over, when it
 * is still there (a view moves it elsewhere itself when the button went away with the action).
 */
export function useActions(): Actions {
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const running = useRef(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const run = useCallback(async (key: string, work: () => Promise<void>) => {
    if (running.current) return false;
    const pressed = document.activeElement instanceof HTMLButtonElement ? document.activeElement : null;
    running.current = true;
    setBusy(key);
    setError(null);
    try {
      await work();
      return true;
    } catch (e) {
      if (live.current) setError(e);
      return false;
    } finally {
      running.current = false;
      if (live.current) {
        setBusy(null);
        if (pressed) giveFocusBack(pressed);
      }
    }
  }, []);
  const clearError = useCallback(() => setError(null), []);
  return { busy, error, clearError, run };
}

/** Once the view has drawn its buttons enabled again: the focus back on `pressed` if it was lost. */
function giveFocusBack(pressed: HTMLButtonElement) {
  setTimeout(() => {
    const a = document.activeElement;
    const lost = !a || a === document.body || !a.isConnected || a === pressed || (a instanceof HTMLButtonElement && a.disabled);
    if (lost && pressed.isConnected && !pressed.disabled && a !== pressed) pressed.focus();
  }, 0);
}

/** What one git run printed, with its exit code; a failed run is marked as such. */
export function GitOutputView({ out, title, stepsShown = false }: { out: GitOutput; title: string; /** The window offers the next steps itself. */ stepsShown?: boolean }) {
  const ok = gitOk(out);
  const joined = [cleanGitText(out.stdout).trim(), cleanGitText(out.stderr).trim()].filter(Boolean).join('\n');
  const text = stepsShown ? withoutGitHints(joined) : joined;
  return (
    <section className={`rf-output ${ok ? 'rf-output-ok' : 'rf-output-bad'}`} aria-label={title} role={ok ? 'status' : 'alert'}>
      <div className="rf-output-head">
        <span>{ok ? `${title}: done` : `${title}: failed (exit code ${out.exit_code ?? 'none'})`}</span>
        <code className="rf-output-cmd">{out.command}</code>
      </div>
      {text && <pre className="rf-output-text">{text}</pre>}
    </section>
  );
}

/** A note that stays until it is dismissed: results the user must not miss. */
export function Notice({
  tone,
  children,
  onDismiss,
}: {
  tone: 'ok' | 'warn';
  children: ReactNode;
  onDismiss?: () => void;
}) {
  return (
    <div className={`rf-notice rf-notice-${tone}`} role="status">
      <div className="rf-notice-body">{children}</div>
      {onDismiss && (
        <button type="button" className="rf-notice-close" aria-label="Dismiss" onClick={onDismiss}>
          ×
        </button>
      )}
    </div>
  );
}

/** Case-insensitive match of a filter text against any of the given texts. */
export function matchesFilter(filter: string, ...texts: (string | null | undefined)[]): boolean {
  const needle = filter.trim().toLowerCase();
  if (!needle) return true;
  return texts.some((t) => t?.toLowerCase().includes(needle));
}

/** A labelled checkbox, the one kind of option box these views use. */
export function Check({ checked, onChange, children }: { checked: boolean; onChange: (value: boolean) => void; children: ReactNode }) {
  return (
    <label className="rf-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {children}
    </label>
  );
}
