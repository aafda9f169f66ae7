#pragma once
// The request of one sync run (sync_run_now and the bridge's "/sync/run"): the repository, and
// optionally the destinations and engine to use instead of the repository's binding.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

struct RunRequest {
    std::string repo_path;
    std::optional<std::vector<std::string>> destination_ids;
    std::optional<EngineKind> engine;
    bool dry_run = false;

    bool operator==(const RunRequest&) const = default;
};

constexpr auto record_fields(const RunRequest*) {
    using namespace records;
    return record<RunRequest>("RunRequest",
                              req("repo_path", &RunRequest::repo_path),
                              opt("destination_ids", &RunRequest::destination_ids),
                              opt("engine", &RunRequest::engine),
                              def("dry_run", &RunRequest::dry_run))
        .settings_rules();
}

// sync_run_with_notify's `req`: the id of the stored job to run.
struct RunWithNotifyRequest {
    std::string job_id;

    bool operator==(const RunWithNotifyRequest&) const = default;
};

constexpr auto record_fields(const RunWithNotifyRequest*) {
    using namespace records;
    return record<RunWithNotifyRequest>("RunWithNotifyRequest", req("job_id", &RunWithNotifyRequest::job_id))
        .settings_rules();
}

}  // namespace qm::sync
