#pragma once
// The store-backed insights, read from the analytics store after the indexer has brought the
// repository up to date: per-author aggregates, commit buckets, counts, hot and cold files, the
// DORA metrics, the trend series and this week against last week. Each reads only, on the
// connection the caller holds under the store's lock (with_analytics_store), and throws AppError
// Sqlite for any SQL error. Only non-merge commits count, except where file rows alone are read.
//
// `now` is the current Unix time; tests pass their own clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/analytics/report_records.hpp"

namespace qm::sqlite {
class Database;
}

namespace qm::analytics {

// Buckets are cut in UTC: a day, a week numbered from Monday ("%W": the days before a year's
// first Monday are week 00, so the week holding 1 January falls into two buckets), a month.
enum class Granularity { day = 0, week = 1, month = 2 };

// "day", "week" or "month".
const char* granularity_label(Granularity g);

// One row per author e-mail with commits at or after `since`, most commits first.
std::vector<AuthorRow> store_author_rows(sqlite::Database& db, const std::string& repo, std::int64_t since);

// One point per bucket with commits at or after `since`, oldest first; `bucket_start_ts` is the
// bucket's earliest commit. With `email`, only that author's commits (compared exactly).
std::vector<TrendPoint> store_commit_buckets(sqlite::Database& db, const std::string& repo, std::int64_t since,
                                             Granularity granularity, const std::optional<std::string>& email);

std::uint32_t store_count_commits(sqlite::Database& db, const std::string& repo, std::int64_t since);

// The most touched files of the last `window_days` (0 counts as 1), at most `limit`, and of the
// `tracked` files (those of HEAD's tree now, in ascending order) the ones whose last change lies
// before the window, longest untouched first, then those no stored commit changed (in path order,
// `window_days` + 1 days cold). A file that is gone from the tree is never cold, and
// `tracked_files` counts the tree's files, not every path the history held.
HotColdReport store_hot_cold_files(sqlite::Database& db, const std::string& repo, std::uint32_t window_days,
                                   std::uint64_t limit, const std::vector<std::string>& tracked,
                                   std::int64_t now = time_text::unix_now());

// Deployments (the release tags of deployment_tags), lead time, change failures, restore time and
// their tiers over the last `window_days` (0 counts as 1).
DoraMetrics dora_metrics_from_store(sqlite::Database& db, const std::string& repo, std::uint32_t window_days,
                                    std::int64_t now = time_text::unix_now());

// The buckets and authors of the last `window_secs` seconds; with `email`, the points of that
// e-mail exactly and the author rows whose e-mail equals it in ASCII letter case.
TrendSeries store_trend_series(sqlite::Database& db, const std::string& repo, Granularity granularity,
                               std::int64_t window_secs, const std::optional<std::string>& email,
                               std::int64_t now = time_text::unix_now());

// This week (from Monday 00:00 UTC, no upper bound) against the week before.
CompareLastWeek store_compare_last_week(sqlite::Database& db, const std::string& repo,
                                        std::int64_t now = time_text::unix_now());

// Monday 00:00 UTC of the week holding `t`.
std::int64_t week_start_utc(std::int64_t t);

}  // namespace qm::analytics
