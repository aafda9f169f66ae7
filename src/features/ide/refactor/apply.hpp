#pragma once
// The one road a reviewed refactor preview takes back into the working tree: the checks every
// kind shares (the counts the user approved, blockers, a cut preview), then the apply of its
// kind, each of which derives the change again from the current files and carries it out as a
// whole or not at all.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "features/ide/refactor_records.hpp"

namespace qm::ide {

// Throws, in this order, AppError Invalid "expected {} refactor edits, found {}", "expected {}
// refactor references, found {}", "refactor has blockers: {}", "refactor preview is truncated,
// raise max_results before applying", "unsupported refactor kind '{}'"; then the kind's own
// errors (apply_move_file_preview, apply_ai_patch_preview, apply_safe_delete_preview,
// apply_rename_symbol_preview).
IdeRefactorApplyResult apply_refactor_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview,
                                              std::optional<std::uint32_t> expected_edits,
                                              std::optional<std::uint32_t> expected_references);

}  // namespace qm::ide
