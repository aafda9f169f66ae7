// The code intelligence of one repository's open files. In a trusted repository each file's
// language server (when one is installed) is started, taken through its handshake once, told of
// the open documents and their changes, and asked for hovers, completions, definitions, outlines
// and its diagnostics; untrusted, or where no server answers, hovers, definitions and outlines
// come from the IDE's built-in symbol index instead. Nothing here knows the editor: positions are
// 1-based lines and columns, and the editor adapter (editorIntel.ts) turns them into its own.
import { ideApi, type IdeLspResponse, type LanguageServerStatus, type LspLanguage } from '../../api/ide';

/** The language server a file belongs to, by its extension; null when none serves it. */
export function lspLanguageFor(rel: string): LspLanguage | null {
  const dot = rel.lastIndexOf('.');
  if (dot < 0 || dot <= rel.lastIndexOf('/') + 1) return null;
  switch (rel.slice(dot + 1).toLowerCase()) {
    case 'ts':
    case 'tsx':
      return 'typescript';
    case 'js':
    case 'jsx':
    case 'mjs':
    case 'cjs':
      return 'javascript';
    case 'php':
      return 'php';
    case 'css':
    case 'scss':
    case 'less':
      return 'css';
    case 'json':
    case 'jsonc':
      return 'json';
    case 'htm':
    case 'html':
      return 'html';
    default:
      return null;
  }
}

/** The protocol's language identifier of a document, for the server it is opened in. */
export function documentLanguageId(rel: string): string {
  const ext = rel.slice(rel.lastIndexOf('.') + 1).toLowerCase();
  const ids: Record<string, string> = { tsx: 'typescriptreact', jsx: 'javascriptreact', scss: 'scss', less: 'less', jsonc: 'jsonc' };
  return ids[ext] ?? lspLanguageFor(rel) ?? 'plaintext';
}

// The bytes of a path component that a file URI writes as %XX: the same set the native side
// uses, so that both name a document alike.
function encodeComponent(part: string): string {
  let out = '';
  for (const byte of new TextEncoder().encode(part)) {
    const c = String.fromCharCode(byte);
    if (byte <= 0x1f || byte >= 0x7f || ' "`#%/<>?\\{}'.includes(c)) out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
    else out += c;
  }
  return out;
}

/** The file URI of a path below a repository root ("" names the root itself). */
export function fileUri(root: string, rel: string): string {
  const parts = `${root}/${rel}`.split('/').filter((p) => p !== '');
  return `file:///${parts.map(encodeComponent).join('/')}`;
}

/** The path below the root a file URI names; null for another scheme or a file outside it. */
export function relFromUri(root: string, uri: string): string | null {
  if (!uri.startsWith('file://')) return null;
  let path: string;
  try {
    path = decodeURIComponent(uri.slice('file://'.length).replace(/^localhost\//, '/'));
  } catch {
    return null;
  }
  const base = root.endsWith('/') ? root : `${root}/`;
  return path.startsWith(base) ? path.slice(base.length) : null;
}

export interface Place {
  rel: string;
  line: number;
  column: number;
}

export interface HoverText {
  /** Markdown, one block each. */
  contents: string[];
  source: 'server' | 'index';
}

export interface CompletionEntry {
  label: string;
  /** The protocol's CompletionItemKind, when the server gave one. */
  kind: number | null;
  detail: string | null;
  documentation: string | null;
  insertText: string;
  snippet: boolean;
  sortText: string | null;
  filterText: string | null;
  /** The server's item as sent, for its resolution. */
  raw: Record<string, unknown>;
}

export interface OutlineEntry {
  name: string;
  kind: string;
  line: number;
  column: number;
  depth: number;
}

export interface Outline {
  source: 'server' | 'index';
  entries: OutlineEntry[];
  truncated: boolean;
}

export interface Marker {
  line: number;
  column: number;
  endLine: number;
  endColumn: number;
  message: string;
  severity: 'error' | 'warning' | 'info' | 'hint';
  code: string | null;
  source: string | null;
}

const SYMBOL_KINDS = [
  '', 'file', 'module', 'namespace', 'package', 'class', 'method', 'property', 'field', 'constructor', 'enum', 'interface',
  'function', 'variable', 'constant', 'string', 'number', 'boolean', 'array', 'object', 'key', 'null', 'enum member',
  'struct', 'event', 'operator', 'type parameter',
];

/** What this client can take, as it tells a server in its handshake. */
const CLIENT_CAPABILITIES = {
  workspace: { configuration: true, workspaceFolders: true, applyEdit: false },
  textDocument: {
    synchronization: { didSave: false, dynamicRegistration: false },
    hover: { contentFormat: ['markdown', 'plaintext'] },
    completion: {
      completionItem: { snippetSupport: true, documentationFormat: ['markdown', 'plaintext'], resolveSupport: { properties: ['detail', 'documentation'] } },
      contextSupport: true,
    },
    definition: { linkSupport: true },
    documentSymbol: { hierarchicalDocumentSymbolSupport: true },
    publishDiagnostics: { relatedInformation: false },
  },
};

// Servers this window took through their handshake, by root, language and process: a server
// started again (or by another view) is greeted again; one already greeted is not.
const greeted = new Set<string>();

/** A protocol text: a markup object, a marked string, or a list of them, as Markdown blocks. */
export function markdownOf(contents: unknown): string[] {
  if (contents === null || contents === undefined) return [];
  if (typeof contents === 'string') return contents.trim() ? [contents] : [];
  if (Array.isArray(contents)) return contents.flatMap(markdownOf);
  if (typeof contents === 'object') {
    const c = contents as { kind?: string; language?: string; value?: string };
    if (typeof c.value !== 'string' || !c.value.trim()) return [];
    if (c.language) return ['```' + c.language + '\n' + c.value + '\n```'];
    return [c.value];
  }
  return [];
}

function documentationText(doc: unknown): string | null {
  const blocks = markdownOf(doc);
  return blocks.length ? blocks.join('\n\n') : null;
}

/** A server's completion item as an entry. */
export function completionEntry(item: Record<string, unknown>): CompletionEntry {
  const edit = item.textEdit as { newText?: string } | undefined;
  return {
    label: String(item.label ?? ''),
    kind: typeof item.kind === 'number' ? item.kind : null,
    detail: typeof item.detail === 'string' ? item.detail : null,
    documentation: documentationText(item.documentation),
    insertText: typeof item.insertText === 'string' ? item.insertText : edit?.newText ?? String(item.label ?? ''),
    snippet: item.insertTextFormat === 2,
    sortText: typeof item.sortText === 'string' ? item.sortText : null,
    filterText: typeof item.filterText === 'string' ? item.filterText : null,
    raw: item,
  };
}

/** The protocol's diagnostics as markers (its positions are 0-based). */
export function markersOf(diagnostics: unknown[]): Marker[] {
  const severities: Marker['severity'][] = ['error', 'error', 'warning', 'info', 'hint'];
  return diagnostics.flatMap((d) => {
    const x = d as { range?: { start: { line: number; character: number }; end: { line: number; character: number } }; message?: string; severity?: number; code?: unknown; source?: string };
    if (!x.range || typeof x.message !== 'string') return [];
    return [
      {
        line: x.range.start.line + 1,
        column: x.range.start.character + 1,
        endLine: x.range.end.line + 1,
        endColumn: x.range.end.character + 1,
        message: x.message,
        severity: severities[x.severity ?? 1] ?? 'error',
        code: x.code === undefined || x.code === null ? null : String(x.code),
        source: typeof x.source === 'string' ? x.source : null,
      },
    ];
  });
}

/** Definition answers (a location, a list of them, or location links) as places in the root. */
export function placesOf(root: string, result: unknown): Place[] {
  const list = Array.isArray(result) ? result : result ? [result] : [];
  return list.flatMap((l) => {
    const x = l as { uri?: string; range?: { start: { line: number; character: number } }; targetUri?: string; targetSelectionRange?: { start: { line: number; character: number } } };
    const uri = x.targetUri ?? x.uri;
    const start = (x.targetSelectionRange ?? x.range)?.start;
    const rel = uri ? relFromUri(root, uri) : null;
    return rel !== null && start ? [{ rel, line: start.line + 1, column: start.character + 1 }] : [];
  });
}

/** A server's document symbols (nested, or flat with their locations) as outline entries. */
export function outlineOf(result: unknown): OutlineEntry[] {
  const out: OutlineEntry[] = [];
  const walk = (items: unknown, depth: number) => {
    if (!Array.isArray(items)) return;
    for (const item of items) {
      const s = item as { name: string; kind: number; selectionRange?: { start: { line: number; character: number } }; location?: { range: { start: { line: number; character: number } } }; children?: unknown[] };
      const start = s.selectionRange?.start ?? s.location?.range.start;
      if (!start) continue;
      out.push({ name: s.name, kind: SYMBOL_KINDS[s.kind] ?? 'symbol', line: start.line + 1, column: start.character + 1, depth });
      walk(s.children, depth + 1);
    }
  };
  walk(result, 0);
  return out;
}

interface Session {
  language: LspLanguage;
  root: string;
  versions: Map<string, number>;
}

/** Why a request got no answer, for the caller to show. */
function failed(r: IdeLspResponse): boolean {
  return r.timed_out || !r.response || r.response.error !== undefined;
}

export class RepoIntel {
  private sessions = new Map<LspLanguage, Promise<Session | null>>();
  private texts = new Map<string, string>();
  private pending = new Map<string, ReturnType<typeof setTimeout>>();
  /** Each file's last sync: the next waits for it, so that its changes reach the server in order. */
  private syncing = new Map<string, Promise<unknown>>();
  /** The last reason a server could not be used, for the Servers panel. */
  lastError: string | null = null;

  constructor(readonly repoPath: string, private trusted: boolean) {}

  setTrusted(trusted: boolean) {
    if (trusted === this.trusted) return;
    this.trusted = trusted;
    this.sessions.clear();
    if (trusted) for (const rel of this.texts.keys()) void this.sync(rel);
  }

  /** The running, greeted server of a language, or null (untrusted, none installed, it failed). */
  server(language: LspLanguage): Promise<Session | null> {
    if (!this.trusted) return Promise.resolve(null);
    let session = this.sessions.get(language);
    if (!session) {
      session = this.connect(language).catch((e) => {
        this.lastError = String(e);
        this.sessions.delete(language);
        return null;
      });
      this.sessions.set(language, session);
    }
    return session;
  }

  private async connect(language: LspLanguage): Promise<Session | null> {
    const status: LanguageServerStatus = await ideApi.lspStart(this.repoPath, language);
    if (status.status !== 'running') {
      this.lastError = status.last_error;
      this.sessions.delete(language);
      return null;
    }
    const root = status.repo_path;
    const key = `${root}\u001f${language}\u001f${status.pid}`;
    if (!greeted.has(key)) {
      const init = await ideApi.lspRequest(
        this.repoPath,
        language,
        'initialize',
        {
          processId: null,
          rootUri: fileUri(root, ''),
          workspaceFolders: [{ uri: fileUri(root, ''), name: root.slice(root.lastIndexOf('/') + 1) }],
          capabilities: CLIENT_CAPABILITIES,
        },
        30000,
      );
      if (failed(init)) {
        this.lastError = init.timed_out ? `The ${language} language server did not answer its handshake.` : `The ${language} language server refused its handshake.`;
        this.sessions.delete(language);
        return null;
      }
      await ideApi.lspNotify(this.repoPath, language, 'initialized', {});
      greeted.add(key);
    }
    return { language, root, versions: new Map() };
  }

  /** Forgets a language's server (it crashed, or was started anew elsewhere) and opens its files again. */
  reconnect(language: LspLanguage) {
    this.sessions.delete(language);
    for (const rel of this.texts.keys()) if (lspLanguageFor(rel) === language) void this.sync(rel);
  }

  /**
   * The server of a file with the file's current text sent to it. One file's syncs run one after
   * the other: two at once (a completion asked as each key is typed) would send their versions as
   * two calls the native side may carry out in either order, and a server given the older text
   * last answers about text that is no longer there.
   */
  private sync(rel: string): Promise<Session | null> {
    const next = (this.syncing.get(rel) ?? Promise.resolve()).then(() => this.syncNow(rel));
    this.syncing.set(rel, next);
    return next;
  }

  private async syncNow(rel: string): Promise<Session | null> {
    const language = lspLanguageFor(rel);
    if (!language) return null;
    const session = await this.server(language);
    if (!session) return null;
    const text = this.texts.get(rel);
    if (text === undefined) return session;
    const pending = this.pending.get(rel);
    const version = session.versions.get(rel);
    try {
      if (version === undefined) {
        session.versions.set(rel, 1);
        await ideApi.lspNotify(this.repoPath, language, 'textDocument/didOpen', {
          textDocument: { uri: fileUri(session.root, rel), languageId: documentLanguageId(rel), version: 1, text },
        });
      } else if (pending !== undefined) {
        clearTimeout(pending);
        this.pending.delete(rel);
        session.versions.set(rel, version + 1);
        await ideApi.lspNotify(this.repoPath, language, 'textDocument/didChange', {
          textDocument: { uri: fileUri(session.root, rel), version: version + 1 },
          contentChanges: [{ text }],
        });
      }
    } catch (e) {
      this.drop(language, e);
      return null;
    }
    return session;
  }

  // A server that stopped answering is started again on next use.
  private drop(language: LspLanguage, why: unknown) {
    this.lastError = String(why);
    this.sessions.delete(language);
  }

  open(rel: string, text: string) {
    this.texts.set(rel, text);
    void this.sync(rel);
  }

  /** A change in the editor: sent a moment later, or at once before the next request. */
  change(rel: string, text: string) {
    this.texts.set(rel, text);
    const language = lspLanguageFor(rel);
    if (!language || !this.trusted) return;
    clearTimeout(this.pending.get(rel));
    this.pending.set(
      rel,
      setTimeout(() => void this.sync(rel), 300),
    );
  }

  close(rel: string) {
    this.texts.delete(rel);
    clearTimeout(this.pending.get(rel));
    this.pending.delete(rel);
    const language = lspLanguageFor(rel);
    const session = language ? this.sessions.get(language) : undefined;
    void session?.then((s) => {
      if (!s || !s.versions.has(rel)) return;
      s.versions.delete(rel);
      return ideApi.lspNotify(this.repoPath, s.language, 'textDocument/didClose', { textDocument: { uri: fileUri(s.root, rel) } }).catch(() => {});
    });
  }

  // One request about a position in a file, to its server; null without a server or an answer.
  private async ask(rel: string, method: string, line: number, column: number, extra: Record<string, unknown> = {}): Promise<{ session: Session; result: unknown } | null> {
    const session = await this.sync(rel);
    if (!session) return null;
    try {
      const r = await ideApi.lspRequest(this.repoPath, session.language, method, {
        textDocument: { uri: fileUri(session.root, rel) },
        position: { line: line - 1, character: column - 1 },
        ...extra,
      });
      if (failed(r)) return null;
      return { session, result: r.response?.result ?? null };
    } catch (e) {
      this.drop(session.language, e);
      return null;
    }
  }

  async hover(rel: string, line: number, column: number): Promise<HoverText | null> {
    const answer = await this.ask(rel, 'textDocument/hover', line, column);
    if (answer) {
      const contents = markdownOf((answer.result as { contents?: unknown } | null)?.contents);
      return contents.length ? { contents, source: 'server' } : null;
    }
    try {
      const info = await ideApi.hoverInfo(this.repoPath, rel, line, column);
      if (!info.contents.length) return null;
      const first = info.definitions[0];
      if (!first) return { contents: ['```\n' + info.contents[0] + '\n```'], source: 'index' };
      return {
        contents: ['```' + info.language + '\n' + (first.detail || `${first.kind} ${first.name}`) + '\n```', `${first.kind} declared at ${first.rel_path}:${first.line}:${first.column}`],
        source: 'index',
      };
    } catch {
      return null; // no identifier there, or a file the index does not read
    }
  }

  async definition(rel: string, line: number, column: number): Promise<Place[]> {
    const answer = await this.ask(rel, 'textDocument/definition', line, column);
    if (answer) {
      const places = placesOf(answer.session.root, answer.result);
      if (places.length) return places;
    }
    try {
      const found = await ideApi.definitionLookup(this.repoPath, rel, line, column);
      return found.definitions.map((d) => ({ rel: d.rel_path, line: d.line, column: d.column }));
    } catch {
      return [];
    }
  }

  async completions(rel: string, line: number, column: number, trigger?: string): Promise<CompletionEntry[]> {
    const context = trigger ? { triggerKind: 2, triggerCharacter: trigger } : { triggerKind: 1 };
    const answer = await this.ask(rel, 'textDocument/completion', line, column, { context });
    if (!answer) return [];
    const result = answer.result as { items?: unknown[] } | unknown[] | null;
    const items = Array.isArray(result) ? result : result?.items ?? [];
    return items.map((i) => completionEntry(i as Record<string, unknown>));
  }

  /** The entry with the details only its resolution gives. */
  async resolve(rel: string, entry: CompletionEntry): Promise<CompletionEntry> {
    const language = lspLanguageFor(rel);
    const session = language ? await this.server(language) : null;
    if (!session) return entry;
    try {
      const r = await ideApi.lspResolveCompletion(this.repoPath, session.language, entry.raw);
      if (failed(r) || !r.response?.result) return entry;
      const resolved = completionEntry(r.response.result as Record<string, unknown>);
      return { ...entry, detail: resolved.detail ?? entry.detail, documentation: resolved.documentation ?? entry.documentation };
    } catch {
      return entry;
    }
  }

  async outline(rel: string): Promise<Outline> {
    const session = await this.sync(rel);
    if (session) {
      try {
        const r = await ideApi.lspDocumentSymbols(this.repoPath, session.language, rel);
        if (!failed(r) && Array.isArray(r.response?.result)) return { source: 'server', entries: outlineOf(r.response?.result), truncated: false };
      } catch (e) {
        this.drop(session.language, e);
      }
    }
    const found = await ideApi.documentSymbols(this.repoPath, rel);
    return {
      source: 'index',
      entries: found.symbols.map((s) => ({ name: s.name, kind: s.kind, line: s.line, column: s.column, depth: s.container_name ? 1 : 0 })),
      truncated: found.truncated,
    };
  }

  /** The diagnostics a file's running server published; none without one. */
  async markers(rel: string): Promise<Marker[]> {
    const language = lspLanguageFor(rel);
    const session = language ? this.sessions.get(language) : undefined;
    if (!session || !(await session)) return [];
    const published = await ideApi.lspDiagnostics(this.repoPath, language!, rel);
    return published.flatMap((d) => markersOf(d.diagnostics));
  }
}
