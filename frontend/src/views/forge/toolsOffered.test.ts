import { describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { forgetForgeToolsProbe, probeForgeTools } from './toolsOffered';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

async function fresh() {
  native.reset();
  forgetForgeToolsProbe();
  return { native, probeForgeTools };
}

const missingReq = () => {
  throw 'missing argument req';
};

describe('probeForgeTools', () => {
  it('offers the tools when every probed command is built, asking once and never with arguments', async () => {
    const { native, probeForgeTools } = await fresh();
    native.answer({ forge_webhooks_list: missingReq, forge_star_set: missingReq, forge_graphql_run: missingReq });
    expect(await probeForgeTools()).toBe(true);
    expect(await probeForgeTools()).toBe(true);
    expect(native.calls.map((c) => c.cmd).sort()).toEqual(['forge_graphql_run', 'forge_star_set', 'forge_webhooks_list']);
    expect(native.calls.every((c) => Object.keys(c.args).length === 0)).toBe(true);
  });

  it('hides them while one is not built', async () => {
    const { native, probeForgeTools } = await fresh();
    native.answer({
      forge_webhooks_list: missingReq,
      forge_star_set: () => {
        throw 'Command forge_star_set is not available in this build yet';
      },
      forge_graphql_run: missingReq,
    });
    expect(await probeForgeTools()).toBe(false);
  });
});
