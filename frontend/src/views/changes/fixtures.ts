// Records of the changes view's tests, built with only the fields a case cares about.
import type { FileEntry } from '../../api/types';

/** A listed file; its staged and unstaged flags follow the two letters of its status code. */
export function fileEntry(path: string, status_code: string, extra: Partial<FileEntry> = {}): FileEntry {
  return {
    path,
    status_code,
    staged: status_code[0] !== ' ' && status_code[0] !== '?',
    unstaged: status_code[1] !== ' ',
    is_new: false,
    is_deleted: false,
    is_renamed: false,
    is_conflicted: false,
    old_path: null,
    ...extra,
  };
}

export { repoStatus } from '../../test/records';
