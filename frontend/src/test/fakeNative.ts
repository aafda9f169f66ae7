// A stand-in for the native side in component tests: commands answered by handlers the test
// registers (an unregistered one fails like an unknown command does), every call recorded, and
// events sent to the page's listeners on demand. Tests swap it in with
//   vi.mock('<path>/ipc', async () => (await import('<path>/test/fakeNative')).ipcModule);
type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

const handlers = new Map<string, Handler>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();

export const native = {
  calls: [] as { cmd: string; args: Record<string, unknown> }[],

  on(cmd: string, handler: Handler): void {
    handlers.set(cmd, handler);
  },

  /** Answers with the value (or the handler's result) for each named command. */
  answer(table: Record<string, unknown>): void {
    for (const [cmd, value] of Object.entries(table)) handlers.set(cmd, typeof value === 'function' ? (value as Handler) : () => value);
  },

  emit(event: string, payload: unknown): void {
    for (const fn of listeners.get(event) ?? []) fn(payload);
  },

  listening(event: string): boolean {
    return (listeners.get(event)?.size ?? 0) > 0;
  },

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  },

  reset(): void {
    handlers.clear();
    listeners.clear();
    this.calls = [];
  },
};

type Observer = (cmd: string, args: Record<string, unknown>) => void;
const observers = new Set<Observer>();

async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  native.calls.push({ cmd, args });
  const h = handlers.get(cmd);
  try {
    if (!h) throw `Command ${cmd} not found`;
    return (await h(args)) as T;
  } catch (e) {
    // The channel rejects with the failure's text, never with an Error object.
    throw e instanceof Error ? e.message : e;
  } finally {
    // Like the real channel: observers hear of every call once it has settled.
    queueMicrotask(() => observers.forEach((fn) => fn(cmd, args)));
  }
}

function observeCalls(fn: Observer): () => void {
  observers.add(fn);
  return () => observers.delete(fn);
}

async function listen<T>(event: string, fn: (payload: T) => void): Promise<() => Promise<void>> {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const f = fn as (p: unknown) => void;
  set.add(f);
  return async () => {
    set!.delete(f);
  };
}

export const ipcModule = {
  invoke,
  listen,
  observeCalls,
  startBridge: async () => undefined,
  installTestHooks: () => undefined,
};
