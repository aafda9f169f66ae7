/*
 * Checks one usage event against a fixed allow-list and posts it to the service in a single
 * attempt. A send reads the settings first, then filters the name and metadata, and builds the
 * JSON body only when both let it through, so a refused event causes no request. Nothing is kept
 * between calls: the settings are read afresh for each event.
 */
#include "features/telemetry/telemetry_client.hpp"

#include <chrono>

#include "core/platform/app_version.hpp"
#include "core/config/app_config.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/record.hpp"
#include "features/telemetry/service.hpp"
#include "features/telemetry/time_text.hpp"

namespace qm::telemetry {
namespace {

constexpr auto kTimeout = std::chrono::seconds(4);

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes outside ASCII never match, so counting bytes and checking characters agree.
bool is_token(std::string_view text, std::size_t max_bytes, bool dot_allowed) {
    // The empty test has to come before front() and substr(1); checking the first byte here lets
    // the loop start at the second.
    if (text.empty() || text.size() > max_bytes || !is_lower(text.front())) return false;
    for (char c : text.substr(1)) {
        if (!(is_lower(c) || is_digit(c) || c == '-' || c == '_' || (dot_allowed && c == '.'))) return false;
    }
    return true;
}

// Unlike an area token, an action may contain dots and run to 64 bytes: "repo.open-tab" passes
// here but fails is_telemetry_token.
bool is_action_token(std::string_view text) { return is_token(text, 64, true); }

// Exactly these keys, each value passing its rule.
template <class Rule>
bool exactly(const TelemetryMetadata& m, std::initializer_list<std::string_view> keys, Rule rule) {
    // With distinct `keys`, equal sizes and every key found leave no room for an extra one: area,
    // kind and path make 3 against 2 and fail.
    if (m.size() != keys.size()) return false;
    for (auto key : keys) {
        auto it = m.find(std::string(key));
        if (it == m.end() || !rule(it->second)) return false;
    }
    return true;
}

}  // namespace

bool is_telemetry_token(std::string_view text) { return is_token(text, 24, false); }

std::optional<TelemetryMetadata> filter_telemetry_event(std::string_view event, const TelemetryMetadata& metadata) {
    // An event name that no branch below matches stays refused, so a new event needs a branch here
    // before it can be sent.
    bool allowed = false;
    if (event == "app_started" || event == "daily_open" || event == "support_reminder_shown" ||
        event == "support_reminder_share" || event == "support_reminder_donate") {
        allowed = metadata.empty();
    } else if (event == "ui_action") {
        allowed = exactly(metadata, {"action"}, is_action_token);
    } else if (event == "app_error" || event == "app_crash") {
        allowed = exactly(metadata, {"area", "kind"}, is_telemetry_token);
    } else if (event == "support_reminder_dismissed") {
        allowed = exactly(metadata, {"reason"},
                          [](const std::string& v) { return v == "not_today" || v == "close_button"; });
    }
    if (!allowed) return std::nullopt;
    return metadata;
}

TelemetryOutcome send_telemetry_event_outcome(std::string_view event, const TelemetryMetadata& metadata) {
    TelemetryOutcome outcome;
    try {
        state::AppConfig config = state::read_config_file();
        // Recorded before the early returns and the request, so a later exception still leaves the
        // setting in the outcome.
        outcome.enabled = config.telemetry_enabled;
        if (!config.telemetry_enabled || !config.telemetry_installation_id) return outcome;
        auto allowed = filter_telemetry_event(event, metadata);
        if (!allowed) return outcome;
        // The initialisers are positional and must follow the member order of TelemetryEvent. The
        // event id is made anew on each call.
        TelemetryEvent body{uuid::new_v4(),
                            *config.telemetry_installation_id,
                            std::string(event),
                            std::string(app_version()),
                            "linux",
                            utc_offset_text(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now())),
                            std::move(*allowed)};
        long status = post_service_json("/api/v1/events", records::to_json(body), kTimeout, {}, false);
        // An exception in any step above skips this line, so `sent` keeps its initial false.
        outcome.sent = status >= 200 && status <= 299;
    } catch (...) {
    }
    return outcome;
}

bool send_telemetry_event(std::string_view event, const TelemetryMetadata& metadata) {
    return send_telemetry_event_outcome(event, metadata).sent;
}

}  // namespace qm::telemetry
