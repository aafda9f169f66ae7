// Cloning and creating repositories from the list: the destination a form describes, the next
// step a failure calls for, and how a new repository gets into the list.
import { api } from '../../api/commands';
import type { AppConfig } from '../../api/types';
import type { ReposState } from '../../state/repos';

/** The last name of a clone address without ".git": "https://h/team/app.git" gives "app". */
export function repoNameFromUrl(url: string): string {
  const bare = url.trim().replace(/[/\\]+$/, '').replace(/\.git$/i, '');
  const cut = Math.max(bare.lastIndexOf('/'), bare.lastIndexOf(':'), bare.lastIndexOf('\\'));
  const name = bare.slice(cut + 1);
  return name === '.' || name === '..' ? '' : name;
}

/** Whether a name is one folder name (no separators, not "." or ".."). */
export function isFolderName(name: string): boolean {
  return name.length > 0 && !/[/\\]/.test(name) && name !== '.' && name !== '..';
}

/** What to do after a failed clone, from git's own words; null when nothing specific helps. */
export function cloneNextStep(error: string): string | null {
  const text = error.toLowerCase();
  if (text.includes('already exists')) return 'Choose another name or folder, or remove the existing one.';
  if (
    text.includes('authentication failed') ||
    text.includes('could not read username') ||
    text.includes('permission denied') ||
    text.includes('access denied')
  )
    return 'Check that you have access to this repository and that your credentials are set up, then try again.';
  if (text.includes('could not resolve host') || text.includes('unable to access') || text.includes('timed out'))
    return 'Check the address and your network connection, then try again.';
  if (text.includes('remote branch') && text.includes('not found')) return 'Check the branch name, or leave it empty.';
  if (text.includes('does not appear to be a git repository') || text.includes('not found'))
    return 'Check the address: no repository answered there.';
  return null;
}

/**
 * Whether discovery under these folders finds a repository at `path`: inside one of them, no
 * deeper than the search depth, and not inside a hidden folder (discovery skips those).
 */
export function foundUnderRoots(path: string, roots: string[], maxDepth: number): boolean {
  return roots.some((r) => {
    const root = r.replace(/\/+$/, '');
    if (!path.startsWith(`${root}/`)) return false;
    const parts = path.slice(root.length + 1).split('/');
    return parts.length <= maxDepth && !parts.some((p) => p.startsWith('.'));
  });
}

/**
 * Brings repositories into the list: one search of the folders when any lies under them, then
 * each one the list still lacks added on its own. Gives the configuration after the last
 * addition, or null when none was added.
 */
export async function placeRepos(
  paths: string[],
  config: Pick<AppConfig, 'roots' | 'max_depth'> | null,
  repos: Pick<ReposState, 'store' | 'rediscover'>,
): Promise<AppConfig | null> {
  if (config && paths.some((p) => foundUnderRoots(p, config.roots, config.max_depth))) await repos.rediscover();
  let next: AppConfig | null = null;
  for (const p of paths) if (!repos.store.find(p)) next = await api.addPath(p);
  return next;
}
