/*
 * Answers two front-end calls: one passes an event and its metadata to the telemetry client and
 * turns the result into the bare JSON literal true or false, the other wraps the spool's status as
 * a record.
 */
#include "features/telemetry/commands/telemetry_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/telemetry/spool.hpp"
#include "features/telemetry/telemetry_client.hpp"

namespace qm::telemetry::commands {

call::Answer telemetry_record(call::Call& call) {
    call::Args a(call);
    auto event = a.req<std::string>("event");
    auto metadata = a.req<telemetry::TelemetryMetadata>("metadata");
    return call::Answer::raw(telemetry::send_telemetry_event(event, metadata) ? "true" : "false");
}

call::Answer security_event_spool_status(call::Call&) {
    return call::record_answer(telemetry::security_event_spool_status_text());
}

}  // namespace qm::telemetry::commands
