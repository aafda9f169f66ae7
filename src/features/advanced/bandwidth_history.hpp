#pragma once
// The bandwidth history: the measured Git network runs, their running totals and the low-power
// switch, kept in "bandwidth.json" in the program's cache folder.
//
// One process-wide value, loaded on first use and again whenever another process (a second window,
// quillmoor-invoke) has saved the file since. A change is made to the newest file and saved in the
// same step, under the file's cross-process lock, so no process undoes another's runs. The
// transfer statistics (features/advanced/bandwidth.hpp) append samples; the low-power and
// bandwidth commands read and reset it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

// One measured run.
struct BandwidthSample {
    std::int64_t ts = 0;  // Unix seconds (UTC)
    std::string repo_path;
    std::string repo_name;
    std::string op;  // "fetch", "fetch-shallow"; read as free text
    std::uint64_t bytes_received = 0;
    std::uint64_t bytes_sent = 0;
    std::int64_t duration_ms = 0;
    std::optional<std::int32_t> exit_code;  // none when Git did not exit normally

    bool operator==(const BandwidthSample&) const = default;
};

constexpr auto record_fields(const BandwidthSample*) {
    using namespace records;
    return record<BandwidthSample>("BandwidthSample",
                                   req("ts", &BandwidthSample::ts),
                                   req("repo_path", &BandwidthSample::repo_path),
                                   req("repo_name", &BandwidthSample::repo_name),
                                   req("op", &BandwidthSample::op),
                                   req("bytes_received", &BandwidthSample::bytes_received),
                                   req("bytes_sent", &BandwidthSample::bytes_sent),
                                   req("duration_ms", &BandwidthSample::duration_ms),
                                   opt("exit_code", &BandwidthSample::exit_code));
}

struct BandwidthHistory {
    std::vector<BandwidthSample> samples;  // oldest first
    // Over every measured run since the last reset, not only the kept samples.
    std::uint64_t total_bytes_received = 0;
    std::uint64_t total_bytes_sent = 0;
    std::uint64_t total_ops = 0;
    bool low_power_mode = false;

    bool operator==(const BandwidthHistory&) const = default;
};

constexpr auto record_fields(const BandwidthHistory*) {
    using namespace records;
    return record<BandwidthHistory>("BandwidthHistory",
                                    req("samples", &BandwidthHistory::samples),
                                    req("total_bytes_received", &BandwidthHistory::total_bytes_received),
                                    req("total_bytes_sent", &BandwidthHistory::total_bytes_sent),
                                    req("total_ops", &BandwidthHistory::total_ops),
                                    req("low_power_mode", &BandwidthHistory::low_power_mode));
}

// "bandwidth.json" in the program's cache folder (created when missing). Throws AppError Other
// "could not resolve OS data dir", or Io.
std::filesystem::path bandwidth_history_path();

// Reads the file as the store starts from it: a missing or blank file, a folder that cannot be
// resolved or a file that cannot be read gives the empty history; a file that does not read as a
// BandwidthHistory is moved aside to "bandwidth.json.invalid" (with a logged warning) and gives the
// empty history. Never throws.
BandwidthHistory bandwidth_history_load();

// A copy of the whole history as the newest file holds it (loads it on first use, and again when
// another process has saved since).
BandwidthHistory bandwidth_history_snapshot();

// Runs `change` on the history as the newest file holds it and writes the history as pretty JSON
// to its file, as one step: this process's other changes wait, and other processes wait on the
// file's lock ("bandwidth.json.lock" beside it). Throws AppError: the cache folder's, Io when the
// lock cannot be taken (nothing is changed then), Json when serialising fails, Io when writing or
// moving fails; after a failed save the change stays in memory.
void bandwidth_history_change(const std::function<void(BandwidthHistory&)>& change);

// Forgets the loaded history so that the next use reads the file again (tests only).
void reset_bandwidth_history_for_tests();

}  // namespace qm::advanced
