// Which optional command families this build answers. A command whose area is not built yet
// answers "Command NAME is not available in this build yet" before reading its arguments, so a
// call with no arguments tells bound from unbound without doing anything: a bound command either
// refuses the missing argument or, for the plain readers listed here, just reads.
import { invoke } from '../ipc';
import { isUnavailable } from './commands';
import type { CommandName } from './command_names';

export type Feature = 'workspaces' | 'notifications' | 'recentActions' | 'mergeRequests' | 'batch';

// Each probe is safe to call with {}: it either needs an argument or only reads.
const probes: Record<Feature, CommandName[]> = {
  workspaces: ['workspace_store_all', 'workspace_save', 'workspace_delete', 'workspace_set_active'],
  notifications: ['notifications_list', 'notification_dismiss'],
  recentActions: ['recent_actions_get'],
  mergeRequests: ['list_mrs', 'list_mr_comments', 'post_mr_comment', 'mr_approvals', 'mr_approve', 'merge_mr', 'mr_pipeline'],
  batch: ['batch_run'],
};

export type Capabilities = Record<Feature, boolean>;

export const noCapabilities: Capabilities = {
  workspaces: false,
  notifications: false,
  recentActions: false,
  mergeRequests: false,
  batch: false,
};

/** True when this build answers `name`: a call with no arguments is not refused as unbuilt. */
export async function commandBound(name: CommandName, call: typeof invoke = invoke): Promise<boolean> {
  try {
    await call(name, {});
    return true;
  } catch (e) {
    return !isUnavailable(e, name);
  }
}

/** A feature counts only when every command it needs is bound. */
export async function probeCapabilities(call: typeof invoke = invoke): Promise<Capabilities> {
  const entries = await Promise.all(
    (Object.keys(probes) as Feature[]).map(async (feature) => {
      const results = await Promise.all(probes[feature].map((name) => commandBound(name, call)));
      return [feature, results.every(Boolean)] as const;
    }),
  );
  return Object.fromEntries(entries) as Capabilities;
}
