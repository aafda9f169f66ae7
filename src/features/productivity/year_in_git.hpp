#pragma once
// Year in Git: the commits of one year across the repositories the caller names, per repository
// and per UTC day, the longest run of active days and a short Markdown summary; kept in the
// productivity-suite store under its year. Also the small day and name helpers the other
// history read-outs share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {

// "%Y-%m-%d" of the UTC calendar day of a Unix time in seconds.
std::string utc_day(std::int64_t unix_seconds);
// The days since 1970-01-01 of a "%Y-%m-%d" text; nothing for any other text or an impossible date.
std::optional<std::int64_t> parse_utc_day(std::string_view text);

// The name a repository path is counted under: its final component when that is an ordinary
// name (a trailing "/" ignored), else the whole path as given.
std::string repo_display_name(const std::string& path);

// Counts the commits of `year` (from 1 January 00:00 UTC, 366 days long; the window starts at
// `now_ms` for a year outside 1000...9999) reachable from each path's HEAD. Paths that are no
// repository add nothing. Stores nothing.
YearInGit compute_year_in_git(std::int32_t year, const std::vector<std::string>& repo_paths, std::int64_t now_ms);

// compute_year_in_git, then the result replaces the store's entry of its year. Throws the
// store's save error (the entry stays in memory then).
YearInGit year_in_git_compute(std::int32_t year, const std::vector<std::string>& repo_paths);

// The kept summary of the year, if any.
std::optional<YearInGit> year_in_git_get(std::int32_t year);

}  // namespace qm::productivity
