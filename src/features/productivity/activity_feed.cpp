/*
 * Collects recent commits from several repositories into a standup view grouped by author, a
 * Markdown report made from that view, and a feed sorted newest first. The build functions read
 * the settings and the clock, then pass both on to standup_view_of and activity_feed_of, which
 * share walk_window for the history. Window starts and feed times are in milliseconds, whereas
 * commit times arrive in seconds, so the conversions between them must stay in step.
 */
#include "features/productivity/activity_feed.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "features/productivity/suite_store.hpp"
#include "git/head_walk.hpp"

namespace qm::productivity {
namespace {

// The cast comes before the multiplication because 32-bit unsigned arithmetic would wrap above
// 1193 hours. A window of 24 hours subtracts 86,400,000 ms.
std::int64_t window_start_ms(std::int64_t now_ms, std::uint32_t hours) {
    return now_ms - static_cast<std::int64_t>(hours) * 3'600'000;
}

// Walks one repository by commit time from HEAD, handing on each commit inside the window and
// stopping at the first one before it.
void walk_window(const std::string& path, std::int64_t since_ts, std::optional<std::uint32_t> max_steps,
                 const std::function<void(const git::WalkedCommit&)>& take) {
    // Division drops the milliseconds, so a start of 1,500 ms becomes second 1 and a commit
    // stamped with that second is kept.
    const std::int64_t since_s = since_ts / 1000;
    // Time order is what makes stopping early correct: in another order, an old commit from a
    // merged branch could end the walk before newer ones were seen.
    git::walk_head_history(path, {.time_sorted = true, .max_steps = max_steps}, [&](const git::WalkedCommit& c) {
        if (c.time < since_s) return git::WalkControl::stop;
        take(c);
        return git::WalkControl::next;
    });
}

// The repositories the feed reads: all of them up to its bound, else the kFeedMaxRepos whose
// newest commit is the latest (a repository without one counts as oldest), so a busy day is not
// cut by the order of names. The chosen ones keep their given order.
std::vector<const discovery::DiscoveredRepo*> feed_repos(const std::vector<discovery::DiscoveredRepo>& repos) {
    // These pointers refer to elements of the caller's vector, which must stay alive and unchanged
    // while they are used.
    std::vector<const discovery::DiscoveredRepo*> out;
    for (const auto& r : repos) out.push_back(&r);
    if (out.size() <= kFeedMaxRepos) return out;
    std::vector<std::pair<std::int64_t, std::size_t>> newest;
    newest.reserve(repos.size());
    for (std::size_t i = 0; i < repos.size(); ++i) {
        // The smallest value stays in place when the walk hands over no commit, which puts that
        // repository last in the sort.
        std::int64_t time = std::numeric_limits<std::int64_t>::min();
        git::walk_head_history(repos[i].path, {.time_sorted = false, .max_steps = 1}, [&](const git::WalkedCommit& c) {
            time = c.time;
            return git::WalkControl::stop;
        });
        newest.emplace_back(time, i);
    }
    // Sort by time, cut, then sort by index to restore the given order. If the bound were 2 and
    // the times 5, 9 and 7, the sort gives indexes 1, 2, 0, the cut keeps 1 and 2, and those come
    // out in that order. The stable sort lets the earlier repository win a tie at the cut.
    std::ranges::stable_sort(newest, std::greater<>{}, &std::pair<std::int64_t, std::size_t>::first);
    newest.resize(kFeedMaxRepos);
    std::ranges::sort(newest, {}, &std::pair<std::int64_t, std::size_t>::second);
    out.clear();
    for (const auto& [time, i] : newest) out.push_back(&repos[i]);
    return out;
}

std::vector<discovery::DiscoveredRepo> configured_repos() {
    const state::AppConfig config = state::read_config_file();
    return discovery::find_repos(config.roots, config.extra_paths, config.max_depth);
}

}  // namespace

// 0 means the default of 24 hours, whatever max_hours is; other values are capped, so 5 stays 5.
std::uint32_t window_hours(std::uint32_t hours, std::uint32_t max_hours) {
    return hours == 0 ? 24 : std::min(hours, max_hours);
}

StandupView standup_view_of(const std::vector<discovery::DiscoveredRepo>& repos, std::uint32_t hours,
                            const std::optional<std::string>& author, std::int64_t now_ms) {
    StandupView view;
    view.since_ts = window_start_ms(now_ms, window_hours(hours, kStandupMaxHours));
    // Lowered once here and compared with the lowered email and name of each commit, so the filter
    // is a case-insensitive substring match on either. Without an author no commit is dropped.
    const std::optional<std::string> needle = author ? std::optional(utf8::to_lower(*author)) : std::nullopt;
    for (const auto& repo : repos) {
        walk_window(repo.path, view.since_ts, std::nullopt, [&](const git::WalkedCommit& c) {
            StandupCommit commit{
                .repo = repo.name,
                .repo_path = repo.path,
                .oid = c.oid,
                .short_oid = c.oid.substr(0, 7),
                .summary = c.summary,
                .timestamp = c.time,
                .author_name = c.author_name.value_or(""),
                .author_email = c.author_email.value_or(""),
            };
            if (needle && utf8::to_lower(commit.author_email).find(*needle) == std::string::npos &&
                utf8::to_lower(commit.author_name).find(*needle) == std::string::npos)
                return;
            // The key joins name and email, so one person using two addresses gets two buckets. It
            // must be built before the commit is moved into its bucket.
            std::string key = commit.author_email.empty()
                                  ? commit.author_name
                                  : fmt::format("{} <{}>", commit.author_name, commit.author_email);
            view.buckets[key].push_back(std::move(commit));
        });
    }
    return view;
}

EodReport render_eod_report(const StandupView& view, std::int64_t generated_ts) {
    std::vector<std::string> lines = {"# End-of-day report", ""};
    // Counting by path keeps two repositories with the same name apart.
    std::set<std::string> repo_paths;
    std::uint64_t commit_lines = 0;
    for (const auto& [key, commits] : view.buckets) {
        lines.push_back(fmt::format("## {} ({} commit{})", key, commits.size(), commits.size() == 1 ? "" : "s"));
        for (const StandupCommit& c : commits) {
            lines.push_back(fmt::format("- [{}] {} {}", c.repo, c.short_oid, c.summary));
            ++commit_lines;
            repo_paths.insert(c.repo_path);
        }
        lines.emplace_back();
    }
    if (commit_lines == 0) lines.emplace_back("_No commits in window._");
    EodReport report;
    report.since_ts = view.since_ts;
    report.commit_count = commit_lines;
    report.repo_count = repo_paths.size();
    // Newlines go between entries, not after the last. A report with commits still ends in one
    // newline, because its last entry is the blank line closing a section; an empty report ends
    // right after its notice.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) report.markdown += '\n';
        report.markdown += lines[i];
    }
    report.generated_ts = generated_ts;
    return report;
}

ActivityFeed activity_feed_of(const std::vector<discovery::DiscoveredRepo>& repos, std::uint32_t hours,
                              std::uint64_t limit, std::int64_t now_ms) {
    ActivityFeed feed;
    feed.since_ts = window_start_ms(now_ms, window_hours(hours, kFeedMaxHours));
    for (const discovery::DiscoveredRepo* chosen : feed_repos(repos)) {
        const auto& repo = *chosen;
        walk_window(repo.path, feed.since_ts, kFeedStepsPerRepo, [&](const git::WalkedCommit& c) {
            feed.events.push_back({
                .id = "git-" + c.oid,
                .ts = c.time * 1000,
                .kind = ActivityKind::commit,
                .repo = repo.name,
                .repo_path = repo.path,
                .author = c.author_name,
                .summary = c.summary,
                .detail = std::nullopt,
            });
        });
    }
    // The cut must follow the sort, or it would drop events by repository order instead of age.
    // Events with equal times keep the order in which they were collected.
    std::ranges::stable_sort(feed.events, std::greater<>{}, &ActivityEvent::ts);
    // A limit of 0 means the maximum, not an empty feed.
    const std::uint64_t keep = (limit == 0 || limit >= kFeedMaxEvents) ? kFeedMaxEvents : limit;
    if (feed.events.size() > keep) feed.events.resize(keep);
    return feed;
}

StandupView build_standup_view(std::uint32_t hours, const std::optional<std::string>& author) {
    // The clock is read before the repositories are searched for, so a slow search does not move
    // the window.
    const std::int64_t now = suite_now_ms();
    return standup_view_of(configured_repos(), hours, author, now);
}

EodReport build_eod_report(const StandupReq& req) {
    // Settings errors pass through to the caller here, unlike in build_activity_feed. The
    // generation time is read after the view is built, separately from the time that set the
    // window.
    StandupView view = build_standup_view(req.hours, req.author);
    return render_eod_report(view, suite_now_ms());
}

ActivityFeed build_activity_feed(std::uint32_t hours, std::uint64_t limit) {
    const std::int64_t now = suite_now_ms();
    std::vector<discovery::DiscoveredRepo> repos;
    try {
        repos = configured_repos();
    } catch (const AppError&) {
        // A feed without repositories rather than an error: the view stays usable while the
        // settings are broken.
    }
    // After a settings error the list is empty, but the feed still carries its window start.
    return activity_feed_of(repos, hours, limit, now);
}

}  // namespace qm::productivity
