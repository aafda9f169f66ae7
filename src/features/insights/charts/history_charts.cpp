/*
 * Turns commits walked back from HEAD into chart tables. A chart opens a reader, hands the walk a
 * callback that tallies into local maps, and once the walk is over sorts, cuts and copies the
 * tallies into its result. The weekly chart and the calendar also step through the window itself,
 * so a week or day without commits still gets an entry. Velocity does no walk of its own: it sums
 * the series of the weekly chart.
 */
#include "features/insights/charts/history_charts.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "core/platform/time_text.hpp"
#include "features/insights/charts/chart_walk.hpp"
#include "features/insights/timeline.hpp"

namespace qm::insights::charts {
namespace {

constexpr std::size_t kFreshnessFiles = 500;
constexpr std::size_t kHeatFiles = 400;
constexpr std::size_t kHeatAuthors = 20;
constexpr std::size_t kWaterfallAuthors = 12;

// The pairs of a count map, largest count first, cut to `limit`. Equal counts keep the map's
// order, which is not defined.
std::vector<std::pair<std::string, std::uint64_t>> top_counts(const std::unordered_map<std::string, std::uint64_t>& counts,
                                                              std::size_t limit) {
    std::vector<std::pair<std::string, std::uint64_t>> rows(counts.begin(), counts.end());
    // Only the counts are compared, through the projection to second. The cut must follow the
    // sort, or it would drop arbitrary rows.
    std::ranges::stable_sort(rows, std::greater<>{}, &std::pair<std::string, std::uint64_t>::second);
    if (rows.size() > limit) rows.resize(limit);
    return rows;
}

// The one UTC calendar of the insights: day texts and ISO week labels as the timeline writes them.
std::string day_text(std::int64_t day, std::int64_t now) {
    return std::get<0>(timeline_bucket(day * 86'400, "day", now));
}
std::string week_label(std::int64_t ts, std::int64_t now) {
    return std::get<0>(timeline_bucket(ts, "week", now));
}

}  // namespace

// No window applies here: a file changed anywhere within the walk cap can appear, however old the
// change. An unborn HEAD leaves the list empty and both times 0.
FreshnessMap freshness_map(const std::string& path, std::int64_t now) {
    auto repo = git::HistoryReader::open(path);
    std::unordered_map<std::string, std::int64_t> last;
    walk_chart_history(repo, [&](const ChartCommit& c) {
        for (auto& p : first_parent_changed_paths(repo, c.oid)) {
            auto& t = last[p];  // a time before 1970 leaves 0
            // The walk is not strictly in time order, so the larger time is kept rather than the
            // first one seen: 100 followed by 300 leaves 300.
            t = std::max(t, c.time);
        }
    });
    FreshnessMap map;
    map.files.reserve(last.size());
    // Whole days, rounded down: 200000 seconds give 2. A commit time later than now would make the
    // age negative, so it is raised to 0.
    for (auto& [p, t] : last) map.files.push_back({p, t, std::max<std::int64_t>((now - t) / 86'400, 0)});
    // Newest first; the files of one commit in path order.
    std::ranges::sort(map.files, [](const FreshnessFile& a, const FreshnessFile& b) {
        return a.last_touched_ts != b.last_touched_ts ? a.last_touched_ts > b.last_touched_ts : a.path < b.path;
    });
    if (map.files.size() > kFreshnessFiles) map.files.resize(kFreshnessFiles);
    // Both ends are read after the cut, so oldest_ts belongs to the oldest listed file, not the
    // oldest one walked. front and back need a non-empty list.
    if (!map.files.empty()) {
        map.newest_ts = map.files.front().last_touched_ts;
        map.oldest_ts = map.files.back().last_touched_ts;
    }
    return map;
}

FileTreeHeatmap file_tree_heatmap(const std::string& path, std::int64_t days_back) {
    auto repo = git::HistoryReader::open(path);
    const auto window = chart_window_start(time_text::unix_now(), days_back, WindowUnit::days);
    std::unordered_map<std::string, FileHeat> heat;
    walk_chart_window(repo, window, [&](const ChartCommit& c) {
        for (auto& p : first_parent_changed_paths(repo, c.oid)) {
            // A new path starts from zero counts. The path field of this FileHeat stays empty, as
            // the map key holds the name until the rows are built.
            auto& h = heat[p];
            ++h.touches;
            h.last_touched_ts = std::max(h.last_touched_ts, c.time);
        }
    });
    FileTreeHeatmap map;
    map.files.reserve(heat.size());
    for (auto& [p, h] : heat) map.files.push_back({p, h.touches, h.last_touched_ts});
    std::ranges::stable_sort(map.files, std::greater<>{}, &FileHeat::touches);
    if (map.files.size() > kHeatFiles) map.files.resize(kHeatFiles);
    if (!map.files.empty()) map.max_touches = map.files.front().touches;
    return map;
}

AuthorHeatmap author_heatmap(const std::string& path, std::int64_t days_back, std::uint64_t top_files) {
    auto repo = git::HistoryReader::open(path);
    const auto window = chart_window_start(time_text::unix_now(), days_back, WindowUnit::days);
    // 3 becomes 5, while 8 stays 8. The min keeps the cast from wrapping where size_t is narrower
    // than 64 bits.
    const std::size_t file_limit = top_files >= 6 ? static_cast<std::size_t>(std::min<std::uint64_t>(top_files, SIZE_MAX)) : 5;
    std::map<std::pair<std::string, std::string>, std::uint64_t> pairs;
    std::unordered_map<std::string, std::uint64_t> path_counts, author_counts;
    walk_chart_window(repo, window, [&](const ChartCommit& c) {
        for (auto& p : first_parent_changed_paths(repo, c.oid)) {
            ++pairs[{c.author, p}];
            ++path_counts[p];
            // Counted per changed path, not per commit: one commit that changes three files adds 3
            // to its author.
            ++author_counts[c.author];
        }
    });
    AuthorHeatmap map;
    for (auto& [p, n] : top_counts(path_counts, file_limit)) map.files.push_back(p);
    for (auto& [a, n] : top_counts(author_counts, kHeatAuthors)) map.authors.push_back(a);
    for (std::size_t a = 0; a < map.authors.size(); ++a) {
        for (std::size_t f = 0; f < map.files.size(); ++f) {
            // Authors and files are ranked apart, so a listed author may have no commit on a
            // listed file; that pair gets no cell. Cells store positions in both lists, so neither
            // may be reordered afterwards.
            auto it = pairs.find({map.authors[a], map.files[f]});
            if (it == pairs.end()) continue;
            map.cells.push_back({a, f, it->second});
            map.max_count = std::max(map.max_count, it->second);
        }
    }
    return map;
}

ContributionWaterfall contribution_waterfall(const std::string& path, std::int64_t weeks_back) {
    auto repo = git::HistoryReader::open(path);
    const std::int64_t now = time_text::unix_now();
    const auto window = chart_window_start(now, weeks_back, WindowUnit::weeks);
    // Labels have a fixed width, so their text order is their time order: 2024-W52 comes before
    // 2025-W01. The set also merges the weeks of commits with those of the window.
    std::set<std::string> weeks;
    std::map<std::pair<std::string, std::string>, std::uint64_t> per_week;
    std::unordered_map<std::string, std::uint64_t> per_author;
    const bool walked = walk_chart_window(repo, window, [&](const ChartCommit& c) {
        auto label = week_label(c.time, now);
        weeks.insert(label);
        ++per_week[{label, c.author}];
        ++per_author[c.author];
    });
    ContributionWaterfall chart;
    // Without a walk the chart must stay empty, so this returns before the window's weeks are
    // added.
    if (!walked) return chart;
    // Every week of the window is listed, with or without commits.
    for (std::int64_t day = window.start_day; day <= window.today; day += 7) weeks.insert(week_label(day * 86'400, now));
    // The 7-day steps end exactly on today because the window is a whole number of weeks: 4 weeks
    // back lists five labels, both ends included.
    chart.weeks.assign(weeks.begin(), weeks.end());
    for (auto& [author, n] : top_counts(per_author, kWaterfallAuthors)) {
        AuthorSeries s;
        s.author = author;
        for (const auto& w : chart.weeks) {
            // Each series needs one count per listed week, at the same position, so a week without
            // this author's commits gets a 0.
            auto it = per_week.find({w, author});
            s.counts.push_back(it == per_week.end() ? 0 : it->second);
        }
        chart.authors.push_back(author);
        chart.series.push_back(std::move(s));
    }
    return chart;
}

VelocityChart velocity_chart(const std::string& path, std::int64_t weeks_back) {
    auto waterfall = contribution_waterfall(path, weeks_back);
    VelocityChart chart;
    chart.weeks = waterfall.weeks;
    chart.commit_counts.assign(chart.weeks.size(), 0);
    for (const auto& s : waterfall.series)
        for (std::size_t j = 0; j < s.counts.size() && j < chart.commit_counts.size(); ++j) chart.commit_counts[j] += s.counts[j];
    std::uint64_t sum = 0;
    for (auto n : chart.commit_counts) {
        sum += n;
        chart.max = std::max(chart.max, n);
    }
    // Idle weeks lower the mean: 10 commits over 5 weeks give 2.0 even if all fell in one week.
    // With no weeks it stays 0, which avoids dividing by zero.
    if (!chart.weeks.empty()) chart.mean = static_cast<double>(sum) / static_cast<double>(chart.weeks.size());
    return chart;
}

CalendarHeatmap calendar_heatmap(const std::string& path, std::int64_t days_back) {
    auto repo = git::HistoryReader::open(path);
    const std::int64_t now = time_text::unix_now();
    const auto window = chart_window_start(now, days_back, WindowUnit::days);
    std::unordered_map<std::int64_t, std::uint64_t> per_day;
    // Days are counted from the walk's times alone.
    walk_chart_window(repo, window, [&](const ChartCommit& c) { ++per_day[utc_day(c.time)]; }, ChartReads::times);
    CalendarHeatmap cal;
    // Both end days are listed, hence the + 1: a 7-day window gives 8 entries. The first day may
    // be partial, since the window opens at start_ts and not at midnight.
    cal.days.reserve(static_cast<std::size_t>(window.today - window.start_day + 1));
    for (std::int64_t day = window.start_day; day <= window.today; ++day) {
        auto it = per_day.find(day);
        const std::uint64_t n = it == per_day.end() ? 0 : it->second;
        // Day 0 gives 4. Before 1970 the remainder can be negative: day -5 gives -1, which becomes
        // 6, a Saturday.
        const std::int64_t wd = (day + 4) % 7;  // 1970-01-01 was a Thursday
        cal.days.push_back({day_text(day, now), n, static_cast<std::uint32_t>(wd < 0 ? wd + 7 : wd)});
        // Only listed days are added, so a commit dated after today is in per_day but not in the
        // total.
        cal.total += n;
        cal.max_in_day = std::max(cal.max_in_day, n);
    }
    cal.start_date = day_text(window.start_day, now);
    cal.end_date = day_text(window.today, now);
    return cal;
}

}  // namespace qm::insights::charts
