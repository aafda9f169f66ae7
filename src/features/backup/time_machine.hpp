#pragma once
// The snapshot time machine: a repository's successful backups between two instants, oldest
// first, each with a readable UTC time, over the newest entries of the sync manifest.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/snapshot_request_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::backup {

struct TimeMachineEntry {
    std::int64_t ts = 0;
    std::string key;
    std::string destination_id;
    sync::EngineKind engine = sync::EngineKind::bundle;
    std::uint64_t bytes = 0;
    std::string sha256_hex;
    bool ok = true;
    std::string label;  // "%Y-%m-%d %H:%M:%S UTC"; empty outside the calendar's range

    bool operator==(const TimeMachineEntry&) const = default;
};

constexpr auto record_fields(const TimeMachineEntry*) {
    using namespace records;
    using R = TimeMachineEntry;
    return record<R>("TimeMachineEntry", req("ts", &R::ts), req("key", &R::key),
                     req("destination_id", &R::destination_id), req("engine", &R::engine), req("bytes", &R::bytes),
                     req("sha256_hex", &R::sha256_hex), req("ok", &R::ok), req("label", &R::label));
}

struct TimeMachineResult {
    std::string repo_path;
    std::int64_t min_ts = 0;  // 0 when there is no entry
    std::int64_t max_ts = 0;
    std::vector<TimeMachineEntry> entries;  // ascending ts, equal times in manifest order

    bool operator==(const TimeMachineResult&) const = default;
};

constexpr auto record_fields(const TimeMachineResult*) {
    using namespace records;
    using R = TimeMachineResult;
    return record<R>("TimeMachineResult", req("repo_path", &R::repo_path), req("min_ts", &R::min_ts),
                     req("max_ts", &R::max_ts), req("entries", &R::entries));
}

// Milliseconds since the epoch as "%Y-%m-%d %H:%M:%S UTC" (rounded down to the second, also
// before 1970); empty when the date lies outside the calendar's range.
std::string utc_label(std::int64_t ts_ms);

// The successful entries of the request's repository (byte for byte) within the bounds (both
// included) among `entries` (oldest first): the newest `limit` of them, sorted by time.
TimeMachineResult query_time_machine(const TimeMachineRequest& req, const std::vector<sync::ManifestEntry>& entries);

// The same over the newest 4,096 manifest entries. Throws the manifest reader's AppError.
TimeMachineResult time_machine_query_now(const TimeMachineRequest& req);

}  // namespace qm::backup
