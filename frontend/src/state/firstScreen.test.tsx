import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import page from '../../index.html?raw';
import type { AppConfig, MetadataCache } from '../api/types';
// The channel's stand-in, made once: the mock of the channel keeps it across the fresh module
// loads below.
import '../ipc';
import { native } from '../test/fakeNative';

vi.mock('../ipc', async () => (await import('../test/fakeNative')).ipcModule);
vi.mock('../views/repo/RepoView', () => ({ default: ({ repoPath }: { repoPath: string }) => <p>repository view of {repoPath}</p> }));
vi.mock('../views/settings/SettingsView', () => ({ default: () => <p>settings view</p> }));

// Three repositories of one folder, in the order the list shows them; one with a name that would
// be markup if it were not written as text.
const saved = [
  { path: '/code/alpha', name: 'alpha' },
  { path: '/code/b"<i>&amp;', name: 'b"<i>&amp;' },
  { path: '/code/zeta', name: 'zeta' },
];

const snapshot = (): MetadataCache => ({
  schema_version: 1,
  last_full_pass_ts: 0,
  repos: Object.fromEntries(saved.map((r) => [r.path, { path: r.path, name: r.name, ahead: 0, behind: 0, dirty: 0, indexed_at: 0 }])),
} as unknown as MetadataCache);

// Each test is one load of the page: modules that keep what the page was given start afresh (the
// stand-in for the native side stays the one the channel's mock uses, and is reset).
let app: {
  App: typeof import('../App').default;
  askFirstAnswers: typeof import('./firstAnswers').askFirstAnswers;
  watchFirstScreen: typeof import('./firstScreen').watchFirstScreen;
  replayFirstScreenClick: typeof import('./firstScreen').replayFirstScreenClick;
};
beforeEach(async () => {
  vi.resetModules();
  app = {
    App: (await import('../App')).default,
    askFirstAnswers: (await import('./firstAnswers')).askFirstAnswers,
    ...(await import('./firstScreen')),
  };
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 3, theme: 'dark', first_run_dismissed: true } as unknown as AppConfig,
    repo_indexer_snapshot: snapshot(),
    // The folder search never answers: the list stays the saved one.
    discover_repos: () => new Promise(() => undefined),
  });
});

let root: Root | null = null;
let host: HTMLElement | null = null;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
  host = null;
});

// The entry page's first screen filled in as the native side fills it for the saved list.
function template(name: string): string {
  const found = page.match(new RegExp(`<!--qm-first-screen:${name}\\n([\\s\\S]*?)\\n-->`));
  if (!found) throw new Error(`the entry page has no ${name} template`);
  return found[1];
}
const escape = (s: string) => s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const fill = (tpl: string, values: Record<string, string>) =>
  tpl.replace(/@@([A-Z]+)@@/g, (slot, k: string) => (k in values ? escape(values[k]) : slot));
function prePainted(): string {
  const group = fill(template('group'), { INDEX: '0', TITLE: '/code', COUNT: '3 repositories', SELECTED: ' repos-row-selected', TABINDEX: '0' });
  const rows = saved.map((r, i) => fill(template('repo'), { INDEX: String(i + 1), NAME: r.name, PATH: r.path })).join('');
  return fill(template('page'), { TOTALS: '3 repositories · reading 0/3' }).replace('@@ROWS@@', () => group + rows);
}

// Starts the application the way the entry script does, in a root holding `markup`.
async function start(markup: string) {
  host = document.createElement('div');
  host.id = 'root';
  host.innerHTML = markup;
  document.body.append(host);
  app.watchFirstScreen(host);
  return host;
}
async function renderApp(into: HTMLElement) {
  await app.askFirstAnswers(300, true);
  root = createRoot(into);
  // As built for the window: the checks of development mode render twice and take the first
  // answers in the first of the two.
  root.render(<app.App />);
}

// What two drawings have in common when they show the same: elements, their attributes in any
// order and text; the places of the rows aside (offsets in one, the flow in the other).
function shape(node: Node): unknown {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (node.nodeType !== Node.ELEMENT_NODE) return null;
  const el = node as Element;
  const attrs = [...el.attributes]
    .filter((a) => a.name !== 'style' && a.name !== 'data-first-screen')
    .map((a) => [a.name, a.name === 'class' ? a.value.replace(' repos-first-row', '') : a.value])
    .sort();
  // Text given in pieces reads as one.
  const children: unknown[] = [];
  for (const c of [...el.childNodes].map(shape)) {
    if (c === null || c === '') continue;
    const last = children.length - 1;
    if (typeof c === 'string' && typeof children[last] === 'string') children[last] += c;
    else children.push(c);
  }
  return [el.tagName.toLowerCase(), attrs, children];
}

it.each([
  ['the list saved on the last run', () => undefined],
  [
    'what the folder search finds on a first start',
    () =>
      native.answer({
        repo_indexer_snapshot: { schema_version: 1, last_full_pass_ts: 0, repos: {} },
        discover_repos: saved.map((r) => ({ ...r, parent: '/code' })),
      }),
  ],
])('draws the first screen exactly as the application first draws %s', async (_, answers) => {
  answers();
  const mine = await start('');
  // The first commit, before any effect or answer has changed it.
  let first: unknown = null;
  const seen = new MutationObserver(() => {
    const shell = mine.querySelector('.shell');
    if (first === null && shell) first = shape(shell);
  });
  seen.observe(mine, { childList: true, subtree: true });
  await renderApp(mine);
  await waitFor(() => expect(first).not.toBeNull());
  seen.disconnect();
  const painted = document.createElement('div');
  painted.innerHTML = prePainted();
  expect(first).toEqual(shape(painted.querySelector('.shell')!));
  // Names are text, never markup.
  expect(painted.querySelectorAll('i')).toHaveLength(0);
  expect([...painted.querySelectorAll('.repos-name')].map((n) => n.textContent)).toEqual(saved.map((r) => r.name));
});

it.each([
  ['a repository', '[data-repo-path="/code/zeta"] .repos-name', 'repository view of /code/zeta'],
  ['a view of the side rail', '#nav-settings', 'settings view'],
])('is replaced by the application, which acts on %s clicked before it was ready', async (_, clicked, shown) => {
  const mine = await start(prePainted());
  expect(mine.querySelectorAll('[data-first-screen] [data-repo-path]')).toHaveLength(3);
  fireEvent.click(mine.querySelector(clicked)!);
  await renderApp(mine);
  expect(await screen.findByText(shown)).toBeTruthy();
  expect(mine.querySelector('[data-first-screen]')).toBeNull();
  expect(mine.querySelectorAll('.shell')).toHaveLength(1);
});

it('puts the focus in the search field clicked before the application was ready', async () => {
  const mine = await start(prePainted());
  fireEvent.click(mine.querySelector('.repos-search')!);
  await renderApp(mine);
  await waitFor(() => expect(document.activeElement?.getAttribute('aria-label')).toBe('Search repositories'));
  expect(mine.querySelector('[data-first-screen]')).toBeNull();
  // The application's own rows, one set of them.
  expect(mine.querySelectorAll('button[data-repo-path]')).toHaveLength(3);
});

it('drops the click when the application draws another control at that place, and replays a click once', async () => {
  const mine = await start(prePainted());
  const drawn = (change: (shell: Element) => void) => {
    const box = document.createElement('div');
    box.innerHTML = prePainted();
    const shell = box.querySelector('.shell')!;
    change(shell);
    const clicks: string[] = [];
    shell.querySelectorAll('button').forEach((b) => b.addEventListener('click', () => clicks.push(b.id || b.textContent || '')));
    return { shell, clicks };
  };
  fireEvent.click(mine.querySelector('#nav-settings')!);
  const other = drawn((shell) => {
    shell.querySelector('#nav-settings')!.id = 'nav-elsewhere';
  });
  app.replayFirstScreenClick(other.shell);
  expect(other.clicks).toEqual([]);

  fireEvent.click(mine.querySelector('#nav-inbox')!);
  const same = drawn(() => undefined);
  app.replayFirstScreenClick(same.shell);
  app.replayFirstScreenClick(same.shell);
  expect(same.clicks).toEqual(['nav-inbox']);
});

it('marks the first painted list at the page paint that showed the pre-painted list, and the live list apart', async () => {
  const paint = { name: 'first-contentful-paint', entryType: 'paint', startTime: 42, duration: 0 } as PerformanceEntry;
  const real = performance.getEntriesByName.bind(performance);
  const spy = vi.spyOn(performance, 'getEntriesByName').mockImplementation((name, type) => (name === 'first-contentful-paint' ? [paint] : real(name, type)));
  try {
    performance.clearMarks();
    const mine = await start(prePainted());
    expect(real('qm:first-list', 'mark').map((m) => m.startTime)).toEqual([42]);
    await renderApp(mine);
    await waitFor(() => expect(real('qm:list-live', 'mark')).toHaveLength(1));
    expect(real('qm:first-list', 'mark').map((m) => m.startTime)).toEqual([42]);
  } finally {
    spy.mockRestore();
    performance.clearMarks();
  }
});

// The entry script ran before the page's first paint and left an observer of the paint timeline,
// which a busy page tells of that paint only after the application has drawn its own list: the
// paint already in the timeline by then, or reported only after it.
it.each([
  { paintReported: 'before the live list is drawn', early: true },
  { paintReported: 'after the live list is drawn', early: false },
])('marks the first painted list at the page paint when the paint observer is told late, the paint reported $paintReported', async ({ early }) => {
  const paint = { name: 'first-contentful-paint', entryType: 'paint', startTime: 42, duration: 0 } as PerformanceEntry;
  let paints: PerformanceEntry[] = [];
  const real = performance.getEntriesByName.bind(performance);
  const spy = vi.spyOn(performance, 'getEntriesByName').mockImplementation((name, type) => (name === 'first-contentful-paint' ? paints : real(name, type)));
  const told: (() => void)[] = [];
  vi.stubGlobal(
    'PerformanceObserver',
    class {
      static supportedEntryTypes = ['paint'];
      constructor(private readonly callback: () => void) {}
      observe() {
        told.push(() => this.callback());
      }
      disconnect() {}
    },
  );
  try {
    performance.clearMarks();
    const mine = await start(prePainted());
    expect(real('qm:first-list', 'mark')).toHaveLength(0);
    if (early) paints = [paint];
    await renderApp(mine);
    await waitFor(() => expect(real('qm:list-live', 'mark')).toHaveLength(1));
    paints = [paint];
    for (const tell of told) tell();
    expect(real('qm:first-list', 'mark').map((m) => m.startTime)).toEqual([42]);
    expect(real('qm:list-live', 'mark')[0].startTime).toBeGreaterThan(42);
  } finally {
    spy.mockRestore();
    vi.unstubAllGlobals();
    performance.clearMarks();
  }
});

it('leaves a page without a pre-painted list to the application, whose first list is the first painted one', async () => {
  performance.clearMarks();
  const mine = await start('');
  expect(performance.getEntriesByName('qm:first-list', 'mark')).toHaveLength(0);
  await renderApp(mine);
  await waitFor(() => expect(performance.getEntriesByName('qm:first-list', 'mark')).toHaveLength(1));
  expect(performance.getEntriesByName('qm:list-live', 'mark')[0].startTime).toBe(performance.getEntriesByName('qm:first-list', 'mark')[0].startTime);
  performance.clearMarks();
});
