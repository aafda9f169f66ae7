// Checks that the page can do what the real application relies on when it is served from the
// program's own scheme. Each probe resolves to "ok" or to a short reason.

export type ProbeResult = string;

export interface Probe {
  id: string; // the element id that shows the result
  label: string;
  run: () => Promise<ProbeResult>;
}

import { invoke } from './ipc';

// A module worker started by absolute URL answers one message.
function workerProbe(): Promise<ProbeResult> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./probe.worker.ts', import.meta.url), { type: 'module' });
    } catch (e) {
      resolve(`failed: ${String(e)}`);
      return;
    }
    worker.onmessage = (event: MessageEvent) => {
      worker.terminate();
      resolve(event.data === 'pong' ? 'ok' : `unexpected answer: ${String(event.data)}`);
    };
    worker.onerror = (event: ErrorEvent) => {
      worker.terminate();
      resolve(`failed: ${event.message || 'worker error'}`);
    };
    worker.postMessage('ping');
  });
}

// A chunk loaded on demand by relative name.
async function chunkProbe(): Promise<ProbeResult> {
  try {
    const chunk = await import('./probe-chunk');
    return chunk.probeAnswer() === 'chunk' ? 'ok' : 'unexpected answer';
  } catch (e) {
    return `failed: ${String(e)}`;
  }
}

// An inline script added at run time must not run: the page's policy admits only its own files.
function inlineScriptProbe(): Promise<ProbeResult> {
  return new Promise((resolve) => {
    const marker = '__qvxInlineRan';
    (window as unknown as Record<string, unknown>)[marker] = false;
    const script = document.createElement('script');
    script.textContent = `window.${marker} = true;`;
    document.head.appendChild(script);
    window.setTimeout(() => {
      script.remove();
      resolve((window as unknown as Record<string, unknown>)[marker] ? 'ran' : 'blocked');
    }, 200);
  });
}

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

async function reply(call: Promise<unknown>): Promise<Reply> {
  try {
    return { ok: true, value: await call };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}

// A few calls over the native channel: a command, a name that is no command, a facility call
// the grants refuse, one they allow, and an argument of the wrong type.
async function commandProbe(): Promise<ProbeResult> {
  const results = {
    distribution: await reply(invoke('distribution_channel')),
    unknown: await reply(invoke('no_such_command')),
    acl: await reply(invoke('plugin:window|close')),
    granted: await reply(invoke('plugin:os|platform')),
    badArg: await reply(invoke('prepare_windows_update_relaunch', { version: 5 })),
  };
  return JSON.stringify(results);
}

export const probes: Probe[] = [
  { id: 'inline-status', label: 'Inline script blocked', run: inlineScriptProbe },
  { id: 'probe-results', label: 'Native commands', run: commandProbe },
  { id: 'worker-status', label: 'Module worker', run: workerProbe },
  { id: 'chunk-status', label: 'On-demand chunk', run: chunkProbe },
  // ------------------------------------------------------------------------------------
  // More probes (the native command bridge, events, ...) go here.
  // ------------------------------------------------------------------------------------
];
