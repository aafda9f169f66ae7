// The channel to the native side. The window shell hands this page one private line per
// document: whoever says "hello" first gets it, and this module does so before any other
// script of the page runs, so scripts loaded later (including outside ones the policy admits)
// never reach a command. The line is a node in no document that only this module and the
// shell's bridge hold; calls, answers and events are events on it carrying text. A call reaches
// the bridge at once; each answer and event comes back in a task of its own. The hand-over
// itself is synchronous: the line is here before the next statement runs.

import type { CommandName } from './api/command_names';
import { spanEnd, spanStart } from './lib/pageProfile';

type Pending = { resolve: (value: unknown) => void; reject: (error: string) => void };
type Listener = (payload: unknown) => void;

interface Answer {
  ok?: unknown;
  value?: unknown;
  error?: unknown;
}

interface EventMessage {
  name?: unknown;
  payload?: unknown;
}

// Taken before any other script can replace them: a script that did could otherwise be handed
// the line (as `this`, or as an event's target) by the first call or answer after it.
const dispatch = EventTarget.prototype.dispatchEvent;
const Detailed = CustomEvent;
const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail')?.get;
const detail = (ev: Event): unknown => (detailOf ? detailOf.call(ev) : (ev as CustomEvent).detail);

// What the automated window test watches of the line (see installTestHooks); empty otherwise.
type WireRecord =
  | { kind: 'call'; id: number; cmd: string; args: unknown }
  | { kind: 'reply'; id: number; ok: boolean; value: unknown; error: unknown }
  | { kind: 'event'; name: string; payload: unknown };
const taps = new Set<(record: WireRecord) => void>();
const tell = (record: WireRecord) => {
  for (const fn of taps) fn(record);
};

let nextId = 1;
const pending = new Map<number, Pending>();
const listeners = new Map<string, Map<number, Listener>>();
let line: EventTarget | null | undefined;

function connect(): EventTarget | null {
  if (line !== undefined) return line;
  let handed = null as EventTarget | null;
  const take = (ev: Event) => {
    handed ??= (ev as MouseEvent).relatedTarget;
  };
  window.addEventListener('qvx-line', take);
  window.dispatchEvent(new Event('qvx-hello'));
  window.removeEventListener('qvx-line', take);
  line = handed;
  line?.addEventListener('reply', (ev) => onReply(detail(ev)));
  line?.addEventListener('event', (ev) => onEvent(detail(ev)));
  return line;
}

function onReply(text: unknown) {
  const start = spanStart();
  answer(text);
  spanEnd('answer', start);
}

function answer(text: unknown) {
  if (typeof text !== 'string') return;
  const space = text.indexOf(' ');
  const id = Number(text.slice(0, space));
  const p = pending.get(id);
  if (!p) return;
  pending.delete(id);
  let answer: Answer;
  try {
    answer = JSON.parse(text.slice(space + 1)) as Answer;
  } catch {
    answer = { ok: false, error: 'malformed answer' };
  }
  if (taps.size) tell({ kind: 'reply', id, ok: !!answer?.ok, value: answer?.value, error: answer?.error });
  if (answer?.ok) p.resolve(answer.value === undefined ? null : answer.value);
  else p.reject(typeof answer?.error === 'string' ? answer.error : JSON.stringify(answer?.error));
}

function onEvent(text: unknown) {
  if (typeof text !== 'string') return;
  let msg: EventMessage;
  try {
    msg = JSON.parse(text) as EventMessage;
  } catch {
    return;
  }
  if (typeof msg.name !== 'string') return;
  if (taps.size) tell({ kind: 'event', name: msg.name, payload: msg.payload });
  const byId = listeners.get(msg.name);
  if (!byId) return;
  for (const fn of byId.values()) {
    try {
      fn(msg.payload);
    } catch (e) {
      console.error(`listener of ${String(msg.name)} failed`, e);
    }
  }
}

function callText(cmd: string, args: Record<string, unknown> | Uint8Array): string {
  if (args instanceof ArrayBuffer) return JSON.stringify({ cmd, bytes: Array.from(new Uint8Array(args)) });
  if (ArrayBuffer.isView(args)) return JSON.stringify({ cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) });
  return JSON.stringify({ cmd, args: args === undefined ? {} : args });
}

/** Calls a named command (or a granted "plugin:facility|command"); rejects with the failure text. */
// A native command by its name (the generated list keeps a typo from compiling), or a
// facility call of the window shell.
export type InvokeTarget = CommandName | `plugin:${string}`;

export async function invoke<T = unknown>(cmd: InvokeTarget, args: Record<string, unknown> | Uint8Array = {}): Promise<T> {
  const to = connect();
  if (!to) throw new Error('the native side did not answer');
  let text: string;
  try {
    text = callText(cmd, args);
  } catch (e) {
    throw String((e as Error)?.message ?? e);
  }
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
    if (taps.size) tell({ kind: 'call', id, cmd, args });
    dispatch.call(to, new Detailed('invoke', { detail: `${id} ${text}` }));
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

/** Takes the line at once, so it is ours before anything else can ask. */
export function startBridge(): Promise<void> {
  return connect() ? Promise.resolve() : Promise.reject(new Error('the native side did not answer'));
}

// Hooks for the automated window test. They exist only when the page is driven by WebDriver
// (navigator.webdriver), which an ordinary session never is, so no other script finds a way to
// the commands through them.
interface TestHooks {
  invoke: typeof invoke;
  /** Hears every call, answer and event on the line from now on. */
  tap: (fn: (record: WireRecord) => void) => void;
  listening: string[];
  deepLinks: string[];
}

function testHooks(): TestHooks | undefined {
  return (window as unknown as { __qm?: TestHooks }).__qm;
}

export function installTestHooks(): void {
  if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  Object.defineProperty(window, '__qm', {
    value: Object.freeze({ invoke, tap: (fn: (record: WireRecord) => void) => void taps.add(fn), listening: [] as string[], deepLinks: [] as string[] }),
    configurable: false,
    writable: false,
  });
}
