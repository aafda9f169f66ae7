/*
 * Checks security events against a fixed table, stores them in the spool and sends them to the
 * service one request at a time. A recorded event goes through the table, the time check and the
 * burst filter, is written to the spool, and only then does a pass read it back and send it. The
 * background loop runs the same pass, so sending has one path and the spool is the only hand-over
 * between the two. A pass holds upload_lock throughout and takes the spool's lock briefly inside
 * it for each read or mark, so no spool lock is held during a request.
 */
#include "features/telemetry/delivery.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/uuid.hpp"
#include "features/account/account_client.hpp"
#include "features/telemetry/spool.hpp"
#include "features/telemetry/time_text.hpp"

namespace qm::telemetry {
namespace {

// The limit itself still passes: an event 600.9 seconds old counts as 600 and is sent, one 601
// seconds old is dropped.
constexpr std::int64_t kMaxAgeSeconds = 600;
constexpr std::int64_t kCoalesceSeconds = 60;
constexpr std::string_view kUploadPath = "/api/v1/security-events";
constexpr const char* kNoDevice = "No registered QVX account device is available for security event delivery.";

// The views point at string literals, which live as long as the process.
struct ContractRow {
    std::string_view event;
    std::vector<std::string_view> families;
    std::vector<std::string_view> reasons;
};

const std::vector<ContractRow>& contract() {
    static const std::vector<ContractRow> rows = {
        {"auth_rate_limited",
         {"account_api", "account_auth"},
         {"credential_stuffing_pattern", "rate_limit_exceeded", "brute_force_pattern"}},
        {"app_integrity_failed", {"mcp_loopback"}, {"hostile_origin", "mcp_capability_rejected"}},
        {"addon_signature_failed",
         {"extension_runtime"},
         {"signature_invalid", "authority_missing", "signer_not_trusted", "forbidden_capability",
          "signature_hash_mismatch"}},
        {"extension_scan_blocked",
         {"extension_scanner", "extension_runtime"},
         {"secret_detected", "malware_detected", "policy_violation", "dependency_blocked", "scanner_unavailable",
          "forbidden_capability"}},
        {"update_signature_failed",
         {"updater"},
         {"signature_invalid", "authority_missing", "signer_not_trusted", "signature_check_failed",
          "signature_hash_mismatch", "signature_check_unavailable", "platform_signature_unavailable"}},
        {"device_signature_failed",
         {"account_api"},
         {"timestamp_stale", "timestamp_future", "signature_invalid", "request_body_mismatch"}},
        {"request_replay_detected", {"account_api"}, {"nonce_reused", "refresh_reused", "event_id_reused"}},
    };
    return rows;
}

template <class List>
bool holds(const List& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::mutex& upload_lock() {
    static auto* m = new std::mutex();  // never destroyed: a pass may run at exit
    return *m;
}

// Looks at words rather than a status number, because a refusal can reach the pass either as a
// returned status or as the text of an exception.
bool refused_for_good(std::string_view text) {
    return text.find("HTTP 422") != std::string_view::npos || text.find("Unprocessable Entity") != std::string_view::npos;
}

// The last time each bridge refusal was stored, by (event, severity, reason).
class Coalescer {
public:
    // True when an equal refusal was stored less than the window ago; else remembers this one.
    bool fold(std::string_view event, std::string_view severity, std::string_view reason, std::int64_t now) {
        std::lock_guard lock(mutex_);
        auto key = std::make_tuple(std::string(event), std::string(severity), std::string(reason));
        auto it = last_.find(key);
        // For a refusal stored at second 1000, one at 1059 is folded and one at 1060 is stored. A
        // time before 1000 means the clock was set back, and it is stored too, so that a wrong
        // clock cannot silence events for long. Folding does not renew the remembered time, so an
        // endless burst still leaves one event a minute.
        if (it != last_.end() && now - it->second < kCoalesceSeconds && now >= it->second) return true;
        last_[key] = now;
        return false;
    }

private:
    std::mutex mutex_;
    // Stays small because only events that passed the table get here: the one kind with the family
    // "mcp_loopback" has two reasons, which with four severities makes at most eight entries.
    std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> last_;
};

Coalescer& bridge_refusals() {
    static auto* c = new Coalescer();
    return *c;
}

}  // namespace

// The gateway and the credential are fetched inside the lambda, for each send. A device connected
// after the loop has started is therefore used by the next pass without a restart.
SecurityEventTransport account_device_transport() {
    return [](const std::string& body) -> long {
        const account::AccountGateway& gateway = account::account_gateway();
        // The upload needs no particular scope: any connected device may report.
        auto access = account::zorvai_core_request({}, gateway);
        if (!access) {
            // Without an active device credential there is nothing to sign with; other failures
            // (the keyring, a renewal) keep their own words.
            const std::string& text = access.error().text();
            // Both texts mean that no device is usable yet, so they become one message. It holds
            // none of the words of a final refusal, so the event is marked failed and retried
            // instead of dropped.
            if (text == account::kNotConnectedText || text == account::kAuthorizationPendingText)
                throw AppError::other(kNoDevice);
            throw access.error();
        }
        auto reply = account::send_signed_account_request(*access, access->client,
                                                          {"POST", std::string(kUploadPath), body, {}}, gateway);
        // Only a missing answer is thrown. An answer with an error status is returned as it is,
        // and the pass decides what it means.
        if (!reply) throw reply.error();
        return reply->status;
    };
}

bool security_event_allowed(std::string_view event, std::string_view severity, std::string_view reason_code,
                            std::string_view endpoint_family) {
    static constexpr std::array<std::string_view, 4> severities = {"low", "medium", "high", "critical"};
    if (!holds(severities, severity)) return false;
    // The first row with the event's name decides, so an event must keep to a single row.
    // "request_replay_detected" with the family "updater" is refused even though both texts occur
    // in the table.
    for (const auto& row : contract())
        if (row.event == event) return holds(row.families, endpoint_family) && holds(row.reasons, reason_code);
    return false;
}

// A time that cannot be read counts as stale so that the pass drops the event; otherwise it would
// never grow too old and could be retried without end.
bool security_event_is_stale(const SecurityEventPayload& payload, UtcTime now) {
    auto at = parse_rfc3339(payload.occurred_at);
    if (!at) return true;
    // Whole seconds of age, the fraction dropped; a time ahead is never stale.
    return std::chrono::duration_cast<std::chrono::seconds>(now - *at).count() > kMaxAgeSeconds;
}

std::vector<std::pair<std::string, DeliveryOutcome>> upload_security_events(const SecurityEventTransport& transport) {
    // Held for the whole pass, requests included. Taking a batch leaves the events in the spool,
    // so two passes at once would send the same ones twice. A caller that records an event waits
    // here for a running pass to finish.
    std::lock_guard pass(upload_lock());
    std::vector<std::pair<std::string, DeliveryOutcome>> outcomes;
    std::vector<SecurityEventPayload> batch;
    try {
        batch = take_security_event_batch();
    } catch (...) {
        return outcomes;
    }
    // Marking writes a file and may throw. A throw becomes false here, which keeps the pass from
    // failing and tells it that the spool did not take the change.
    auto quietly = [](auto&& op) {
        try {
            return op();
        } catch (...) {
            return false;
        }
    };
    for (const auto& payload : batch) {
        std::string body;
        try {
            write_json(payload, body);
        } catch (...) {
            quietly([&] { return mark_security_events_failed(payload.event_id, "Security event payload could not be encoded."); });
            outcomes.emplace_back(payload.event_id, DeliveryOutcome::Failed);
            return outcomes;
        }
        // The clock is read anew for each event, since the requests before it in the same pass may
        // have taken long enough to make it stale.
        if (security_event_is_stale(payload, std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()))) {
            quietly([&] { return mark_security_events_dropped(payload.event_id); });
            outcomes.emplace_back(payload.event_id, DeliveryOutcome::Dropped);
            continue;
        }
        std::string failure;
        try {
            long status = transport(body);
            if (status >= 200 && status <= 299) {
                bool marked = quietly([&] { return mark_security_events_delivered(payload.event_id); });
                outcomes.emplace_back(payload.event_id, DeliveryOutcome::Delivered);
                // The service has the event but the spool could not record that. The pass stops,
                // because further sends could go unrecorded too; an event still in the spool goes
                // out again later under the same event_id.
                if (!marked) return outcomes;
                continue;
            }
            failure = fmt::format("QVX security event upload returned HTTP {}.", http::status_text(status));
        } catch (const AppError& e) {
            failure = e.text();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // The service did answer and refused just this event, so the pass goes on with the next
        // one.
        if (refused_for_good(failure)) {
            quietly([&] { return mark_security_events_dropped(payload.event_id); });
            outcomes.emplace_back(payload.event_id, DeliveryOutcome::Dropped);
            continue;
        }
        // The mark moves this event's next attempt into the future. The rest of the batch stays
        // due with its attempts unchanged, so the next pass can start with the event after this
        // one.
        quietly([&] { return mark_security_events_failed(payload.event_id, failure); });
        outcomes.emplace_back(payload.event_id, DeliveryOutcome::Failed);
        return outcomes;
    }
    return outcomes;
}

bool record_security_event(std::string_view event, std::string_view severity, std::string_view reason_code,
                           std::string_view endpoint_family, std::string_view occurred_at,
                           const SecurityEventTransport& transport) {
    try {
        if (!security_event_allowed(event, severity, reason_code, endpoint_family)) return false;
        auto at = parse_rfc3339(occurred_at);
        if (!at) return false;
        // Comes after the other checks because fold remembers what it lets through: an event
        // refused for its time would otherwise hold back a good equal one for a minute.
        if (endpoint_family == "mcp_loopback" && bridge_refusals().fold(event, severity, reason_code, unix_now()))
            return false;
        // The time is rewritten in UTC with the fraction cut off: 12:00:00.9 at offset +02:00 is
        // stored as 10:00:00.
        SecurityEventPayload payload{1,
                                     uuid::new_v4(),
                                     std::string(event),
                                     std::string(severity),
                                     std::string(app_version()),
                                     "local",
                                     "linux",
                                     std::string(reason_code),
                                     std::string(endpoint_family),
                                     utc_seconds_text(std::chrono::floor<std::chrono::seconds>(*at)
                                                          .time_since_epoch()
                                                          .count())};
        // Has to come before the pass, which sends only what it finds in the spool.
        enqueue_security_event(payload);
        // Older events go first. When one of them fails, or ten of them fill the batch, this event
        // is not among the outcomes; the answer is false and it waits in the spool.
        for (const auto& [id, outcome] : upload_security_events(transport))
            if (id == payload.event_id) return outcome == DeliveryOutcome::Delivered;
        return false;
    } catch (...) {
        return false;
    }
}

void security_event_delivery_loop(const SecurityEventTransport& transport) {
    for (;;) {
        upload_security_events(transport);
        // Kept when the spool cannot be read. Nothing wakes the sleep early, but a newly recorded
        // event does not depend on it, as recording runs a pass of its own.
        std::int64_t delay = 300;
        try {
            delay = security_event_next_delay();
        } catch (...) {
        }
        rt::sleep_for(std::chrono::seconds(delay));
    }
}

void start_security_event_delivery() {
    static std::once_flag once;
    // The temporary transport lives until the loop returns, which it never does, so the reference
    // the loop holds stays valid.
    std::call_once(once, [] { rt::spawn([] { security_event_delivery_loop(account_device_transport()); }); });
}

}  // namespace qm::telemetry
