/*
 * Compares the counts, blockers and truncation that a received preview states about itself, then
 * picks the apply by its kind text. These checks see only the record, so the move apply repeats
 * them on a preview it builds afresh.
 */
#include "features/ide/refactor/apply.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/patch/ai_patch_preview.hpp"
#include "features/ide/refactor/move.hpp"
#include "features/ide/refactor/rename.hpp"
#include "features/ide/refactor/safe_delete.hpp"
#include "features/ide/refactor_common.hpp"

namespace qm::ide {

IdeRefactorApplyResult apply_refactor_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview,
                                              std::optional<std::uint32_t> expected_edits,
                                              std::optional<std::uint32_t> expected_references) {
    // An absent total counts as zero edits, so an expected count of 3 is refused then, while a
    // caller that passes no expectation skips the comparison.
    const std::uint32_t edits = preview.total_edits.value_or(0);
    if (expected_edits && *expected_edits != edits)
        throw AppError::invalid(fmt::format("expected {} refactor edits, found {}", *expected_edits, edits));
    // Without a stated total the length of the reference list stands in for it.
    const std::uint32_t refs = preview.total_references.value_or(static_cast<std::uint32_t>(preview.references.size()));
    if (expected_references && *expected_references != refs)
        throw AppError::invalid(fmt::format("expected {} refactor references, found {}", *expected_references, refs));
    if (!preview.blockers.empty())
        throw AppError::invalid(fmt::format("refactor has blockers: {}", join_blockers(preview.blockers)));
    if (preview.truncated) throw AppError::invalid("refactor preview is truncated, raise max_results before applying");

    // Each kind receives the expectations it can compare again: a move both counts, a patch the
    // edits, a safe delete the references, a symbol rename neither.
    if (preview.kind == "move_file") return apply_move_file_preview(root, preview, expected_edits, expected_references);
    if (preview.kind == "multi_file") return apply_ai_patch_preview(root, preview, expected_edits);
    if (preview.kind == "safe_delete") return apply_safe_delete_preview(root, preview, expected_references);
    if (preview.kind == "rename_symbol") return apply_rename_symbol_preview(root, preview);
    throw AppError::invalid(fmt::format("unsupported refactor kind '{}'", preview.kind));
}

}  // namespace qm::ide
