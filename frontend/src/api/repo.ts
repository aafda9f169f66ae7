// The working-tree side of one repository: what its changes view asks of the native side and
// how the answers are read. The plain calls live in ./commands; this file adds the readings
// that more than a single call needs (remote runs, the push gate).
import { api } from './commands';
import type { FileEntry, FileStatusGroups, GitOutput, PushCheckResult, PushDecision, SecretFinding } from './types';

export type RemoteOp = 'fetch' | 'pull' | 'push';

export interface RemoteOutcome {
  ok: boolean;
  /** What git said, for the user: the failure text when it failed. */
  text: string;
  command: string;
}

/**
 * A remote run answers with git's output even when git failed, so success is read from the
 * exit code alone: a non-zero code or a run ended by a signal is a failure, with git's own words.
 */
export function remoteOutcome(out: GitOutput): RemoteOutcome {
  const ok = out.exit_code === 0;
  const said = [out.stderr.trim(), out.stdout.trim()].filter(Boolean);
  let text: string;
  if (ok) text = said.join('\n') || 'Done.';
  else if (said.length > 0) text = said.join('\n');
  else if (out.exit_code === null) text = 'git was stopped before it finished.';
  else text = `git ended with exit code ${out.exit_code}.`;
  return { ok, text, command: out.command };
}

/** While offline mode is on, a remote run is saved for later instead of run; that is no failure. */
export function savedForLater(errorText: string): boolean {
  return errorText.startsWith('Offline mode is on, so this ');
}

export async function runRemote(path: string, op: RemoteOp, opts: { force?: boolean; rebase?: boolean } = {}) {
  let out: GitOutput;
  if (op === 'fetch') out = await api.fetch(path);
  else if (op === 'pull') out = await api.pull(path, { ff_only: false, rebase: !!opts.rebase });
  else out = await api.push(path, !!opts.force);
  return remoteOutcome(out);
}

/** What the push gate said about a push the user is about to start. */
export type GateVerdict =
  | { kind: 'allow' }
  /** Refused outright; no confirmation can waive it. */
  | { kind: 'refused'; reasons: string[]; decision: PushDecision }
  /** Allowed once the user confirms (also for flagged secrets, after review). */
  | { kind: 'confirm'; reasons: string[]; decision: PushDecision; findings: SecretFinding[] }
  /** Needs the second-factor challenge, which this window cannot hold. */
  | { kind: 'second-factor'; reasons: string[]; decision: PushDecision };

export function gateVerdict(res: PushCheckResult): GateVerdict {
  if (res.allow || !res.error) return { kind: 'allow' };
  const d = res.error;
  const reasons = d.reasons.length > 0 ? d.reasons : ['This push needs your confirmation.'];
  if (d.kind === 'SecretsFound') return { kind: 'confirm', reasons, decision: d, findings: d.secret_findings };
  if (d.kind !== null) return { kind: 'refused', reasons, decision: d };
  if (d.require_2fa) return { kind: 'second-factor', reasons, decision: d };
  return { kind: 'confirm', reasons, decision: d, findings: [] };
}

export function checkPush(path: string, branch: string | null, force: boolean): Promise<GateVerdict> {
  return api.checkPush(path, branch, force, false).then(gateVerdict);
}

/**
 * Records the user's yes for the next push of this repository. The gate answers with a fresh
 * evaluation; anything but "allowed" means the yes was not recorded and the push must not start.
 */
export async function confirmPush(path: string, branch: string | null, force: boolean): Promise<GateVerdict> {
  return gateVerdict(await api.checkPush(path, branch, force, true));
}

export type ChangeGroup = keyof FileStatusGroups;

export const changeGroups: { id: ChangeGroup; title: string }[] = [
  { id: 'conflicted', title: 'Conflicted' },
  { id: 'staged', title: 'Staged' },
  { id: 'unstaged', title: 'Changes' },
  { id: 'untracked', title: 'Untracked' },
];

/** The letter of the side a group shows: the index's change for staged rows, else the work tree's. */
function sideLetter(entry: FileEntry, group: ChangeGroup): string {
  const code = entry.status_code.padEnd(2, ' ');
  return (group === 'staged' ? code[0] : code[1]).trim();
}

/**
 * The diff a row of a group shows: the index against HEAD for staged rows, else the work tree
 * against the index. The old name is passed only when that side holds the rename.
 */
export function diffFor(path: string, group: ChangeGroup, entry: FileEntry) {
  const renamedHere = sideLetter(entry, group) === 'R';
  return api.diffPair(path, entry.path, group === 'staged', renamedHere ? entry.old_path : null);
}

/**
 * The paths an action on rows of a group must name. A rename on the side the group shows is two
 * paths to git (the old name going, the new one coming), so both are named or half of it stays.
 */
export function actionPaths(entries: FileEntry[], group: ChangeGroup): string[] {
  const out: string[] = [];
  for (const e of entries) {
    out.push(e.path);
    if (e.old_path && sideLetter(e, group) === 'R' && !out.includes(e.old_path)) out.push(e.old_path);
  }
  return out;
}

const marks: Record<string, string> = {
  A: 'added',
  M: 'modified',
  D: 'deleted',
  R: 'renamed',
  T: 'type changed',
};

/** A one-letter mark for a row: the change of the side its group shows. */
export function changeMark(entry: FileEntry, group: ChangeGroup): { letter: string; label: string } {
  if (group === 'conflicted' || entry.is_conflicted) return { letter: 'C', label: 'conflicted' };
  if (group === 'untracked') return { letter: 'U', label: 'untracked' };
  const letter = sideLetter(entry, group);
  if (marks[letter]) return { letter, label: marks[letter] };
  return { letter: 'M', label: 'modified' };
}
