#pragma once
// Security events: checked against the fixed contract of kinds, stored in the spool, and sent
// to the maker's web service by delivery passes, one right after each recording and then in a
// background loop for the life of the process.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/telemetry/spool_entry.hpp"
#include "features/telemetry/time_text.hpp"

namespace qm::telemetry {

// Sends one payload's JSON body to the service; the answer's HTTP status. Throws AppError with
// the failure's text when nothing was answered.
using SecurityEventTransport = std::function<long(const std::string& body)>;

// The road of the running program: a POST of the payload to "/api/v1/security-events" on the
// account service, signed by the connected account device (its credential renewed when due).
// Without an active device credential it fails with "No registered QVX account device is
// available for security event delivery." and the event waits in the spool.
SecurityEventTransport account_device_transport();

// Whether the four texts form an accepted event: a known severity, and the event's row lists
// both the endpoint family and the reason code.
bool security_event_allowed(std::string_view event, std::string_view severity, std::string_view reason_code,
                            std::string_view endpoint_family);

// True when occurred_at does not read as RFC 3339 or lies more than 600 whole seconds in the past.
bool security_event_is_stale(const SecurityEventPayload& payload, UtcTime now);

enum class DeliveryOutcome { Delivered, Dropped, Failed };

// One delivery pass over the due events (at most 10), one request each, in queue order. An
// event is marked delivered only when the service answered 2xx; a stale event or one the service
// refuses for good (HTTP 422) is dropped and counted as undelivered; any other failure marks the
// event failed (it retries later) and ends the pass, so an unreachable service costs one request
// per pass. Passes never overlap. Never fails; answers what became of each event it handled.
std::vector<std::pair<std::string, DeliveryOutcome>> upload_security_events(const SecurityEventTransport& transport);

// Stores the event (time given as RFC 3339 with any offset) and runs one delivery pass; true
// only when the service accepted the event in that pass. A stale or refused event leaves the
// spool too, but undelivered: false. Blocks: call it from a task. Never fails.
//
// Refusals of the loopback bridge come in bursts (a hostile page retries at once): an event of
// the family "mcp_loopback" equal in kind, severity and reason to one recorded in the last 60
// seconds is folded into that one and not stored again (false).
bool record_security_event(std::string_view event, std::string_view severity, std::string_view reason_code,
                           std::string_view endpoint_family, std::string_view occurred_at,
                           const SecurityEventTransport& transport = account_device_transport());

// Forever: one pass, then sleep security_event_next_delay() (300 s when that fails).
[[noreturn]] void security_event_delivery_loop(const SecurityEventTransport& transport);

// Starts the loop on the runtime, once per process.
void start_security_event_delivery();

}  // namespace qm::telemetry
