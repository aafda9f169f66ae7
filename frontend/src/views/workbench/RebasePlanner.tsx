// The interactive-rebase planner: the commits a rebase onto a base would replay, reordered by
// dragging (or Up/Down), each with its action, then applied with git. Git's output is shown;
// a plan git refused or stopped in leaves the repository as git left it.
import { useState, type DragEvent } from 'react';
import { workbenchApi } from '../../api/commands';
import type { GitOpResult, RebaseAction, RebaseTodo, RebaseTodoEntry } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { errorText } from '../../lib/format';
import { GitOpOutput } from './GitOpOutput';

export const ACTIONS: RebaseAction[] = ['pick', 'reword', 'edit', 'squash', 'fixup', 'drop'];

/** The list with the entry at `from` moved to `to`. */
export function moved<T>(list: T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return list;
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

export function RebasePlanner({ repoPath, onChanged }: { repoPath: string; onChanged?: () => void }) {
  const [base, setBase] = useState('HEAD~5');
  const [todo, setTodo] = useState<RebaseTodo | null>(null);
  const [entries, setEntries] = useState<RebaseTodoEntry[]>([]);
  const [dragged, setDragged] = useState<number | null>(null);
  const [busy, setBusy] = useState<'propose' | 'apply' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<GitOpResult | null>(null);

  async function propose(keepResult = false) {
    setBusy('propose');
    setError(null);
    if (!keepResult) setResult(null);
    try {
      const t = await workbenchApi.rebaseTodo(repoPath, base);
      setTodo(t);
      setEntries(t.entries);
    } catch (e) {
      setError(errorText(e));
      setTodo(null);
      setEntries([]);
    } finally {
      setBusy(null);
    }
  }

  async function apply() {
    if (!todo) return;
    setBusy('apply');
    setError(null);
    setResult(null);
    try {
      const r = await workbenchApi.rebaseApply(
        repoPath,
        todo.base,
        entries.map((e) => ({ action: e.action, oid: e.oid })),
      );
      setResult(r);
      onChanged?.();
    } catch (e) {
      setError(errorText(e));
      setBusy(null);
      return;
    }
    await propose(true);
  }

  function setAction(i: number, action: RebaseAction) {
    setEntries((list) => list.map((e, k) => (k === i ? { ...e, action } : e)));
  }

  function onDrop(e: DragEvent, to: number) {
    e.preventDefault();
    const raw = e.dataTransfer?.getData('text/x-qm-plan');
    const from = raw ? Number(raw) : dragged;
    setDragged(null);
    if (from === null || Number.isNaN(from)) return;
    setEntries((list) => moved(list, from, to));
  }

  const changed = todo !== null && JSON.stringify(entries.map((e) => [e.action, e.oid])) !== JSON.stringify(todo.entries.map((e) => [e.action, e.oid]));
  return (
    <section className="ins-chart wb-section" aria-label="Rebase planner">
      <h3 className="ins-chart-title">Rebase planner</h3>
      <form
        className="ins-summary"
        onSubmit={(e) => {
          e.preventDefault();
          void propose();
        }}
      >
        <label>
          Onto <input aria-label="Rebase base" value={base} onChange={(e) => setBase(e.target.value)} size={16} />
        </label>
        <Button type="submit" busy={busy === 'propose'} disabled={busy !== null || base.trim() === ''}>
          Propose plan
        </Button>
        {todo && (
          <Button variant="primary" onClick={() => void apply()} busy={busy === 'apply'} disabled={busy !== null || entries.length === 0}>
            Apply{changed ? '' : ' as is'}
          </Button>
        )}
      </form>
      <ErrorText error={error} />
      {todo && entries.length === 0 && <p className="ins-empty">No commits between this base and HEAD.</p>}
      {entries.length > 0 && (
        <ol className="wb-plan" aria-label="Rebase plan">
          {entries.map((e, i) => (
            <li
              key={e.oid}
              className={`wb-plan-row wb-action-${e.action}${dragged === i ? ' wb-dragged' : ''}`}
              draggable
              data-oid={e.oid}
              onDragStart={(ev) => {
                ev.dataTransfer?.setData('text/x-qm-plan', String(i));
                setDragged(i);
              }}
              onDragOver={(ev) => ev.preventDefault()}
              onDrop={(ev) => onDrop(ev, i)}
              onDragEnd={() => setDragged(null)}
            >
              <span className="wb-handle" aria-hidden="true">
                ⠿
              </span>
              <select aria-label={`Action for ${e.short_oid}`} value={e.action} onChange={(ev) => setAction(i, ev.target.value as RebaseAction)}>
                {ACTIONS.map((a) => (
                  <option key={a} value={a}>
                    {a}
                  </option>
                ))}
              </select>
              <code>{e.short_oid}</code>
              <span className="ins-path" title={e.message}>
                {e.message}
              </span>
              <span className="ins-num">{e.author}</span>
              <Button small variant="ghost" aria-label={`Move ${e.short_oid} up`} disabled={i === 0} onClick={() => setEntries((l) => moved(l, i, i - 1))}>
                Up
              </Button>
              <Button
                small
                variant="ghost"
                aria-label={`Move ${e.short_oid} down`}
                disabled={i === entries.length - 1}
                onClick={() => setEntries((l) => moved(l, i, i + 1))}
              >
                Down
              </Button>
            </li>
          ))}
        </ol>
      )}
      <GitOpOutput result={result} label="Rebase output" stepsShown />
    </section>
  );
}
