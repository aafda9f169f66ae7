#pragma once
// The answer of security_event_spool_status: how many security events wait in the local spool,
// whether deliveries are failing, and the one sentence the front end shows. The sentence is
// chosen from the other fields, so it is computed here once rather than by each caller.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::telemetry {

struct SecurityEventSpoolStatus {
    std::uint64_t pending = 0;
    std::uint64_t capacity = 256;
    std::uint64_t retrying = 0;  // stored events with at least one failed delivery attempt
    std::uint64_t overflow_dropped_total = 0;
    // Events removed without delivery: too old to send, or refused by the service.
    std::uint64_t undelivered_dropped_total = 0;
    std::optional<std::string> next_retry_at;  // UTC date-time text; none when nothing is due
    std::optional<std::string> last_delivery_at;
    std::optional<std::string> last_error;
    bool available = true;  // false when the spool cannot be read
    std::string summary;

    bool operator==(const SecurityEventSpoolStatus&) const = default;
};

constexpr auto record_fields(const SecurityEventSpoolStatus*) {
    using namespace records;
    using S = SecurityEventSpoolStatus;
    return record<S>("SecurityEventSpoolStatus",
                     req("pending", &S::pending),
                     req("capacity", &S::capacity),
                     req("retrying", &S::retrying),
                     req("overflow_dropped_total", &S::overflow_dropped_total),
                     req("undelivered_dropped_total", &S::undelivered_dropped_total),
                     opt("next_retry_at", &S::next_retry_at),
                     opt("last_delivery_at", &S::last_delivery_at),
                     opt("last_error", &S::last_error),
                     req("available", &S::available),
                     req("summary", &S::summary));
}

// The sentence for the user, from the other fields, the first condition that holds: unreadable,
// events discarded for capacity, events dropped undelivered, waiting without an error, waiting
// after an error, else up to date. A discard or a drop is shown even while deliveries succeed:
// the user lost events and should know; "up to date" means every event reached the service.
inline std::string spool_status_summary(const SecurityEventSpoolStatus& s) {
    if (!s.available)
        return "Security event delivery status is temporarily unavailable. Local Git remains fully usable.";
    if (s.overflow_dropped_total > 0)
        return std::to_string(s.pending) + " security event(s) are stored for authenticated delivery. " +
               std::to_string(s.overflow_dropped_total) +
               " older event(s) were discarded after the local spool reached capacity.";
    if (s.undelivered_dropped_total > 0)
        return std::to_string(s.pending) + " security event(s) are stored for authenticated delivery. " +
               std::to_string(s.undelivered_dropped_total) +
               " event(s) were dropped without delivery because they were too old or the service refused them.";
    if (s.pending > 0 && !s.last_error)
        return std::to_string(s.pending) +
               " security event(s) are stored safely and will retry authenticated delivery automatically.";
    if (s.pending > 0) return std::to_string(s.pending) + " security event(s) are stored. Last delivery error: " + *s.last_error;
    return "Security event delivery is up to date.";
}

// The status when the spool cannot be read: nothing counted, the default capacity, no texts. The
// command still answers it rather than failing.
inline SecurityEventSpoolStatus unavailable_spool_status() {
    SecurityEventSpoolStatus s;
    s.available = false;
    s.summary = spool_status_summary(s);
    return s;
}

}  // namespace qm::telemetry
