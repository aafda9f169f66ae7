// The logic behind the conflict and rebase views, apart from the components.
import type { StoppedOp } from '../../api/refs';
import type { RebaseAction, RebaseStep } from '../../api/types';

/** True when a text still holds a conflict block, which saving would commit as file content. */
export function hasConflictMarkers(text: string): boolean {
  return /^<{7}(?: |$)/m.test(text) && /^={7}$/m.test(text) && /^>{7}(?: |$)/m.test(text);
}

export interface SideLabels {
  ours: string;
  theirs: string;
}

/**
 * What "ours" and "theirs" mean for the operation that stopped. In a rebase they are the other
 * way round from what people expect: ours is the base being built on, theirs the own commit
 * being replayed.
 */
export function sideLabels(op: StoppedOp | null): SideLabels {
  switch (op) {
    case 'rebase':
      return { ours: 'Base (rebasing onto)', theirs: 'Your commit' };
    case 'cherry-pick':
      return { ours: 'Current branch', theirs: 'Picked commit' };
    case 'revert':
      return { ours: 'Current branch', theirs: 'Reverted commit' };
    default:
      return { ours: 'Current branch', theirs: 'Incoming branch' };
  }
}

/** The actions the plan editor offers, with what each does to its commit. */
export const rebaseActions: { action: RebaseAction; label: string }[] = [
  { action: 'pick', label: 'pick: keep' },
  { action: 'edit', label: 'edit: stop after it' },
  { action: 'squash', label: 'squash: fold into previous' },
  { action: 'fixup', label: 'fixup: fold, drop message' },
  { action: 'drop', label: 'drop: leave out' },
];

const folding = new Set(['squash', 'fixup']);

/**
 * Why a plan cannot run, or null when it can. The first kept commit cannot be folded: there is
 * nothing before it in the plan to fold into, and git would stop half-way with the branch
 * rewritten up to that point.
 */
export function planProblem(plan: RebaseStep[]): string | null {
  if (plan.length === 0) return 'The plan is empty.';
  const kept = plan.filter((s) => s.action !== 'drop');
  if (kept.length === 0) return 'Every commit is set to drop; keep at least one.';
  if (folding.has(kept[0].action))
    return `The first kept commit (${kept[0].short_oid}) cannot be a ${kept[0].action}: there is no earlier commit to fold it into.`;
  return null;
}

/** The plan with the step at `from` moved to `to`; out-of-range moves leave it unchanged. */
export function moveStep(plan: RebaseStep[], from: number, to: number): RebaseStep[] {
  if (from === to || from < 0 || to < 0 || from >= plan.length || to >= plan.length) return plan;
  const next = plan.slice();
  const [step] = next.splice(from, 1);
  next.splice(to, 0, step);
  return next;
}

/** True when the plan is still the proposed one: same commits, same order, same actions. */
export function planUnchanged(proposed: RebaseStep[], plan: RebaseStep[]): boolean {
  return proposed.length === plan.length && plan.every((s, i) => s.oid === proposed[i].oid && s.action === proposed[i].action);
}
