#pragma once
// "latency.toml": response-time statistics of the AI providers, per provider and per provider and
// model, each row computed over the most recent samples of its key.
#include <cstdint>
#include <map>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

struct LatencyRow {
    std::uint64_t p50_ms = 0;
    std::uint64_t p95_ms = 0;
    std::uint64_t p99_ms = 0;
    std::uint64_t samples = 0;  // size of the window the row was computed from (1 to 200)
    std::uint64_t mean_ms = 0;  // rounded down

    bool operator==(const LatencyRow&) const = default;
};

constexpr auto record_fields(const LatencyRow*) {
    using namespace records;
    return record<LatencyRow>("LatencyRow",
                              req("p50_ms", &LatencyRow::p50_ms),
                              req("p95_ms", &LatencyRow::p95_ms),
                              req("p99_ms", &LatencyRow::p99_ms),
                              req("samples", &LatencyRow::samples),
                              req("mean_ms", &LatencyRow::mean_ms))
        .settings_rules();
}

struct LatencyFile {
    std::map<std::string, LatencyRow> by_provider;  // keyed by provider id ("openai")
    std::map<std::string, LatencyRow> by_model;     // keyed by "<provider id>/<model>"

    bool operator==(const LatencyFile&) const = default;
};

constexpr auto record_fields(const LatencyFile*) {
    using namespace records;
    return record<LatencyFile>("LatencyFile",
                               req("by_provider", &LatencyFile::by_provider),
                               req("by_model", &LatencyFile::by_model))
        .settings_rules();
}

}  // namespace qm::ai
