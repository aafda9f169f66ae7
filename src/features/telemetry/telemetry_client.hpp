#pragma once
// Usage events for the maker's web service: a fixed vocabulary of event names and metadata,
// sent once, best effort, and only while the user has telemetry switched on. Anything outside
// the allow-list is dropped before a request is made.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::telemetry {

using TelemetryMetadata = std::map<std::string, std::string>;

// The request body; keys in this order, metadata keys ascending.
struct TelemetryEvent {
    std::string event_id;
    std::string installation_id;
    std::string event;
    std::string app_version;
    std::string platform;
    std::string occurred_at;
    TelemetryMetadata metadata;
};

constexpr auto record_fields(const TelemetryEvent*) {
    using namespace records;
    using E = TelemetryEvent;
    return record<E>("TelemetryEvent", req("event_id", &E::event_id), req("installation_id", &E::installation_id),
                     req("event", &E::event), req("app_version", &E::app_version), req("platform", &E::platform),
                     req("occurred_at", &E::occurred_at), req("metadata", &E::metadata));
}

// An area token: 1 to 24 bytes, a lowercase ASCII letter first, then lowercase letters, digits,
// "-" or "_".
bool is_telemetry_token(std::string_view text);

// The metadata when the event name and its metadata are on the allow-list, else nothing.
std::optional<TelemetryMetadata> filter_telemetry_event(std::string_view event, const TelemetryMetadata& metadata);

// What became of one event: the telemetry switch as the send read it from the settings (nothing
// when they could not be read), and whether the service took the event.
struct TelemetryOutcome {
    std::optional<bool> enabled;
    bool sent = false;

    bool operator==(const TelemetryOutcome&) const = default;
};

// send_telemetry_event, telling a switched-off setting from a failed delivery.
TelemetryOutcome send_telemetry_event_outcome(std::string_view event, const TelemetryMetadata& metadata);

// Sends the event when telemetry is on and the pair is allowed; true only when the service
// answered 200 to 299. Every failure is false; nothing is logged, retried or kept. Blocks (up to
// the 4-second time-out): call it from a task.
bool send_telemetry_event(std::string_view event, const TelemetryMetadata& metadata);

}  // namespace qm::telemetry
