#include "features/telemetry/commands/telemetry_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/telemetry/spool.hpp"
#include "features/telemetry/telemetry_client.hpp"

namespace qm::commands_telemetry {

ipc::Answer telemetry_record(ipc::Call& call) {
    ipc::Args a(call);
    auto event = a.req<std::string>("event");
    auto metadata = a.req<telemetry::TelemetryMetadata>("metadata");
    return ipc::Answer::raw(telemetry::send_telemetry_event(event, metadata) ? "true" : "false");
}

ipc::Answer security_event_spool_status(ipc::Call&) {
    return ipc::record_answer(telemetry::security_event_spool_status_text());
}

}  // namespace qm::commands_telemetry
