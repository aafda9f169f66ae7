/*
 * Shared groundwork for charts over commit history: day numbers, the clamped time window, and a
 * walk that hands commits to a visitor one at a time. The visitor runs inside the walk and gets a
 * commit that lives only for that call, so it must copy what it keeps.
 */
#include "features/insights/charts/chart_walk.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/platform/utf8.hpp"

namespace qm::insights::charts {

// Division truncates toward zero, so a negative time with a remainder is moved down a day: -1
// gives -1, and -86400 also gives -1.
std::int64_t utc_day(std::int64_t ts) {
    std::int64_t q = ts / 86'400;
    return (ts % 86'400 != 0 && ts < 0) ? q - 1 : q;
}

// The length is clamped before the start is derived from it: 3 days become 7, and 1 week becomes
// 4. The start keeps the time of day of now, so a 7-day window has a start day of today minus 7
// and touches eight UTC days.
ChartWindow chart_window_start(std::int64_t now_ts, std::int64_t length, WindowUnit unit) {
    ChartWindow w;
    const bool days = unit == WindowUnit::days;
    w.length = std::clamp<std::int64_t>(length, days ? 7 : 4, days ? kMaxWindowDays : kMaxWindowWeeks);
    w.start_ts = now_ts - w.length * (days ? 86'400 : 604'800);
    w.start_day = utc_day(w.start_ts);
    w.today = utc_day(now_ts);
    return w;
}

std::string commit_author_name(const git::CommitHeader& header) {
    return header.author_name.value_or("unknown");
}

std::vector<std::string> first_parent_changed_paths(const git::HistoryReader& repo, const std::string& oid) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (auto& change : repo.tree_changes(oid)) {
        // A file that became a folder (or back) shows as a deletion and an addition of one path.
        std::string path = utf8::lossy(change.path);
        // The set takes a copy, so the path can still be moved into the list, which keeps the
        // order of first appearance.
        if (seen.insert(path).second) paths.push_back(std::move(path));
    }
    return paths;
}

// Joins the trimmed lines of the first paragraph with spaces, skipping blank lines before it:
// "\nFix A\n  more\n\nBody" gives "Fix A more". No message gives empty text.
std::string commit_summary(const std::optional<std::string>& message) {
    if (!message) return {};
    std::string out;
    std::size_t i = 0;
    const std::string& m = *message;
    while (i < m.size()) {
        std::size_t end = m.find('\n', i);
        if (end == std::string::npos) end = m.size();
        auto line = utf8::trim_white_space(std::string_view(m).substr(i, end - i));
        i = end + 1;
        if (line.empty()) {
            if (!out.empty()) break;  // the blank line after the first paragraph
            continue;
        }
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

// False means only that there is no HEAD commit; a limit of 0 returns true without a visit.
// Without header reads, the author and summary keep their defaults.
bool walk_chart_history(const git::HistoryReader& repo, const std::function<void(const ChartCommit&)>& visit,
                        std::uint32_t limit, std::optional<std::int64_t> window_start, ChartReads reads) {
    const auto head = repo.head_commit();
    if (!head) return false;
    limit = std::min(limit, kChartWalkCap);
    if (limit == 0) return true;
    // The walk reads times alone; the header of a commit only when it is visited.
    repo.walk_times(*head, limit, git::WalkOrder::library_default, [&](const std::string& oid, std::int64_t time) {
        ChartCommit c;
        c.oid = oid;
        c.time = time;
        if (reads == ChartReads::headers) {
            if (const std::optional<git::CommitHeader> header = repo.header(oid)) {
                c.author = commit_author_name(*header);
                c.summary = commit_summary(header->message);
            } else {
                // A commit whose header cannot be had is still visited, so it is not lost from the
                // counts.
                c.author = "unknown";
            }
        }
        visit(c);
        return git::WalkControl::next;
    }, window_start);
    return true;
}

}  // namespace qm::insights::charts
