// A stand-in for the native side in component tests: each command name maps to a handler,
// every call is recorded, and a command without a handler fails the way an unbound one does.
import { vi } from 'vitest';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBackend {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  callsOf: (cmd: string) => Record<string, unknown>[];
}

export function fakeBackend(handlers: Record<string, Handler>): FakeBackend {
  const backend: FakeBackend = {
    calls: [],
    handlers,
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      backend.calls.push({ cmd, args });
      const h = backend.handlers[cmd];
      if (!h) throw `Command ${cmd} is not available in this build yet`;
      return h(args);
    }),
    callsOf: (cmd) => backend.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
  return backend;
}

/** A handler that fails with the given text, as a refused command does. */
export function fails(text: string): Handler {
  return () => {
    throw text;
  };
}
