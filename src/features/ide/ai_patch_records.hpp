#pragma once
// The file changes of an AI patch proposal (`ide_ai_generate_docblocks`,
// `ide_ai_refactor_selection`, `ide_ai_fix_diagnostic`, `ide_ai_generate_tests`): each changed
// file with its diff cut into the refactor preview's hunks. Written only, keys in declaration
// order.
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/refactor_records.hpp"

namespace qm::ide {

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
