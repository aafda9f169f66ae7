// The IDE's open editors of each repository, kept above the views: switching to another tab of
// the repository, or to another view of the window, unmounts the IDE but leaves its open files,
// their unsaved text and (through the editor's kept models) their undo history here. Only closing
// a file's tab, the repository or the window lets them go, and each asks first where text is
// unsaved (the keeper registered below answers for the IDE).
import { useSyncExternalStore } from 'react';
import { ideApi, type IdeGitFileStatus } from '../../api/ide';
import { keepUnsavedEdits, type UnsavedFile } from '../../lib/unsavedEdits';
import { releaseKeptModel } from '../../monaco/CodeView';

export interface OpenFile {
  rel: string;
  /** The text as the editor holds it; null while it is read. */
  text: string | null;
  /** The text as last read or saved. */
  saved: string | null;
  /** Why the file cannot be edited here (binary, too large, unreadable). */
  problem?: string;
  status?: IdeGitFileStatus;
  /** A line to show (from a search result); a new key shows it again. */
  reveal?: { line: number; key: number } | null;
}

export interface IdeSession {
  files: OpenFile[];
  active: string | null;
}

const empty: IdeSession = { files: [], active: null };
const sessions = new Map<string, IdeSession>();
const listeners = new Set<() => void>();

const subscribe = (fn: () => void) => {
  listeners.add(fn);
  return () => void listeners.delete(fn);
};

export function sessionOf(repoPath: string): IdeSession {
  return sessions.get(repoPath) ?? empty;
}

export function updateSession(repoPath: string, change: (session: IdeSession) => IdeSession): void {
  const next = change(sessionOf(repoPath));
  if (next.files.length === 0 && next.active === null) sessions.delete(repoPath);
  else sessions.set(repoPath, next);
  for (const fn of listeners) fn();
}

export function useIdeSession(repoPath: string): IdeSession {
  return useSyncExternalStore(subscribe, () => sessionOf(repoPath));
}

export const isDirty = (f: OpenFile) => f.text !== null && f.text !== f.saved;

/** The name the editor gives a file's model (and its code intelligence knows it by). */
export const modelPath = (repoPath: string, rel: string) => `${repoPath}/${rel}`;

export function patchFile(repoPath: string, rel: string, part: Partial<OpenFile>): void {
  updateSession(repoPath, (s) => ({ ...s, files: s.files.map((f) => (f.rel === rel ? { ...f, ...part } : f)) }));
}

/** Closes the files' tabs (their unsaved text goes with them); the last tab left comes forward. */
export function closeFiles(repoPath: string, gone: (rel: string) => boolean): void {
  const s = sessionOf(repoPath);
  for (const f of s.files) if (gone(f.rel)) releaseKeptModel(modelPath(repoPath, f.rel));
  const files = s.files.filter((f) => !gone(f.rel));
  const active = s.active && gone(s.active) ? (files.length ? files[files.length - 1].rel : null) : s.active;
  updateSession(repoPath, () => ({ files, active }));
}

/** Forgets every open file of the repository (it was closed). */
export function dropSession(repoPath: string): void {
  closeFiles(repoPath, () => true);
}

/** Tabs follow a moved file; a moved folder takes its files along. */
export function followMove(repoPath: string, from: string, to: string): void {
  const follow = (rel: string) => (rel === from ? to : rel.startsWith(`${from}/`) ? to + rel.slice(from.length) : rel);
  for (const f of sessionOf(repoPath).files) if (follow(f.rel) !== f.rel) releaseKeptModel(modelPath(repoPath, f.rel));
  updateSession(repoPath, (s) => ({ files: s.files.map((f) => ({ ...f, rel: follow(f.rel) })), active: s.active ? follow(s.active) : s.active }));
}

/** The editable text of a file as the viewer answers it, or why there is none. */
export async function readForEditing(repoPath: string, rel: string): Promise<Pick<OpenFile, 'text' | 'saved' | 'problem'>> {
  const view = await ideApi.viewFile(repoPath, rel);
  if (view.kind === 'text' && !view.truncated) return { text: view.content, saved: view.content };
  if (view.kind === 'binary') return { text: null, saved: null, problem: 'It holds binary content.' };
  if (view.kind === 'image') return { text: null, saved: null, problem: 'It is an image.' };
  return { text: null, saved: null, problem: `It is too large to edit here (${view.size} bytes).` };
}

/** Writes the open file's text through the atomic write and keeps a snapshot in the local history. */
export async function saveOpenFile(repoPath: string, rel: string): Promise<number> {
  const file = sessionOf(repoPath).files.find((f) => f.rel === rel);
  if (!file || file.text === null || file.problem) throw new Error(`${rel} is not open for editing.`);
  const text = file.text;
  const result = await ideApi.createFile(repoPath, rel, text, true);
  // Typing may have gone on meanwhile: what was written is what counts as saved.
  patchFile(repoPath, rel, { saved: text });
  await ideApi.snapshot(repoPath, rel, text);
  return result.bytes_written ?? 0;
}

keepUnsavedEdits({
  unsaved(repoPath?: string): UnsavedFile[] {
    return [...sessions]
      .filter(([repo]) => repoPath === undefined || repo === repoPath)
      .flatMap(([repo, s]) => s.files.filter(isDirty).map((f) => ({ repoPath: repo, rel: f.rel })));
  },
  async save(files) {
    for (const f of files) await saveOpenFile(f.repoPath, f.rel);
  },
  discard(files) {
    for (const f of files) closeFiles(f.repoPath, (rel) => rel === f.rel);
  },
});
