#pragma once
// The two maintenance preferences of the advanced-settings folder ("advanced-settings" in the
// program's data folder): the garbage-collection schedule ("gc_schedule.json") and the
// shallow-fetch default ("shallow_fetch.json").
//
// Each is one process-wide store value, read again whenever the file has changed since (another
// process may write it), and changed as one locked load-change-save, written through a temporary
// sibling renamed over the file. A file that does not read as its record is set aside once
// ("<name>.invalid") and the defaults are used.
#include <cstdint>
#include <filesystem>
#include <string>

#include "features/advanced/maintenance/maintenance_records.hpp"

namespace qm::advanced {

// The advanced-settings folder, created (private, with its parents) when missing; a legacy folder
// "w9h" beside it is first renamed to it (a failed rename is ignored). Throws AppError Other
// "could not resolve OS data dir", or Io when it cannot be created.
std::filesystem::path advanced_settings_data_path();

// The stored schedule; the defaults (off, "weekly", 3, no last run) when there is no usable file
// or folder. Never throws.
GcSchedule gc_schedule_load();

// Stores `enabled`, the cadence (any text but exactly "daily", "weekly" or "monthly" becomes
// "weekly") and the hour (at most 23), keeping the stored last_run_ts; answers what was saved.
// Throws AppError: the folder's, Io when the file cannot be locked or written.
GcSchedule gc_schedule_set(bool enabled, const std::string& cadence, std::uint32_t hour);

// The stored shallow-fetch default; off with depth 0 when there is no usable file. Never throws.
ShallowFetchPref shallow_fetch_load();

// Stores `enabled` and the depth (0 becomes 50, anything above 10000 becomes 10000); answers what
// was saved. Throws as gc_schedule_set.
ShallowFetchPref shallow_fetch_set(bool enabled, std::uint32_t depth);

// Forgets both loaded values (tests only: each test has its own data folder).
void reset_maintenance_preferences_for_tests();

}  // namespace qm::advanced
