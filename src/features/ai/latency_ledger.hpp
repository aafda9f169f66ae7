#pragma once
// The latency ledger: for each provider, and each provider and model, the percentiles and mean
// of the latencies of its most recent successful requests, kept in "latency.toml".
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "features/ai/latency_records.hpp"

namespace qm::ai {

// Samples a key's row is computed from: the most recent ones, oldest first.
inline constexpr std::size_t kLatencyWindow = 200;

// p50, p95 and p99 (index round(f × (n − 1)), halves away from zero, in the sorted samples), the
// number of samples and their mean rounded down; all zero for no samples.
LatencyRow latency_percentiles(const std::deque<std::uint64_t>& window);

class LatencyLedger {
public:
    explicit LatencyLedger(std::filesystem::path file);

    // Adds a sample to the windows of the provider and of "<provider>/<model>" and writes their
    // new rows into the newest copy of the file, whose other rows stay. The windows live in this
    // process only, so after a restart a key's first sample makes a row of one sample. Never
    // throws: a failure is logged as "ai latency persist failed: {}" (the windows keep the sample);
    // a damaged file is left as it is.
    void record(std::string_view provider, std::string_view model, std::uint64_t latency_ms);

    // The rows as the file holds them; empty when there is none. Throws AppError (Io, TomlDe for a
    // damaged file).
    LatencyFile read() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::mutex lock_;
    std::map<std::string, std::deque<std::uint64_t>> provider_windows_;
    std::map<std::string, std::deque<std::uint64_t>> model_windows_;
};

// The process-wide ledger on "latency.toml" in the AI data folder (one per folder, see ai_store;
// throws AppError like ai_data_dir).
LatencyLedger& latency_ledger();

// latency_ledger().record(...); never throws, also when the AI data folder cannot be had.
void latency_record(std::string_view provider, std::string_view model, std::uint64_t latency_ms);

}  // namespace qm::ai
