// The account client against a stand-in account service on 127.0.0.1 (which checks every
// signature on its own), with the credential in a private desktop keyring: device sign-in from
// the start to the last poll, a sign-in resumed after a restart, the status check, disconnect,
// one renewal for many callers, a rejected credential forgotten, and what a signed request
// carries.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "core/config/os_store.hpp"
#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "dispatch_call.hpp"
#include "invoke.hpp"
#include "ports.hpp"
#include "error_text.hpp"
#include "fake_account_service.hpp"
#include "features/account/account_client.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/session.hpp"
#include "features/account/status.hpp"

namespace qm::account {
namespace {

using test::FakeAccountService;
using Decision = FakeAccountService::Decision;
using json = nlohmann::ordered_json;

const std::string kStartPath = "/api/v1/account/device-authorizations";

using test::error_of;

json as_json(const WebsiteAccountStatus& s) { return json::parse(records::to_json(s)); }

class AccountService : public ::testing::Test {
protected:
    AccountService() { delete_account_credential(); }
    ~AccountService() override { delete_account_credential(); }

    std::optional<StoredAccountCredential> stored() { return load_account_credential(); }
    const ActiveAccountCredential* active() {
        last_ = stored();
        return last_ ? std::get_if<ActiveAccountCredential>(&*last_) : nullptr;
    }
    // Signs this device in: start, approval at the service, one poll.
    WebsiteAccountStatus sign_in() {
        start_device_authorization();
        service_.decide(Decision::approved);
        return poll_device_authorization();
    }
    std::size_t requests_to(const std::string& path) { return service_.requests_to(path).size(); }

    test::CredEnv env_;
    FakeAccountService service_;
    std::optional<StoredAccountCredential> last_;
};

TEST_F(AccountService, DeviceSignInFromStartToConnected) {
    // Nothing stored: disconnected, and nothing asked.
    EXPECT_EQ(as_json(account_connection_status()).dump(),
              R"({"configured":false,"connected":false,"origin":"https://account.zorvharbor.com","device":null,)"
              R"("identity":null,"account_state":null,"developer_capability":false,"authorization":null,"error":null})");
    EXPECT_TRUE(service_.requests().empty());

    WebsiteAccountStatus started = start_device_authorization();
    ASSERT_TRUE(started.authorization);
    EXPECT_EQ(started.authorization->state, "pending");
    EXPECT_EQ(started.authorization->user_code, "WXYZ-2345");
    EXPECT_EQ(started.authorization->verification_uri,
              "https://account.zorvharbor.com/account/security-devices?user_code=WXYZ-2345");
    EXPECT_EQ(started.authorization->poll_interval_seconds, 5u);
    EXPECT_FALSE(started.configured);
    // The answer never carries the device code or the authorization id.
    const std::string text = records::to_json(started);
    EXPECT_EQ(text.find("dddd"), std::string::npos);
    EXPECT_EQ(text.find("0b6f2a5e"), std::string::npos);

    auto start = service_.requests_to(kStartPath).at(0);
    auto sent = nlohmann::json::parse(start.body);
    EXPECT_EQ(sent["device_name"], "QVX desktop");
    const std::string public_id = sent["device_public_id"];
    EXPECT_EQ(public_id.size(), 36u);
    EXPECT_EQ(public_id[14], '4');
    EXPECT_TRUE(start.header("Authorization").empty());  // sign-in requests are plain
    EXPECT_TRUE(start.header("X-QVX-Signature").empty());
    auto kept = stored();
    ASSERT_TRUE(kept && std::holds_alternative<PendingAccountAuthorization>(*kept));
    EXPECT_EQ(std::get<PendingAccountAuthorization>(*kept).device_public_id, public_id);

    // Pending, then slow down (the interval bounded), then approved.
    WebsiteAccountStatus polled = poll_device_authorization();
    EXPECT_EQ(polled.authorization->state, "pending");
    EXPECT_FALSE(polled.error);
    struct {
        std::optional<std::uint64_t> asked;
        std::uint64_t interval;
    } slowdowns[] = {{3, 5}, {90, 60}, {std::nullopt, 60}, {10, 10}, {std::nullopt, 15}};
    for (const auto& s : slowdowns) {
        service_.decide(Decision::slow_down, s.asked);
        polled = poll_device_authorization();
        EXPECT_EQ(polled.authorization->state, "slow_down");
        EXPECT_EQ(polled.authorization->poll_interval_seconds, s.interval);
        EXPECT_EQ(std::get<PendingAccountAuthorization>(*stored()).poll_interval_seconds, s.interval);
    }

    service_.decide(Decision::approved);
    WebsiteAccountStatus connected = poll_device_authorization();
    EXPECT_TRUE(connected.configured);
    EXPECT_TRUE(connected.connected) << connected.error.value_or("");
    EXPECT_EQ(connected.identity->display_name, "Ada Lovelace");
    EXPECT_EQ(connected.identity->email, "ada@example.test");
    EXPECT_EQ(connected.account_state, "active");
    EXPECT_EQ(connected.device->id, public_id);
    EXPECT_FALSE(connected.authorization);
    const auto* a = active();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->device_id, public_id);
    EXPECT_EQ(a->device_secret, service_.device_secret());
    EXPECT_EQ(a->account_id, "acct-1");
    // The account answer was asked for with a signature the service accepted.
    auto account = service_.requests_to("/api/v1/account");
    ASSERT_EQ(account.size(), 1u);
    EXPECT_TRUE(account[0].signature_ok);

    // A start while connected is refused; a poll answers the status.
    EXPECT_EQ(error_of([] { start_device_authorization(); }),
              "Disconnect the current QVX account before authorizing another account.");
    EXPECT_TRUE(poll_device_authorization().connected);
}

TEST_F(AccountService, DeniedExpiredAndRefusedPolls) {
    const struct {
        Decision decision;
        std::string error;
    } endings[] = {
        {Decision::denied, "The QVX account authorization was denied in the browser."},
        {Decision::expired, "The QVX account authorization expired. Start again to connect this device."},
    };
    for (const auto& e : endings) {
        start_device_authorization();
        service_.decide(e.decision);
        WebsiteAccountStatus s = poll_device_authorization();
        EXPECT_EQ(s.error, e.error);
        EXPECT_FALSE(s.authorization);
        EXPECT_FALSE(stored());
        // The next poll has nothing to ask about.
        EXPECT_FALSE(poll_device_authorization().error);
    }

    // Expired here already: removed without asking the service.
    start_device_authorization();
    auto p = std::get<PendingAccountAuthorization>(*stored());
    p.expires_at = time_text::utc_seconds_text(time_text::unix_now() - 1);
    save_account_credential(p);
    const auto asked = service_.requests().size();
    EXPECT_EQ(poll_device_authorization().error,
              "The QVX account authorization expired. Start again to connect this device.");
    EXPECT_EQ(service_.requests().size(), asked);
    EXPECT_FALSE(stored());

    // An authorization id that is not canonical makes the poll fail and keeps the entry.
    p.expires_at = time_text::utc_seconds_text(time_text::unix_now() + 600);
    p.authorization_id = "0B6F2A5E-8C1D-4E7A-9F3B-2D4C6E8A0B1C";
    save_account_credential(p);
    EXPECT_EQ(error_of([] { poll_device_authorization(); }),
              "The QVX account service returned a non-canonical authorization ID.");
    EXPECT_TRUE(stored());
}

TEST_F(AccountService, AGrantForAnotherDeviceFailsThePollAndKeepsTheSignIn) {
    start_device_authorization();
    auto p = std::get<PendingAccountAuthorization>(*stored());
    p.device_public_id = "11111111-1111-4111-8111-111111111111";  // not what the service was sent
    save_account_credential(p);
    service_.decide(Decision::approved);
    EXPECT_EQ(error_of([] { poll_device_authorization(); }),
              "The QVX account service returned an incomplete device credential.");
    EXPECT_TRUE(std::holds_alternative<PendingAccountAuthorization>(*stored()));
}

// A token no header can carry is refused when its grant is checked, never stored to fail every
// request after it: at sign-in (the sign-in stays pending) and at renewal (the credential goes).
TEST_F(AccountService, ATokenHoldingALineBreakIsNeverStored) {
    service_.access_token_suffix = "\r\nX-Injected: 1";
    start_device_authorization();
    service_.decide(Decision::approved);
    EXPECT_EQ(error_of([] { poll_device_authorization(); }),
              "The QVX account service returned an incomplete device credential.");
    EXPECT_TRUE(std::holds_alternative<PendingAccountAuthorization>(*stored()));
    delete_account_credential();

    service_.access_token_suffix.clear();
    service_.access_lifetime = std::chrono::seconds(30);  // every call renews
    ASSERT_TRUE(sign_in().connected);
    service_.access_token_suffix = std::string("\n\0", 2);
    const WebsiteAccountStatus after = account_connection_status();
    EXPECT_FALSE(after.connected);
    EXPECT_FALSE(stored());
}

TEST_F(AccountService, ARestartWhilePendingResumesTheSameSignIn) {
    WebsiteAccountStatus first = start_device_authorization();
    // The program ends; only the keyring remembers. A new start resumes without asking again.
    WebsiteAccountStatus again = start_device_authorization();
    EXPECT_EQ(requests_to(kStartPath), 1u);
    EXPECT_EQ(again.authorization->user_code, first.authorization->user_code);
    EXPECT_EQ(again.authorization->verification_uri, first.authorization->verification_uri);
    EXPECT_EQ(account_connection_status().authorization->state, "pending");
    service_.decide(Decision::approved);
    EXPECT_TRUE(poll_device_authorization().connected);

    // An expired pending sign-in is replaced by a new one.
    disconnect_account();
    start_device_authorization();
    auto p = std::get<PendingAccountAuthorization>(*stored());
    p.expires_at = "unreadable";
    save_account_credential(p);
    EXPECT_EQ(account_connection_status().error,
              "The QVX account authorization expired. Start again to connect this device.");
    EXPECT_FALSE(stored());
    start_device_authorization();
    save_account_credential(p);
    start_device_authorization();
    EXPECT_EQ(requests_to(kStartPath), 4u);
}

TEST_F(AccountService, StatusConfirmsTheAccountOrSaysWhyNot) {
    ASSERT_TRUE(sign_in().connected);
    const std::string invalid = "The QVX account service returned an invalid account projection.";
    auto answer = [](std::function<void(nlohmann::json&)> change) {
        nlohmann::json a = {{"contract_version", 1},
                            {"account",
                             {{"id", "acct-1"}, {"display_name", "Ada"}, {"email", "a@x"}, {"status", "active"},
                              {"email_verified", true}}},
                            {"security", {{"mfa_enabled", true}}},
                            {"capabilities", {{"developer_status", "approved"}, {"can_open_admin", false}}}};
        change(a);
        return a.dump();
    };
    const struct {
        std::function<void(nlohmann::json&)> change;
        std::string error;  // empty: connected
    } cases[] = {
        {[](auto&) {}, ""},
        {[](auto& a) { a["contract_version"] = 2; }, invalid},
        {[](auto& a) { a["account"]["id"] = "ACCT-1"; }, invalid},
        {[](auto& a) { a["account"]["status"] = "Active"; }, invalid},
        {[](auto& a) { a["account"]["email_verified"] = false; }, invalid},
        {[](auto& a) { a["security"]["mfa_enabled"] = false; }, invalid},
        {[](auto& a) { a["account"]["display_name"] = " "; }, invalid},
        {[](auto& a) { a["account"].erase("email"); }, "QVX account response was invalid: "},
    };
    for (const auto& c : cases) {
        service_.account_answer(200, answer(c.change));
        WebsiteAccountStatus s = account_connection_status();
        EXPECT_TRUE(s.configured);
        EXPECT_EQ(s.connected, c.error.empty());
        if (!c.error.empty()) {
            ASSERT_TRUE(s.error);
            EXPECT_EQ(s.error->substr(0, c.error.size()), c.error);
            EXPECT_TRUE(s.device);
            EXPECT_FALSE(s.identity);
        }
    }
    // Developer features need the approval and the scope; this credential lacks "developer:read".
    service_.account_answer(200, answer([](auto&) {}));
    EXPECT_FALSE(account_connection_status().developer_capability);

    // A redirect is an answer like any other, never followed.
    service_.account_answer(302, "", "https://account.zorvharbor.com/api/v1/other");
    EXPECT_EQ(account_connection_status().error, "QVX account service returned HTTP 302.");
    EXPECT_TRUE(service_.requests_to("/api/v1/other").empty());

    // A refusal that does not reject the credential keeps it.
    service_.account_answer(503, "");
    WebsiteAccountStatus busy = account_connection_status();
    EXPECT_EQ(busy.error, "QVX account service returned HTTP 503.");
    EXPECT_TRUE(busy.configured);
    EXPECT_TRUE(active());
}

TEST_F(AccountService, ARejectedCredentialIsForgotten) {
    ASSERT_TRUE(sign_in().connected);
    service_.account_answer(401, R"({"error":"device_revoked"})");
    WebsiteAccountStatus s = account_connection_status();
    EXPECT_FALSE(s.configured);
    EXPECT_FALSE(s.device);
    EXPECT_EQ(s.error, "The QVX account request was rejected. (device_revoked)");
    EXPECT_FALSE(stored());
    EXPECT_EQ(error_of([] { open_account_session(kAccountReadScope); }), "The QVX account is not connected on this device.");
}

// A task that decided to remove what it read leaves an entry another task wrote meanwhile.
TEST_F(AccountService, ARemovalDecidedOnAnOlderEntryKeepsTheNewerOne) {
    ASSERT_TRUE(sign_in().connected);
    const ActiveAccountCredential now = *active();
    ActiveAccountCredential older = now;
    older.access_token = "an-earlier-token";
    const PendingAccountAuthorization pending{"0b6f2a5e-8c1d-4e7a-9f3b-2d4c6e8a0b10", std::string(48, 'd'),
                                              now.device_id, "", "WXYZ-2345", "2000-01-01T00:00:00Z", 5};
    for (const StoredAccountCredential& seen : {StoredAccountCredential{older}, StoredAccountCredential{pending}}) {
        forget_account_credential_if_unchanged(seen);
        ASSERT_TRUE(active());
        EXPECT_EQ(*active(), now);
    }
    forget_account_credential_if_unchanged(now);
    EXPECT_FALSE(stored());
}

TEST_F(AccountService, AnUnreadableEntryIsRemovedOnce) {
    credentials::os_credential_store(kAccountCredentialKey, kAccountCredentialLabel, "{}");
    EXPECT_EQ(error_of([this] { stored(); }), "The stored QVX account credential is invalid.");
    EXPECT_EQ(account_connection_status().error,
              "The invalid local account credential was removed. Reconnect this device.");
    EXPECT_FALSE(stored());
    EXPECT_FALSE(account_connection_status().error);
}

TEST_F(AccountService, DisconnectRevokesAtTheServiceAndForgetsHere) {
    ASSERT_TRUE(sign_in().connected);
    const std::string device = active()->device_id;
    WebsiteAccountStatus s = disconnect_account();
    EXPECT_FALSE(s.configured);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(service_.revoked(), std::set<std::string>{device});
    auto revoke = service_.requests_to("/api/v1/account/device-credentials");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(revoke[0].method, "DELETE");
    EXPECT_TRUE(revoke[0].signature_ok);
    EXPECT_FALSE(stored());

    // A pending sign-in goes without a request; so does a credential the service cannot be asked about.
    start_device_authorization();
    const auto asked = service_.requests().size();
    disconnect_account();
    EXPECT_EQ(service_.requests().size(), asked);
    EXPECT_FALSE(stored());

    ActiveAccountCredential unreachable{"at", "rt", "dev", "QVX desktop", "sec", "2099-01-01T00:00:00Z",
                                        "2099-02-01T00:00:00Z", "2099-03-01T00:00:00Z", {"account:read"}, "acct-1"};
    save_account_credential(unreachable);
    const test::RefusingPort refusing;
    service_.env().set(http::kTestHostMapVar, "account.zorvharbor.com=127.0.0.1:" + std::to_string(refusing.port()));
    EXPECT_FALSE(disconnect_account().error);
    EXPECT_FALSE(stored());
}

TEST_F(AccountService, AnUnreachableServiceLeavesTheCredential) {
    ASSERT_TRUE(sign_in().connected);
    const test::RefusingPort refusing;
    service_.env().set(http::kTestHostMapVar, "account.zorvharbor.com=127.0.0.1:" + std::to_string(refusing.port()));
    WebsiteAccountStatus s = account_connection_status();
    EXPECT_TRUE(s.configured);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.error, "Could not reach the QVX account service. Try again.");
    EXPECT_TRUE(active());
}

TEST_F(AccountService, ADueCredentialIsRenewedOnceForAllCallers) {
    service_.access_lifetime = std::chrono::seconds(30);  // inside the renewal margin
    ASSERT_TRUE(sign_in().connected);                      // renewed already by the status check
    EXPECT_EQ(requests_to("/api/v1/account/device-credentials/refresh"), 1u);

    service_.hold_refresh();
    std::vector<std::future<WebsiteAccountStatus>> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(std::async(std::launch::async, [] { return account_connection_status(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service_.access_lifetime = std::chrono::seconds(3600);
    service_.release();
    for (auto& c : calls) EXPECT_TRUE(c.get().connected);
    auto refreshes = service_.requests_to("/api/v1/account/device-credentials/refresh");
    ASSERT_EQ(refreshes.size(), 2u);  // one for the three callers
    EXPECT_TRUE(refreshes[1].signature_ok);
    EXPECT_TRUE(refreshes[1].header("Authorization").empty());  // the renewal sends no access token
    // Everyone went on with the renewed token.
    for (const auto& r : service_.requests_to("/api/v1/account")) EXPECT_TRUE(r.signature_ok);
    EXPECT_EQ(active()->access_token, service_.access_token());
    EXPECT_EQ(active()->device_secret, service_.device_secret());  // the renewal left the secret
}

// Five programs on one HOME and one keyring (five processes of quillmoor-invoke) find the same
// credential due at once: one renewal reaches the service, the others wait for it across
// processes and go on with what it saved. Renewals sent side by side would spend the refresh token
// once and get the credential deleted as a replay.
TEST_F(AccountService, FiveProcessesRenewADueCredentialOnce) {
    service_.access_lifetime = std::chrono::seconds(30);  // inside the renewal margin
    ASSERT_TRUE(sign_in().connected);
    const int before = service_.refresh_arrivals();

    service_.hold_refresh();
    std::vector<std::future<test::CommandResult>> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(std::async(std::launch::async, [] { return test::run_invoke({"website_account_status", "{}"}); }));
    // The first renewal is held at the service; give the other four time to start and reach it.
    for (int i = 0; i < 600 && service_.refresh_arrivals() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    service_.access_lifetime = std::chrono::seconds(3600);
    service_.release();
    for (auto& run : runs) {
        const test::CommandResult r = run.get();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["connected"], true) << r.out;
    }
    EXPECT_EQ(service_.refresh_arrivals() - before, 1);
    ASSERT_TRUE(active());
    EXPECT_EQ(active()->access_token, service_.access_token());
}

TEST_F(AccountService, ARenewalTheServiceRejectsLeavesNoCredential) {
    ASSERT_TRUE(sign_in().connected);
    ActiveAccountCredential c = *active();
    c.access_expires_at = "due";
    c.refresh_token = "stale";
    save_account_credential(c);
    EXPECT_EQ(error_of([] { open_account_session(std::nullopt); }), "The QVX account request was rejected. (invalid_refresh)");
    EXPECT_FALSE(stored());
    // A pending sign-in has no session either.
    start_device_authorization();
    EXPECT_EQ(error_of([] { open_account_session(kAccountReadScope); }), "The QVX account authorization is still pending.");
}

TEST_F(AccountService, ASignedRequestCarriesItsHeadersAndTheServiceChecksThem) {
    ASSERT_TRUE(sign_in().connected);
    AccountSession session = open_account_session(kAccountReadScope);
    SignedAccountRequest request;
    request.method = "POST";
    request.path = "/api/v1/security-events";
    request.body = R"({"event_id":"e"})";
    auto reply = send_signed_account_request(request, session.origin, session.client, session.credential);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->status, 202);
    auto seen = service_.requests_to("/api/v1/security-events").at(0);
    EXPECT_TRUE(seen.signature_ok);
    EXPECT_EQ(seen.header("Accept"), "application/json");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-QVX-Device-ID"), session.credential.device_id);
    EXPECT_EQ(seen.header("Authorization"), "Bearer " + session.credential.access_token);
    EXPECT_EQ(seen.header("User-Agent"), "quillmoor/" + std::string(app_version()));
    EXPECT_EQ(std::abs(std::stoll(seen.header("X-QVX-Timestamp")) - time_text::unix_now()) <= 5, true);

    // Another secret is refused by the service; so is the same nonce twice (a replay).
    ActiveAccountCredential forged = session.credential;
    forged.device_secret = "guess";
    reply = send_signed_account_request(request, session.origin, session.client, forged);
    EXPECT_EQ(reply->status, 401);
    EXPECT_FALSE(service_.requests_to("/api/v1/security-events").back().signature_ok);

    // A request that cannot be built is not sent.
    ActiveAccountCredential broken = session.credential;
    broken.access_token = "a\r\nX-Evil: 1";
    reply = send_signed_account_request(request, session.origin, session.client, broken);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text(), "The QVX account request could not be completed. Try again.");

    // A GET sends no body and no content type.
    request = {};
    request.method = "GET";
    request.path = "/api/v1/account";
    reply = send_signed_account_request(request, session.origin, session.client, session.credential);
    EXPECT_EQ(reply->status, 200);
    auto get = service_.requests_to("/api/v1/account").back();
    EXPECT_TRUE(get.signature_ok);
    EXPECT_TRUE(get.header("Content-Type").empty());
}

// The commands as the front end calls them, errors sanitised.
TEST_F(AccountService, TheCommandsAnswerTheStatusRecord) {
    auto status = test::call_result<json>("website_account_status", nlohmann::json::object());
    EXPECT_EQ(status["connected"], false);
    auto started = test::call_result<json>("website_account_authorization_start", nlohmann::json::object());
    EXPECT_EQ(started["authorization"]["state"], "pending");
    service_.decide(Decision::approved);
    auto polled = test::call_result<json>("website_account_authorization_poll", nlohmann::json::object());
    EXPECT_EQ(polled["connected"], true);
    EXPECT_EQ(test::call_failure("website_account_authorization_start", nlohmann::json::object()),
              "Disconnect the current QVX account before authorizing another account.");
    auto gone = test::call_result<json>("website_account_disconnect", nlohmann::json::object());
    EXPECT_EQ(gone["configured"], false);
}

}  // namespace
}  // namespace qm::account
