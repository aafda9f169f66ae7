#include "features/telemetry/spool_entry.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"

namespace qm::telemetry {
namespace {

void write_string(std::string_view text, std::string& out) {
    try {
        out += nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception& e) {
        throw AppError::json(e.what());
    }
}

void write_member(std::string_view name, std::string_view value, std::string& out) {
    write_string(name, out);
    out += ':';
    write_string(value, out);
}

}  // namespace

void write_json(const SecurityEventPayload& p, std::string& out) {
    std::string obj = "{";
    write_string("contract_version", obj);
    obj += fmt::format(":{},", p.contract_version);
    write_member("event_id", p.event_id, obj);
    obj += ',';
    write_member("event", p.event, obj);
    obj += ',';
    write_member("severity", p.severity, obj);
    obj += ',';
    write_member("app_version", p.app_version, obj);
    obj += ',';
    write_member("build", p.build, obj);
    obj += ',';
    write_member("platform", p.platform, obj);
    obj += ',';
    write_member("reason_code", p.reason_code, obj);
    obj += ',';
    write_member("endpoint_family", p.endpoint_family, obj);
    obj += ',';
    write_member("occurred_at", p.occurred_at, obj);
    obj += '}';
    out += obj;
}

void write_json(const SpoolEntry& e, std::string& out) {
    std::string obj = "{";
    write_string("payload", obj);
    obj += ':';
    write_json(e.payload, obj);
    obj += ',';
    write_string("attempts", obj);
    obj += fmt::format(":{},", e.attempts);
    write_string("next_attempt_at", obj);
    obj += fmt::format(":{}}}", e.next_attempt_at);
    out += obj;
}

}  // namespace qm::telemetry
