// Stashes are addressed by their place in the list, and the list shifts whenever a stash is
// saved or removed, here or anywhere else (a terminal, an automatic set-aside on a switch).
// Before a change, the stash at the shown place is read again and must be the same commit.
import { refsApi } from '../../api/refs';
import type { StashEntry } from '../../api/types';

export const stashMovedText =
  'The stash list changed since it was shown, so nothing was done. It has been read again: pick the stash once more.';

/** The index the stash now has, or an error when it is no longer where it was shown. */
export async function confirmStashIndex(repoPath: string, shown: StashEntry): Promise<number> {
  const now = await refsApi.stashList(repoPath);
  const same = now.find((s) => s.index === shown.index);
  if (!same || same.oid !== shown.oid) throw stashMovedText;
  return shown.index;
}

export type PatchLineKind = 'file' | 'hunk' | 'add' | 'del' | 'context';

/** The kind of one line of a unified patch, for colouring. */
export function patchLineKind(line: string): PatchLineKind {
  if (line.startsWith('diff --git') || line.startsWith('+++ ') || line.startsWith('--- ')) return 'file';
  if (line.startsWith('@@')) return 'hunk';
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'del';
  return 'context';
}
