// Merge requests (pull requests on some forges) of the forge that hosts a repository's origin.
import { invoke } from '../ipc';
import { api } from './commands';

export type MrForge = 'git_hub' | 'git_lab';
export type MergeMethod = 'merge' | 'squash' | 'rebase';
export const mergeMethods: MergeMethod[] = ['merge', 'squash', 'rebase'];

export interface MergeRequest {
  forge: MrForge | string;
  number: number;
  title: string;
  description: string;
  state: string;
  draft: boolean;
  source_branch: string;
  target_branch: string;
  author: string;
  created_at: string;
  updated_at: string;
  web_url: string;
  mergeable: boolean | null;
  merge_status: string | null;
  has_conflicts: boolean | null;
}

export interface MrComment {
  id: number;
  author: string;
  author_avatar_url: string | null;
  body: string;
  created_at: string;
  updated_at: string;
  system: boolean;
}

export interface MrApprovals {
  required: number;
  approved_by: string[];
  can_approve: boolean;
  approved: boolean;
}

export interface MrPipelineJob {
  name: string;
  state: string;
  web_url: string;
  duration: number | null;
}

export interface MrPipeline {
  state: string;
  web_url: string;
  jobs: MrPipelineJob[];
}

export interface NewMergeRequest {
  sourceBranch: string;
  targetBranch: string;
  title: string;
  description: string;
  draft: boolean;
}

export const mrApi = {
  forgeForRepo: api.forgeForRepo,
  hasToken: (path: string) => invoke<boolean>('forge_has_token', { path }),
  list: (path: string) => invoke<MergeRequest[]>('list_mrs', { path }),
  create: (path: string, req: NewMergeRequest) => invoke<MergeRequest>('create_mr', { path, ...req }),
  merge: (path: string, number: number, method: MergeMethod, deleteSource: boolean) =>
    invoke<string>('merge_mr', { path, number, method, deleteSource }),
  comments: (path: string, number: number) => invoke<MrComment[]>('list_mr_comments', { path, number }),
  postComment: (path: string, number: number, body: string) =>
    invoke<MrComment>('post_mr_comment', { path, number, body }),
  approvals: (path: string, number: number) => invoke<MrApprovals>('mr_approvals', { path, number }),
  approve: (path: string, number: number) => invoke<null>('mr_approve', { path, number }),
  pipeline: (path: string, number: number) => invoke<MrPipeline>('mr_pipeline', { path, number }),
  branches: api.branches,
  openUrl: api.openUrl,
};

/** The forge's word for one merge request: GitHub calls them pull requests. */
export function mrNoun(forge: string): { short: string; long: string } {
  return forge === 'git_hub' ? { short: 'PR', long: 'pull request' } : { short: 'MR', long: 'merge request' };
}

/** A run time in seconds as "45s", "3m 07s", "1h 02m"; "" when unknown. */
export function formatDuration(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds) || seconds < 0) return '';
  const s = Math.floor(seconds);
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ${String(s % 60).padStart(2, '0')}s`;
  return `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, '0')}m`;
}

/** The look of a pipeline or job state word; words the forge invents fall back to neutral. */
export function pipelineTone(state: string): 'ok' | 'bad' | 'busy' | 'idle' {
  switch (state) {
    case 'success':
      return 'ok';
    case 'failed':
      return 'bad';
    case 'running':
    case 'pending':
      return 'busy';
    default:
      return 'idle';
  }
}

/** Only plain https addresses are handed to the browser; the shell refuses anything else. */
export function openableUrl(url: string | null | undefined): url is string {
  return !!url && /^https:\/\/[^\s]+$/.test(url);
}

/** The branch a new merge request most likely targets: main, then master, then the first other. */
export function defaultTarget(branches: string[], source: string): string {
  for (const name of ['main', 'master', 'develop']) if (name !== source && branches.includes(name)) return name;
  return branches.find((b) => b !== source) ?? '';
}
