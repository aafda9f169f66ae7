// Which repository a command call may have changed. Every view that shows a repository's state
// listens here, so a branch switched in one tab, a stash popped in another or a commit made in
// the Changes view is seen everywhere at once, without each view telling the others.
import { observeCalls, type InvokeTarget } from '../ipc';

// The commands that change a repository (its refs, index, working tree, stashes or the
// operation in progress). Reads are left out: re-reading after a read would loop.
const writes = new Set<string>([
  'abort_op',
  'commit_changes',
  'conflict_resolve_with',
  'conflict_resolve_with_content',
  'continue_op',
  'create_branch_at_head',
  'git_clone',
  'git_init',
  'ide_git_apply_hunk_action',
  'interactive_rebase_abort',
  'interactive_rebase_run',
  'multiforge_template_write',
  'origin_url_scheme_apply',
  'push_branch',
  'repo_add_to_gitignore',
  'repo_checkout',
  'repo_commit',
  'repo_commit_amend',
  'repo_discard',
  'repo_fetch',
  'repo_pull',
  'repo_push',
  'repo_run_raw',
  'repo_stage',
  'repo_stash_apply',
  'repo_stash_drop',
  'repo_stash_pop',
  'repo_stash_push',
  'repo_stash_to_branch',
  'repo_tag_create',
  'repo_tag_delete',
  'repo_tag_delete_remote',
  'repo_tag_push',
  'repo_unstage',
  'reset_branch_to_upstream',
]);

// Raw git command lines that only read: listing branches by a filter, finding names.
function rawReadOnly(args: unknown): boolean {
  if (!Array.isArray(args) || typeof args[0] !== 'string') return false;
  const [sub, ...rest] = args as string[];
  if (['log', 'show', 'rev-parse', 'rev-list', 'status', 'diff', 'ls-files', 'cat-file', 'name-rev'].includes(sub)) return true;
  if (sub === 'branch' || sub === 'tag') {
    return rest.some((a) => ['--merged', '--no-merged', '--points-at', '--contains', '--list', '-l'].includes(a) || a.startsWith('--format'));
  }
  return false;
}

/** True when the command may change the repository its arguments name. */
export function isRepoWrite(cmd: InvokeTarget | string, args?: Record<string, unknown> | Uint8Array): boolean {
  if (!writes.has(cmd)) return false;
  if (cmd === 'repo_run_raw' && args && !(args instanceof Uint8Array) && rawReadOnly(args.args)) return false;
  return true;
}

// The repository a call names, under whichever key its command reads it.
function repoOf(args: Record<string, unknown> | Uint8Array): string | null {
  if (args instanceof Uint8Array) return null;
  for (const key of ['path', 'repoPath', 'repo_path', 'repo']) {
    const v = args[key];
    if (typeof v === 'string' && v) return v;
  }
  // Request records name it inside "req".
  const req = args.req;
  if (req && typeof req === 'object' && !Array.isArray(req)) {
    const v = (req as Record<string, unknown>).repo_path;
    if (typeof v === 'string' && v) return v;
  }
  return null;
}

type Listener = (path: string) => void;
const listeners = new Set<Listener>();

/** Tells every listener that `path` may have changed (also for changes made outside a call). */
export function notifyRepoChanged(path: string): void {
  for (const fn of [...listeners]) fn(path);
}

/** Listens for changes of any repository; returns the function that stops listening. */
export function onRepoChanged(fn: Listener): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

/** The same paths compared without a trailing slash. */
export function samePath(a: string, b: string): boolean {
  return a.replace(/\/+$/, '') === b.replace(/\/+$/, '');
}

let stop: (() => void) | null = null;

/** Starts turning write calls into change notices (once; the page's start-up does it). */
export function watchRepoWrites(): void {
  if (stop) return;
  stop = observeCalls((cmd, args) => {
    if (!isRepoWrite(cmd, args)) return;
    const path = repoOf(args);
    if (path) notifyRepoChanged(path);
  });
}
