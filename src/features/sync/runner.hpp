#pragma once
// One sync run of one repository: the destinations and engine from the request or from the
// repository's binding in sync.toml, the engine run once (an archive stored on every destination)
// or once per destination (restic), one manifest line and one outcome per destination. A failing
// destination is an outcome, never the run's error. It blocks its thread for the whole run, so it
// is called on the blocking pool.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/engines.hpp"
#include "features/sync/run_request_records.hpp"

namespace qm::sync {

// Where a run is, for a progress bar: "engine" once the archive is made (done 0), "destination"
// after each destination (done counts them), of `total` destinations.
struct SyncRunProgress {
    std::string repo_path;
    std::string stage;
    std::optional<std::string> destination_id;
    std::optional<bool> ok;
    std::uint32_t done = 0;
    std::uint32_t total = 0;

    bool operator==(const SyncRunProgress&) const = default;
};

constexpr auto record_fields(const SyncRunProgress*) {
    using namespace records;
    using R = SyncRunProgress;
    return record<R>("SyncRunProgress", req("repo_path", &R::repo_path), req("stage", &R::stage),
                     opt("destination_id", &R::destination_id), opt("ok", &R::ok), req("done", &R::done),
                     req("total", &R::total));
}

// Called on the run's thread; it must not throw.
using RunProgressSink = std::function<void(const SyncRunProgress&)>;

// The run. Throws AppError: the configuration's load error; Invalid "no enabled sync binding for
// {}. Configure it under Settings > Sync." when ids or engine are missing and the repository has
// no enabled binding; Invalid "no usable destinations for {} (got {} ids)." when nothing resolves.
SyncRunReport run_sync_binding(RunRequest request, const RunProgressSink& progress = {});

// The blob family: the producer is called once; its archive is stored on each destination in
// order. A destination switched off is not written to: its outcome and line say so under the
// key "(destination switched off)".
std::vector<DestinationOutcome> run_blob_engine(const std::string& repo_path, EngineKind engine,
                                                const std::vector<DestinationConfig>& destinations,
                                                const BlobProducer& producer, const RunProgressSink& progress = {});

// The self-driving family: the engine is called once per destination in order.
std::vector<DestinationOutcome> run_self_driving_engine(const std::string& repo_path, EngineKind engine,
                                                        const std::vector<DestinationConfig>& destinations,
                                                        const SelfDrivingEngine& run,
                                                        const RunProgressSink& progress = {});

// The text of a run's refusal to write to a destination that is switched off.
std::string disabled_destination_text(const DestinationConfig& dest);

}  // namespace qm::sync
