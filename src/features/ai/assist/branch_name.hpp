#pragma once
// Branch names for a work item the user describes in a few words: the model proposes a handful,
// one per line, and the lines are cleaned of list marks and kept when short enough. Nothing of a
// repository is read.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::size_t kBranchNameMaxCandidates = 6;
// A cleaned line of this many bytes or more is no branch name.
inline constexpr std::size_t kBranchNameMaxBytes = 60;

struct BranchNameSuggestions {
    std::vector<std::string> candidates;        // in the answer's order, at most six
    std::optional<std::string> used_provider;   // the request's provider id as sent

    bool operator==(const BranchNameSuggestions&) const = default;
};

constexpr auto record_fields(const BranchNameSuggestions*) {
    using namespace records;
    using R = BranchNameSuggestions;
    return record<R>("BranchNameSuggestions", req("candidates", &R::candidates),
                     opt("used_provider", &R::used_provider));
}

// The candidates of a model's answer: each line trimmed, its leading "-" marks and then "*"
// marks removed, trimmed again; empty lines and lines of 60 bytes or more are passed over; the
// first six that remain, as they stand (numbering, quotes, fences and repeats are kept).
std::vector<std::string> branch_name_candidates(std::string_view answer);

// The user prompt for a seed that is already trimmed.
std::string branch_name_prompt(std::string_view seed);

// The provider is checked first ("unknown provider"), then the seed ("seed is empty"); then one
// completion. Throws AppError: Invalid for those checks, Other with the engine's text.
// Synchronous: run it on the blocking pool.
BranchNameSuggestions suggest_branch_names(const std::shared_ptr<call::AppHandle>& app, const AiBranchNameReq& req);

}  // namespace qm::ai
