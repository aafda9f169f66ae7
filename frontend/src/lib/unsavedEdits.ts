// The edits a view holds that are not yet written, wherever in the page they are kept: the views
// that keep such text register here, so that whatever would drop it (closing a tab, a
// repository or the window) can ask first and save through the view that owns it. This module
// stays small, for the first screen loads it before any editor.

/** One file whose text in the page differs from what was last read or written. */
export interface UnsavedFile {
  repoPath: string;
  rel: string;
}

export interface UnsavedKeeper {
  /** The files with unsaved text, of one repository or of all. */
  unsaved(repoPath?: string): UnsavedFile[];
  /** Writes the files' text; fails with the first file that could not be written. */
  save(files: UnsavedFile[]): Promise<void>;
  /** Forgets the files' unsaved text (their editors close). */
  discard(files: UnsavedFile[]): void;
}

const keepers = new Set<UnsavedKeeper>();

/** Registers a view's keeper; the returned function removes it. */
export function keepUnsavedEdits(keeper: UnsavedKeeper): () => void {
  keepers.add(keeper);
  return () => void keepers.delete(keeper);
}

function keeperOf(file: UnsavedFile): UnsavedKeeper | undefined {
  return [...keepers].find((k) => k.unsaved(file.repoPath).some((f) => f.rel === file.rel));
}

/** Every file with unsaved text, of one repository or of all. */
export function unsavedFiles(repoPath?: string): UnsavedFile[] {
  return [...keepers].flatMap((k) => k.unsaved(repoPath));
}

export async function saveUnsaved(files: UnsavedFile[]): Promise<void> {
  for (const file of files) await keeperOf(file)?.save([file]);
}

export function discardUnsaved(files: UnsavedFile[]): void {
  for (const file of files) keeperOf(file)?.discard([file]);
}
