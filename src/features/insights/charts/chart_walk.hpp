#pragma once
// What the history charts share: one bounded walk from HEAD in git log's order, the day
// or week window counted back from now, and of each commit its time, author name and changed
// paths. Nothing is kept between calls; every body opens its own reader on the blocking pool.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "git/history_index.hpp"

namespace qm::insights::charts {

// The most commits one chart reads, whatever the history holds. A commit outside the window still
// counts: the window never ends the walk early, since an older commit may come before a newer one.
inline constexpr std::uint32_t kChartWalkCap = 5000;

// The largest windows: beyond a century the lists only grow, and one argument could otherwise
// make a list of billions of entries.
inline constexpr std::int64_t kMaxWindowDays = 36'600;
inline constexpr std::int64_t kMaxWindowWeeks = 5'200;

enum class WindowUnit { days, weeks };

struct ChartWindow {
    std::int64_t length = 0;      // the length used, brought inside its bounds
    std::int64_t start_ts = 0;    // now minus the length, whole seconds
    std::int64_t start_day = 0;   // UTC days since 1970-01-01 of start_ts
    std::int64_t today = 0;       // UTC days since 1970-01-01 of now
};

// Days: at least 7, at most kMaxWindowDays; weeks: at least 4, at most kMaxWindowWeeks.
ChartWindow chart_window_start(std::int64_t now_ts, std::int64_t length, WindowUnit unit);

// Of one visited commit.
struct ChartCommit {
    std::string oid;
    std::int64_t time = 0;  // committer time, offset ignored
    std::string author;     // commit_author_name
    std::string summary;    // commit_summary of the message
};

// The first paragraph of a commit message as one line: its lines joined by single spaces, white
// space at both ends trimmed; "" for a message that is not UTF-8.
std::string commit_summary(const std::optional<std::string>& message);

// "unknown" when the author's name is not UTF-8.
std::string commit_author_name(const git::CommitHeader& header);

// The paths that differ from the first parent (every file of the tree for a root commit), each
// once, in tree order: a rename is the old path and the new one, a deleted file its own name, a
// submodule its folder. Invalid UTF-8 in a path becomes U+FFFD. Empty when the trees cannot be read.
std::vector<std::string> first_parent_changed_paths(const git::HistoryReader& repo, const std::string& oid);

// What a chart reads of each commit it visits past its id and time: its author and summary (the
// commit's header), or nothing more (author and summary left empty).
enum class ChartReads { headers, times };

// Visits the first `limit` (at most kChartWalkCap) commits reachable from HEAD that can be read,
// in the library's own order (git log's; HistoryReader::walk_times). With `window_start`, those
// of them committed before it are passed over (they still count toward `limit`, and a newer one
// after them is visited), and only the commits of the window are read past their times. False
// when HEAD is unborn or missing (each chart then answers its empty form). Throws AppError Git
// when HEAD leads to no commit.
bool walk_chart_history(const git::HistoryReader& repo, const std::function<void(const ChartCommit&)>& visit,
                        std::uint32_t limit = kChartWalkCap, std::optional<std::int64_t> window_start = std::nullopt,
                        ChartReads reads = ChartReads::headers);

// The walk of a chart with a window: of the first kChartWalkCap commits, those of the window.
inline bool walk_chart_window(const git::HistoryReader& repo, const ChartWindow& window,
                              const std::function<void(const ChartCommit&)>& visit, ChartReads reads = ChartReads::headers) {
    return walk_chart_history(repo, visit, kChartWalkCap, window.start_ts, reads);
}

// Floor division of a Unix time into UTC days.
std::int64_t utc_day(std::int64_t ts);

}  // namespace qm::insights::charts
