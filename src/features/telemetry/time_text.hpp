#pragma once
// The time texts of telemetry and security events: RFC 3339 read with any offset, UTC written in
// whole seconds with "Z", and UTC written with "+00:00" and only the fraction digits needed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::telemetry {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DD" then "T", "t" or a space, then "HH:MM:SS", an optional fraction, then "Z", "z" or
// "+HH:MM" / "-HH:MM"; converted to UTC. Nothing for any other text or an impossible date.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// "%Y-%m-%dT%H:%M:%SZ" of a Unix time in whole seconds.
std::string utc_seconds_text(std::int64_t unix_seconds);

// RFC 3339 with the offset "+00:00" and a fraction of 0, 3, 6 or 9 digits, as few as hold it.
std::string utc_offset_text(UtcTime time);

// The current Unix time in whole seconds.
std::int64_t unix_now();

}  // namespace qm::telemetry
