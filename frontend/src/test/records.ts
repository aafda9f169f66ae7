// Records the component tests share, built with only the fields a case cares about.
import type { RepoStatus } from '../api/types';

/** The status of a repository on main that tracks origin/main, with nothing to push or pull. */
export function repoStatus(extra: Partial<RepoStatus> = {}): RepoStatus {
  return {
    path: '/r',
    name: 'r',
    branch: 'main',
    detached: false,
    ahead: 0,
    behind: 0,
    upstream: 'origin/main',
    dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 0 },
    last_commit: { oid: 'a', short_oid: 'a', summary: 's', author_name: '', author_email: '', timestamp: 0, parents: [] },
    remotes: [{ name: 'origin', url: '/srv/r.git', host: '' }],
    stashes: 0,
    last_fetched: null,
    ...extra,
  };
}
