// The rebase plan editor: propose the commits since a base, reorder them and choose what
// happens to each, then replay the plan. A rebase that stops is continued or aborted here too.
import { useState, type FormEvent, type KeyboardEvent } from 'react';
import { refsApi } from '../../api/refs';
import type { GitOutput, RebaseStep } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { GitOutputView, useActions, useLoad } from '../refs/shared';
import { moveStep, planProblem, planUnchanged, rebaseActions } from './conflicts';
import { OperationBar } from './OperationBar';
import '../refs/refs.css';

export function RebaseTab({ repoPath }: { repoPath: string }) {
  const state = useLoad(() => refsApi.mergeState(repoPath), [repoPath]);
  const actions = useActions();
  const confirm = useConfirm();
  const [base, setBase] = useState('');
  const [plannedBase, setPlannedBase] = useState<string | null>(null);
  const [proposed, setProposed] = useState<RebaseStep[]>([]);
  const [plan, setPlan] = useState<RebaseStep[] | null>(null);
  const [output, setOutput] = useState<GitOutput | null>(null);

  const load = (e: FormEvent) => {
    e.preventDefault();
    const b = base.trim();
    if (!b) return;
    actions.run('plan', async () => {
      setOutput(null);
      const steps = await refsApi.rebasePlan(repoPath, b);
      setPlannedBase(b);
      setProposed(steps);
      setPlan(steps);
    });
  };

  const setAction = (i: number, action: string) => setPlan((p) => p && p.map((s, j) => (j === i ? { ...s, action } : s)));
  const move = (from: number, to: number) => setPlan((p) => p && moveStep(p, from, to));
  const onRowKey = (e: KeyboardEvent, i: number) => {
    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
    e.preventDefault();
    const to = e.key === 'ArrowUp' ? i - 1 : i + 1;
    move(i, to);
    // Keep the focus on the moved row so it can be moved again.
    requestAnimationFrame(() => document.getElementById(`rf-step-${to}`)?.focus());
  };

  const problem = plan ? planProblem(plan) : null;
  const running = actions.busy === 'run';

  const run = async () => {
    if (!plan || !plannedBase || problem) return;
    const yes = await confirm({
      title: 'Rewrite these commits?',
      message: `${plural(plan.filter((s) => s.action !== 'drop').length, 'commit')} will be replayed on ${plannedBase}; the branch gets new commit ids. Commits already pushed will differ from the remote afterwards.`,
      confirmLabel: 'Run rebase',
    });
    if (!yes) return;
    await actions.run('run', async () => {
      setOutput(null);
      const out = await refsApi.rebaseRun(repoPath, plannedBase, plan);
      setOutput(out);
      if (out.exit_code === 0) {
        setPlan(null);
        setProposed([]);
      }
      state.reload();
    });
  };

  return (
    <div className="rf-tab" aria-label="Rebase">
      {state.data && <OperationBar repoPath={repoPath} state={state.data} onChanged={state.reload} />}
      {state.data?.rebasing && state.data.remaining_conflicts > 0 && (
        <p className="rf-muted">Resolve the conflicted files under Conflicts, then continue the rebase.</p>
      )}
      <ErrorText error={state.error} />

      <form className="rf-form" onSubmit={load} aria-label="Plan a rebase">
        <label className="rf-check">
          Rebase onto
          <input
            className="rf-input rf-input-mono"
            value={base}
            onChange={(e) => setBase(e.target.value)}
            placeholder="origin/main or HEAD~3"
            aria-label="Base revision"
          />
        </label>
        <Button type="submit" disabled={!base.trim() || actions.busy !== null || !!state.data?.rebasing} busy={actions.busy === 'plan'}>
          Plan commits
        </Button>
      </form>
      <ErrorText error={actions.error} />
      {output && <GitOutputView title="Rebase" out={output} stepsShown />}

      {state.loading && !state.data && <Spinner label="Loading" />}
      {!plan && !output && (
        <EmptyState title="No plan yet">Name the commit or branch to rebase onto; the commits since then are listed to reorder, fold or leave out.</EmptyState>
      )}
      {plan && (
        <>
          <h3 className="rf-subheading">
            {plural(plan.length, 'commit')} onto <span className="rf-mono">{plannedBase}</span>, oldest first
          </h3>
          <ol className="rf-list" aria-label="Rebase plan">
            {plan.map((s, i) => (
              <li
                key={s.oid}
                id={`rf-step-${i}`}
                tabIndex={-1}
                className={`rf-row rf-plan-row${s.action === 'drop' ? ' rf-plan-drop' : ''}${s.action === 'squash' || s.action === 'fixup' ? ' rf-plan-folded' : ''}`}
                onKeyDown={(e) => onRowKey(e, i)}
              >
                <select className="rf-select" value={s.action} onChange={(e) => setAction(i, e.target.value)} aria-label={`Action for ${s.short_oid}`}>
                  {rebaseActions.map((a) => (
                    <option key={a.action} value={a.action}>
                      {a.label}
                    </option>
                  ))}
                </select>
                <span className="rf-mono rf-muted">{s.short_oid}</span>
                <span className="rf-plan-summary" title={s.body}>
                  {s.summary}
                </span>
                <span className="rf-row-actions">
                  <Button small variant="ghost" disabled={i === 0} onClick={() => move(i, i - 1)} aria-label={`Move ${s.short_oid} up`} title="Move up (Alt+↑)">
                    ↑
                  </Button>
                  <Button small variant="ghost" disabled={i === plan.length - 1} onClick={() => move(i, i + 1)} aria-label={`Move ${s.short_oid} down`} title="Move down (Alt+↓)">
                    ↓
                  </Button>
                </span>
              </li>
            ))}
          </ol>
          {problem && (
            <div className="rf-notice rf-notice-warn" role="status">
              {problem}
            </div>
          )}
          <div className="rf-toolbar">
            <Button variant="primary" onClick={run} disabled={!!problem || actions.busy !== null} busy={running}>
              Run rebase
            </Button>
            <Button onClick={() => setPlan(proposed)} disabled={planUnchanged(proposed, plan) || actions.busy !== null}>
              Reset plan
            </Button>
            <Button variant="ghost" onClick={() => setPlan(null)} disabled={actions.busy !== null}>
              Discard plan
            </Button>
          </div>
        </>
      )}
    </div>
  );
}
