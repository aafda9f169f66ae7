#pragma once
// The commands of the IDE's project-wide edits: rename across the repository, usage search, the
// rename-symbol, move and safe-delete refactor previews, the AI patch preview, and the one apply
// that takes a reviewed preview back. Previews only read and need no project trust; the two
// applies write and require it. Each runs its whole body as one blocking-pool job with the
// repository root resolved first.
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`, `relPath`, `line`, `column`, `newName`, optional `maxResults`: IdeRenamePreview.
call::Answer ide_rename_preview(call::Call& call);
// The same and optional `expectedMatches`: IdeRenameApplyResult; trust "rename apply".
call::Answer ide_rename_apply(call::Call& call);
// `repoPath`, `relPath`, `line`, `column`, optional `includeDeclaration` (true), optional
// `maxResults`: IdeRefactorFindUsagesResult.
call::Answer ide_refactor_find_usages(call::Call& call);
// `repoPath`, `relPath`, `line`, `column`, `newName`, optional `content`, optional `maxResults`:
// IdeRefactorPreview of kind "rename_symbol".
call::Answer ide_refactor_rename_symbol_preview(call::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`, optional `updateImports` (true), optional `maxResults`:
// IdeRefactorPreview of kind "move_file".
call::Answer ide_refactor_file_move_preview(call::Call& call);
// `repoPath`, `relPath`, optional `maxResults`: IdeRefactorPreview of kind "safe_delete".
call::Answer ide_refactor_safe_delete_preview(call::Call& call);
// `repoPath`, `preview`, optional `expectedEdits`, optional `expectedReferences`:
// IdeRefactorApplyResult; trust "refactor apply".
call::Answer ide_refactor_apply(call::Call& call);
// `repoPath`, `diff`, optional `title`, optional `summary`: IdeRefactorPreview of kind
// "multi_file".
call::Answer ide_ai_patch_preview(call::Call& call);

}  // namespace qm::ide
