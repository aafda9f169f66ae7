#pragma once
// Release notes drafted in Markdown from the items the caller names (a title and an optional body
// each) or, when none are named, from the subjects of the repository's newest 100 commits, in one
// of three voices (end users, developers, a marketing announcement) or a plain fallback. Only
// reads the repository.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"
#include "git/model/commit.hpp"

namespace qm::ai {

// Commits the notes are written from when the caller names no items.
inline constexpr std::uint32_t kReleaseNotesLogLimit = 100;

// The answer of `ai_pr_release_notes`.
struct PrReleaseNotes {
    std::string markdown;  // the model's text, long dashes made plain
    std::string provider;
    std::string model;

    bool operator==(const PrReleaseNotes&) const = default;
};

constexpr auto record_fields(const PrReleaseNotes*) {
    using namespace records;
    using R = PrReleaseNotes;
    return record<R>("PrReleaseNotes", req("markdown", &R::markdown), req("provider", &R::provider),
                     req("model", &R::model));
}

// "- {title}" per item, with a non-empty body below it, each of its lines indented by two blanks;
// nothing trimmed; items joined by line feeds.
std::string release_note_items_text(const std::vector<ReleaseNoteItem>& items);

// "- {summary} ({short id})" per commit in the given order, joined by line feeds.
std::string release_note_commits_text(const std::vector<git::CommitInfo>& commits);

// The instruction of a style ("user-facing" when none), compared exactly; any other style gets
// the plain one.
std::string_view release_notes_instruction(const std::optional<std::string>& style);

// `ai_pr_release_notes`. Throws AppError: Invalid "unknown provider" (before anything is read);
// the commit log's error when no items are named and the repository cannot be read (a history
// without commits is no error); Other with the engine's text. Blocking.
PrReleaseNotes draft_release_notes(const std::shared_ptr<call::AppHandle>& app, const ReleaseNotesInput& input);

}  // namespace qm::ai
