// The working-tree side of one repository: what its changes view asks of the native side and
// how the answers are read. The plain calls live in ./commands; this file adds the readings
// that more than a single call needs (remote runs, the push gate, hunks, the merge message).
import { api } from './commands';
import { withoutTerminalSequences } from '../lib/format';
import type {
  FileEntry,
  FileStatusGroups,
  GitOutput,
  HunkAction,
  IdeGitDiffHunk,
  IdeGitDiffTarget,
  PushCheckResult,
  PushDecision,
  RepoStatus,
  SecretFinding,
} from './types';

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
  const said = [cleanGitText(out.stderr).trim(), cleanGitText(out.stdout).trim()].filter(Boolean);
  let text: string;
  if (ok) text = said.join('\n') || 'Done.';
  else if (said.length > 0) text = said.join('\n');
  else if (out.exit_code === null) text = 'git was stopped before it finished.';
  else text = `git ended with exit code ${out.exit_code}.`;
  return { ok, text, command: out.command };
}

/**
 * git's text as a terminal would leave it: control sequences (colours, "erase to the end of the
 * line") removed, and of a line redrawn with carriage returns (progress) only its last state.
 */
export function cleanGitText(text: string): string {
  return withoutTerminalSequences(text)
    .split('\n')
    .map((line) => {
      const parts = line.replace(/\r+$/, '').split('\r');
      return parts[parts.length - 1];
    })
    .join('\n');
}

/** While offline mode is on, a remote run is saved for later instead of run; that is no failure. */
export function savedForLater(errorText: string): boolean {
  return errorText.startsWith('Offline mode is on, so this ');
}

export async function runRemote(path: string, op: RemoteOp, opts: { force?: boolean; pull?: PullMode | null } = {}) {
  let out: GitOutput;
  if (op === 'fetch') out = await api.fetch(path);
  else if (op === 'pull') out = await pullWith(path, opts.pull ?? null);
  else out = await api.push(path, !!opts.force);
  return remoteOutcome(out);
}

/** How a pull combines a branch and its upstream when both have new commits. */
export type PullMode = 'merge' | 'rebase';

/**
 * A pull in the given mode. A plain pull of a diverged branch stops before it changes anything,
 * once it has fetched, when git has not been told how to combine the two; in merge mode that
 * fetched upstream is then merged, so the choice is honoured whatever git's own settings say.
 */
export async function pullWith(path: string, mode: PullMode | null): Promise<GitOutput> {
  const out = await api.pull(path, { ff_only: false, rebase: mode === 'rebase' });
  if (mode !== 'merge' || !divergentPull(out)) return out;
  return api.runRaw(path, ['merge', '--no-edit', '@{upstream}']);
}

/** git refused to pull because uncommitted changes (tracked, or untracked files) are in the way. */
export function changesInTheWay(text: string): boolean {
  return /would be overwritten by (merge|checkout)|You have unstaged changes|Your index contains uncommitted changes|cannot pull with rebase|Please commit or stash them/i.test(
    text,
  );
}

/** The message of the stash a pull sets the user's edits aside in, so it is found again. */
export const pullStashMessage = 'Set aside by Quillmoor for a pull';

/** What happened to the edits set aside for a pull. */
export type EditsAside =
  /** Back in the working tree; the stash is gone. */
  | { kind: 'restored' }
  /** Brought back with conflicts: the files show them, and the stash is kept. */
  | { kind: 'conflict'; stash: string; text: string }
  /** Left in the stash (the pull stopped on conflicts, or bringing them back failed). */
  | { kind: 'kept'; stash: string; text: string }
  /** git found nothing to set aside. */
  | { kind: 'none' };

/** The pull stopped halfway (conflicts, a rebase waiting): the edits must not come back yet. */
function stoppedHalfway(text: string): boolean {
  return /CONFLICT|could not apply|Automatic merge failed|rebase in progress|You are in the middle of/i.test(text);
}

/**
 * A pull with the uncommitted edits set aside first (in a stash of their own) and brought back
 * after it, when they are in the way of the pull. Untracked files go along only where git named
 * untracked files as in the way. Nothing is lost on any path: an edit that cannot come back stays
 * in the stash, and the answer says which.
 */
export async function pullWithEditsAside(
  path: string,
  mode: PullMode | null,
  refusal: string,
): Promise<{ out: GitOutput; edits: EditsAside }> {
  const untracked = /untracked working tree files would be overwritten/i.test(refusal);
  await api.stashPush(path, pullStashMessage, untracked);
  const top = (await api.stashList(path))[0];
  const ours = top && top.message.includes(pullStashMessage) ? top : null;
  const out = await pullWith(path, mode);
  if (!ours) return { out, edits: { kind: 'none' } };
  const stash = `stash@{0} "${pullStashMessage}"`;
  const text = `${out.stderr}\n${out.stdout}`;
  if (out.exit_code !== 0 && stoppedHalfway(text)) {
    return { out, edits: { kind: 'kept', stash, text: 'The pull stopped on conflicts; your edits wait in the stash until it is finished.' } };
  }
  try {
    await api.stashPop(path, 0);
    return { out, edits: { kind: 'restored' } };
  } catch (e) {
    const why = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
    // git keeps the stash when its changes conflict with the pulled ones and writes the conflicts.
    if (/conflict/i.test(why)) return { out, edits: { kind: 'conflict', stash, text: why } };
    return { out, edits: { kind: 'kept', stash, text: why } };
  }
}

/** git refused to pull because the branch and its upstream have diverged and no mode was set. */
export function divergentPull(out: GitOutput | string): boolean {
  const text = typeof out === 'string' ? out : `${out.stderr}\n${out.stdout}`;
  return /Need to specify how to reconcile divergent branches|You have divergent branches/i.test(text);
}

/** git refused a push because the remote branch has commits the local one lacks. */
export function pushRejectedBehind(text: string): boolean {
  return (
    /\[rejected\][^\n]*\((fetch first|non-fast-forward)\)/.test(text) ||
    /Updates were rejected because (the remote contains work|the tip of your current branch is behind)/.test(text)
  );
}

const pullModeKey = (path: string) => `qm.pullMode:${path.replace(/\/+$/, '')}`;

/** The pull mode remembered for this repository, if the user chose one. */
export function rememberedPullMode(path: string): PullMode | null {
  try {
    const v = localStorage.getItem(pullModeKey(path));
    return v === 'merge' || v === 'rebase' ? v : null;
  } catch {
    return null;
  }
}

/** Remembers (or, with null, forgets) the pull mode of this repository. */
export function rememberPullMode(path: string, mode: PullMode | null): void {
  try {
    if (mode) localStorage.setItem(pullModeKey(path), mode);
    else localStorage.removeItem(pullModeKey(path));
  } catch {
    // Storage refused (private mode, full): the choice holds for this pull only.
  }
}

/**
 * A failed remote run in words, with what to do next; git's own text is shown beside it. Known
 * failures get their own sentence, anything else git's last "fatal:" or "error:" line.
 */
export function failureReason(op: RemoteOp | 'publish', text: string): string {
  if (op === 'pull' && divergentPull(text))
    return 'Your branch and its upstream both have new commits. Choose Merge or Rebase to combine them.';
  if ((op === 'push' || op === 'publish') && pushRejectedBehind(text))
    return 'The remote branch has commits you do not have yet. Pull first, then push again.';
  if (/CONFLICT|could not apply|Automatic merge failed/.test(text))
    return 'The pull stopped on conflicts. Resolve them in the Conflicts tab, then continue or abort the operation above.';
  if (/would be overwritten by (merge|checkout)|You have unstaged changes|Your index contains uncommitted changes|cannot pull with rebase/i.test(text))
    return 'Your uncommitted changes are in the way. Commit or stash them, then pull again.';
  if (/There is no tracking information for the current branch|has no upstream branch/.test(text))
    return 'This branch has no upstream yet. Publish it first.';
  if (/Authentication failed|could not read Username|Permission denied \(publickey|terminal prompts disabled/i.test(text))
    return 'The remote refused the credentials. Check your sign-in for this host, then try again.';
  if (/Could not resolve host|Could not read from remote repository|does not appear to be a git repository|unable to access/i.test(text))
    return 'The remote could not be reached. Check its address and your network, then try again.';
  const lines = text.split('\n').map((l) => l.trim());
  const last = [...lines].reverse().find((l) => /^(fatal|error):/.test(l));
  return last ? last.replace(/^(fatal|error):\s*/, '') : 'git did not finish it.';
}

/** Which remote action the bar puts first, and why, in words. */
export interface RemotePlan {
  primary: 'pull' | 'push' | 'publish' | null;
  reason: string;
  canFetch: boolean;
  /** Why Pull cannot run, when it cannot. */
  pullBlocked: string | null;
  pushBlocked: string | null;
  /** The branch has no upstream: Push is offered as Publish. */
  publish: boolean;
}

const commits = (n: number) => `${n} commit${n === 1 ? '' : 's'}`;

/** The remote actions that make sense for the repository's state. */
export function remotePlan(status: RepoStatus | null): RemotePlan {
  const open: RemotePlan = { primary: null, reason: '', canFetch: true, pullBlocked: null, pushBlocked: null, publish: false };
  if (!status) return open;
  if (status.remotes.length === 0) {
    const why = 'This repository has no remote. Add one (git remote add) to fetch, pull and push.';
    return { ...open, reason: why, canFetch: false, pullBlocked: why, pushBlocked: why };
  }
  if (status.detached || !status.branch) {
    const why = 'HEAD is detached (no branch is checked out). Check out a branch to pull or push.';
    return { ...open, reason: why, pullBlocked: why, pushBlocked: why };
  }
  if (!status.upstream) {
    if (!status.last_commit) {
      const why = `${status.branch} has no commits yet. Commit first, then publish it.`;
      return { ...open, reason: why, pullBlocked: why, pushBlocked: why, publish: true };
    }
    return {
      ...open,
      primary: 'publish',
      reason: `${status.branch} is not on the remote yet. Publish it to push it and track it there.`,
      pullBlocked: `${status.branch} has no upstream to pull from. Publish it first.`,
      publish: true,
    };
  }
  const up = status.upstream;
  if (status.ahead > 0 && status.behind > 0)
    return {
      ...open,
      primary: 'pull',
      reason: `${status.branch} and ${up} have diverged: ${commits(status.ahead)} to push, ${commits(status.behind)} to pull. Pull first, then push.`,
    };
  if (status.behind > 0) return { ...open, primary: 'pull', reason: `${commits(status.behind)} to pull from ${up}.` };
  if (status.ahead > 0) return { ...open, primary: 'push', reason: `${commits(status.ahead)} to push to ${up}.` };
  return { ...open, reason: `Up to date with ${up}.` };
}

/** The hunks of a file's diff: the working tree against the index, or the index against HEAD. */
export function hunkTarget(staged: boolean): IdeGitDiffTarget {
  return { kind: staged ? 'index' : 'worktree' };
}

export function fileHunks(repoPath: string, relPath: string, staged: boolean) {
  return api.changedLines(repoPath, relPath, hunkTarget(staged));
}

/** Stages, unstages or discards one hunk, named by its id and the lines it spans. */
export function applyHunk(repoPath: string, relPath: string, action: HunkAction, hunk: IdeGitDiffHunk) {
  return api.applyHunkAction(
    repoPath,
    relPath,
    action,
    { hunk_id: hunk.id, start_line: hunk.start_line, end_line: hunk.end_line },
    hunkTarget(action === 'unstage'),
  );
}

/** Where a hunk changes the file, by its changed lines' numbers in the new version: "Lines 3–5". */
export function hunkLines(h: IdeGitDiffHunk): string {
  if (h.additions === 0) return `Removed at line ${h.start_line}`;
  return h.end_line === h.start_line ? `Line ${h.start_line}` : `Lines ${h.start_line}–${h.end_line}`;
}

/**
 * The message git prepared for the merge, cherry-pick or revert in progress, without git's
 * comment lines (a commit with a given message keeps them). Read as the working-tree side of
 * the file in the repository folder's ".git"; none where that is not a folder (a linked
 * worktree) or git wrote no message.
 */
export async function readMergeMessage(repoPath: string): Promise<string | null> {
  try {
    const side = await api.diffPair(repoPath, '.git/MERGE_MSG', false, null);
    if (side.modified_missing || side.binary || side.too_large) return null;
    const kept = side.modified.split('\n').filter((l) => !l.startsWith('#'));
    const text = kept.join('\n').replace(/\s+$/, '');
    return text.trim() ? text : null;
  } catch {
    return null;
  }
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
  // Findings can be reviewed and confirmed; a scan that could not run found nothing to review.
  if (d.kind === 'SecretsFound' && d.secret_findings.length > 0)
    return { kind: 'confirm', reasons, decision: d, findings: d.secret_findings };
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
