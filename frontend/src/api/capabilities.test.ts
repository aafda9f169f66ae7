import { expect, it } from 'vitest';
import { probeCapabilities } from './capabilities';

it('counts a family only when every command answers with something other than "not available"', async () => {
  const unbound = new Set(['mr_pipeline', 'batch_run', 'recent_actions_get']);
  const asked: [string, unknown][] = [];
  const call = (async (name: string, args: unknown) => {
    asked.push([name, args]);
    if (name === 'recent_actions_get') throw `Command ${name} not found`;
    if (unbound.has(name)) throw `Command ${name} is not available in this build yet`;
    if (name === 'workspace_save') throw 'invalid args `req` for command `workspace_save`: missing';
    return [];
  }) as unknown as Parameters<typeof probeCapabilities>[0];
  expect(await probeCapabilities(call)).toEqual({
    workspaces: true,
    notifications: true,
    recentActions: false,
    mergeRequests: false,
    batch: false,
  });
  // Probes never pass arguments, so no probe can change anything.
  expect(asked.every(([, args]) => JSON.stringify(args) === '{}')).toBe(true);
});
