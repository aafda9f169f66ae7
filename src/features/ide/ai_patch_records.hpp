#pragma once
// The file changes of an AI patch proposal (`ide_ai_generate_docblocks`,
// `ide_ai_refactor_selection`, `ide_ai_fix_diagnostic`, `ide_ai_generate_tests`): each changed
// file with its diff cut into the refactor preview's hunks. Written only, keys in declaration
// order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

// One hunk of a previewed change, with its start lines on either side.
struct IdeRefactorPreviewHunk {
    std::string header;
    std::string diff;
    std::uint32_t old_start_line = 0;
    std::uint32_t new_start_line = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
};

constexpr auto record_fields(const IdeRefactorPreviewHunk*) {
    using namespace records;
    using R = IdeRefactorPreviewHunk;
    return record<R>("IdeRefactorPreviewHunk", req("header", &R::header), req("diff", &R::diff),
                     req("old_start_line", &R::old_start_line), req("new_start_line", &R::new_start_line),
                     req("additions", &R::additions), req("deletions", &R::deletions));
}

// One file of an AI patch proposal, the elements of its "files".
struct AiPatchFileChange {
    std::string rel_path;
    std::string change_type;
    std::string summary;
    std::string diff;
    std::vector<IdeRefactorPreviewHunk> hunks;
    std::vector<std::string> blockers;  // reasons the change cannot be applied as proposed
    std::vector<std::string> warnings;
};

constexpr auto record_fields(const AiPatchFileChange*) {
    using namespace records;
    using R = AiPatchFileChange;
    return record<R>("AiPatchFileChange", req("rel_path", &R::rel_path), req("change_type", &R::change_type),
                     req("summary", &R::summary), req("diff", &R::diff), req("hunks", &R::hunks),
                     req("blockers", &R::blockers), req("warnings", &R::warnings));
}

}  // namespace qm::ide
