// The logic behind the conflict and rebase views, apart from the components.
import type { StoppedOp } from '../../api/refs';
import type { RebaseAction, RebaseStep } from '../../api/types';

/**
 * True when a text still holds a conflict block, which saving would commit as file content. Git
 * ends its marker lines with CR LF in files that use them, so a marker line may end in a CR.
 */
export function hasConflictMarkers(text: string): boolean {
  return /^<{7}(?: |\r?$)/m.test(text) && /^={7}\r?$/m.test(text) && /^>{7}(?: |\r?$)/m.test(text);
}

export interface SideLabels {
  ours: string;
  theirs: string;
}

/** What is known of the two sides by name: the checked-out branch and git's label of the other side. */
export interface SideNames {
  branch?: string | null;
  incoming?: string | null;
}

// The labels used when a side's name is not known; they read as common nouns in a sentence.
const generic = new Set(['Current branch', 'Incoming branch', 'Base (rebasing onto)', 'Your commit', 'Picked commit', 'Reverted commit']);

/**
 * A side's label inside a sentence: the generic words in lower case ("your commit 1a2b3c4"),
 * names exactly as they are.
 */
export function sidePhrase(label: string): string {
  for (const g of generic) {
    if (label === g || label.startsWith(`${g} `)) return g.toLowerCase() + label.slice(g.length);
  }
  return label;
}

// The abbreviated commit id in a label such as "1a2b3c4 (Fix the parser)" or "parent of 1a2b3c4 (...)".
function commitIdIn(label: string): string | null {
  return /\b[0-9a-f]{7,40}\b/.exec(label)?.[0] ?? null;
}

/**
 * What "ours" and "theirs" mean for the operation that stopped, by name where it is known. In a
 * rebase they are the other way round from what people expect: ours is the base being built on,
 * theirs the own commit being replayed. A merge's other side is named as it was given to git
 * (a branch name, usually), which git writes after its closing conflict marker.
 */
export function sideLabels(op: StoppedOp | null, names: SideNames = {}): SideLabels {
  const branch = names.branch || null;
  const incoming = names.incoming?.trim() || null;
  const commit = incoming ? commitIdIn(incoming) : null;
  switch (op) {
    case 'rebase':
      return { ours: 'Base (rebasing onto)', theirs: commit ? `Your commit ${commit}` : 'Your commit' };
    case 'cherry-pick':
      return { ours: branch ?? 'Current branch', theirs: commit ? `Picked commit ${commit}` : 'Picked commit' };
    case 'revert':
      return { ours: branch ?? 'Current branch', theirs: commit ? `Reverted commit ${commit}` : 'Reverted commit' };
    default: {
      const ours = branch ?? 'Current branch';
      // Two sides with one name (a branch merged into itself by another path) would be unreadable.
      const theirs = incoming && incoming !== 'HEAD' && incoming !== ours ? incoming : 'Incoming branch';
      return { ours, theirs };
    }
  }
}

/** One conflict block of a text, with its three parts. Line numbers count from 1. */
export interface ConflictHunk {
  /** The line of the opening "<<<<<<<" marker and of the closing ">>>>>>>" marker. */
  startLine: number;
  endLine: number;
  /** The line of the "|||||||" marker when the block carries the common ancestor's lines. */
  baseLine: number | null;
  /** The line of the "=======" separator. */
  separatorLine: number;
  ours: string;
  base: string | null;
  theirs: string;
  /** The names git wrote after the opening and the closing marker. */
  oursLabel: string;
  theirsLabel: string;
}

/** How one conflict block is settled: one side, or both (ours first, as git's union does). */
export type HunkChoice = 'ours' | 'theirs' | 'both';

const openMarker = /^<{7}(?: (.*))?$/;
const baseMarker = /^\|{7}(?: .*)?$/;
const separator = /^={7}$/;
const closeMarker = /^>{7}(?: (.*))?$/;

// The text as lines that keep their own line ends, so a rebuilt text keeps them byte for byte.
function linesOf(text: string): string[] {
  return text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
}

function bare(line: string): string {
  return line.replace(/\r?\n$/, '');
}

interface Block extends ConflictHunk {
  /** Index of the first and last line of the block in the line list. */
  from: number;
  to: number;
}

function blocks(lines: string[]): Block[] {
  const out: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const open = openMarker.exec(bare(lines[i]));
    if (!open) {
      i += 1;
      continue;
    }
    let base = -1;
    let sep = -1;
    let close = -1;
    let j = i + 1;
    for (; j < lines.length; j += 1) {
      const l = bare(lines[j]);
      if (openMarker.test(l)) break; // a new block starts: this one was never closed
      if (sep < 0 && base < 0 && baseMarker.test(l)) base = j;
      else if (sep < 0 && separator.test(l)) sep = j;
      else if (sep >= 0 && closeMarker.test(l)) {
        close = j;
        break;
      }
    }
    if (close < 0) {
      i = j;
      continue;
    }
    const oursEnd = base >= 0 ? base : sep;
    out.push({
      from: i,
      to: close,
      startLine: i + 1,
      endLine: close + 1,
      baseLine: base >= 0 ? base + 1 : null,
      separatorLine: sep + 1,
      ours: lines.slice(i + 1, oursEnd).join(''),
      base: base >= 0 ? lines.slice(base + 1, sep).join('') : null,
      theirs: lines.slice(sep + 1, close).join(''),
      oursLabel: open[1] ?? '',
      theirsLabel: closeMarker.exec(bare(lines[close]))?.[1] ?? '',
    });
    i = close + 1;
  }
  return out;
}

/** The complete conflict blocks of a text, in order. A block missing a marker is left as text. */
export function conflictHunks(text: string): ConflictHunk[] {
  return blocks(linesOf(text)).map(({ from: _from, to: _to, ...hunk }) => hunk);
}

/**
 * The text with some of its conflict blocks settled: `choices[i]` settles the i-th block (as
 * `conflictHunks` counts them); blocks without a choice stay as they are, markers and all, so
 * the leftover-marker check still sees them.
 */
export function settleHunks(text: string, choices: Partial<Record<number, HunkChoice>>): string {
  const lines = linesOf(text);
  const found = blocks(lines);
  let out = '';
  let at = 0;
  found.forEach((b, i) => {
    const choice = choices[i];
    if (!choice) return;
    out += lines.slice(at, b.from).join('');
    // Both sides end in a line end (a marker line follows each), so they join line by line.
    out += choice === 'ours' ? b.ours : choice === 'theirs' ? b.theirs : b.ours + b.theirs;
    at = b.to + 1;
  });
  return out + lines.slice(at).join('');
}

/** The names git wrote on the markers of the first conflict block, if the text has one. */
export function markerLabels(text: string): { ours: string; theirs: string } | null {
  const first = conflictHunks(text)[0];
  return first ? { ours: first.oursLabel, theirs: first.theirsLabel } : null;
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
