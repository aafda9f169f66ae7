// The IDE's project-wide edits: rename across the repository, usage search, the rename-symbol,
// move and safe-delete refactor previews, AI patch previews, and the one apply that takes a
// reviewed preview back. A preview is sent back exactly as it came.
import { invoke } from '../ipc';
import type { IdeSearchMatch } from './ide';

export interface IdeRenameFileMatches {
  rel_path: string;
  matches: IdeSearchMatch[];
  match_count: number;
}

export interface IdeRenamePreview {
  repo_path: string;
  rel_path: string;
  language: string;
  symbol: string;
  new_name: string;
  files: IdeRenameFileMatches[];
  total_matches: number;
  truncated: boolean;
}

export interface IdeRenameApplyResult {
  preview: IdeRenamePreview;
  changed_files: { rel_path: string; replacements: number; bytes_written: number }[];
  total_replacements: number;
  bytes_written: number;
}

export interface IdeRefactorPreviewHunk {
  header: string | null;
  diff: string | null;
  old_start_line: number | null;
  new_start_line: number | null;
  additions: number | null;
  deletions: number | null;
}

export interface IdeRefactorFilePreview {
  rel_path: string;
  old_rel_path: string | null;
  new_rel_path: string | null;
  kind: string | null;
  edit_count: number | null;
  reference_count: number | null;
  imports_updated: boolean | null;
  diff: string | null;
  hunks: IdeRefactorPreviewHunk[];
  blockers: string[];
  warnings: string[];
}

export interface IdeRefactorUsage {
  rel_path: string;
  line: number;
  column: number;
  end_line: number | null;
  end_column: number | null;
  symbol: string | null;
  kind: string | null;
  preview: string | null;
  line_text: string | null;
  source: string | null;
}

export type IdeRefactorKind = 'rename_symbol' | 'move_file' | 'safe_delete' | 'multi_file';

export interface IdeRefactorPreview {
  id: string | null;
  apply_token: string | null;
  repo_path: string;
  kind: IdeRefactorKind;
  title: string | null;
  summary: string | null;
  rel_path: string | null;
  target_rel_path: string | null;
  symbol: string | null;
  new_name: string | null;
  files: IdeRefactorFilePreview[];
  references: IdeRefactorUsage[];
  total_files: number | null;
  total_edits: number | null;
  total_references: number | null;
  blockers: string[];
  warnings: string[];
  truncated: boolean;
  workspace_edit: unknown;
}

export interface IdeRefactorAppliedFile {
  rel_path: string;
  old_rel_path: string | null;
  new_rel_path: string | null;
  edits: number | null;
  bytes_written: number | null;
  imports_updated: boolean | null;
}

export interface IdeRefactorApplyResult {
  repo_path: string;
  kind: IdeRefactorKind;
  applied: boolean;
  changed_files: IdeRefactorAppliedFile[];
  total_files: number;
  total_edits: number;
  total_references: number | null;
  warnings: string[];
  errors: string[];
  message: string | null;
  preview: IdeRefactorPreview;
}

export interface IdeRefactorFindUsagesResult {
  repo_path: string;
  rel_path: string;
  language: string | null;
  symbol: string | null;
  references: IdeRefactorUsage[];
  total_references: number;
  truncated: boolean;
  notes: string[];
}

export const refactorApi = {
  renamePreview: (repoPath: string, relPath: string, line: number, column: number, newName: string, maxResults?: number) =>
    invoke<IdeRenamePreview>('ide_rename_preview', { repoPath, relPath, line, column, newName, maxResults: maxResults ?? null }),
  renameApply: (repoPath: string, relPath: string, line: number, column: number, newName: string, expectedMatches: number, maxResults?: number) =>
    invoke<IdeRenameApplyResult>('ide_rename_apply', { repoPath, relPath, line, column, newName, maxResults: maxResults ?? null, expectedMatches }),
  findUsages: (repoPath: string, relPath: string, line: number, column: number, maxResults?: number) =>
    invoke<IdeRefactorFindUsagesResult>('ide_refactor_find_usages', { repoPath, relPath, line, column, maxResults: maxResults ?? null }),
  renameSymbolPreview: (repoPath: string, relPath: string, line: number, column: number, newName: string, content?: string) =>
    invoke<IdeRefactorPreview>('ide_refactor_rename_symbol_preview', { repoPath, relPath, line, column, newName, content: content ?? null }),
  movePreview: (repoPath: string, fromRelPath: string, toRelPath: string, updateImports: boolean) =>
    invoke<IdeRefactorPreview>('ide_refactor_file_move_preview', { repoPath, fromRelPath, toRelPath, updateImports }),
  safeDeletePreview: (repoPath: string, relPath: string) => invoke<IdeRefactorPreview>('ide_refactor_safe_delete_preview', { repoPath, relPath }),
  aiPatchPreview: (repoPath: string, diff: string) => invoke<IdeRefactorPreview>('ide_ai_patch_preview', { repoPath, diff }),
  apply: (repoPath: string, preview: IdeRefactorPreview) =>
    invoke<IdeRefactorApplyResult>('ide_refactor_apply', {
      repoPath,
      preview,
      expectedEdits: preview.total_edits ?? 0,
      expectedReferences: preview.total_references ?? preview.references.length,
    }),
};
