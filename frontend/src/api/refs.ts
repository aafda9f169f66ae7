// Branches, stashes, tags, conflicts and rebases of one repository. The calls themselves live
// in ./commands; this file adds the few the views need that are not there and the small pieces
// of meaning the views share (which operation is stopped, which remote to use).
import { invoke } from '../ipc';
import { api } from './commands';
import type { GitOutput, MergeState, RemoteInfo } from './types';

/** A git command line of the allowed set (see repo_run_raw); git's output comes back, failed or not. */
function runRaw(path: string, args: string[]) {
  return invoke<GitOutput>('repo_run_raw', { path, args });
}

export const refsApi = {
  branches: api.branches,
  checkout: api.checkout,
  createBranch: api.createBranch,
  stashList: api.stashList,
  stashShow: api.stashShow,
  stashPush: api.stashPush,
  stashApply: api.stashApply,
  stashPop: api.stashPop,
  stashDrop: api.stashDrop,
  stashToBranch: api.stashToBranch,
  /** Names for a stash from the changed files' names and today's date (no AI involved). */
  stashNames: (repo: string) => invoke<{ candidates: string[] }>('ai_stash_name', { repo }).then((r) => r.candidates),
  tags: api.tags,
  tagCreate: api.tagCreate,
  tagDelete: api.tagDelete,
  tagPush: api.tagPush,
  tagDeleteRemote: api.tagDeleteRemote,
  repoStatus: api.repoStatus,
  mergeState: api.mergeState,
  conflictFiles: api.conflictFiles,
  conflictVersions: api.conflictVersions,
  resolveWith: api.resolveWith,
  resolveWithContent: api.resolveWithContent,
  continueOp: api.continueOp,
  abortOp: api.abortOp,
  rebasePlan: api.rebasePlan,
  rebaseRun: api.rebaseRun,
  rebaseAbort: (path: string) => invoke<GitOutput>('interactive_rebase_abort', { path }),
  pushBranch: api.pushBranch,
  /** A new branch at the given commit; the current branch stays checked out. */
  branchAt: (path: string, name: string, commit: string) => runRaw(path, ['branch', '--', name, commit]),
  /** Deletes a local branch; without `force` git refuses one whose commits would be lost. */
  deleteBranch: (path: string, name: string, force: boolean) => runRaw(path, ['branch', force ? '-D' : '-d', '--', name]),
  mergedBranches,
};

/**
 * The local branches whose every commit the current one already holds, by name. When git cannot
 * tell (no commit checked out yet), none counts as merged, so deleting one is always asked first.
 */
async function mergedBranches(path: string): Promise<Set<string>> {
  const out = await runRaw(path, ['branch', '--merged', 'HEAD', '--format=%(refname)']);
  const names = new Set<string>();
  if (out.exit_code !== 0) return names;
  for (const line of out.stdout.split('\n')) {
    if (line.startsWith('refs/heads/')) names.add(line.slice('refs/heads/'.length));
  }
  return names;
}

/** The operations that can stop half-way and be continued or aborted, by their git name. */
export type StoppedOp = 'merge' | 'rebase' | 'cherry-pick' | 'revert';

/**
 * The operation in progress, if any. A rebase is named first: one that replays a merge commit
 * leaves merge state behind as well, and only continuing the rebase moves it on.
 */
export function stoppedOp(state: MergeState | null): StoppedOp | null {
  if (!state) return null;
  if (state.rebasing) return 'rebase';
  if (state.merging) return 'merge';
  if (state.cherry_picking) return 'cherry-pick';
  if (state.reverting) return 'revert';
  return null;
}

/** "origin" when the repository has it, else its first remote, else none. */
export function defaultRemote(remotes: RemoteInfo[]): string | null {
  if (remotes.some((r) => r.name === 'origin')) return 'origin';
  return remotes[0]?.name ?? null;
}
