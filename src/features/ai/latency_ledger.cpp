/*
 * Turns single request latencies into stored statistics. Each sample enters two in-memory windows,
 * the provider's and that of the provider and model pair; both rows are then recomputed and
 * written together in one file update. Reading goes to the file and not to the windows, so it also
 * shows rows written by earlier runs.
 */
#include "features/ai/latency_ledger.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "core/platform/log.hpp"

#include "features/ai/foundation.hpp"
#include "features/ai/ledger_file.hpp"

namespace qm::ai {

LatencyRow latency_percentiles(const std::deque<std::uint64_t>& window) {
    const std::size_t n = window.size();
    // Without this return, n - 1 would wrap around and the mean would divide by zero.
    if (n == 0) return {};
    std::vector<std::uint64_t> sorted(window.begin(), window.end());
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double fraction) {
        // With 4 samples the median sits at round(0.5 × 3) = 2, the third smallest; with 200, p95
        // sits at round(189.05) = 189.
        auto index = static_cast<std::size_t>(std::round(fraction * static_cast<double>(n - 1)));
        return sorted[std::min(index, n - 1)];
    };
    std::uint64_t sum = 0;
    for (std::uint64_t s : sorted) sum += s;
    return {at(0.5), at(0.95), at(0.99), n, sum / n};
}

LatencyLedger::LatencyLedger(std::filesystem::path file) : file_(std::move(file)) {}

namespace {

LatencyRow push(std::deque<std::uint64_t>& window, std::uint64_t sample) {
    window.push_back(sample);
    while (window.size() > kLatencyWindow) window.pop_front();
    return latency_percentiles(window);
}

}  // namespace

void LatencyLedger::record(std::string_view provider, std::string_view model, std::uint64_t latency_ms) {
    try {
        const std::string provider_key(provider);
        const std::string model_key = provider_key + "/" + std::string(model);
        // Held through the file update, so threads sharing this ledger write their rows in the
        // order their samples entered the windows.
        std::lock_guard guard(lock_);
        LatencyRow provider_row = push(provider_windows_[provider_key], latency_ms);
        LatencyRow model_row = push(model_windows_[model_key], latency_ms);
        update_ledger_file<LatencyFile>(file_, [&](LatencyFile& rows) {
            rows.by_provider[provider_key] = provider_row;
            rows.by_model[model_key] = model_row;
        });
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::latency").warn("ai latency persist failed: {}", e.what());
    }
}

LatencyFile LatencyLedger::read() const { return read_ledger_file<LatencyFile>(file_); }

LatencyLedger& latency_ledger() { return ai_store<LatencyLedger>("latency.toml"); }

void latency_record(std::string_view provider, std::string_view model, std::uint64_t latency_ms) {
    // latency_ledger() can throw before record's own handler is reached, so this call needs one
    // too.
    try {
        latency_ledger().record(provider, model, latency_ms);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::ai::latency").warn("ai latency persist failed: {}", e.what());
    }
}

}  // namespace qm::ai
