#pragma once
// Reviewers for a pull request from the repository's own history: the authors of the recent
// commits of each changed file, the user left out, ranked by how many of the files they worked
// on, then by how many of those commits are theirs. No model is asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

inline constexpr std::size_t kReviewerFilesExamined = 60;
inline constexpr int kReviewerCommitsPerFile = 20;
inline constexpr std::size_t kReviewerCandidates = 8;
inline constexpr std::string_view kReviewerSourceLog = "git log --pretty=%ae across changed files";
inline constexpr std::string_view kReviewerSourceNoFiles = "no files in diff";

struct ReviewerCandidate {
    std::string author;  // the e-mail address as git printed it, trimmed
    std::uint32_t recent_commits = 0;
    std::uint32_t touched_files = 0;

    bool operator==(const ReviewerCandidate&) const = default;
};

constexpr auto record_fields(const ReviewerCandidate*) {
    using namespace records;
    using R = ReviewerCandidate;
    return record<R>("ReviewerCandidate", req("author", &R::author), req("recent_commits", &R::recent_commits),
                     req("touched_files", &R::touched_files));
}

struct ReviewerSuggestions {
    std::vector<ReviewerCandidate> candidates;  // best first, at most 8
    std::string source;

    bool operator==(const ReviewerSuggestions&) const = default;
};

constexpr auto record_fields(const ReviewerSuggestions*) {
    using namespace records;
    using R = ReviewerSuggestions;
    return record<R>("ReviewerSuggestions", req("candidates", &R::candidates), req("source", &R::source));
}

// The authors of the changed files' 20 most recent commits each (the first 60 files), `me`
// (compared in lower case, not trimmed) left out. A repository that cannot be compared has no
// changed files. Throws AppError Other with the runner's text when git cannot be started.
// Blocking.
ReviewerSuggestions pr_reviewer_suggestions(const std::string& repo, const std::optional<std::string>& base_ref,
                                            const std::optional<std::string>& source_ref,
                                            const std::optional<std::string>& me);

}  // namespace qm::ai
