#pragma once
// The answers of the standup, changelog and pull-request update preview commands, written to the
// front end with the keys in declaration order and an absent optional value as null. (The weekly
// summary's answer lives with its feature, features/ai/assist/weekly_summary.hpp; a review comment
// is `AiReviewFinding`, features/ai/review_records.hpp.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// The answer of `ai_standup_generate`.
struct StandupDraft {
    std::vector<std::string> did_yesterday;
    std::vector<std::string> doing_today;
    std::vector<std::string> blocked_by;
    std::string slack_block;
    std::string linear_block;
    std::optional<std::string> used_provider;  // the provider that wrote or polished the text

    bool operator==(const StandupDraft&) const = default;
};

constexpr auto record_fields(const StandupDraft*) {
    using namespace records;
    using R = StandupDraft;
    return record<R>("StandupDraft",
                     req("did_yesterday", &R::did_yesterday),
                     req("doing_today", &R::doing_today),
                     req("blocked_by", &R::blocked_by),
                     req("slack_block", &R::slack_block),
                     req("linear_block", &R::linear_block),
                     opt("used_provider", &R::used_provider));
}

// The answer of `ai_changelog`.
struct ChangelogDraft {
    std::string markdown;
    std::string style;  // the request's style, "keep-a-changelog" by default
    std::string tag_from;
    std::string tag_to;
    std::uint32_t commit_count = 0;
    std::optional<std::string> used_provider;

    bool operator==(const ChangelogDraft&) const = default;
};

constexpr auto record_fields(const ChangelogDraft*) {
    using namespace records;
    using R = ChangelogDraft;
    return record<R>("ChangelogDraft",
                     req("markdown", &R::markdown),
                     req("style", &R::style),
                     req("tag_from", &R::tag_from),
                     req("tag_to", &R::tag_to),
                     req("commit_count", &R::commit_count),
                     opt("used_provider", &R::used_provider));
}

// The answer of `pr_update_preview`.
struct PrDescriptionDraft {
    std::string branch;
    std::string diff_summary;
    std::string proposed_description;
    std::uint32_t file_count = 0;
    std::uint32_t line_count_added = 0;
    std::uint32_t line_count_removed = 0;

    bool operator==(const PrDescriptionDraft&) const = default;
};

constexpr auto record_fields(const PrDescriptionDraft*) {
    using namespace records;
    using R = PrDescriptionDraft;
    return record<R>("PrDescriptionDraft",
                     req("branch", &R::branch),
                     req("diff_summary", &R::diff_summary),
                     req("proposed_description", &R::proposed_description),
                     req("file_count", &R::file_count),
                     req("line_count_added", &R::line_count_added),
                     req("line_count_removed", &R::line_count_removed));
}

}  // namespace qm::ai
