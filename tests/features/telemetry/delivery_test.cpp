// Security events from recording to the service: the contract decides what is stored, a pass
// marks an event delivered only on a 2xx answer, drops stale and refused events as undelivered,
// and keeps the rest for a retry; bridge refusals in a burst are stored once. Events go out the
// way the running program sends them, signed by a device of a stand-in account service on
// 127.0.0.1 whose credential is in a private keyring; a gateway of the test's own shows how each
// failure of the account client reaches the spool.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "fake_account_gateway.hpp"
#include "fake_account_service.hpp"
#include "features/account/account_client.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/telemetry/delivery.hpp"
#include "features/telemetry/service.hpp"
#include "features/telemetry/spool.hpp"
#include "features/telemetry/time_text.hpp"

namespace qm::telemetry {
namespace {
namespace fs = std::filesystem;

std::string ago(std::int64_t seconds) { return utc_seconds_text(unix_now() - seconds); }

TEST(SecurityEventContract, EachEventTakesOnlyTheFamiliesAndReasonsOfItsRow) {
    struct Case {
        const char *event, *severity, *reason, *family;
        bool allowed;
    } cases[] = {
        {"app_integrity_failed", "low", "hostile_origin", "mcp_loopback", true},
        {"app_integrity_failed", "critical", "mcp_capability_rejected", "mcp_loopback", true},
        {"app_integrity_failed", "severe", "hostile_origin", "mcp_loopback", false},
        {"app_integrity_failed", "Critical", "hostile_origin", "mcp_loopback", false},
        {"app_integrity_failed", "high", "signature_invalid", "mcp_loopback", false},
        {"extension_scan_blocked", "medium", "secret_detected", "extension_scanner", true},
        {"extension_scan_blocked", "medium", "secret_detected", "extension_runtime", true},
        {"addon_signature_failed", "high", "signature_invalid", "extension_runtime", true},
        {"addon_signature_failed", "high", "signature_invalid", "extension_scanner", false},
        {"request_replay_detected", "high", "nonce_reused", "account_api", true},
        {"unknown_event", "high", "nonce_reused", "account_api", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(security_event_allowed(c.event, c.severity, c.reason, c.family), c.allowed)
            << c.event << " " << c.severity << " " << c.reason << " " << c.family;
}

TEST(SecurityEventTime, OffsetsAreReadAndFractionsDroppedAndNoOffsetIsRefused) {
    auto t = parse_rfc3339("2024-05-01T12:30:15.789+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(utc_seconds_text(std::chrono::floor<std::chrono::seconds>(*t).time_since_epoch().count()),
              "2024-05-01T10:30:15Z");
    EXPECT_TRUE(parse_rfc3339("2024-05-01 10:30:15z"));
    for (const char* bad : {"2024-05-01T10:30:15", "yesterday", "2024-02-30T10:00:00Z", "2024-05-01T10:30:15+0200"})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

// A device signed in to the stand-in account service, whose credential sits in the private
// keyring: events go out the way the running program sends them, signed, and the service checks
// each signature before it answers.
class Delivery : public ::testing::Test {
protected:
    Delivery() {
        account::delete_account_credential();
        account::PendingAccountAuthorization pending;
        pending.device_public_id = "6f1d2c3b-4a59-4e68-8d7c-9b0a1f2e3d4c";
        auto grant = records::from_json<account::DeviceCredentialGrant>(
            service_.issue_grant(pending.device_public_id, true).dump());
        account::save_account_credential(account::active_credential_from_grant(grant, pending));
    }
    ~Delivery() override { account::delete_account_credential(); }
    // The program's own road.
    SecurityEventTransport transport() { return account_device_transport(); }
    SpoolState state() { return read_security_event_spool(security_event_spool_paths()); }
    std::vector<test::AccountServiceRequest> events() { return service_.requests_to("/api/v1/security-events"); }
    bool record(const std::string& reason = "hostile_origin", const std::string& at = ago(0),
                const std::string& family = "mcp_loopback") {
        std::string event = family == "mcp_loopback" ? "app_integrity_failed" : "request_replay_detected";
        return record_security_event(event, "critical", reason, family, at, transport());
    }
    test::CredEnv keyring_;
    test::FakeAccountService service_;
};

TEST_F(Delivery, AnAcceptedEventLeavesTheSpoolWithItsPayloadAsSent) {
    service_.events_answer(202);
    EXPECT_TRUE(record_security_event("request_replay_detected", "high", "nonce_reused", "account_api",
                                      "2030-01-01T12:00:00.5+02:00", transport()));
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_TRUE(seen[0].signature_ok);  // checked by the service against the device secret
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + service_.access_token());
    auto body = nlohmann::ordered_json::parse(seen[0].body);
    EXPECT_EQ(body["contract_version"], 1);
    EXPECT_EQ(body["event"], "request_replay_detected");
    EXPECT_EQ(body["build"], "local");
    EXPECT_EQ(body["app_version"], "3.0.3");
    EXPECT_EQ(body["occurred_at"], "2030-01-01T10:00:00Z");
    EXPECT_EQ(body["event_id"].get<std::string>().size(), 36u);
    SpoolState s = state();
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.last_delivery_at);
    EXPECT_EQ(security_event_spool_status_text().summary, "Security event delivery is up to date.");
}

TEST_F(Delivery, ARefusalIsDroppedAndCountedAndAServerErrorRetries) {
    service_.events_answer(422);
    EXPECT_FALSE(record("nonce_reused", ago(0), "account_api"));  // gone, but not delivered
    SpoolState s = state();
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.undelivered_dropped_total, 1u);
    EXPECT_FALSE(s.last_delivery_at);  // the service took nothing

    service_.events_answer(500);
    EXPECT_FALSE(record("nonce_reused", ago(0), "account_api"));
    s = state();
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].attempts, 1u);
    EXPECT_EQ(s.last_error, "QVX security event upload returned HTTP 500 Internal Server Error.");
    auto status = security_event_spool_status_text();
    EXPECT_EQ(status.pending, 1u);
    EXPECT_NE(status.summary, "Security event delivery is up to date.");
}

TEST_F(Delivery, RefusedAndNotYetDueEventsDoNotStopTheOthers) {
    for (const char* id : {"a", "b", "c"})
        enqueue_security_event({1, id, "request_replay_detected", "high", "3.0.3", "local", "linux", "nonce_reused",
                                "account_api", ago(0)});
    service_.events_answer(422);
    upload_security_events(transport());
    EXPECT_EQ(events().size(), 3u);  // a refusal goes on to the next event
    EXPECT_EQ(state().undelivered_dropped_total, 3u);

    for (const char* id : {"d", "e"})
        enqueue_security_event({1, id, "request_replay_detected", "high", "3.0.3", "local", "linux", "nonce_reused",
                                "account_api", ago(0)});
    service_.events_answer(503);
    upload_security_events(transport());
    EXPECT_EQ(events().size(), 4u);  // any other failure ends the pass
    SpoolState s = state();
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].attempts, 1u);
    EXPECT_EQ(s.events[1].attempts, 0u);
}

TEST_F(Delivery, AStaleEventIsDroppedUnsentAndCountedAsUndelivered) {
    EXPECT_FALSE(record("nonce_reused", ago(601), "account_api"));  // it left the spool, undelivered
    EXPECT_TRUE(events().empty());
    SpoolState s = state();
    EXPECT_EQ(s.undelivered_dropped_total, 1u);
    EXPECT_FALSE(s.last_delivery_at);
    EXPECT_NE(security_event_spool_status_text().summary, "Security event delivery is up to date.");

    // Not older than 600 whole seconds: sent.
    EXPECT_TRUE(record_security_event("request_replay_detected", "high", "nonce_reused", "account_api", ago(598),
                                      transport()));
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(Delivery, AServiceThatDoesNotAnswerInTimeIsARetry) {
    // The account client gives the whole exchange eight seconds.
    service_.events_delay(std::chrono::milliseconds(8500));
    EXPECT_FALSE(record_security_event("request_replay_detected", "high", "nonce_reused", "account_api", ago(0),
                                       transport()));
    SpoolState s = state();
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].attempts, 1u);
    EXPECT_EQ(s.last_error, "The QVX account service timed out. Try again.");
}

TEST_F(Delivery, WithoutAnActiveDeviceEventsWaitWithTheReason) {
    account::delete_account_credential();
    EXPECT_FALSE(record_security_event("request_replay_detected", "high", "nonce_reused", "account_api", ago(0),
                                       account_device_transport()));
    EXPECT_EQ(state().last_error, "No registered QVX account device is available for security event delivery.");
    // A sign-in still waiting for the browser is no device either.
    account::save_account_credential(account::PendingAccountAuthorization{
        "0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b1c", std::string(48, 'd'), "p", "https://x", "ABCD-EFGH", ago(-600), 5});
    ASSERT_TRUE(mark_security_events_delivered(state().events.at(0).payload.event_id));
    EXPECT_FALSE(record_security_event("request_replay_detected", "high", "nonce_reused", "account_api", ago(0),
                                       account_device_transport()));
    EXPECT_EQ(state().last_error, "No registered QVX account device is available for security event delivery.");
    EXPECT_TRUE(events().empty());
}

TEST_F(Delivery, ACredentialDueForRenewalIsRenewedFirst) {
    auto stored = account::load_account_credential();
    auto active = std::get<account::ActiveAccountCredential>(*stored);
    active.access_expires_at = ago(10);
    account::save_account_credential(active);
    EXPECT_TRUE(record("nonce_reused", ago(0), "account_api"));
    EXPECT_EQ(service_.requests_to("/api/v1/account/device-credentials/refresh").size(), 1u);
    EXPECT_EQ(events().at(0).header("Authorization"), "Bearer " + service_.access_token());
}

// What the upload asks of the account client, and how the client's failures reach the spool.
TEST(DeliveryThroughTheAccountClient, OneSignedPostPerEventAndTheClientsOwnFailureTexts) {
    test::TempEnv env;
    test::FakeAccountGateway gateway;
    account::AccountGatewayOverride device(gateway);
    const std::string no_device = "No registered QVX account device is available for security event delivery.";
    auto queue_one = [](const std::string& id) {
        enqueue_security_event({1, id, "request_replay_detected", "high", "3.0.3", "local", "linux", "nonce_reused",
                                "account_api", ago(0)});
    };
    auto last_error = [] { return read_security_event_spool(security_event_spool_paths()).last_error; };

    gateway.queue(test::FakeAccountReply{.status = 202});
    queue_one("sent");
    upload_security_events(account_device_transport());
    ASSERT_EQ(gateway.sent().size(), 1u);
    const auto sent = gateway.sent()[0].request;
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/security-events");
    EXPECT_EQ(nlohmann::json::parse(sent.body)["event_id"], "sent");
    EXPECT_EQ(gateway.scopes(), std::vector<std::string>{""});  // no particular scope is needed
    EXPECT_FALSE(security_event_spool_check("sent"));

    const struct {
        std::optional<AppError> session;  // open_session fails with this
        std::optional<test::FakeAccountReply> reply;
        std::string error;
    } cases[] = {
        {AppError::other(std::string(account::kNotConnectedText)), std::nullopt, no_device},
        {AppError::other(std::string(account::kAuthorizationPendingText)), std::nullopt, no_device},
        {AppError::other("The desktop keyring is locked."), std::nullopt, "The desktop keyring is locked."},
        {std::nullopt, test::FakeAccountReply{.send_fails = true}, "Could not reach the QVX account service."},
        {std::nullopt, test::FakeAccountReply{.status = 503}, "QVX security event upload returned HTTP 503 Service Unavailable."},
        {std::nullopt, test::FakeAccountReply{.status = 599}, "QVX security event upload returned HTTP 599 <unknown status code>."},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "failing-" + std::to_string(n++);
        gateway.refuse_session(c.session);
        if (c.reply) gateway.queue(*c.reply);
        queue_one(id);
        upload_security_events(account_device_transport());
        EXPECT_EQ(last_error(), c.error) << id;
        EXPECT_TRUE(security_event_spool_check(id)) << id;  // kept for a retry
        ASSERT_TRUE(mark_security_events_delivered(id));  // out of the way of the next case
    }
}

TEST_F(Delivery, ADamagedGenerationDoesNotStopDelivery) {
    fs::path dir = security_event_spool_paths().dir;
    fs::create_directories(dir);
    test::write_file(dir / "state-9.json", "not json at all");
    EXPECT_TRUE(record("nonce_reused", ago(0), "account_api"));
    EXPECT_EQ(events().size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "state-9.json.damaged"));
}

TEST_F(Delivery, ABurstOfBridgeRefusalsIsStoredOnce) {
    service_.events_answer(500);
    EXPECT_FALSE(record("hostile_origin"));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(record("hostile_origin"));
    EXPECT_EQ(state().events.size(), 1u);
    // Another reason is another event; and events of other families are never folded.
    EXPECT_FALSE(record("mcp_capability_rejected"));
    EXPECT_FALSE(record("nonce_reused", ago(0), "account_api"));
    EXPECT_FALSE(record("nonce_reused", ago(0), "account_api"));
    EXPECT_EQ(state().events.size(), 4u);
}

}  // namespace
}  // namespace qm::telemetry
