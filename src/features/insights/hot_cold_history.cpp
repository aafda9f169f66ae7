/*
 * Walks the commits reachable from HEAD and gathers, per path, the time of the last change and,
 * for commits inside the window, touches, authors and line counts. The hot list is that tally
 * sorted and cut; the cold list comes from checking the paths of HEAD's tree against the
 * last-change times, so it can be made only after the walk has ended. hottest_file_from_git
 * repeats the walk with a lower time bound and keeps only what the shared ordering `hotter` needs.
 * Both functions keep their state in local maps and let just the failure to open the repository
 * reach the caller as an AppError; later ones end in an empty or partial result.
 */
#include "features/insights/hot_cold_history.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/history_index.hpp"
#include "git/snapshot_tree.hpp"

namespace qm::insights {
namespace {

constexpr std::int64_t kDay = 86'400;

// The sum is formed in 64 bits and then cut, so a full counter stays at 4294967295 instead of
// wrapping to 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

// The hot list's order: more touches first, then the newer last touch, then the path.
bool hotter(const analytics::HotFile& a, const analytics::HotFile& b) {
    if (a.touches != b.touches) return a.touches > b.touches;
    if (a.last_touched_ts != b.last_touched_ts) return a.last_touched_ts > b.last_touched_ts;
    // Paths are unique within a tally, so this last step leaves no ties. The result therefore does
    // not depend on the iteration order of the unordered map.
    return a.path < b.path;
}

}  // namespace

analytics::HotColdReport hot_cold_from_git(const std::string& repo_path, std::uint32_t window_days, std::uint64_t limit,
                                           std::int64_t now) {
    git::HistoryReader reader = git::HistoryReader::open(repo_path);
    const std::uint32_t days = std::max<std::uint32_t>(window_days, 1);
    // A limit of 0 still lists one file and 500 lists 200. The same cap is applied to each list
    // separately.
    const std::size_t cap = static_cast<std::size_t>(std::clamp<std::uint64_t>(limit, 1, 200));
    // The day count is widened before multiplying, as a large window in seconds would not fit 32
    // bits. 30 days reach back 2,592,000 seconds.
    const std::int64_t since = now - static_cast<std::int64_t>(days) * kDay;

    analytics::HotColdReport report;
    report.repo_path = repo_path;
    report.window_days = days;

    std::optional<std::string> head;
    // A HEAD that cannot be read is treated like a missing one: the report goes back with only its
    // path and window filled in.
    try {
        head = reader.head_commit();
    } catch (const AppError&) {
    }
    if (!head) return report;

    std::unordered_map<std::string, std::int64_t> last_change;
    std::unordered_map<std::string, analytics::HotFile> hot;
    try {
        // This walk has no time bound, because the cold list needs the last change of files
        // untouched in the window. Older commits feed last_change only.
        reader.walk_times(*head, kHotColdWalkCap, git::WalkOrder::newest_first, [&](const std::string& oid, std::int64_t) {
            const std::optional<git::CommitHeader> header = reader.header(oid);
            // A commit without a readable header has no time to place it by, so it is passed over
            // and not counted as scanned.
            if (!header) return git::WalkControl::next;
            const git::CommitHeader* h = &*header;
            const bool in_window = h->time >= since;
            if (in_window) report.scanned_commits = saturating_add(report.scanned_commits, 1);
            const std::string email = h->author_email.value_or(std::string());
            const std::vector<git::TreeChange> changes = reader.tree_changes(oid);
            for (const git::TreeChange& c : changes) {
                if (c.path.empty() || !utf8::is_valid(c.path)) continue;
                auto [seen, fresh] = last_change.try_emplace(c.path, h->time);
                // Keeps the largest time seen, so the result holds even if a commit met later in
                // the walk carries a newer time.
                if (!fresh && h->time > seen->second) seen->second = h->time;
                if (!in_window) continue;
                auto [entry, created] = hot.try_emplace(c.path);
                analytics::HotFile& f = entry->second;
                if (created) {
                    f.path = c.path;
                    // Set from the commit itself, so that the maximum below never competes with
                    // the record's default value.
                    f.last_touched_ts = h->time;
                }
                f.touches = saturating_add(f.touches, 1);
                f.last_touched_ts = std::max(f.last_touched_ts, h->time);
                // Authors are told apart by email and listed in the order the walk meets them. A
                // commit without an email still counts as a touch but adds no author.
                if (!email.empty() && std::find(f.authors.begin(), f.authors.end(), email) == f.authors.end())
                    f.authors.push_back(email);
            }
            // Lines are counted after the loop above has made the entries of this commit's paths.
            // If counting fails, the touches already recorded stay.
            if (in_window) {
                std::vector<git::FileLineCounts> lines;
                try {
                    lines = reader.line_counts(changes);
                } catch (const AppError&) {
                    // Lines that cannot be counted count as none.
                }
                for (const git::FileLineCounts& l : lines) {
                    auto it = hot.find(l.path);
                    // Paths skipped above have no entry. Looking them up with find keeps the map
                    // from gaining a file with lines but no touches.
                    if (it == hot.end()) continue;
                    // Negative counts are raised to 0 before the cast, since -1 as an unsigned
                    // 64-bit value would be 2^64 - 1.
                    it->second.additions = saturating_add(it->second.additions, static_cast<std::uint64_t>(std::max<std::int64_t>(l.additions, 0)));
                    it->second.deletions = saturating_add(it->second.deletions, static_cast<std::uint64_t>(std::max<std::int64_t>(l.deletions, 0)));
                }
            }
            return git::WalkControl::next;
        });
    } catch (const AppError&) {
        return report;  // the walk could not start: an empty report
    }

    for (auto& [path, f] : hot) report.hot.push_back(std::move(f));
    // Sorting has to come before the cut, so that the files dropped are the least touched ones.
    std::sort(report.hot.begin(), report.hot.end(), hotter);
    if (report.hot.size() > cap) report.hot.resize(cap);

    // The ordered set yields paths in ascending order, which the stable sort of the cold list
    // relies on for ties.
    std::set<std::string> tracked;
    // If HEAD's tree cannot be listed, the hot list is still returned, with a tracked count of 0
    // and no cold files.
    try {
        for (std::string& p : git::head_file_paths(repo_path)) tracked.insert(utf8::is_valid(p) ? std::move(p) : std::string());
    } catch (const AppError&) {
    }
    report.tracked_files = static_cast<std::uint32_t>(std::min<std::size_t>(tracked.size(), std::numeric_limits<std::uint32_t>::max()));
    for (const std::string& path : tracked) {
        auto it = last_change.find(path);
        if (it == last_change.end()) {
            // The walk saw no change of this file, so its age is unknown. It gets the smallest age
            // that counts as cold, 31 for a window of 30, and sorts behind files known to be
            // older.
            report.cold.push_back({.path = path, .last_touched_ts = std::nullopt, .days_cold = std::int64_t{days} + 1});
            continue;
        }
        // Division drops the part day: with a window of 30, a change 30 days and 23 hours ago
        // gives 30 and is not cold, while one 31 days ago is.
        const std::int64_t cold_days = (now - it->second) / kDay;
        if (cold_days > days) report.cold.push_back({.path = path, .last_touched_ts = it->second, .days_cold = cold_days});
    }
    std::stable_sort(report.cold.begin(), report.cold.end(),
                     [](const analytics::ColdFile& a, const analytics::ColdFile& b) { return a.days_cold > b.days_cold; });
    if (report.cold.size() > cap) report.cold.resize(cap);
    return report;
}

std::optional<std::string> hottest_file_from_git(const std::string& repo_path, std::uint32_t window_days,
                                                 std::int64_t now) {
    git::HistoryReader reader = git::HistoryReader::open(repo_path);
    // The same bound as in hot_cold_from_git, but given to the walk as its last argument instead
    // of being tested per commit.
    const std::int64_t since = now - static_cast<std::int64_t>(std::max<std::uint32_t>(window_days, 1)) * kDay;
    std::optional<std::string> head;
    try {
        head = reader.head_commit();
    } catch (const AppError&) {
    }
    if (!head) return std::nullopt;
    std::unordered_map<std::string, analytics::HotFile> hot;
    try {
        // The same walk as the whole report's, newest commit time first: the window's commits come
        // first, and older ones change nothing of the hot list.
        reader.walk_times(*head, kHotColdWalkCap, git::WalkOrder::newest_first, [&](const std::string& oid, std::int64_t time) {
            for (const git::TreeChange& c : reader.tree_changes(oid)) {
                if (c.path.empty() || !utf8::is_valid(c.path)) continue;
                auto [entry, created] = hot.try_emplace(c.path);
                analytics::HotFile& f = entry->second;
                if (created) f.path = c.path;
                f.touches = saturating_add(f.touches, 1);
                // The commit time comes from the walk itself, so no header has to be read here.
                f.last_touched_ts = created ? time : std::max(f.last_touched_ts, time);
            }
            return git::WalkControl::next;
        }, since);
    } catch (const AppError&) {
        return std::nullopt;
    }
    const analytics::HotFile* best = nullptr;
    // One pass for the best entry replaces the sort. The pointer stays valid because the map no
    // longer changes.
    for (const auto& [path, f] : hot)
        if (!best || hotter(f, *best)) best = &f;
    if (!best) return std::nullopt;
    return best->path;
}

}  // namespace qm::insights
