#pragma once
// The model as a code reviewer: the changes between two refs (or the working state) reviewed in
// one of four personas, or one file of the repository reviewed in the general persona, each
// optionally held to the project's own style guide. The model is asked for strict JSON; what it
// answers is read leniently (an answer that is not the JSON asked for is never an error: it
// becomes the summary). Only reads the repository.
//
// Files are read on the request's behalf only inside the repository (repo_source_files.hpp): a
// reviewed path that is absolute, holds "..", leaves through a link, or is not a regular file is
// refused; a style guide candidate of that kind is passed over.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/call/call.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/ai/review_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The style guide candidates, in the order they are tried.
inline constexpr std::string_view kStyleGuideFiles[] = {"STYLE.md", "STYLEGUIDE.md", "docs/STYLE.md",
                                                        "docs/STYLEGUIDE.md"};

// The model both review commands ask for: the requested model trimmed when it is not blank;
// else the model chosen for the provider in the model picker (trimmed, when not blank); else the
// provider's default model. A picker file that cannot be read is no error.
std::string review_model(ProviderKind kind, const std::optional<std::string>& requested);

// The first candidate that is a regular file inside the repository and reads as UTF-8, cut to
// its first 20,000 bytes on a character boundary (unmarked); an empty file is an empty guide.
// None when no candidate qualifies. Reads at most the budget plus one byte of each candidate.
std::optional<std::string> find_style_guide(const std::string& repo);

// The persona sentence of the pass, then the JSON answer instructions, then the style guide
// section when there is a guide. "security", "performance" and "a11y" (exact) pick their
// persona; any other pass the general one.
std::string review_system_prompt(std::string_view pass, const std::optional<std::string>& style_guide);

// The feature name `ai_review_diff` sends for the pass.
std::string_view review_diff_feature(std::string_view pass);

// The text to read as JSON out of a model's answer: the inside of a leading ```json fence, else
// of a leading plain fence (its language tag kept), else the span from the first "{" to the last
// "}". An answer whose last "}" stands before its first "{" gives an empty text.
std::string extract_json_candidate(std::string_view answer);

struct ReviewAnswer {
    std::vector<AiReviewFinding> comments;
    std::string summary;  // the answer's "summary" string, else the whole answer as received

    bool operator==(const ReviewAnswer&) const = default;
};

// The comments and summary of a review answer; never fails.
ReviewAnswer parse_review_answer(std::string_view answer);

// The markdown report of a file review: a heading naming the file, the summary, and one bullet
// per finding (severity in bold, the message, a suggestion on an indented line of its own).
std::string review_file_report(std::string_view file, std::string_view summary,
                               const std::vector<AiReviewFinding>& findings);

// `ai_review_diff`: the diff of the request's refs (pr_diff_text) reviewed in the request's pass.
// Throws AppError: Invalid "unknown provider"; the diff's error; Invalid "no diff to review" for
// a blank diff (no model call); Other with the engine's text. Blocking.
AiReviewDiffResult review_diff(const std::shared_ptr<call::AppHandle>& app, const ReviewDiffInput& input);

// `ai_review_file`: one file of the repository reviewed. Throws AppError: Invalid "unknown
// provider"; Other "file not found: {file}" when nothing can be examined there; Invalid
// "cannot review {file}: {reason}" for a path that leaves the repository or is no regular file;
// Other "cannot read {file}: {reason}" (also "stream did not contain valid UTF-8"); Other with the
// engine's text. Blocking.
AiReviewFileResult review_file(const std::shared_ptr<call::AppHandle>& app, const ReviewFileInput& input);

}  // namespace qm::ai
