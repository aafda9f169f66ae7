#pragma once
// One security event and its place in the delivery spool, with their compact JSON writers.
#include <cstdint>
#include <string>

namespace qm::telemetry {

struct SecurityEventPayload {
    std::uint8_t contract_version = 1;
    std::string event_id;
    std::string event;
    std::string severity;
    std::string app_version;
    std::string build;
    std::string platform;
    std::string reason_code;
    std::string endpoint_family;
    std::string occurred_at;
};

struct SpoolEntry {
    SecurityEventPayload payload;
    std::uint32_t attempts = 0;
    std::int64_t next_attempt_at = 0;  // Unix seconds
};

// Append the record as one compact JSON object (members in declaration order) to `out`.
// Throw AppError Json when a text is not valid UTF-8; `out` is then left unchanged.
void write_json(const SecurityEventPayload& payload, std::string& out);
void write_json(const SpoolEntry& entry, std::string& out);

}  // namespace qm::telemetry
