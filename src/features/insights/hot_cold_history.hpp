#pragma once
// The most and least active files of a repository read straight from its history, without the
// history index: hot files are changed by the most commits of a recent window, cold files are
// files of HEAD's tree whose last change lies further back than the window is long. The fleet
// overview names each repository's hottest file with it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/time_text.hpp"
#include "features/analytics/report_records.hpp"

namespace qm::insights {

// The most commits read per call, whatever the window: files changed only before them count as
// cold without a time.
inline constexpr std::uint32_t kHotColdWalkCap = 10'000;

// Over the last `window_days` (0 counts as 1) before `now`, at most `limit` files per list
// (clamped to 1..200). An empty repository gives an empty report. Throws AppError Git when the
// repository cannot be opened. Blocking.
analytics::HotColdReport hot_cold_from_git(const std::string& repo_path, std::uint32_t window_days, std::uint64_t limit,
                                           std::int64_t now = time_text::unix_now());

// The first file of hot_cold_from_git's hot list (none when the window changed no file), from the
// same walk's commits of the window alone (newest commit time first, so they come before every
// older one), without counting lines: they do not decide the order. Throws AppError Git when the
// repository cannot be opened. Blocking.
std::optional<std::string> hottest_file_from_git(const std::string& repo_path, std::uint32_t window_days,
                                                 std::int64_t now = time_text::unix_now());

}  // namespace qm::insights
