// The page's side of the private line, against a stand-in for the shell's bridge that speaks
// its protocol: "<id> <call text>" out, "<id> <answer text>" back, events as {name, payload}.
import { afterEach, describe, expect, it, vi } from 'vitest';

type Bridge = { calls: string[]; line: EventTarget; event: (name: string, payload: unknown) => void };

function standInBridge(answer: (call: { cmd: string; args?: unknown; bytes?: number[] }) => string): Bridge {
  const calls: string[] = [];
  const line = document.createElement('span');
  line.addEventListener('invoke', (ev) => {
    const detail = (ev as CustomEvent<string>).detail;
    const space = detail.indexOf(' ');
    const text = detail.slice(space + 1);
    calls.push(text);
    const reply = answer(JSON.parse(text));
    // Answers come later, as the native side's do.
    queueMicrotask(() => line.dispatchEvent(new CustomEvent('reply', { detail: `${detail.slice(0, space)} ${reply}` })));
  });
  window.addEventListener('qvx-hello', () => window.dispatchEvent(new MouseEvent('qvx-line', { relatedTarget: line })), { once: true });
  return { calls, line, event: (name, payload) => line.dispatchEvent(new CustomEvent('event', { detail: JSON.stringify({ name, payload }) })) };
}

afterEach(() => vi.resetModules());

describe('the private line', () => {
  it('sends calls as text and settles each with its own answer', async () => {
    const bridge = standInBridge(({ cmd, args, bytes }) => {
      if (cmd === 'load_config') return JSON.stringify({ ok: true, value: { roots: ['/code'] } });
      if (cmd === 'save_config') return JSON.stringify({ ok: false, error: 'the folder is gone' });
      if (cmd === 'repo_status') return JSON.stringify({ ok: false, error: { kind: 'busy' } });
      if (cmd === 'addons_upload') return JSON.stringify({ ok: true, value: bytes?.length });
      if (cmd === 'remove_path') return 'not json';
      return JSON.stringify({ ok: true, value: args === undefined ? 'no args' : undefined });
    });
    const { invoke } = await import('./ipc');
    const [config, saved, status, upload, removed, plain] = await Promise.allSettled([
      invoke('load_config'),
      invoke('save_config', { cfg: { roots: [] } }),
      invoke('repo_status', { path: '/code/a' }),
      invoke('addons_upload' as never, new Uint8Array([1, 2, 3])),
      invoke('remove_path', { path: '/code/a' }),
      invoke('discover_repos', { roots: [] }),
    ]);
    expect(config).toEqual({ status: 'fulfilled', value: { roots: ['/code'] } });
    expect(saved).toEqual({ status: 'rejected', reason: 'the folder is gone' });
    expect(status).toEqual({ status: 'rejected', reason: '{"kind":"busy"}' });
    expect(upload).toEqual({ status: 'fulfilled', value: 3 });
    expect(removed).toEqual({ status: 'rejected', reason: 'malformed answer' });
    expect(plain).toEqual({ status: 'fulfilled', value: null });
    expect(bridge.calls.slice(0, 4)).toEqual([
      '{"cmd":"load_config","args":{}}',
      '{"cmd":"save_config","args":{"cfg":{"roots":[]}}}',
      '{"cmd":"repo_status","args":{"path":"/code/a"}}',
      '{"cmd":"addons_upload","bytes":[1,2,3]}',
    ]);
  });

  it('hands events to the listeners of their name only', async () => {
    const bridge = standInBridge(({ cmd }) => JSON.stringify({ ok: true, value: cmd === 'plugin:event|listen' ? 7 : null }));
    const { listen } = await import('./ipc');
    const heard: unknown[] = [];
    await listen<{ done: number }>('batch::progress', (p) => heard.push(p));
    bridge.event('batch::progress', { done: 1 });
    bridge.event('other::event', { done: 2 });
    bridge.line.dispatchEvent(new CustomEvent('event', { detail: 'not json' }));
    expect(heard).toEqual([{ done: 1 }]);
  });

  it('fails every call at once when no bridge hands over a line', async () => {
    const { invoke, startBridge } = await import('./ipc');
    await expect(startBridge()).rejects.toThrow('the native side did not answer');
    await expect(invoke('load_config')).rejects.toThrow('the native side did not answer');
  });
});
