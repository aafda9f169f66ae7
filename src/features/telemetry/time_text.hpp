#pragma once
// The time texts of telemetry and security events are the program's common RFC 3339 texts.
#include "core/platform/time_text.hpp"

namespace qm::telemetry {

using time_text::parse_rfc3339;
using time_text::unix_now;
using time_text::utc_offset_text;
using time_text::utc_seconds_text;
using time_text::UtcTime;

}  // namespace qm::telemetry
