// The IDE's open editors of each repository, kept above the views: switching to another tab of
// the repository, or to another view of the window, unmounts the IDE but leaves its open files,
// their unsaved text and (through the editor's kept models) their undo history here. Only closing
// a file's tab, the repository or the window lets them go, and each asks first where text is
// unsaved (the keeper registered below answers for the IDE).
//
// Files open through the plain editor's strict reading: the text only when the file is UTF-8,
// with how it is stored (line ends, byte-order mark, mode) so that a save writes it back the same
// way; any other text file is shown read-only with the reason, never saved with replaced bytes.
import { useSyncExternalStore } from 'react';
import { buildTestApi, type EolKind } from '../../api/buildTest';
import { ideApi, type IdeGitFileStatus } from '../../api/ide';
import { errorText } from '../../lib/format';
import { keepUnsavedEdits, type UnsavedFile } from '../../lib/unsavedEdits';
import { releaseKeptModel } from '../../monaco/CodeView';

export interface OpenFile {
  rel: string;
  /** The text as the editor holds it; null while it is read. */
  text: string | null;
  /** The text as last read or saved. */
  saved: string | null;
  /** Why the file cannot be shown here (binary, too large, unreadable). */
  problem?: string;
  /** Why the text is shown but cannot be changed or saved here. */
  readOnly?: string;
  /** How the file is stored, for the save to keep. */
  stored?: { eol: EolKind; hasBom: boolean; mode: number | null };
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

/** The file as the editor shows it: its text and how it is stored, or why it is not editable. */
export async function readForEditing(repoPath: string, rel: string): Promise<Pick<OpenFile, 'text' | 'saved' | 'problem' | 'readOnly' | 'stored'>> {
  const view = await ideApi.viewFile(repoPath, rel);
  if (view.kind === 'binary') return { text: null, saved: null, problem: 'It holds binary content.' };
  if (view.kind === 'image') return { text: null, saved: null, problem: 'It is an image.' };
  if (view.kind === 'too_large' || view.truncated) return { text: null, saved: null, problem: `It is too large to edit here (${view.size} bytes).` };
  try {
    const file = await buildTestApi.open(repoPath, rel);
    return { text: file.content, saved: file.content, readOnly: undefined, stored: { eol: file.eol, hasBom: file.has_bom, mode: file.mode } };
  } catch (e) {
    // Shown as the viewer decodes it, which replaces what is not UTF-8: saving that would change
    // the file's bytes, so it stays read-only.
    return { text: view.content, saved: view.content, readOnly: `Shown read-only, as the editor could not write it back unchanged: ${errorText(e)}`, stored: undefined };
  }
}

/** Writes the open file's text the way the file is stored and keeps a snapshot in the local history. */
export async function saveOpenFile(repoPath: string, rel: string): Promise<number> {
  const file = sessionOf(repoPath).files.find((f) => f.rel === rel);
  if (!file || file.text === null || file.problem) throw new Error(`${rel} is not open for editing.`);
  if (file.readOnly) throw new Error(`${rel} is read-only here. ${file.readOnly}`);
  const text = file.text;
  const stored = file.stored ?? { eol: 'lf', hasBom: false, mode: null };
  const result = await buildTestApi.save(repoPath, rel, text, stored.eol, stored.hasBom, stored.mode);
  // Typing may have gone on meanwhile: what was written is what counts as saved.
  patchFile(repoPath, rel, { saved: text });
  await ideApi.snapshot(repoPath, rel, text);
  return result.bytes_written;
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
