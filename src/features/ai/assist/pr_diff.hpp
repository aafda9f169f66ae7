#pragma once
// The change a pull request would carry, as the diff text its prompts quote: the range
// base...source when Git can give it, otherwise the uncommitted work (staged and unstaged),
// so that a pull-request text can also be written before anything is committed.
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/assist_request_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The section headers of the working-state diff, around the file's path.
inline constexpr std::string_view kStagedSectionHeader = "--- {} (staged) ---\n";
inline constexpr std::string_view kWorkingSectionHeader = "--- {} (working) ---\n";

// The diff text of `base_ref`...`source_ref` ("HEAD" when no source is given), at most
// kPromptDiffBudget bytes, or those bytes (cut on a character boundary) and kTruncationMark.
//
// With a base, `git diff --no-color` of the range; the refs are always read as revisions. When
// there is no base, or Git fails (unknown ref, no merge base) or finds nothing but white space,
// the text is built from the working state instead: each staged file, then each unstaged one, in
// status order, as "--- {path} (staged) ---\n" and its staged patch (the header even for an empty
// patch), and "--- {path} (working) ---\n" and its working-tree patch (left out when empty),
// each patch followed by "\n"; a file's diff that cannot be read is left out. Reading stops at
// the budget, and a patch that does not fit is cut and marked. The result may be empty.
//
// Blocks (a `git` child, libgit2 reads): run it on the blocking pool or a task of its own.
// Throws AppError: Other with the runner's text when `git` cannot be run; the status walk's error
// (RepoNotFound, Git) when the working state cannot be read.
std::string pr_diff_text(const std::string& repo, const std::optional<std::string>& base_ref,
                         const std::optional<std::string>& source_ref);

// What every pull-request feature starts from: the provider and model of the request (the
// provider checked before the repository is read) and the diff text, which holds more than white
// space.
struct PrChange {
    ProviderKind provider;
    std::string model;
    std::string diff;
};

// Resolves the request's provider ("unknown provider" otherwise) and model as sent, reads
// pr_diff_text and refuses a blank one with AppError Invalid `blank_message` (the engine is then
// never called). Blocks like pr_diff_text.
PrChange pr_change_for(const PrInput& input, std::string_view blank_message);

}  // namespace qm::ai
