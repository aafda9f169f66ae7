#pragma once
// Drift baselines: the SHA-256 of one file, recorded so that the user can later see whether the
// file changed behind their back and accept its new content. The baselines live in the toolbox
// automation store's `baselines` list. Files are hashed as a stream (a file of any size takes the
// same memory) while no lock is held; the store's record is then taken again under its write lock
// and only the fields the command sets are changed, so a check that ends after a reconcile never
// puts the old digest back.
#include <functional>
#include <string>
#include <vector>

#include "features/toolbox/automation_records.hpp"

namespace qm::toolbox {

// The SHA-256 of the file's bytes (links followed), 64 lower-case hex digits. Only a regular file
// is read, and opening it never waits (a FIFO is refused at once). Throws AppError Io with the
// system's text (missing, a folder, no permission) or "not a regular file".
std::string drift_file_hash(const std::string& path);

// Appends the baseline to the store and saves it. Throws the store's AppError.
void drift_baseline_append(const DriftBaseline& baseline);
// Replaces every field of the first baseline with the same id (none: nothing changes) and saves.
void drift_baseline_replace(const DriftBaseline& baseline);

// Refuses a path that is not absolute with Invalid "path {} is not absolute" (check and reconcile
// refuse a stored one so too), then one whose metadata cannot be read with Invalid "path {} does
// not exist"; hashes the file and appends a new baseline ("drift_" and a random version-4 UUID)
// checked now.
DriftBaseline drift_capture(const std::string& name, const std::string& path);
std::vector<DriftBaseline> drift_baselines();
// Compares the file's digest with the baseline's: `last_drift` becomes null (the same), "file
// missing" or "hash <stored 8> -> <current 8>"; `last_check_ts` now. Refuses an unknown id with
// Invalid "baseline {} not found"; a file that exists but cannot be read fails with Io and changes
// nothing.
DriftBaseline drift_check(const std::string& id);
// Accepts the file's current digest as the baseline (a missing file fails with Io).
DriftBaseline drift_reconcile(const std::string& id);

// Tests only: called by drift_check between hashing the file and writing the outcome.
void set_drift_check_pause_for_tests(std::function<void()> pause);

}  // namespace qm::toolbox
