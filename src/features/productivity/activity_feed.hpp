#pragma once
// Read-only views of recent work across every repository the settings name: the activity feed
// (newest commits first), the standup view (commits of a window grouped by author), the
// end-of-day report rendered from it, and the recorded commit streak. History is read from HEAD
// by commit time, newest first, and each repository's walk ends at its first commit older than
// the window. Nothing is cached or written.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/discovery/find_repos.hpp"
#include "features/productivity/feed_request_records.hpp"

namespace qm::productivity {

struct StandupCommit {
    std::string repo;
    std::string repo_path;
    std::string oid;
    std::string short_oid;  // the first 7 characters
    std::string summary;
    std::int64_t timestamp = 0;  // committer time, seconds
    std::string author_name;
    std::string author_email;

    bool operator==(const StandupCommit&) const = default;
};

constexpr auto record_fields(const StandupCommit*) {
    using namespace records;
    using R = StandupCommit;
    return record<R>("StandupCommit", req("repo", &R::repo), req("repo_path", &R::repo_path), req("oid", &R::oid),
                     req("short_oid", &R::short_oid), req("summary", &R::summary),
                     req("timestamp", &R::timestamp), req("author_name", &R::author_name),
                     req("author_email", &R::author_email));
}

struct StandupView {
    std::int64_t since_ts = 0;  // milliseconds
    // "name <email>" (the name alone without an e-mail) to that author's commits, in the order
    // found: repositories in discovery order, newest first within each.
    std::map<std::string, std::vector<StandupCommit>> buckets;

    bool operator==(const StandupView&) const = default;
};

constexpr auto record_fields(const StandupView*) {
    using namespace records;
    using R = StandupView;
    return record<R>("StandupView", req("since_ts", &R::since_ts), req("buckets", &R::buckets));
}

struct EodReport {
    std::int64_t generated_ts = 0;
    std::int64_t since_ts = 0;
    std::string markdown;
    std::uint64_t commit_count = 0;
    std::uint64_t repo_count = 0;  // distinct repository paths among the commits

    bool operator==(const EodReport&) const = default;
};

constexpr auto record_fields(const EodReport*) {
    using namespace records;
    using R = EodReport;
    return record<R>("EodReport", req("generated_ts", &R::generated_ts), req("since_ts", &R::since_ts),
                     req("markdown", &R::markdown), req("commit_count", &R::commit_count),
                     req("repo_count", &R::repo_count));
}

enum class ActivityKind { commit, push, pull, fetch, branch, tag, stash, merge, rebase, conflict, note, todo, custom };

constexpr auto keyword_spellings(const ActivityKind*) {
    using K = ActivityKind;
    return records::keyword<K>("ActivityKind", {
                                                    {K::commit, "commit"},
                                                    {K::push, "push"},
                                                    {K::pull, "pull"},
                                                    {K::fetch, "fetch"},
                                                    {K::branch, "branch"},
                                                    {K::tag, "tag"},
                                                    {K::stash, "stash"},
                                                    {K::merge, "merge"},
                                                    {K::rebase, "rebase"},
                                                    {K::conflict, "conflict"},
                                                    {K::note, "note"},
                                                    {K::todo, "todo"},
                                                    {K::custom, "custom"},
                                                });
}

struct ActivityEvent {
    std::string id;  // "git-" and the commit id
    std::int64_t ts = 0;  // milliseconds
    ActivityKind kind = ActivityKind::commit;
    std::string repo;
    std::optional<std::string> repo_path;
    std::optional<std::string> author;  // none when the name is not UTF-8
    std::string summary;
    std::optional<std::string> detail;

    bool operator==(const ActivityEvent&) const = default;
};

constexpr auto record_fields(const ActivityEvent*) {
    using namespace records;
    using R = ActivityEvent;
    return record<R>("ActivityEvent", req("id", &R::id), req("ts", &R::ts), req("kind", &R::kind),
                     req("repo", &R::repo), opt("repo_path", &R::repo_path), opt("author", &R::author),
                     req("summary", &R::summary), opt("detail", &R::detail));
}

struct ActivityFeed {
    std::int64_t since_ts = 0;
    std::vector<ActivityEvent> events;

    bool operator==(const ActivityFeed&) const = default;
};

constexpr auto record_fields(const ActivityFeed*) {
    using namespace records;
    using R = ActivityFeed;
    return record<R>("ActivityFeed", req("since_ts", &R::since_ts), req("events", &R::events));
}

// The feed reads at most this many repositories (those whose newest commit is the latest) and
// walk steps in each, and answers at most kFeedMaxEvents events.
inline constexpr std::size_t kFeedMaxRepos = 24;
inline constexpr std::uint32_t kFeedStepsPerRepo = 20;
inline constexpr std::uint64_t kFeedMaxEvents = 500;

// Window lengths in hours: `hours` 0 means 24; larger requests are cut to the maximum.
inline constexpr std::uint32_t kStandupMaxHours = 336;
inline constexpr std::uint32_t kFeedMaxHours = 720;
std::uint32_t window_hours(std::uint32_t hours, std::uint32_t max_hours);

// The views over given repositories (in the given order) at `now_ms`; the builders below read
// the settings and discover the repositories first.
StandupView standup_view_of(const std::vector<discovery::DiscoveredRepo>& repos, std::uint32_t hours,
                            const std::optional<std::string>& author, std::int64_t now_ms);
ActivityFeed activity_feed_of(const std::vector<discovery::DiscoveredRepo>& repos, std::uint32_t hours,
                              std::uint64_t limit, std::int64_t now_ms);
EodReport render_eod_report(const StandupView& view, std::int64_t generated_ts);

// Throws the AppError of reading the settings.
StandupView build_standup_view(std::uint32_t hours, const std::optional<std::string>& author);
EodReport build_eod_report(const StandupReq& req);
// Never fails: settings that cannot be read give an empty feed.
ActivityFeed build_activity_feed(std::uint32_t hours, std::uint64_t limit);

}  // namespace qm::productivity
