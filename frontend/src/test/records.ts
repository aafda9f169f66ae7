// Records the component tests share, built with only the fields a case cares about.
import type { CloudBucketPreset, DestinationConfig, DestinationKindInfo, RepoStatus, Workspace } from '../api/types';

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

/** The destination kinds as the native side lists them (its order, names and support levels). */
export const destinationKinds: DestinationKindInfo[] = (
  [
    ['local', 'Local folder', false, 'first_class'],
    ['smb', 'SMB / CIFS share', false, 'first_class'],
    ['sshfs', 'SSHFS', false, 'limited'],
    ['webdav', 'WebDAV', true, 'limited'],
    ['ftp', 'FTP', true, 'limited'],
    ['sftp', 'SFTP', false, 'limited'],
    ['s3', 'Amazon S3', true, 'first_class'],
    ['b2', 'Backblaze B2', true, 'first_class'],
    ['r2', 'Cloudflare R2', true, 'first_class'],
    ['wasabi', 'Wasabi', true, 'first_class'],
    ['dropbox', 'Dropbox', true, 'unavailable'],
  ] as const
).map(([id, display, requires_credential, support_level]) => ({ id, display, requires_credential, support_level }));

/** Two of the native side's bucket presets. */
export const bucketPresets: CloudBucketPreset[] = ['us-east-1', 'eu-central-1'].map((region) => ({
  id: `wasabi:${region}`,
  display: `Wasabi (${region})`,
  kind: 'wasabi',
  endpoint: region === 'us-east-1' ? 's3.wasabisys.com' : `s3.${region}.wasabisys.com`,
  region,
  notes: 'S3-compatible. Use bucket access key + secret.',
}));

/** A local folder destination, with what a case needs changed. */
export function destinationConfig(
  id: string,
  name: string,
  patch: Partial<DestinationConfig> = {},
): DestinationConfig {
  return {
    id,
    display_name: name,
    kind: 'local_folder',
    bucket_or_path: `/mnt/${id}`,
    endpoint: null,
    region: null,
    prefix: null,
    username: null,
    group: null,
    enabled: true,
    ...patch,
  };
}

/** A workspace with these repositories, sorted by name, with no filters. */
export function workspace(id: string, name: string, repos: string[] = []): Workspace {
  return {
    id,
    name,
    color: null,
    icon: null,
    included_repos: repos,
    tags_filter: [],
    sort_key: 'alpha',
    custom_order: [],
    default_status_filter: null,
    created_ts: 0,
  };
}
