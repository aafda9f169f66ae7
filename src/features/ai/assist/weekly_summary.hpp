#pragma once
// A short Markdown update of the last seven days across the user's repositories: a local summary
// (repositories touched, commit subjects) that the model may turn into a manager-friendly text.
// When the model was asked and failed, the local summary comes back with a note that says so.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"
#include "git/model/commit.hpp"

namespace qm::ai {

inline constexpr std::int64_t kWeeklyWindowSecs = 604800;
inline constexpr std::uint32_t kWeeklyLogLimit = 50;   // commits looked at per repository
inline constexpr std::size_t kWeeklyMaxLines = 40;     // commit lines in the local summary

struct WeeklySummary {
    std::string markdown;  // the model's text when it answered, else the local summary
    std::uint32_t commit_count = 0;            // commits of the window in all repositories
    std::vector<std::string> repos_touched;    // names, without repeats, in byte order
    std::optional<std::string> used_provider;  // the request's provider when the model's text is used
    // Why the local summary stands where the model's text was asked for: "AI summary failed: {}"
    // with the engine's text (at most 200 bytes, then "..."); null otherwise.
    std::optional<std::string> note;

    bool operator==(const WeeklySummary&) const = default;
};

constexpr auto record_fields(const WeeklySummary*) {
    using namespace records;
    using R = WeeklySummary;
    return record<R>("WeeklySummary", req("markdown", &R::markdown), req("commit_count", &R::commit_count),
                     req("repos_touched", &R::repos_touched), opt("used_provider", &R::used_provider),
                     opt("note", &R::note));
}

// One repository's log, newest first, as the summary reads it.
struct WeeklyRepoLog {
    std::string name;
    std::vector<git::CommitInfo> commits;
};

// The local summary of the commits at or after `cutoff` (seconds since the epoch), in log order
// per repository and repositories in the given order; `used_provider` and `note` stay null.
WeeklySummary weekly_local_summary(const std::vector<WeeklyRepoLog>& logs, std::int64_t cutoff);

// The whole feature for the configured repositories, the window ending at `now` (seconds since
// the epoch). A repository whose log cannot be read is passed over. Throws AppError: the settings'
// error, Invalid "unknown provider" (after every log was read). Synchronous: run it on the
// blocking pool.
WeeklySummary weekly_summary(const std::shared_ptr<call::AppHandle>& app, const AiWeeklyReq& req, std::int64_t now);

}  // namespace qm::ai
