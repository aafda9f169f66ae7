// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LanguageServerStatus } from '../../api/ide';
import { native } from '../../test/fakeNative';
import { IdeTab } from './IdeTab';
import { fileUri, lspLanguageFor, markdownOf, markersOf, outlineOf, placesOf, relFromUri, RepoIntel } from './languageClient';
import { ServersPanel } from './ServersPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../monaco/CodeView');
vi.mock('../../monaco/DiffView');

const REPO = '/code/alpha';
const ROOT = '/real/alpha'; // the canonical root the native side answers with

const status = (over: Partial<LanguageServerStatus>): LanguageServerStatus => ({
  repo_path: ROOT,
  language: 'typescript',
  trusted: true,
  status: 'running',
  command: { language: 'typescript', command: ['typescript-language-server', '--stdio'], display_command: 'typescript-language-server --stdio', source: 'path', available: true, note: 'global typescript-language-server detected' },
  pid: 42,
  started_at: '2026-01-01T00:00:00+00:00',
  last_activity_at: '2026-01-01T00:00:00+00:00',
  idle_ms: 0,
  last_error: null,
  exit_code: null,
  restart_count: 0,
  events_queued: 0,
  cached_diagnostic_files: 0,
  ...over,
});

// A language server as the native side relays it: answers by method.
let answers: Record<string, unknown>;
let pid = 100;

beforeEach(() => {
  native.reset();
  pid += 1;
  answers = {
    initialize: { capabilities: {} },
    'textDocument/hover': { contents: { kind: 'markdown', value: '```typescript\nfunction loadUser(id: number): User\n```' } },
    'textDocument/definition': [{ targetUri: `file://${ROOT}/src/b.ts`, targetSelectionRange: { start: { line: 4, character: 16 }, end: { line: 4, character: 24 } } }],
    'textDocument/completion': { isIncomplete: false, items: [{ label: 'parse', kind: 2, insertText: 'parse' }, { label: 'print', kind: 2, insertTextFormat: 2, textEdit: { newText: 'print($1)' } }] },
  };
  native.answer({
    ide_lsp_start: ({ language }: Record<string, unknown>) => status({ language: language as 'typescript', pid }),
    ide_lsp_request: ({ method, params }: Record<string, unknown>) => ({ repo_path: ROOT, language: 'typescript', id: 1, response: { id: 1, jsonrpc: '2.0', result: answers[String(method)] ?? null, params }, timed_out: false }),
    ide_lsp_notify: () => status({ pid }),
    ide_lsp_completion_item_resolve: ({ item }: Record<string, unknown>) => ({ repo_path: ROOT, language: 'typescript', id: 9, response: { result: { ...(item as object), detail: '(method) Parser.parse(s: string): string', documentation: 'Reads it.' } }, timed_out: false }),
    ide_lsp_document_symbols: () => ({ repo_path: ROOT, language: 'typescript', id: 3, response: { result: [{ name: 'Parser', kind: 5, selectionRange: { start: { line: 0, character: 13 } }, children: [{ name: 'parse', kind: 6, selectionRange: { start: { line: 1, character: 2 } } }] }] }, timed_out: false }),
    ide_lsp_list_diagnostics: () => [{ repo_path: ROOT, language: 'typescript', uri: `file://${ROOT}/src/a.ts`, rel_path: 'src/a.ts', version: 1, diagnostics: [{ range: { start: { line: 2, character: 4 }, end: { line: 2, character: 5 } }, message: "Type 'number' is not assignable to type 'string'.", severity: 1, code: 2322, source: 'typescript' }], diagnostic_count: 1, truncated: false, updated_at: 't' }],
    ide_hover_info: () => ({ repo_path: ROOT, rel_path: 'src/a.ts', language: 'typescript', symbol: 'loadUser', line: 1, column: 1, contents: ['function loadUser', 'function loadUser(id: number) {', 'src/b.ts:5:17'], definitions: [{ rel_path: 'src/b.ts', line: 5, column: 17, name: 'loadUser', kind: 'function', language: 'typescript', detail: 'function loadUser(id: number) {' }] }),
    ide_definition_lookup: () => ({ repo_path: ROOT, rel_path: 'src/a.ts', language: 'typescript', symbol: 'loadUser', definitions: [{ rel_path: 'src/b.ts', line: 5, column: 17, name: 'loadUser', kind: 'function', language: 'typescript', detail: 'function loadUser(id: number) {' }], truncated: false }),
    ide_document_symbols: () => ({ repo_path: ROOT, rel_path: 'src/a.ts', language: 'typescript', symbols: [{ name: 'Parser', kind: 'class', language: 'typescript', rel_path: 'src/a.ts', line: 1, column: 14, end_line: 1, detail: 'class Parser {', container_name: null }], truncated: false }),
  });
});

const methods = () => native.callsOf('ide_lsp_request').map((a) => a.method).concat(native.callsOf('ide_lsp_notify').map((a) => `notify ${a.method}`));

describe('the language client', () => {
  it('greets a trusted repository\'s server once, keeps it told of the document and asks it', async () => {
    const intel = new RepoIntel(REPO, true);
    intel.open('src/a.ts', 'let p = new Parser();\n');
    const hover = await intel.hover('src/a.ts', 1, 5);
    expect(hover).toEqual({ contents: ['```typescript\nfunction loadUser(id: number): User\n```'], source: 'server' });
    const init = native.callsOf('ide_lsp_request')[0];
    expect(init).toMatchObject({ repoPath: REPO, language: 'typescript', method: 'initialize', timeoutMs: 30000 });
    expect((init.params as { rootUri: string }).rootUri).toBe(`file://${ROOT}`);
    expect(native.callsOf('ide_lsp_notify')[1]).toEqual({
      repoPath: REPO,
      language: 'typescript',
      method: 'textDocument/didOpen',
      params: { textDocument: { uri: `file://${ROOT}/src/a.ts`, languageId: 'typescript', version: 1, text: 'let p = new Parser();\n' } },
    });
    expect((native.callsOf('ide_lsp_request')[1].params as object)).toEqual({ textDocument: { uri: `file://${ROOT}/src/a.ts` }, position: { line: 0, character: 4 } });

    // A change goes out before the next request, as the whole text with the next version.
    intel.change('src/a.ts', 'let p = new Parser();\np.\n');
    const items = await intel.completions('src/a.ts', 2, 3, '.');
    expect(items.map((i) => `${i.label} ${i.insertText} ${i.snippet}`)).toEqual(['parse parse false', 'print print($1) true']);
    expect(native.callsOf('ide_lsp_notify')[2]).toMatchObject({ method: 'textDocument/didChange', params: { textDocument: { version: 2 }, contentChanges: [{ text: 'let p = new Parser();\np.\n' }] } });
    expect(native.callsOf('ide_lsp_request').at(-1)?.params).toMatchObject({ context: { triggerKind: 2, triggerCharacter: '.' } });

    const resolved = await intel.resolve('src/a.ts', items[0]);
    expect(resolved.detail).toBe('(method) Parser.parse(s: string): string');
    expect(resolved.documentation).toBe('Reads it.');
    expect(native.callsOf('ide_lsp_completion_item_resolve')[0].item).toEqual({ label: 'parse', kind: 2, insertText: 'parse' });

    expect(await intel.definition('src/a.ts', 1, 13)).toEqual([{ rel: 'src/b.ts', line: 5, column: 17 }]);
    expect(await intel.outline('src/a.ts')).toEqual({
      source: 'server',
      entries: [
        { name: 'Parser', kind: 'class', line: 1, column: 14, depth: 0 },
        { name: 'parse', kind: 'method', line: 2, column: 3, depth: 1 },
      ],
      truncated: false,
    });
    expect(await intel.markers('src/a.ts')).toEqual([{ line: 3, column: 5, endLine: 3, endColumn: 6, message: "Type 'number' is not assignable to type 'string'.", severity: 'error', code: '2322', source: 'typescript' }]);

    // The same server is not greeted twice, even by another view of the repository.
    const other = new RepoIntel(REPO, true);
    await other.hover('src/a.ts', 1, 1);
    expect(methods().filter((m) => m === 'initialize')).toHaveLength(1);
    expect(native.callsOf('ide_hover_info')).toEqual([]);
  });

  it('sends a file\'s change before any request made after it, one change after the other', async () => {
    const intel = new RepoIntel(REPO, true);
    intel.open('src/a.ts', 'let p = new Parser();\n');
    await intel.hover('src/a.ts', 1, 1);
    // The native side answers the first change late: the second must not overtake it.
    const seen: string[] = [];
    let release = () => {};
    native.answer({
      ide_lsp_notify: async ({ params }: Record<string, unknown>) => {
        const version = (params as { textDocument: { version: number } }).textDocument.version;
        const text = (params as { contentChanges: { text: string }[] }).contentChanges[0].text;
        seen.push(`send ${version} ${text.slice(text.lastIndexOf('\n') + 1)}`);
        if (version === 2) await new Promise<void>((r) => (release = r));
        seen.push(`done ${version}`);
        return status({ pid });
      },
      ide_lsp_request: ({ method, params }: Record<string, unknown>) => {
        seen.push(`ask ${(params as { position: { character: number } }).position.character}`);
        return { repo_path: ROOT, language: 'typescript', id: 1, response: { id: 1, jsonrpc: '2.0', result: answers[String(method)] ?? null }, timed_out: false };
      },
    });
    intel.change('src/a.ts', 'let p = new Parser();\np');
    const first = intel.completions('src/a.ts', 2, 2);
    intel.change('src/a.ts', 'let p = new Parser();\np.');
    const second = intel.completions('src/a.ts', 2, 3, '.');
    await waitFor(() => expect(seen).toContain('send 2 p.'));
    await new Promise((r) => setTimeout(r, 20));
    release();
    await Promise.all([first, second]);
    // The text typed by then goes once, and no request goes before the server has it.
    expect(seen).toEqual(['send 2 p.', 'done 2', 'ask 1', 'ask 2']);
  });

  it('answers from the built-in index when the repository is not trusted or has no server', async () => {
    const untrusted = new RepoIntel(REPO, false);
    untrusted.open('src/a.ts', 'loadUser(1);\n');
    expect(await untrusted.hover('src/a.ts', 1, 3)).toEqual({ contents: ['```typescript\nfunction loadUser(id: number) {\n```', 'function declared at src/b.ts:5:17'], source: 'index' });
    expect(await untrusted.definition('src/a.ts', 1, 3)).toEqual([{ rel: 'src/b.ts', line: 5, column: 17 }]);
    expect((await untrusted.outline('src/a.ts')).source).toBe('index');
    expect(await untrusted.completions('src/a.ts', 1, 3)).toEqual([]);
    expect(await untrusted.markers('src/a.ts')).toEqual([]);
    expect(native.callsOf('ide_lsp_start')).toEqual([]);
    expect(native.callsOf('ide_hover_info')[0]).toEqual({ repoPath: REPO, relPath: 'src/a.ts', line: 1, column: 3 });

    native.on('ide_lsp_start', () => status({ status: 'missing', command: null, pid: null, last_error: 'no default typescript language server command was found' }));
    const missing = new RepoIntel(REPO, true);
    expect((await missing.hover('src/a.ts', 1, 3))?.source).toBe('index');
    expect(missing.lastError).toBe('no default typescript language server command was found');

    // A server that fails a request is started again on next use.
    native.on('ide_lsp_start', () => status({ pid: 7 }));
    native.on('ide_lsp_request', ({ method }: Record<string, unknown>) => {
      if (method === 'initialize') return { repo_path: ROOT, language: 'typescript', id: 1, response: { result: {} }, timed_out: false };
      throw 'invalid argument: typescript language server is not running';
    });
    const crashing = new RepoIntel(REPO, true);
    expect((await crashing.hover('src/a.ts', 1, 3))?.source).toBe('index');
    expect(crashing.lastError).toBe('invalid argument: typescript language server is not running');
    await crashing.hover('src/a.ts', 1, 3);
    expect(native.callsOf('ide_lsp_start').length).toBeGreaterThanOrEqual(3);
  });

  it('names files and reads what servers answer', () => {
    expect(['a.ts', 'b.TSX', 'c.mjs', 'd.php', 'e.scss', 'f.jsonc', 'g.HTML', 'h.py', 'Makefile', '.ts', 'dir.ts/x'].map(lspLanguageFor)).toEqual([
      'typescript', 'typescript', 'javascript', 'php', 'css', 'json', 'html', null, null, null, null,
    ]);
    expect(fileUri('/srv/my repo', 'src/é#1.ts')).toBe('file:///srv/my%20repo/src/%C3%A9%231.ts');
    expect(fileUri('/srv/r', '')).toBe('file:///srv/r');
    expect(relFromUri('/srv/my repo', 'file:///srv/my%20repo/src/%C3%A9%231.ts')).toBe('src/é#1.ts');
    expect(relFromUri('/srv/r', 'file:///srv/rx/a.ts')).toBeNull();
    expect(relFromUri('/srv/r', 'untitled:a.ts')).toBeNull();
    expect(markdownOf(['plain', { language: 'ts', value: 'let a' }, { kind: 'markdown', value: '' }])).toEqual(['plain', '```ts\nlet a\n```']);
    expect(placesOf('/r', { uri: 'file:///r/a.ts', range: { start: { line: 0, character: 2 } } })).toEqual([{ rel: 'a.ts', line: 1, column: 3 }]);
    expect(placesOf('/r', [{ uri: 'file:///elsewhere/a.ts', range: { start: { line: 0, character: 0 } } }])).toEqual([]);
    expect(outlineOf([{ name: 'x', kind: 13, location: { uri: 'file:///r/a.ts', range: { start: { line: 3, character: 0 } } } }])).toEqual([{ name: 'x', kind: 'variable', line: 4, column: 1, depth: 0 }]);
    expect(markersOf([{ message: 'no range' }, { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } }, message: 'm', severity: 2 }])).toEqual([
      { line: 1, column: 1, endLine: 1, endColumn: 2, message: 'm', severity: 'warning', code: null, source: null },
    ]);
  });
});

describe('the Servers panel', () => {
  it('lists the six servers with their commands and problems, and shows why one cannot start', async () => {
    native.answer({
      ide_lsp_list_statuses: () => [
        status({ trusted: false, status: 'stopped', pid: null }),
        status({ language: 'javascript', trusted: false, status: 'crashed', exit_code: 0, restart_count: 1, last_error: 'language server exited with code 0' }),
        status({ language: 'php', trusted: false, status: 'missing', command: null, pid: null, last_error: 'no default php language server command was found' }),
      ],
      ide_lsp_start: () => {
        throw 'invalid argument: IDE project trust is required for external language server start';
      },
    });
    render(<ServersPanel repoPath={REPO} onStarted={() => {}} />);
    const table = await screen.findByRole('table', { name: 'Language servers' });
    const rows = within(table).getAllByRole('row');
    expect(rows[1].textContent).toContain('typescript-language-server --stdio (path)');
    expect(rows[2].textContent).toContain('crashed code 0 restarted 1×');
    expect(rows[2].textContent).toContain('language server exited with code 0');
    expect(rows[3].textContent).toContain('none installed');
    expect(within(rows[3]).queryByRole('button')).toBeNull();
    fireEvent.click(within(rows[1]).getByRole('button', { name: 'Start the typescript language server' }));
    expect(await screen.findByText(/IDE project trust is required for external language server start/)).toBeTruthy();

    // Which languages have a server at all: C and Python have none, whatever is installed.
    const coverage = screen.getByRole('table', { name: 'What answers for each language' });
    const answer = (languages: string) =>
      within(coverage).getAllByRole('row').find((r) => r.firstElementChild?.textContent === languages)?.textContent ?? '';
    expect(answer('TypeScript, JavaScript, PHP, JSON, CSS, HTML')).toContain('their language server when one is installed');
    expect(answer('Python, Rust, Markdown')).toContain('the built-in index only');
    expect(answer('C, C++')).toContain('an installed clangd is not used');
  });
});

describe('the outline in the IDE tab', () => {
  it('shows the open file\'s declarations from the index in an untrusted repository and opens their line', async () => {
    native.answer({
      ide_project_trust_status: () => ({ repo_path: REPO, trusted: false, read_write_trusted: false, storage: 'default', storage_path: '/h/t.json', updated_at: null }),
      repo_browse_dir: () => ({ rel_path: '.', entries: [{ name: 'a.ts', rel_path: 'a.ts', is_dir: false, size: 1, modified: 0 }] }),
      repo_view_file: () => ({ kind: 'text', rel_path: 'a.ts', size: 1, language_hint: 'typescript', content: 'class Parser {}\n', truncated: false }),
      ide_detect_tasks: () => ({ repo_path: REPO, tasks: [], notes: [], truncated: false }),
    });
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: 'a.ts' }));
    await screen.findByLabelText('Editor for a.ts');
    fireEvent.click(screen.getByRole('tab', { name: 'Outline' }));
    const outline = await screen.findByRole('list', { name: 'Outline of a.ts' });
    expect(outline.textContent).toContain('class Parser');
    expect(screen.getByRole('status').textContent).toContain('built-in symbol index');
    fireEvent.click(within(outline).getByRole('button'));
    await waitFor(() => expect(native.callsOf('ide_document_symbols')[0]).toEqual({ repoPath: REPO, relPath: 'a.ts', maxSymbols: null }));
    expect(native.callsOf('ide_lsp_start')).toEqual([]);
  });
});
