#pragma once
// The front end's usage events and the security-event spool's status.
#include "core/call/wrapper.hpp"

namespace qm::telemetry::commands {

// `event` (text), `metadata` (an object of texts, may be empty): true when the service took the
// event; false when telemetry is off, the pair is not allowed, or sending failed.
call::Answer telemetry_record(call::Call& call);

// No arguments: the SecurityEventSpoolStatus; never fails.
call::Answer security_event_spool_status(call::Call& call);

}  // namespace qm::telemetry::commands
