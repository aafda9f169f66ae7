#pragma once
// Running one stored sync job: the binding runner with the job's destinations and engine, the run
// recorded in the job's statistics in the newest sync_jobs.toml, and the notice the user is shown.
#include <cstdint>
#include <optional>
#include <string>

#include "features/sync/runner.hpp"

namespace qm::sync {

struct SyncNotice {
    std::string title;
    std::string body;

    bool operator==(const SyncNotice&) const = default;
};

// "Sync ok: {label}" / "{bytes} bytes uploaded" when no outcome failed; else "Sync FAILED: {label}"
// with the first error an outcome carries (an empty one included), "unknown error" when none does.
SyncNotice sync_run_notice(const SyncJob& job, const SyncRunReport& report);

// What the window shows to prove that notices reach the desktop.
SyncNotice sync_test_notice();

struct SyncJobRun {
    SyncRunReport report;
    std::optional<SyncNotice> notice;  // when the job asks for one
};

// Finds the job (AppError Invalid "no sync job '{}'"), runs it, then records ok, the bytes of all
// outcomes and the first error into the newest file under its lock, so edits made during the run
// stay. A failing runner records nothing; a failing record is the run's error.
SyncJobRun run_sync_job(const std::string& job_id, const RunProgressSink& progress = {});

}  // namespace qm::sync
