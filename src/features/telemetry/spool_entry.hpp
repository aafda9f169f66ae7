#pragma once
// One security event and its place in the delivery spool, with their compact JSON writers (the
// field tables below, written by the records layer).
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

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

constexpr auto record_fields(const SecurityEventPayload*) {
    using namespace records;
    using P = SecurityEventPayload;
    return record<P>("SecurityEventPayload", req("contract_version", &P::contract_version),
                     req("event_id", &P::event_id), req("event", &P::event), req("severity", &P::severity),
                     req("app_version", &P::app_version), req("build", &P::build), req("platform", &P::platform),
                     req("reason_code", &P::reason_code), req("endpoint_family", &P::endpoint_family),
                     req("occurred_at", &P::occurred_at));
}

constexpr auto record_fields(const SpoolEntry*) {
    using namespace records;
    return record<SpoolEntry>("SpoolEntry", req("payload", &SpoolEntry::payload),
                              req("attempts", &SpoolEntry::attempts),
                              req("next_attempt_at", &SpoolEntry::next_attempt_at));
}

// Append the record as one compact JSON object (members in declaration order) to `out`.
// Throw AppError Json when a text is not valid UTF-8; `out` is then left unchanged.
void write_json(const SecurityEventPayload& payload, std::string& out);
void write_json(const SpoolEntry& entry, std::string& out);

}  // namespace qm::telemetry
