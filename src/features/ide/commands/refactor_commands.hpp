#pragma once
// The commands of the IDE's project-wide edits: rename across the repository, usage search, the
// rename-symbol, move and safe-delete refactor previews, the AI patch preview, and the one apply
// that takes a reviewed preview back. Previews only read and need no project trust; the two
// applies write and require it. Each runs its whole body as one blocking-pool job with the
// repository root resolved first.
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`, `relPath`, `line`, `column`, `newName`, optional `maxResults`: IdeRenamePreview.
ipc::Answer ide_rename_preview(ipc::Call& call);
// The same and optional `expectedMatches`: IdeRenameApplyResult; trust "rename apply".
ipc::Answer ide_rename_apply(ipc::Call& call);
// `repoPath`, `relPath`, `line`, `column`, optional `includeDeclaration` (true), optional
// `maxResults`: IdeRefactorFindUsagesResult.
ipc::Answer ide_refactor_find_usages(ipc::Call& call);
// `repoPath`, `relPath`, `line`, `column`, `newName`, optional `content`, optional `maxResults`:
// IdeRefactorPreview of kind "rename_symbol".
ipc::Answer ide_refactor_rename_symbol_preview(ipc::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`, optional `updateImports` (true), optional `maxResults`:
// IdeRefactorPreview of kind "move_file".
ipc::Answer ide_refactor_file_move_preview(ipc::Call& call);
// `repoPath`, `relPath`, optional `maxResults`: IdeRefactorPreview of kind "safe_delete".
ipc::Answer ide_refactor_safe_delete_preview(ipc::Call& call);
// `repoPath`, `preview`, optional `expectedEdits`, optional `expectedReferences`:
// IdeRefactorApplyResult; trust "refactor apply".
ipc::Answer ide_refactor_apply(ipc::Call& call);
// `repoPath`, `diff`, optional `title`, optional `summary`: IdeRefactorPreview of kind
// "multi_file".
ipc::Answer ide_ai_patch_preview(ipc::Call& call);

}  // namespace qm::ide
