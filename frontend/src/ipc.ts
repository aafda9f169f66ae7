// The channel to the native side. The window shell hands this page one private port per
// document: whoever says "hello" first gets it, and this module does so before any other
// script of the page runs, so scripts loaded later (including outside ones the policy admits)
// never reach a command.

import type { CommandName } from './api/command_names';

type Pending = { resolve: (value: unknown) => void; reject: (error: string) => void };
type Listener = (payload: unknown) => void;

interface ReplyMessage {
  type: 'reply';
  id: number;
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

interface EventMessage {
  type: 'event';
  name: string;
  payload: unknown;
}

let nextId = 1;
const pending = new Map<number, Pending>();
const listeners = new Map<string, Map<number, Listener>>();
let portPromise: Promise<MessagePort> | null = null;

function connect(): Promise<MessagePort> {
  if (portPromise) return portPromise;
  portPromise = new Promise<MessagePort>((resolve, reject) => {
    const timer = window.setTimeout(() => reject(new Error('the native side did not answer')), 10000);
    const onMessage = (ev: MessageEvent) => {
      if (ev.source !== window || !ev.data || ev.data.__qvx !== 'port' || !ev.ports[0]) return;
      window.removeEventListener('message', onMessage);
      window.clearTimeout(timer);
      const port = ev.ports[0];
      port.onmessage = (m: MessageEvent) => onPortMessage(m.data as ReplyMessage | EventMessage);
      resolve(port);
    };
    window.addEventListener('message', onMessage);
    window.postMessage({ __qvx: 'hello' }, '*');
  });
  return portPromise;
}

function onPortMessage(msg: ReplyMessage | EventMessage) {
  if (!msg || typeof msg !== 'object') return;
  if (msg.type === 'reply') {
    const p = pending.get(msg.id);
    if (!p) return;
    pending.delete(msg.id);
    if (msg.ok) p.resolve(msg.value === undefined ? null : msg.value);
    else p.reject(typeof msg.error === 'string' ? msg.error : JSON.stringify(msg.error));
  } else if (msg.type === 'event') {
    const byId = listeners.get(msg.name);
    if (!byId) return;
    for (const fn of byId.values()) {
      try {
        fn(msg.payload);
      } catch (e) {
        console.error(`listener of ${msg.name} failed`, e);
      }
    }
  }
}

/** Calls a named command (or a granted "plugin:facility|command"); rejects with the failure text. */
// A native command by its name (the generated list keeps a typo from compiling), or a
// facility call of the window shell.
export type InvokeTarget = CommandName | `plugin:${string}`;

export async function invoke<T = unknown>(cmd: InvokeTarget, args: Record<string, unknown> | Uint8Array = {}): Promise<T> {
  const port = await connect();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    const settled = () => {
      for (const fn of observers) {
        try {
          fn(cmd, args);
        } catch (e) {
          console.error(`observer of ${cmd} failed`, e);
        }
      }
    };
    pending.set(id, {
      resolve: (v) => {
        resolve(v as T);
        settled();
      },
      // A failed write can still have changed the repository (a merge stopped by conflicts).
      reject: (e) => {
        reject(e);
        settled();
      },
    });
    port.postMessage({ type: 'invoke', id, cmd, args });
  });
}

/** Called after every command call settles, with its name and arguments. */
export type CallObserver = (cmd: InvokeTarget, args: Record<string, unknown> | Uint8Array) => void;
const observers = new Set<CallObserver>();

/** Watches every call the page makes; returns the function that stops watching. */
export function observeCalls(fn: CallObserver): () => void {
  observers.add(fn);
  return () => observers.delete(fn);
}

// Keys of subscriptions the native side has not numbered yet (below zero, never one of its ids).
let nextUnnumbered = -1;

/** Subscribes to a native event; returns the function that ends the subscription. */
export async function listen<T = unknown>(event: string, fn: (payload: T) => void): Promise<() => Promise<void>> {
  let byId = listeners.get(event);
  if (!byId) {
    byId = new Map();
    listeners.set(event, byId);
  }
  // The handler is in place before the native side learns of the subscription: an event it
  // sends as soon as it has (one that waited for the page) is heard, whichever message arrives
  // first.
  const unnumbered = nextUnnumbered--;
  byId.set(unnumbered, fn as Listener);
  let id: number;
  try {
    id = await invoke<number>('plugin:event|listen', { event });
  } finally {
    byId.delete(unnumbered);
  }
  byId.set(id, fn as Listener);
  testHooks()?.listening.push(event);
  return async () => {
    byId?.delete(id);
    await invoke('plugin:event|unlisten', { event, eventId: id });
  };
}

/** Starts the channel at once, so the port is ours before anything else can ask. */
export function startBridge(): Promise<void> {
  return connect().then(() => undefined);
}

// Hooks for the automated window test. They exist only when the page is driven by WebDriver
// (navigator.webdriver), which an ordinary session never is, so no other script finds a way to
// the commands through them.
interface TestHooks {
  invoke: typeof invoke;
  listening: string[];
  deepLinks: string[];
}

function testHooks(): TestHooks | undefined {
  return (window as unknown as { __qm?: TestHooks }).__qm;
}

export function installTestHooks(): void {
  if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  Object.defineProperty(window, '__qm', {
    value: Object.freeze({ invoke, listening: [] as string[], deepLinks: [] as string[] }),
    configurable: false,
    writable: false,
  });
}
