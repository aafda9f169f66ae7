#pragma once
// The reports computed from a repository directly, without the analytics store: the large files
// of its working folder, its health score out of 100, and its activity trend from the history.
// Blocking: run them on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/time_text.hpp"
#include "features/analytics/report_records.hpp"
#include "features/analytics/store_queries.hpp"

namespace qm::analytics {

// Files of this size or more are offered for Git LFS when the caller names no threshold.
inline constexpr std::uint64_t kDefaultLfsThreshold = 52428800;

// The working folder's regular files (not below the dependency, build and cache folders), the
// largest `max_entries` (clamped to 1..1000) first. A path that is no folder gives an empty report
// with the threshold as asked. Never fails: what cannot be read is left out.
LargeFilesReport large_files_scan(const std::string& path, std::uint64_t threshold_bytes, std::uint64_t max_entries);

// Whole days since the newest of HEAD's 500 newest commits (by committer time) that changed
// documentation (".md", ".rst", ".txt", "readme", "docs/"); nothing when none did or the history
// cannot be read.
std::optional<std::int64_t> health_git_signals(const std::string& path, std::int64_t now = time_text::unix_now());

// Six dimensions scored from `inputs` and the repository: build, coverage, last commit age,
// documentation freshness (from `inputs`, else the README files' modification times), open pull
// requests and security findings. Throws AppError Git when the repository cannot be opened.
HealthScore health_score(const std::string& path, const HealthInputs2& inputs, std::int64_t now = time_text::unix_now());

// The activity of the last `window_secs` seconds from HEAD's 5000 newest commits (by committer
// time, as the library's walk sorted by time gives them): per bucket, per author e-mail (a filter
// compares ASCII letters in any case) and in total. No HEAD gives an empty series. Throws
// AppError when the repository cannot be opened or the walk cannot start.
TrendSeries trend_series(const std::string& path, Granularity granularity, std::int64_t window_secs,
                         const std::optional<std::string>& author_email, std::int64_t now = time_text::unix_now());

}  // namespace qm::analytics
