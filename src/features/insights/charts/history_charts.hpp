#pragma once
// The charts built from a repository's recent history: how fresh each file is, which files and
// which authors were busiest in a day window, commits per ISO week and per UTC day. Each body
// opens the repository (AppError RepoNotFound or Git), walks at most kChartWalkCap commits from
// HEAD and answers its empty form for an unborn HEAD. Blocking: run on the blocking pool.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct FreshnessFile {
    std::string path;
    std::int64_t last_touched_ts = 0;
    std::int64_t age_days = 0;
};
constexpr auto record_fields(const FreshnessFile*) {
    using namespace records;
    using R = FreshnessFile;
    return record<R>("FreshnessFile", req("path", &R::path), req("last_touched_ts", &R::last_touched_ts),
                     req("age_days", &R::age_days));
}

struct FreshnessMap {
    std::vector<FreshnessFile> files;  // the 500 most recently changed, newest first
    std::int64_t newest_ts = 0;
    std::int64_t oldest_ts = 0;
};
constexpr auto record_fields(const FreshnessMap*) {
    using namespace records;
    using R = FreshnessMap;
    return record<R>("FreshnessMap", req("files", &R::files), req("newest_ts", &R::newest_ts),
                     req("oldest_ts", &R::oldest_ts));
}

struct FileHeat {
    std::string path;
    std::uint64_t touches = 0;
    std::int64_t last_touched_ts = 0;
};
constexpr auto record_fields(const FileHeat*) {
    using namespace records;
    using R = FileHeat;
    return record<R>("FileHeat", req("path", &R::path), req("touches", &R::touches),
                     req("last_touched_ts", &R::last_touched_ts));
}

struct FileTreeHeatmap {
    std::vector<FileHeat> files;  // the 400 most touched, most first
    std::uint64_t max_touches = 0;
};
constexpr auto record_fields(const FileTreeHeatmap*) {
    using namespace records;
    using R = FileTreeHeatmap;
    return record<R>("FileTreeHeatmap", req("files", &R::files), req("max_touches", &R::max_touches));
}

struct HeatmapCell {
    std::uint64_t author_index = 0;
    std::uint64_t file_index = 0;
    std::uint64_t count = 0;
};
constexpr auto record_fields(const HeatmapCell*) {
    using namespace records;
    using R = HeatmapCell;
    return record<R>("HeatmapCell", req("author_index", &R::author_index), req("file_index", &R::file_index),
                     req("count", &R::count));
}

struct AuthorHeatmap {
    std::vector<std::string> authors;  // at most 20, most changed paths first
    std::vector<std::string> files;    // at most max(top_files, 5), most commits first
    std::vector<HeatmapCell> cells;    // non-zero only, author-major
    std::uint64_t max_count = 0;
};
constexpr auto record_fields(const AuthorHeatmap*) {
    using namespace records;
    using R = AuthorHeatmap;
    return record<R>("AuthorHeatmap", req("authors", &R::authors), req("files", &R::files), req("cells", &R::cells),
                     req("max_count", &R::max_count));
}

struct AuthorSeries {
    std::string author;
    std::vector<std::uint64_t> counts;  // one per week of the chart
};
constexpr auto record_fields(const AuthorSeries*) {
    using namespace records;
    using R = AuthorSeries;
    return record<R>("AuthorSeries", req("author", &R::author), req("counts", &R::counts));
}

struct ContributionWaterfall {
    std::vector<std::string> weeks;    // ISO week labels ("2025-W01"), ascending
    std::vector<std::string> authors;  // at most 12, most commits first
    std::vector<AuthorSeries> series;
};
constexpr auto record_fields(const ContributionWaterfall*) {
    using namespace records;
    using R = ContributionWaterfall;
    return record<R>("ContributionWaterfall", req("weeks", &R::weeks), req("authors", &R::authors),
                     req("series", &R::series));
}

struct VelocityChart {
    std::vector<std::string> weeks;
    std::vector<std::uint64_t> commit_counts;  // the listed authors' commits per week
    double mean = 0;
    std::uint64_t max = 0;
};
constexpr auto record_fields(const VelocityChart*) {
    using namespace records;
    using R = VelocityChart;
    return record<R>("VelocityChart", req("weeks", &R::weeks), req("commit_counts", &R::commit_counts),
                     req("mean", &R::mean), req("max", &R::max));
}

struct CalendarDay {
    std::string date;  // "%Y-%m-%d", UTC
    std::uint64_t count = 0;
    std::uint32_t weekday = 0;  // 0 Sunday .. 6 Saturday
};
constexpr auto record_fields(const CalendarDay*) {
    using namespace records;
    using R = CalendarDay;
    return record<R>("CalendarDay", req("date", &R::date), req("count", &R::count), req("weekday", &R::weekday));
}

struct CalendarHeatmap {
    std::vector<CalendarDay> days;  // every day from start_date to end_date
    std::uint64_t total = 0;
    std::uint64_t max_in_day = 0;
    std::string start_date;
    std::string end_date;
};
constexpr auto record_fields(const CalendarHeatmap*) {
    using namespace records;
    using R = CalendarHeatmap;
    return record<R>("CalendarHeatmap", req("days", &R::days), req("total", &R::total),
                     req("max_in_day", &R::max_in_day), req("start_date", &R::start_date),
                     req("end_date", &R::end_date));
}

// Every path changed in the walked history with its newest change, the 500 newest; days counted
// back from `now`.
FreshnessMap freshness_map(const std::string& path, std::int64_t now = time_text::unix_now());
// The 400 paths changed by the most commits of the last max(days_back, 7) days.
FileTreeHeatmap file_tree_heatmap(const std::string& path, std::int64_t days_back);
// The 20 busiest authors against the max(top_files, 5) busiest paths of the day window.
AuthorHeatmap author_heatmap(const std::string& path, std::int64_t days_back, std::uint64_t top_files);
// Commits per ISO week of the 12 busiest authors over the last max(weeks_back, 4) weeks.
ContributionWaterfall contribution_waterfall(const std::string& path, std::int64_t weeks_back);
// The waterfall's weekly sums, their mean and maximum.
VelocityChart velocity_chart(const std::string& path, std::int64_t weeks_back);
// Commits per UTC day of the last max(days_back, 7) days, every day listed.
CalendarHeatmap calendar_heatmap(const std::string& path, std::int64_t days_back);

}  // namespace qm::insights::charts
