// The staff console's session commands through the dispatcher, against the stand-in account
// service on 127.0.0.1 (which checks the nine signed lines of every staff request on its own),
// with the console session in a private desktop keyring and the installation id in config.toml:
// status from nothing, enrolment with approvals, the approved session confirmed, renewed and
// ended, and what happens when the service or this installation says otherwise.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "core/config/os_store.hpp"
#include "core/config/paths.hpp"
#include "core/platform/app_version.hpp"
#include "cred_env.hpp"
#include "dispatch_call.hpp"
#include "error_text.hpp"
#include "fake_account_service.hpp"
#include "invoke.hpp"
#include "log_capture.hpp"
#include "features/account/credential_store.hpp"
#include "features/account/device_authorization.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/session_vault.hpp"

namespace qm::staff_console {
namespace {

using test::call_failure;
using test::call_result;
using test::FakeAccountService;
using json = nlohmann::json;
using Resource = FakeAccountService::Resource;

// The id written to config.toml and expected in the requests. Tests write another one over it to
// act as a different installation.
const std::string kInstallation = "9b2f8a4e-1c3d-4e5f-8a7b-6c5d4e3f2a1b";
const std::string kChallenges = "/api/v1/admin/session-challenges";
const std::string kOtherInstallation = "The native admin credential belongs to a different QVX installation.";

// Each test begins with neither account credential nor console session in the keyring and with a
// known installation id and device name. The command helpers go through the dispatcher, while
// stored_text() looks into the keyring directly to see what a command left behind.
class StaffConsole : public ::testing::Test {
protected:
    StaffConsole() {
        // The keyring outlives a test, so entries are removed before as well as after: a test that
        // was cut short cannot hand its session to the next.
        account::delete_account_credential();
        delete_native_admin_session();
        // COMPUTERNAME is looked at before HOSTNAME, so it has to be unset for build-box to be the
        // name sent.
        env_.env().set("COMPUTERNAME", std::nullopt);
        env_.env().set("HOSTNAME", "build-box");
        set_installation(kInstallation);
    }
    ~StaffConsole() override {
        account::delete_account_credential();
        delete_native_admin_session();
    }
    static void set_installation(const std::string& id) {
        // Reads the whole config and writes it back with one field changed, so the other settings
        // survive.
        state::AppConfig c = state::read_config_file();
        c.telemetry_installation_id = id;
        state::write_config_file(c);
    }
    // Connects the QVX account, without which an enrolment is refused before anything is sent. The
    // role is set first because the service goes by it: a customer may not enrol staff devices. A
    // failing ASSERT returns from this helper only, and the test that called it runs on.
    void sign_in(const std::string& role = "super_admin") {
        service_.role = role;
        account::start_device_authorization();
        service_.decide(FakeAccountService::Decision::approved);
        ASSERT_TRUE(account::poll_device_authorization().connected);
    }
    static json status() { return call_result("native_admin_status", json::object()); }
    static json poll() { return call_result("native_admin_enrollment_poll", json::object()); }
    // Enrols this desktop: the start, both approvals at the service, the poll that exchanges.
    json enrol() {
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this helper has to
        // return one. The two approvals match the approvals_required of 2, so the single poll both
        // learns of the approval and exchanges the secret for the session.
        EXPECT_EQ(call_result("native_admin_enrollment_start", json::object())["state"], "pending");
        service_.approve_enrollment();
        service_.approve_enrollment();
        return poll();
    }
    // Empty when there is no entry. The text is not parsed, so an unreadable record still shows as
    // stored.
    std::optional<std::string> stored_text() {
        auto entry = credentials::os_credential_get(kNativeAdminSessionKey, kNativeAdminSessionLabel);
        return entry ? std::optional<std::string>(entry->password) : std::nullopt;
    }
    // Leaves out the requests of the account sign-in, so a test can compare the counts before and
    // after a console command. The list is a copy and does not grow with later requests.
    std::vector<test::AccountServiceRequest> admin_requests() {
        std::vector<test::AccountServiceRequest> out;
        for (auto& r : service_.requests())
            if (r.path.starts_with("/api/v1/admin/")) out.push_back(r);
        return out;
    }

    // Declared before service_, which is given the address of this environment. Members are built
    // in this order and destroyed in reverse, so the environment is there for the service's whole
    // life.
    test::CredEnv env_;
    FakeAccountService service_{&env_.env()};
};

TEST_F(StaffConsole, AStaffAccountEnrolsWithCountedApprovalsAndKeepsTheSession) {
    // Compared as text, so the order of the keys counts along with the nulls.
    EXPECT_EQ(test::invoke("native_admin_status").value.dump(),
              R"({"state":"disconnected","enrollment":null,"session":null,"actor":null,)"
              R"("device":null,"request_id":null,"reason":null})");
    sign_in();
    EXPECT_TRUE(admin_requests().empty());

    json started = call_result("native_admin_enrollment_start", json::object());
    EXPECT_EQ(started["state"], "pending");
    EXPECT_EQ(started["enrollment"]["user_code"], FakeAccountService::kStaffUserCode);
    EXPECT_EQ(started["enrollment"]["approvals_required"], 2);
    auto create = service_.requests_to(kChallenges);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_TRUE(create[0].signature_ok);
    // The body is compared as text, which fixes the order of the keys and of the permission list.
    // The version comes from app_version(), so a new release does not break the test.
    EXPECT_EQ(create[0].body, R"({"installation_id":")" + kInstallation + R"(","device_name":"build-box",)"
                              R"("platform":"linux","app_version":")" + std::string(app_version()) +
                                  R"(","requested_permissions":["admin.audit","admin.catalog","admin.commerce.read",)"
                                  R"("admin.extensions","admin.identity","admin.security"]})");
    // There is no console session yet and so no admin token to send. The installation is named in
    // a header as well as in the body.
    EXPECT_EQ(create[0].headers.count("X-QVX-Admin-Token"), 0u);
    EXPECT_EQ(create[0].header("X-QVX-Installation-ID"), kInstallation);
    // A second start answers the waiting enrolment again and asks nothing.
    EXPECT_EQ(call_result("native_admin_enrollment_start", json::object()), started);
    EXPECT_EQ(service_.requests_to(kChallenges).size(), 1u);

    // Polls: none approved, one, then approved and exchanged.
    EXPECT_EQ(poll()["enrollment"]["approvals_received"], 0);
    service_.approve_enrollment();
    json one = poll();
    EXPECT_EQ(one["state"], "pending");
    EXPECT_EQ(one["enrollment"]["approvals_received"], 1);
    EXPECT_EQ(status()["enrollment"]["approvals_received"], 1);  // the stored count, without asking
    service_.approve_enrollment();
    // This poll finds the second approval and goes on to the exchange in the same call, so the
    // window sees pending turn straight into approved.
    json approved = poll();
    EXPECT_EQ(approved["state"], "approved");
    // Built from the exchanged session and not from a status read, and so without a request id;
    // the confirmed status below carries one.
    EXPECT_EQ(approved["request_id"], nullptr);
    EXPECT_EQ(approved["actor"]["id"], "staff-7");
    EXPECT_EQ(approved["device"]["name"], "build-box");
    EXPECT_TRUE(approved["session"]["issued_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(approved["session"]["permissions"].size(), 6u);
    // The exchange is the last request of that poll, and its body carries the secret and nothing
    // else.
    const auto exchange = admin_requests().back();
    EXPECT_TRUE(exchange.path.ends_with("/exchange"));
    EXPECT_EQ(exchange.body, R"({"exchange_secret":")" + service_.exchange_secret() + R"("})");
    EXPECT_TRUE(exchange.signature_ok);

    // The status asks the service, with the admin token, and answers what it confirms.
    json confirmed = status();
    EXPECT_EQ(confirmed["state"], "approved");
    const auto me = service_.requests_to("/api/v1/admin/me");
    // One read in all: neither the polls, the exchange nor the earlier status of the pending
    // enrolment asked for it.
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("X-QVX-Admin-Token"), service_.admin_access_token());
    // The id given to the window is the one the request went out with, so an answer can be matched
    // to its request.
    EXPECT_EQ(confirmed["request_id"], me[0].header("X-QVX-Request-ID"));
    // A poll with a session stored answers it without a request.
    const auto before = admin_requests().size();
    EXPECT_EQ(poll()["state"], "approved");
    EXPECT_EQ(admin_requests().size(), before);
}

TEST_F(StaffConsole, TheDesktopIsNamedFromTheEnvironment) {
    sign_in();
    struct Case {
        std::optional<std::string> computername, hostname;
        std::string sent;  // empty: refused before anything is sent
    };
    // COMPUTERNAME comes first and is trimmed, then HOSTNAME, then a fixed name when neither is
    // set. A variable that is set but empty counts as set: the fourth row is refused and does not
    // fall back to host-7.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "QVX desktop"},
        {"  build-box  ", "other", "build-box"},
        {std::nullopt, "host-7", "host-7"},
        {"", "host-7", ""},
        {std::string(121, 'n'), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        env_.env().set("COMPUTERNAME", c.computername);
        env_.env().set("HOSTNAME", c.hostname);
        const auto before = service_.requests_to(kChallenges).size();
        // The raw call, since a row may succeed or fail here, while call_result and call_failure
        // each expect one of the two.
        auto w = test::dispatch_call("native_admin_enrollment_start", json::object());
        if (c.sent.empty()) {
            EXPECT_EQ(w.value(), "invalid argument: Native admin device name must be between 1 and 120 characters.");
            EXPECT_EQ(service_.requests_to(kChallenges).size(), before);
        } else {
            ASSERT_TRUE(w.ok) << w.text;
            EXPECT_EQ(json::parse(service_.requests_to(kChallenges).back().body)["device_name"], c.sent);
        }
        // Drops the pending enrolment, or the next start would answer it again and send no new
        // name.
        call_result("native_admin_disconnect", json::object());
    }
}

TEST_F(StaffConsole, ACustomerAccountIsRefusedByTheServiceAndNothingIsStored) {
    sign_in("customer");
    // The refusal is the service's own message with its code added, passed on as the command's
    // error.
    EXPECT_EQ(call_failure("native_admin_enrollment_start", json::object()),
              "This account may not enrol staff devices. (not_eligible)");
    EXPECT_FALSE(stored_text());
    // The failed start stored nothing, so the poll has no enrolment to ask about and says so
    // itself.
    EXPECT_EQ(call_failure("native_admin_enrollment_poll", json::object()),
              "invalid argument: No native admin enrollment is pending.");
}

TEST_F(StaffConsole, WithoutTheAccountNothingIsSent) {
    // The missing account is found out before a request is made, and not from an answer of the
    // service.
    EXPECT_EQ(call_failure("native_admin_enrollment_start", json::object()),
              "The QVX account is not connected on this device.");
    EXPECT_TRUE(admin_requests().empty());
    EXPECT_FALSE(stored_text());
}

TEST_F(StaffConsole, AChallengeOutsideItsRulesIsRefusedAndNothingStored) {
    sign_in();
    const std::string origin = test::kAccountOrigin;
    // Each patch spoils one field of an otherwise good challenge: the link's port, path or
    // fragment, a secret of 31 characters, an interval of 4 or 61 seconds, no approvals to wait
    // for, a blank code, an upper-case id. The message is the same for each and does not say which
    // field was wrong.
    const std::vector<json> patches = {
        {{"verification_uri", origin + ":8443/account/admin-devices"}},
        {{"verification_uri", origin + "/accounts/admin-devices"}},
        {{"verification_uri", origin + "/account/admin-devices#x"}},
        {{"exchange_secret", std::string(31, 's')}},
        {{"interval_seconds", 4}},
        {{"interval_seconds", 61}},
        {{"approvals_required", 0}},
        {{"user_code", "  "}},
        {{"challenge_id", "7C9E6679-7425-40DE-944B-E07FC1F90A11"}},
    };
    for (const auto& patch : patches) {
        service_.patch_challenge(patch);
        EXPECT_EQ(call_failure("native_admin_enrollment_start", json::object()),
                  "The native admin enrollment response is invalid.")
            << patch.dump();
        // This also keeps the loop honest: an enrolment left behind would be answered by the next
        // start, and the next patch would not be tried.
        EXPECT_FALSE(stored_text()) << patch.dump();
    }
    // The counter-example: a query on the link is allowed, and the start goes through.
    service_.patch_challenge({{"verification_uri", origin + "/account/admin-devices?user_code=x&y=1"}});
    EXPECT_EQ(call_result("native_admin_enrollment_start", json::object())["state"], "pending");

    // A start answered 200 in place of 201 is the service's error.
    delete_native_admin_session();
    // The pending enrolment had to go first, because a start answers from it without a request and
    // would not meet this 200.
    service_.admin_answer("POST " + kChallenges, Resource{.status = 200, .body = "{}"});
    EXPECT_EQ(call_failure("native_admin_enrollment_start", json::object()),
              "Native admin service returned HTTP 200 OK.");
    EXPECT_FALSE(stored_text());
}

TEST_F(StaffConsole, TheServiceDecidesAnEnrolmentOtherwise) {
    sign_in();
    call_result("native_admin_enrollment_start", json::object());
    service_.decide_enrollment("denied", "A reviewer refused it.");
    json denied = poll();
    EXPECT_EQ(denied["state"], "denied");
    EXPECT_EQ(denied["reason"], "A reviewer refused it.");
    // The request id is that of the poll which learned of the decision.
    EXPECT_EQ(denied["request_id"], service_.requests().back().header("X-QVX-Request-ID"));
    // A denial is final for this enrolment: the entry is removed, and the start below can ask for
    // a new challenge.
    EXPECT_FALSE(stored_text());

    // An answer that does not echo the request keeps the enrolment as it was.
    call_result("native_admin_enrollment_start", json::object());
    service_.approve_enrollment();
    service_.echo_request_id = false;
    // The service counts one approval by now, but an answer that is not bound to its request is
    // thrown away whole. The stored count stays 0 and the enrolment can be polled again.
    EXPECT_EQ(call_failure("native_admin_enrollment_poll", json::object()), "The native admin enrollment status is invalid.");
    service_.echo_request_id = true;
    EXPECT_EQ(status()["enrollment"]["approvals_received"], 0);

    // A grant the check refuses leaves the enrolment stored.
    service_.approve_enrollment();
    // With the second approval the poll reaches the exchange, and the grant that comes back is
    // refused for its suspended device. No session takes the place of the enrolment, so the status
    // still reads pending.
    service_.patch_grant({{"device", {{"status", "suspended"}}}});
    EXPECT_EQ(call_failure("native_admin_enrollment_poll", json::object()), "The native admin session grant is invalid.");
    EXPECT_EQ(status()["state"], "pending");
}

TEST_F(StaffConsole, ARecordOfAnotherInstallationIsNotUsed) {
    sign_in();
    call_result("native_admin_enrollment_start", json::object());
    // Changes the id in config.toml alone. The record in the keyring keeps the id it was made
    // with, and the two no longer match.
    set_installation("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    // The status keeps an enrolment of another installation; a poll drops it.
    EXPECT_EQ(call_failure("native_admin_status", json::object()), kOtherInstallation);
    EXPECT_TRUE(stored_text());
    EXPECT_EQ(call_failure("native_admin_enrollment_poll", json::object()), kOtherInstallation);
    EXPECT_FALSE(stored_text());

    // An approved session of another installation is dropped by each command that finds it.
    for (const char* command : {"native_admin_status", "native_admin_enrollment_poll", "native_admin_session_refresh",
                                "native_admin_disconnect"}) {
        // Back to the first id at the start of each round, since the session must be made as one
        // installation and then found as another.
        set_installation(kInstallation);
        ASSERT_EQ(enrol()["state"], "approved");
        set_installation("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
        EXPECT_EQ(call_failure(command, json::object()), kOtherInstallation) << command;
        EXPECT_FALSE(stored_text()) << command;
    }
}

// One installation, one id, whatever happened to config.toml: with the file damaged and set
// aside, each run of the program (here two processes of quillmoor-invoke, as a window and a
// restart would be) is the same installation, so an enrolment started by one is finished by the
// next and its session outlives the run that made it.
TEST_F(StaffConsole, EveryRunIsTheSameInstallationAfterConfigTomlWasSetAside) {
    sign_in();
    // The first round has the id kept in a file beside config.toml. The second takes that file
    // away and writes a config.toml that alone held the id.
    for (bool id_kept_before : {true, false}) {
        SCOPED_TRACE(id_kept_before ? "the id kept beside the file" : "a file of an earlier version");
        const std::filesystem::path config = state::config_file_path();
        if (!id_kept_before) {
            // An earlier version kept the id in config.toml alone; the file is gone with it.
            std::filesystem::remove(config.parent_path() / "installation-id");
            std::filesystem::remove(config);
            // Also clears the copies set aside in the first round, so that nothing is left from it
            // which could give the id back.
            for (const auto& e : std::filesystem::directory_iterator(config.parent_path()))
                if (e.path().filename().string().starts_with("config.toml.invalid")) std::filesystem::remove(e.path());
            test::write_file(config, "telemetry_installation_id = \"" + kInstallation + "\"\n");
        }
        // Replaces the file with text that does not parse. In the second round this destroys the
        // last copy of the id.
        test::write_file(config, "telemetry_installation_id = [damaged");
        // Reading is what moves the file away, so it is done before the first run, which then
        // finds no config.toml instead of a damaged one.
        EXPECT_THROW(state::read_config_file(), AppError);  // set aside now
        // Marks where this round begins in the request list, which still holds the requests of the
        // round before.
        const std::size_t earlier = admin_requests().size();

        // Each invoke is a run of its own, so what the poll and the status know of the enrolment
        // has to come from the keyring and from the id on disk.
        EXPECT_EQ(test::invoke("native_admin_enrollment_start").value["state"], "pending");
        service_.approve_enrollment();
        service_.approve_enrollment();
        const auto polled = test::invoke("native_admin_enrollment_poll");
        EXPECT_EQ(polled.value["state"], "approved") << polled.value;
        EXPECT_EQ(test::invoke("native_admin_status").value["state"], "approved");
        EXPECT_TRUE(stored_text());
        const auto create = service_.requests_to(kChallenges);
        ASSERT_FALSE(create.empty());
        const std::string sent = create.back().header("X-QVX-Installation-ID");
        // In the second round the old id can no longer be known, so another one will do there,
        // provided the requests of the round agree on it.
        if (id_kept_before) EXPECT_EQ(sent, kInstallation);
        const auto requests = admin_requests();
        // Covers the start, the poll with its exchange and the status, sent by three runs that
        // each had to find the id for themselves.
        for (std::size_t i = earlier; i < requests.size(); ++i)
            if (requests[i].headers.count("X-QVX-Installation-ID"))
                EXPECT_EQ(requests[i].header("X-QVX-Installation-ID"), sent) << requests[i].path;

        // Done before the id is set back. In the second round the session may carry a new id, and
        // after the change it would be refused as another installation's.
        EXPECT_EQ(test::invoke("native_admin_disconnect").exit_code, 0);
        std::filesystem::remove(config);
        set_installation(kInstallation);
    }
}

TEST_F(StaffConsole, AnEnrolmentPastItsExpiryIsDroppedWithoutAskingTheService) {
    // Made for this installation, so nothing but the expiry can turn it away, and the expiry lies
    // in the past of a real clock. No account is connected in this test, so the answers come from
    // the stored record.
    PendingEnrollment old{"7c9e6679-7425-40de-944b-e07fc1f90a11", std::string(40, 's'), "ADMN-4827",
                          std::string(test::kAccountOrigin) + "/account/admin-devices", "2026-01-01T00:00:00Z", 5, 2, 0,
                          {"admin.audit"}, kInstallation};
    for (const char* command : {"native_admin_status", "native_admin_enrollment_poll"}) {
        // Saved anew for each command, since the one before has dropped it.
        save_native_admin_session(old);
        json answer = call_result(command, json::object());
        EXPECT_EQ(answer["state"], "expired") << command;
        EXPECT_EQ(answer["reason"], "enrollment_expired") << command;
        EXPECT_FALSE(stored_text()) << command;
    }
    // A time that cannot be read is treated as past, and the command answers expired instead of
    // failing.
    old.expires_at = "not a time";
    save_native_admin_session(old);
    EXPECT_EQ(status()["state"], "expired");
    EXPECT_TRUE(admin_requests().empty());
}

TEST_F(StaffConsole, StatusRenewsAnExpiredSessionOnceAndReportsARevokedOne) {
    sign_in();
    ASSERT_EQ(enrol()["state"], "approved");
    // Kept to tell the two reads apart, as the renewal brings another token.
    const std::string first_token = service_.admin_access_token();
    service_.expire_admin_token();
    // One command and three requests: the read is refused for the expired token, the session is
    // renewed, and the read is sent again.
    EXPECT_EQ(status()["state"], "approved");
    EXPECT_EQ(service_.admin_refreshes(), 1);
    const auto me = service_.requests_to("/api/v1/admin/me");
    // The enrolment reads no status of its own, so both of these come from the one command above.
    ASSERT_EQ(me.size(), 2u);
    EXPECT_EQ(me[0].header("X-QVX-Admin-Token"), first_token);
    EXPECT_EQ(me[1].header("X-QVX-Admin-Token"), service_.admin_access_token());
    EXPECT_NE(me[1].header("X-QVX-Admin-Token"), first_token);
    // The repeated read is still the same request to the caller and keeps its id, but it is signed
    // again and carries a nonce of its own, so the service does not see one nonce twice.
    EXPECT_EQ(me[1].header("X-QVX-Request-ID"), me[0].header("X-QVX-Request-ID"));
    EXPECT_NE(me[1].header("X-QVX-Nonce"), me[0].header("X-QVX-Nonce"));

    // A refresh on demand answers the renewed session.
    json refreshed = call_result("native_admin_session_refresh", json::object());
    EXPECT_EQ(refreshed["state"], "approved");
    EXPECT_EQ(refreshed["request_id"], nullptr);
    // One more than before, although the token had not expired again: this command renews without
    // waiting for a refusal.
    EXPECT_EQ(service_.admin_refreshes(), 2);

    service_.revoke_admin_session();
    // Unlike an expired token, a revoked session is not renewed. The command does not fail either:
    // it answers the state with its reason and removes the entry.
    json revoked = status();
    EXPECT_EQ(revoked["state"], "revoked");
    EXPECT_EQ(revoked["reason"], "session_revoked");
    EXPECT_FALSE(stored_text());
}

TEST_F(StaffConsole, ConcurrentReadsOfAnExpiredSessionRenewItOnce) {
    sign_in();
    ASSERT_EQ(enrol()["state"], "approved");
    service_.expire_admin_token();
    // Taken before either read starts, so both threads hold the same expired token. The one that
    // comes second has to notice that the stored session is already a newer one and use that
    // instead of renewing again.
    const ActiveSession session = require_admin_session();
    auto read = [&] {
        return read_native_admin_record<NativeAdminCapabilitiesResponse>({RequestKind::capabilities, {}, {}, {}},
                                                                         session);
    };
    // launch::async asks for a thread of its own. Without it the library may put the read off
    // until get(), and the two would run one after the other.
    auto a = std::async(std::launch::async, read);
    auto b = std::async(std::launch::async, read);
    // get() waits for the thread and passes on what it threw, so a failed read fails the test here
    // and the count below is taken after both have ended.
    EXPECT_EQ(a.get().capabilities.size(), 8u);
    EXPECT_EQ(b.get().capabilities.size(), 8u);
    EXPECT_EQ(service_.admin_refreshes(), 1);

    // A renewal naming another session ends it here.
    service_.expire_admin_token();
    // The id is well formed, so the grant does not fail for its spelling; what refuses it is the
    // comparison with the session being renewed.
    service_.patch_grant({{"session_id", "3f2504e0-4f89-41d3-9a0c-0305e82c3399"}});
    // The session is read from the keyring again, because the variable above still holds the token
    // from before the first renewal.
    EXPECT_EQ(test::error_of([&] { read_native_admin_record<NativeAdminCapabilitiesResponse>(
                              {RequestKind::capabilities, {}, {}, {}}, require_admin_session()); }),
              "The native admin refresh changed the bound session or device.");
    EXPECT_FALSE(stored_text());
}

TEST_F(StaffConsole, BodiesStayWithinTheLimit) {
    sign_in();
    ASSERT_EQ(enrol()["state"], "approved");
    const std::string me = "GET /api/v1/admin/me";
    // Spaces after {} keep the body valid JSON at whatever size. Within the limit the complaint is
    // therefore about the record, and one byte beyond it about the size.
    auto padded = [&](std::size_t size) {
        // An approved answer is not needed: the size decides before the record is read.
        std::string body = "{}";
        body.resize(size, ' ');
        return body;
    };
    // The answer's path is in the error; the text the window gets has paths taken out.
    const std::string kInvalidMe = "The native admin response was invalid (";
    struct Case {
        const char* what;
        Resource answer;
        std::string starts;
    };
    // 262,144 bytes is the last size that is read. A chunked body announces no length, so the
    // excess has to be found while reading, whereas an announced 262,145 is refused although
    // nothing is sent. An oversized error body does not give the size error: the status line is
    // used in its place.
    const std::vector<Case> cases = {
        {"262,144 bytes are read", {.status = 200, .body = padded(262144)}, kInvalidMe},
        {"262,144 bytes chunked", {.status = 200, .body = padded(262144), .chunked = true}, kInvalidMe},
        {"262,145 bytes", {.status = 200, .body = padded(262145)}, "The native admin response exceeded the size limit."},
        {"262,145 bytes chunked", {.status = 200, .body = padded(262145), .chunked = true},
         "The native admin response exceeded the size limit."},
        {"262,145 announced, none sent", {.status = 200, .body = "", .declared = 262145},
         "The native admin response exceeded the size limit."},
        {"an oversized error body reads as none", {.status = 503, .body = padded(300000), .chunked = true},
         "Native admin service returned HTTP 503 Service Unavailable."},
    };
    for (const auto& c : cases) {
        service_.admin_answer(me, c.answer);
        const std::string got = call_failure("native_admin_status", json::object());
        EXPECT_TRUE(got.starts_with(c.starts)) << c.what << ": " << got;
        // An answer that cannot be read says nothing about whether the session is still good, so
        // the entry stays.
        EXPECT_TRUE(stored_text()) << c.what;
    }
}

TEST_F(StaffConsole, DisconnectEndsTheSessionAtTheServiceOrSaysWhyNot) {
    // With nothing stored the command succeeds, and it needs no account, which is not connected at
    // this point.
    EXPECT_EQ(call_result("native_admin_disconnect", json::object())["state"], "disconnected");
    sign_in();
    EXPECT_TRUE(admin_requests().empty());

    // A pending enrolment goes without asking the service.
    call_result("native_admin_enrollment_start", json::object());
    // Counted after the start, whose own request is already in the list, so that the disconnect
    // has to add none.
    const auto sent = admin_requests().size();
    EXPECT_EQ(call_result("native_admin_disconnect", json::object())["state"], "disconnected");
    EXPECT_EQ(admin_requests().size(), sent);
    EXPECT_FALSE(stored_text());

    ASSERT_EQ(enrol()["state"], "approved");
    const std::string current = "DELETE /api/v1/admin/sessions/current";
    // A 200 is not taken for the 204 that confirms the end, so the session is kept and the
    // disconnect can be tried again.
    service_.admin_answer(current, Resource{.status = 200, .body = "{}"});
    EXPECT_EQ(call_failure("native_admin_disconnect", json::object()), "Native admin service returned HTTP 200 OK.");
    EXPECT_TRUE(stored_text());
    // Busy and retryable: the session may still be alive at the service, so the entry is kept;
    // without it the session could no longer be ended from here.
    service_.admin_answer(current, Resource{.status = 503,
                                            .body = R"({"code":"busy","message":"Try later.","retryable":true})"});
    EXPECT_EQ(call_failure("native_admin_disconnect", json::object()), "Try later. (busy)");
    EXPECT_TRUE(stored_text());
    // Here the refusal means that the service has already ended the session. The command therefore
    // succeeds, reports revoked with the service's code as the reason, and removes the entry.
    service_.admin_answer(current, Resource{.status = 401,
                                            .body = R"({"code":"session_revoked","message":"Gone.","retryable":false})"});
    json revoked = call_result("native_admin_disconnect", json::object());
    EXPECT_EQ(revoked["state"], "revoked");
    EXPECT_EQ(revoked["reason"], "session_revoked");
    EXPECT_FALSE(stored_text());

    // A new enrolment, since the revoked session is gone from the keyring.
    ASSERT_EQ(enrol()["state"], "approved");
    service_.admin_answer(current, Resource{.status = 204, .body = ""});
    EXPECT_EQ(call_result("native_admin_disconnect", json::object())["state"], "disconnected");
    EXPECT_FALSE(stored_text());
}

TEST_F(StaffConsole, AnUnreadableStoredSessionIsRemovedByDisconnect) {
    // Written to the keyring directly, because the save function takes a session and could not
    // produce this: the tag is right, but the id is a number and the other fields are absent.
    credentials::os_credential_store(kNativeAdminSessionKey, kNativeAdminSessionLabel, R"({"Active":{"session_id":1}})");
    // The loop also shows that none of these commands removes the entry. If status did, the start
    // after it would find nothing stored and fail for the missing account instead.
    for (const char* command : {"native_admin_status", "native_admin_enrollment_start", "native_admin_enrollment_poll",
                                "native_admin_session_refresh"})
        EXPECT_EQ(call_failure(command, json::object()), "The native admin vault record is invalid.") << command;
    // Disconnect is the way out: it succeeds although the record cannot be read, and the status is
    // usable again afterwards.
    EXPECT_EQ(call_result("native_admin_disconnect", json::object())["state"], "disconnected");
    EXPECT_FALSE(stored_text());
    EXPECT_EQ(status()["state"], "disconnected");
}

TEST_F(StaffConsole, TheAccountsDisconnectLeavesNoConsoleSession) {
    sign_in();
    ASSERT_EQ(enrol()["state"], "approved");
    // Through the headless driver, which starts as the program does (the console registers how
    // its session goes with the account's).
    EXPECT_FALSE(test::invoke("website_account_disconnect").value["configured"].get<bool>());
    // The console's own disconnect was not called; ending the account's connection took the
    // session with it.
    EXPECT_FALSE(stored_text());
    EXPECT_EQ(status()["state"], "disconnected");
}

TEST_F(StaffConsole, NoSecretReachesAResultAnErrorOrTheLog) {
    // Started before the sign-in, so the account's own credentials would show up as well if that
    // step logged them.
    test::LogCapture capture("debug");
    sign_in();
    std::string answers;
    // The answers are gathered at each stage that handles a secret: the challenge, a poll still
    // waiting, the exchange, a renewal after expiry, one on demand, a refused one and the
    // disconnect.
    answers += call_result("native_admin_enrollment_start", json::object()).dump();
    service_.approve_enrollment();
    answers += poll().dump();
    service_.approve_enrollment();
    answers += poll().dump();
    service_.expire_admin_token();
    answers += status().dump();
    answers += call_result("native_admin_session_refresh", json::object()).dump();
    service_.patch_grant({{"device", {{"status", "suspended"}}}});
    answers += call_failure("native_admin_session_refresh", json::object());
    answers += call_result("native_admin_disconnect", json::object()).dump();
    std::string logged;
    for (const auto& r : capture.records()) logged += r.message + "\n";
    // Shows that the capture did record requests; otherwise the searches below would pass on an
    // empty log.
    EXPECT_NE(logged.find("native admin request GET /api/v1/admin/me"), std::string::npos);
    // The two prefixes look for tokens of either kind by their form, so those replaced by a
    // renewal are searched for as well as the current one.
    for (const std::string& secret : std::vector<std::string>{service_.exchange_secret(), service_.admin_access_token(),
                                                              "admin-refresh-", "admin-access-", service_.device_secret(),
                                                              service_.access_token()}) {
        EXPECT_EQ(answers.find(secret), std::string::npos) << secret;
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    }
}

// The console's sections and actions, with debug logging on: every answer, refusal and log line
// is free of the session's tokens, the enrolment's secret, the device's own credentials and a
// secret the service leaked about another user.
TEST_F(StaffConsole, NoSecretReachesASectionAnActionOrTheLog) {
    test::LogCapture capture("debug");
    sign_in();
    enrol();
    // The renewal below replaces this token, so it is kept to be searched for next to the new one.
    const std::string first_token = service_.admin_access_token();
    std::string answers;
    // Expired on the first section read: renewed once, the read repeated, and every later section
    // read that starts from the expired token takes the renewed session over.
    service_.expire_admin_token();
    answers += call_result("native_admin_overview", json::object()).dump();
    EXPECT_EQ(service_.admin_refreshes(), 1);
    answers += call_result("native_admin_audit_search", {{"query", "device"}, {"cursor", nullptr}}).dump();
    answers += call_result("native_admin_security_incidents", {{"cursor", nullptr}}).dump();
    answers += call_result("native_admin_extension_submissions", {{"cursor", nullptr}}).dump();
    answers += call_result("native_admin_extension_submission", {{"submissionId", "12"}}).dump();
    answers += call_result("native_admin_catalog_health", json::object()).dump();
    const json input = {{"input",
                         {{"kind", "revoke_device"}, {"device_id", FakeAccountService::kManagedDeviceId},
                          {"resource_version", 3}, {"reason", "lost"}}}};
    const json grant = call_result("native_admin_action_start", input);
    answers += grant.dump();
    json asked = json::object();
    for (const char* k : {"action", "resource_type", "resource_id", "resource_version", "payload_digest"}) asked[k] = grant[k];
    asked["grant_id"] = grant["id"];
    answers += call_result("native_admin_action_status", {{"input", asked}}).dump();
    // Refusals: a grant answered otherwise than asked, an unknown grant, another user's secret.
    service_.patch_action_grant({{"resource_version", 9}});
    answers += call_failure("native_admin_action_start", input);
    // An empty patch takes the earlier one away, so the failure that follows is not caused by the
    // altered version.
    service_.patch_action_grant(json::object());
    // Well formed, so it gets past the check of the id's spelling and the refusal is about the
    // grant itself.
    asked["grant_id"] = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    answers += call_failure("native_admin_action_status", {{"input", asked}});
    // A user record with one field more than the reader knows, which makes the whole overview
    // fail. The error must not quote the value, and so the value is among the strings searched for
    // at the end.
    service_.patch_admin_view("/api/v1/admin/identity", {{"users", {{{"id", "42"}, {"name", "Rowan Vale"},
        {"email", "rowan@example.test"}, {"role", "customer"}, {"status", "active"}, {"email_verified", true},
        {"last_login_at", nullptr}, {"resource_version", 5}, {"containment", nullptr},
        {"devices", json::array()}, {"admin_sessions", json::array()}, {"mfa_secret", "JBFHX9CSUMMI2IFV"}}}}});
    answers += call_failure("native_admin_overview", json::object());

    std::string logged;
    for (const auto& r : capture.records()) logged += r.message + "\n";
    EXPECT_NE(logged.find("native admin request POST /api/v1/admin/action-grants"), std::string::npos);
    // If the token had not changed, the first two entries of the list below would look for the
    // same string.
    EXPECT_NE(service_.admin_access_token(), first_token);
    for (const std::string& secret :
         std::vector<std::string>{first_token, service_.admin_access_token(), "admin-refresh-", "admin-access-",
                                  service_.exchange_secret(), service_.device_secret(), service_.access_token(),
                                  "JBFHX9CSUMMI2IFV"}) {
        EXPECT_EQ(answers.find(secret), std::string::npos) << secret;
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    }
}

// ---- staff actions as grants the service approves and carries out ---------------------------

const std::string kGrants = "/api/v1/admin/action-grants";
// A device the service holds as active at the start, which the revocation test relies on.
const std::string kDeviceId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Builds the arguments of a start. The default reason has spaces at both ends, so the trimming
// shows in what is sent and in what is answered.
json revoke_device(const std::string& reason = "  lost laptop ") {
    return {{"input", {{"kind", "revoke_device"}, {"device_id", kDeviceId}, {"resource_version", 3}, {"reason", reason}}}};
}
// Turns the grant that a start answered into the arguments of a status call. The command wants the
// operation with its version and digest and not just the id, so that an answer about something
// else can be told apart. The grant's id is renamed grant_id on the way.
json status_of(const json& grant) {
    json in = json::object();
    for (const char* k : {"action", "resource_type", "resource_id", "resource_version", "payload_digest"}) in[k] = grant[k];
    in["grant_id"] = grant["id"];
    return {{"input", in}};
}

TEST_F(StaffConsole, ADeviceRevocationIsAskedForApprovedAndCarriedOutByTheService) {
    sign_in();
    enrol();
    json grant = call_result("native_admin_action_start", revoke_device());
    EXPECT_EQ(grant["state"], "pending");
    EXPECT_EQ(grant["user_code"], FakeAccountService::kActionUserCode);
    EXPECT_TRUE(grant["verification_uri"].get<std::string>().find("/account/") != std::string::npos);
    // The default reason without its outer spaces, the same text as in the request body below.
    EXPECT_EQ(grant["reason"], "lost laptop");
    EXPECT_TRUE(grant["result"].is_null());

    const auto sent = service_.requests_to(kGrants);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].signature_ok);
    EXPECT_EQ(sent[0].header("X-QVX-Admin-Token"), service_.admin_access_token());
    const json body = json::parse(sent[0].body);
    // Compared as text, with the keys in alphabetical order. The idempotency key is new in each
    // request, so it is taken out of the parsed body and set into the expected text.
    EXPECT_EQ(sent[0].body, R"({"action":"security.device.revoke_one","idempotency_key":")" +
                                body["idempotency_key"].get<std::string>() +
                                R"(","payload":{},"reason":"lost laptop","resource_id":")" + kDeviceId +
                                R"(","resource_type":"desktop_device","resource_version":3})");
    EXPECT_EQ(grant["request_id"], sent[0].header("X-QVX-Request-ID"));

    // The window follows the grant; the service decides and carries it out.
    EXPECT_EQ(call_result("native_admin_action_status", status_of(grant))["state"], "pending");
    // Asking for the revocation changes nothing yet: the device stays active while the grant
    // waits.
    EXPECT_EQ(service_.managed_device_status(kDeviceId), "active");
    service_.approve_action_grant(grant["id"]);
    json approved = call_result("native_admin_action_status", status_of(grant));
    EXPECT_EQ(approved["state"], "approved");
    // The code is there for the approval and is gone once that is given. A grant that is approved
    // and still has its code is refused in the next test.
    EXPECT_TRUE(approved["user_code"].is_null());
    // Stands for the service carrying the action out. The console sends nothing to make it happen
    // and learns the outcome from its next status call.
    service_.consume_action_grant(grant["id"]);
    json consumed = call_result("native_admin_action_status", status_of(grant));
    EXPECT_EQ(consumed["state"], "consumed");
    EXPECT_EQ(consumed["result"]["outcome"], "applied");
    EXPECT_EQ(service_.managed_device_status(kDeviceId), "revoked");

    // A second start of the same action is a new grant request with a key of its own.
    call_result("native_admin_action_start", revoke_device());
    // Same input, two requests with different keys: the service can tell a second start from a
    // repeat of the first.
    const auto both = service_.requests_to(kGrants);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(json::parse(both[1].body)["idempotency_key"], body["idempotency_key"]);
}

TEST_F(StaffConsole, AGrantAnsweredOtherwiseThanAskedIsRefused) {
    sign_in();
    enrol();
    const std::string invalid = "The native admin action grant response is invalid.";
    // The errors are compared as prefixes, since the last one goes on with more text. A changed
    // version or action is reported as a mismatch with what was asked. A link at another host or
    // with a fragment, an approved state that still has its code and a digest in capitals make the
    // answer invalid in itself. An unknown field already fails the reading of the record.
    const struct {
        json patch;
        std::string error;
    } rows[] = {
        {{{"resource_version", 4}}, "The native admin action grant does not match the requested operation."},
        {{{"action", "security.device.revoke_all"}}, "The native admin action grant does not match the requested operation."},
        {{{"verification_uri", "https://elsewhere.example/account/admin-actions"}}, invalid},
        {{{"verification_uri", std::string(test::kAccountOrigin) + "/account/admin-actions#frag"}}, invalid},
        {{{"state", "approved"}}, invalid},  // still carrying its code
        {{{"payload_digest", std::string(64, 'F')}}, invalid},
        {{{"approvals_received", 3}}, invalid},
        {{{"extra", true}}, "The native admin response was invalid ("},
    };
    for (const auto& row : rows) {
        // Each patch takes the place of the one before, so a row stands on its own.
        service_.patch_action_grant(row.patch);
        const std::string error = call_failure("native_admin_action_start", revoke_device());
        EXPECT_TRUE(error.starts_with(row.error)) << row.patch << ": " << error;
    }
    service_.patch_action_grant(json::object());
    // Only 201 means created: a 200, however well formed, is the service's error.
    const json good = call_result("native_admin_action_start", revoke_device());
    // The body is a good grant, so the status is the one thing wrong with this answer.
    service_.admin_answer("POST " + kGrants, {200, good.dump()});
    EXPECT_EQ(call_failure("native_admin_action_start", revoke_device()), "Native admin service returned HTTP 200 OK.");
    // A refusal in the service's error form is passed on in its own words, with the code added.
    service_.admin_answer("POST " + kGrants,
                          {409, R"({"code":"stale_resource","message":"The device changed.","retryable":false})"});
    EXPECT_EQ(call_failure("native_admin_action_start", revoke_device()), "The device changed. (stale_resource)");
    // A poll whose grant carries another digest than the one asked about.
    json other = status_of(good);
    // Sixty-four zeros have the right form, so the input is let through and the difference is
    // found when the answer comes.
    other["input"]["payload_digest"] = std::string(64, '0');
    EXPECT_EQ(call_failure("native_admin_action_status", other), invalid);
}

TEST_F(StaffConsole, AnActionNeedsTheSessionAndItsPermissionBeforeAnythingIsSent) {
    // Without an approved session the input is not even validated.
    json malformed = revoke_device("   ");
    // The reason is blank and the device id malformed, yet the error names neither: a start looks
    // for the session first.
    malformed["input"]["device_id"] = "NOT-A-UUID";
    EXPECT_EQ(call_failure("native_admin_action_start", malformed),
              "invalid argument: An approved native admin session is required.");
    // The status command works the other way round and checks its input first. For this catalog
    // operation version 1 is refused, and with 0 the call gets as far as the session check.
    json status_input = {{"input",
                          {{"grant_id", kDeviceId}, {"action", "catalog.publish"}, {"resource_type", "system"},
                           {"resource_id", "catalog"}, {"resource_version", 1}, {"payload_digest", std::string(64, 'a')}}}};
    EXPECT_EQ(call_failure("native_admin_action_status", status_input),
              "invalid argument: The native admin action status resource version is invalid.");
    status_input["input"]["resource_version"] = 0;
    EXPECT_EQ(call_failure("native_admin_action_status", status_input),
              "invalid argument: An approved native admin session is required.");
    EXPECT_TRUE(admin_requests().empty());

    // A session approved without the catalog right may not publish it.
    sign_in();
    // The usual six rights without admin.catalog. Both lists are replaced together, because a
    // grant whose actor has a different list is refused and the enrolment would fail.
    const json five = {"admin.audit", "admin.commerce.read", "admin.extensions", "admin.identity", "admin.security"};
    service_.patch_grant({{"permissions", five}, {"actor", {{"permissions", five}}}});
    enrol();
    const auto before = admin_requests().size();
    EXPECT_EQ(call_failure("native_admin_action_start", {{"input", {{"kind", "publish_catalog"}, {"reason", "weekly"}}}}),
              "invalid argument: The native admin session is not approved for administrator operation access.");
    // The session does hold the right for this action, so the check goes on to the input, where a
    // reason of one space is empty once trimmed.
    EXPECT_EQ(call_failure("native_admin_action_start", revoke_device(" ")),
              "invalid argument: Native admin operation reason must be between 1 and 255 characters.");
    EXPECT_EQ(admin_requests().size(), before);

    // A session of another installation sends nothing either.
    set_installation("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    // The input is good and the right is held; the installation id alone stops it.
    EXPECT_EQ(call_failure("native_admin_action_start", revoke_device()), kOtherInstallation);
    EXPECT_EQ(admin_requests().size(), before);
}

// ---- the console's sections ---------------------------------------------------------------

std::vector<std::string> paths_of(const std::vector<test::AccountServiceRequest>& requests, std::size_t from) {
    // Gives the paths sent after a mark, in the order of sending. The mark is the length of the
    // list before the command, so a command that sent nothing gives an empty result.
    std::vector<std::string> out;
    for (std::size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].path);
    return out;
}

TEST_F(StaffConsole, TheOverviewReadsEverySectionTheCapabilitiesNameAndNothingElse) {
    sign_in();
    enrol();
    auto before = admin_requests().size();
    // ordered_json keeps the keys as they were written. The default json sorts them by name and
    // would hide the order checked below.
    const auto all = call_result<nlohmann::ordered_json>("native_admin_overview", json::object());
    std::vector<std::string> keys;
    for (auto it = all.begin(); it != all.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "identity", "system_health", "audit", "security", "firewall",
                                              "extensions", "catalog", "commerce"}));
    // The capability list is read first, because it decides which of the others are asked for. The
    // order of the requests is not that of the keys above: system health is read before identity,
    // and the catalog comes last.
    EXPECT_EQ(paths_of(admin_requests(), before),
              (std::vector<std::string>{"/api/v1/admin/capabilities", "/api/v1/admin/system-health",
                                        "/api/v1/admin/identity", "/api/v1/admin/audit-events",
                                        "/api/v1/admin/security-incidents", "/api/v1/admin/firewall",
                                        "/api/v1/admin/extension-submissions", "/api/v1/admin/orders/attention",
                                        "/api/v1/admin/catalog/health"}));
    EXPECT_EQ(all["identity"]["users"][0]["devices"][0]["id"], FakeAccountService::kManagedDeviceId);
    // The overview takes the first page of the audit. The cursor is handed on to the window and
    // not followed, as the single audit request above shows.
    EXPECT_EQ(all["audit"]["page"]["next_cursor"], "page-2");
    EXPECT_EQ(all["system_health"]["checks"][1]["detail"], "<b>slow</b>");  // passed on as text

    // Only the overview and security listed: two section reads, the rest null.
    service_.set_admin_view("/api/v1/admin/capabilities",
                            {{"capabilities",
                              {{{"id", "overview"}, {"label", "Overview"}, {"permission", nullptr}, {"available", true}},
                               {{"id", "security"}, {"label", "Security"}, {"permission", "admin.security"},
                                {"available", true}}}}});
    before = admin_requests().size();
    const json some = call_result("native_admin_overview", json::object());
    // The security capability stands for two reads and the overview entry for none, so these two
    // entries make three requests together with the list itself.
    EXPECT_EQ(paths_of(admin_requests(), before),
              (std::vector<std::string>{"/api/v1/admin/capabilities", "/api/v1/admin/security-incidents",
                                        "/api/v1/admin/firewall"}));
    for (const char* k : {"identity", "system_health", "audit", "extensions", "catalog", "commerce"})
        EXPECT_TRUE(some[k].is_null()) << k;
    EXPECT_EQ(some["firewall"]["stats"]["events_24h"], 30);
}

// Whatever order the capabilities come in, the sections are read in one fixed order, one request
// each (two for security: its incidents, then the firewall), and nothing for an unlisted one.
TEST_F(StaffConsole, TheOverviewSendsOneRequestPerListedSectionRead) {
    sign_in();
    enrol();
    // The label and the right that go with each id. The capability check compares both, so a label
    // of the test's own making would be refused before a section is read.
    const std::map<std::string, std::pair<const char*, const char*>> caps = {
        {"system_health", {"System health", "admin.audit"}},     {"identity", {"Identity and access", "admin.identity"}},
        {"audit", {"Audit", "admin.audit"}},                     {"security", {"Security", "admin.security"}},
        {"extensions", {"Extensions", "admin.extensions"}},      {"commerce", {"Commerce", "admin.commerce.read"}},
        {"catalog", {"Catalog publication", "admin.catalog"}},
    };
    const std::string a = "/api/v1/admin/";
    // The listed order varies while the read order keeps one sequence: commerce, extensions and
    // audit are still read as audit, extensions, commerce.
    const struct {
        std::vector<std::string> listed;  // besides "overview", which comes last
        std::vector<std::string> read;    // after the capability list
    } rows[] = {
        {{}, {}},
        {{"catalog"}, {"catalog/health"}},
        {{"security"}, {"security-incidents", "firewall"}},
        {{"commerce", "extensions", "audit"}, {"audit-events", "extension-submissions", "orders/attention"}},
        {{"catalog", "audit", "identity", "system_health"},
         {"system-health", "identity", "audit-events", "catalog/health"}},
        {{"catalog", "commerce", "extensions", "security"},
         {"security-incidents", "firewall", "extension-submissions", "orders/attention", "catalog/health"}},
        {{"extensions", "security", "audit", "identity", "system_health"},
         {"system-health", "identity", "audit-events", "security-incidents", "firewall", "extension-submissions"}},
        {{"commerce", "extensions", "security", "audit", "identity", "system_health"},
         {"system-health", "identity", "audit-events", "security-incidents", "firewall", "extension-submissions",
          "orders/attention"}},
        {{"catalog", "commerce", "extensions", "security", "audit", "identity", "system_health"},
         {"system-health", "identity", "audit-events", "security-incidents", "firewall", "extension-submissions",
          "orders/attention", "catalog/health"}},
    };
    // Counts the rows and at the same time the requests expected, because each row asks for one
    // more than the row before: 1 for the empty row, 2 for catalog, 3 for security with its two
    // reads, and so on to 9 when everything is listed. A new row has to keep that step.
    std::size_t count = 0;
    for (const auto& row : rows) {
        json list = json::array();
        for (const auto& id : row.listed)
            list.push_back({{"id", id}, {"label", caps.at(id).first}, {"permission", caps.at(id).second}, {"available", true}});
        // Needed in each list, since an overview without this entry is refused. Being last shows
        // that its place does not matter.
        list.push_back({{"id", "overview"}, {"label", "Overview"}, {"permission", nullptr}, {"available", true}});
        service_.set_admin_view("/api/v1/admin/capabilities", {{"capabilities", list}});
        const auto before = admin_requests().size();
        const json answer = call_result("native_admin_overview", json::object());
        std::vector<std::string> expected{a + "capabilities"};
        for (const auto& path : row.read) expected.push_back(a + path);
        const auto sent = paths_of(admin_requests(), before);
        EXPECT_EQ(sent, expected) << list;
        EXPECT_EQ(sent.size(), ++count);
        // A section is filled exactly when it is listed; security fills the firewall too.
        for (const auto& [id, cap] : caps) {
            const bool listed = std::find(row.listed.begin(), row.listed.end(), id) != row.listed.end();
            EXPECT_EQ(answer[id].is_null(), !listed) << id << " in " << list;
        }
        // The firewall has no capability id of its own, so the loop above does not reach it.
        EXPECT_EQ(answer["firewall"].is_null(), answer["security"].is_null());
    }
    EXPECT_EQ(count, 9u);
}

TEST_F(StaffConsole, TheCapabilityListIsCheckedBeforeAnySectionIsRead) {
    sign_in();
    // Leaves out admin.catalog, so that the last row can list a capability this session does not
    // hold.
    const json five = {"admin.audit", "admin.commerce.read", "admin.extensions", "admin.identity", "admin.security"};
    service_.patch_grant({{"permissions", five}, {"actor", {{"permissions", five}}}});
    enrol();
    // Builds one entry of the list, marked available unless the row says otherwise.
    auto cap = [](const char* id, const char* label, json permission, bool available = true) {
        return json{{"id", id}, {"label", label}, {"permission", permission}, {"available", available}};
    };
    const json overview = cap("overview", "Overview", nullptr);
    const std::string invalid = "The native admin capability response is invalid.";
    const std::string unavailable = "The native admin overview capability is unavailable.";
    // A list without the overview entry gets a message of its own, and so does an unknown id. The
    // other rows break one rule each: an id twice, a label in other case, another right or none,
    // an entry marked unavailable, a right on the overview, which takes none. The last entry is
    // correct in itself and fails because the session does not hold its right.
    const struct {
        json list;
        std::string error;
    } rows[] = {
        {json::array(), unavailable},
        {{cap("audit", "Audit", "admin.audit")}, unavailable},
        {{overview, cap("audit", "Audit", "admin.audit"), cap("billing", "Billing", "admin.finance")},
         "The native admin capability response contains an unknown capability."},
        {{overview, cap("audit", "Audit", "admin.audit"), cap("audit", "Audit", "admin.audit")}, invalid},
        {{overview, cap("audit", "audit", "admin.audit")}, invalid},
        {{overview, cap("audit", "Audit", "admin.security")}, invalid},
        {{overview, cap("audit", "Audit", nullptr)}, invalid},
        {{overview, cap("audit", "Audit", "admin.audit", false)}, invalid},
        {{cap("overview", "Overview", "admin.audit")}, invalid},
        // Not held by this session.
        {{overview, cap("catalog", "Catalog publication", "admin.catalog")}, invalid},
    };
    for (const auto& row : rows) {
        service_.set_admin_view("/api/v1/admin/capabilities", {{"capabilities", row.list}});
        const auto before = admin_requests().size();
        EXPECT_EQ(call_failure("native_admin_overview", json::object()), row.error) << row.list;
        // The list is the one request sent: the fault is found before a section is read, even
        // where good entries stand before the bad one.
        EXPECT_EQ(paths_of(admin_requests(), before), std::vector<std::string>{"/api/v1/admin/capabilities"});
    }
    // The smallest list that is accepted. The sections stay null and the capability record itself
    // is still answered.
    service_.set_admin_view("/api/v1/admin/capabilities", {{"capabilities", {overview}}});
    const json alone = call_result("native_admin_overview", json::object());
    EXPECT_EQ(alone["capabilities"]["capabilities"].size(), 1u);
    EXPECT_TRUE(alone["catalog"].is_null());
}

TEST_F(StaffConsole, OneBadSectionFailsTheWholeOverview) {
    sign_in();
    enrol();
    // Another user's secret never reaches the window: the strict reader refuses the identity.
    service_.patch_admin_view("/api/v1/admin/identity", {{"users", {{{"id", "42"}, {"name", "Rowan Vale"},
        {"email", "rowan@example.test"}, {"role", "customer"}, {"status", "active"}, {"email_verified", true},
        {"last_login_at", nullptr}, {"resource_version", 5}, {"containment", nullptr},
        {"devices", json::array()}, {"admin_sessions", json::array()}, {"mfa_secret", "JBFHX9CSUMMI2IFV"}}}}});
    const std::string error = call_failure("native_admin_overview", json::object());
    EXPECT_TRUE(error.starts_with("The native admin response was invalid (")) << error;
    // The refusal must not carry the refused value to the window either.
    EXPECT_EQ(error.find("JBFHX9CSUMMI2IFV"), std::string::npos);
    // Narrowed so that the identity, which is still patched, is no longer read. It would otherwise
    // fail first and hide the two cases below.
    service_.set_admin_view("/api/v1/admin/capabilities",
                            {{"capabilities",
                              {{{"id", "overview"}, {"label", "Overview"}, {"permission", nullptr}, {"available", true}},
                               {{"id", "extensions"}, {"label", "Extensions"}, {"permission", "admin.extensions"},
                                {"available", true}},
                               {{"id", "catalog"}, {"label", "Catalog publication"}, {"permission", "admin.catalog"},
                                {"available", true}}}}});
    // The summary now contradicts the entries it sums up. The extension section was read before it
    // without complaint, yet nothing of it is answered.
    service_.patch_admin_view("/api/v1/admin/catalog/health", {{"status", "degraded"}});  // yet all healthy
    EXPECT_EQ(call_failure("native_admin_overview", json::object()), "The native admin catalog response is invalid.");
    // Put right again, so that the next failure can come from the extension list alone.
    service_.patch_admin_view("/api/v1/admin/catalog/health", {{"status", "operational"}});
    // The end of a list is marked by null; an empty cursor is not taken for that and makes the
    // record invalid.
    service_.patch_admin_view("/api/v1/admin/extension-submissions", {{"page", {{"next_cursor", ""}}}});
    EXPECT_EQ(call_failure("native_admin_overview", json::object()), "The native admin extension response is invalid.");
}

TEST_F(StaffConsole, ViewsCheckTheirArgumentsBeforeTheSession) {
    // There is no session here, so the session error shows that the arguments got through. The
    // search is trimmed before it is measured: 120 letters with spaces around them pass, and that
    // row then fails on its empty cursor. A cursor of 4,096 bytes passes, as single letters or as
    // 2,048 letters of two bytes, and one of 4,097 does not. A submission id may have no leading
    // zero and must fit in 64 bits.
    const struct {
        const char* command;
        json args;
        std::string error;
    } rows[] = {
        {"native_admin_audit_search", {{"query", std::string(121, 'q')}, {"cursor", nullptr}},
         "invalid argument: The native admin audit search must be 120 characters or fewer."},
        {"native_admin_audit_search", {{"query", "a\nb"}}, "invalid argument: The native admin audit search must be 120 characters or fewer."},
        {"native_admin_audit_search", {{"query", "  " + std::string(120, 'q') + " "}, {"cursor", ""}},
         "invalid argument: The native admin page cursor is invalid."},
        {"native_admin_security_incidents", {{"cursor", std::string(4097, 'c')}}, "invalid argument: The native admin page cursor is invalid."},
        {"native_admin_security_incidents", {{"cursor", "a\tb"}}, "invalid argument: The native admin page cursor is invalid."},
        {"native_admin_extension_submissions", {{"cursor", std::string(4096, 'c')}},
         "invalid argument: An approved native admin session is required."},
        {"native_admin_extension_submissions", {{"cursor", [] { std::string s; for (int i = 0; i < 2048; ++i) s += "\xc3\xa9"; return s; }()}},
         "invalid argument: An approved native admin session is required."},
        {"native_admin_extension_submission", {{"submissionId", "042"}},
         "invalid argument: The native admin extension submission identifier is invalid."},
        {"native_admin_extension_submission", {{"submissionId", "18446744073709551616"}},
         "invalid argument: The native admin extension submission identifier is invalid."},
        {"native_admin_extension_submission", {{"submissionId", "42"}}, "invalid argument: An approved native admin session is required."},
        {"native_admin_audit_search", {{"query", "device"}, {"cursor", "page-2"}},
         "invalid argument: An approved native admin session is required."},
        {"native_admin_security_incidents", {{"cursor", nullptr}}, "invalid argument: An approved native admin session is required."},
        {"native_admin_catalog_health", json::object(), "invalid argument: An approved native admin session is required."},
        {"native_admin_overview", json::object(), "invalid argument: An approved native admin session is required."},
    };
    // The arguments are cut to 60 characters in the failure text, as some of them are thousands
    // long.
    for (const auto& row : rows) EXPECT_EQ(call_failure(row.command, row.args), row.error) << row.command << " " << row.args.dump().substr(0, 60);
    EXPECT_TRUE(admin_requests().empty());
}

TEST_F(StaffConsole, AViewWithoutItsRightIsDeniedByNameAndAsksNothing) {
    sign_in();
    // One right that serves none of the commands below. It stands in both lists so that the grant
    // is accepted.
    const json one = {"admin.identity"};
    service_.patch_grant({{"permissions", one}, {"actor", {{"permissions", one}}}});
    enrol();
    // The label is the view's wording and not the name of the right. Both submission commands
    // share one, and the catalog command says catalog publication.
    const auto denied = [](const std::string& label) {
        return "invalid argument: The native admin session is not approved for " + label + " access.";
    };
    const struct {
        const char* command;
        json args;
        std::string error;
    } rows[] = {
        {"native_admin_audit_search", {{"query", "device"}}, denied("audit")},
        {"native_admin_security_incidents", json::object(), denied("security incident")},
        {"native_admin_extension_submissions", {{"cursor", nullptr}}, denied("extension submission")},
        {"native_admin_extension_submission", {{"submissionId", "12"}}, denied("extension submission")},
        {"native_admin_catalog_health", json::object(), denied("catalog publication")},
    };
    // Taken after the enrolment, whose own requests would otherwise count.
    const auto before = admin_requests().size();
    for (const auto& row : rows) EXPECT_EQ(call_failure(row.command, row.args), row.error) << row.command;
    EXPECT_EQ(admin_requests().size(), before);
}

TEST_F(StaffConsole, ViewsAnswerTheServicesRecordOnceEveryCheckPasses) {
    sign_in();
    // Leaves out admin.security, so that one view can be denied in the same session that is
    // allowed the others.
    const json four = {"admin.audit", "admin.catalog", "admin.extensions", "admin.identity"};
    service_.patch_grant({{"permissions", four}, {"actor", {{"permissions", four}}}});
    enrol();
    // Audit search: trimmed query as "q", pages by cursor, a cursor sent with its trailing space.
    const json found = call_result("native_admin_audit_search", {{"query", "  device "}, {"cursor", nullptr}});
    ASSERT_EQ(found["page"]["items"].size(), 1u);
    EXPECT_EQ(found["page"]["items"][0]["event_id"], "ev-2");
    EXPECT_EQ(admin_requests().back().path, "/api/v1/admin/audit-events?q=device");
    // A search that is blank once trimmed counts as none, and the parameter is left out instead of
    // being sent empty.
    const json blank = call_result("native_admin_audit_search", {{"query", "   "}});
    EXPECT_EQ(admin_requests().back().path, "/api/v1/admin/audit-events");
    // The cursor comes from the answer before and is sent back as it was. The null on this page
    // says there is no further one.
    const json second = call_result("native_admin_audit_search", {{"query", ""}, {"cursor", blank["page"]["next_cursor"]}});
    EXPECT_EQ(second["page"]["items"][0]["event_id"], "ev-3");
    EXPECT_TRUE(second["page"]["next_cursor"].is_null());
    // A cursor is not trimmed, unlike the search, because it means something to the service alone:
    // the trailing space goes out as +. The call is expected to fail on it, and the path it asked
    // for is what counts here.
    call_failure("native_admin_audit_search", {{"query", ""}, {"cursor", "page-2 "}});
    EXPECT_EQ(admin_requests().back().path, "/api/v1/admin/audit-events?cursor=page-2+");

    // Without the security right the incident list is denied and nothing is asked.
    auto before = admin_requests().size();
    EXPECT_EQ(call_failure("native_admin_security_incidents", json::object()),
              "invalid argument: The native admin session is not approved for security incident access.");
    EXPECT_EQ(admin_requests().size(), before);

    EXPECT_EQ(call_result("native_admin_extension_submissions", {{"cursor", nullptr}})["page"]["items"][0]["id"], "12");
    const json detail = call_result("native_admin_extension_submission", {{"submissionId", "12"}});
    EXPECT_EQ(detail["pipeline_runs"][0]["evidence"][0]["gate"], "build");
    EXPECT_EQ(detail["capabilities"][0]["configuration"]["max_tokens"], 4);  // "max_tokens" names no secret
    EXPECT_EQ(call_result("native_admin_catalog_health", json::object())["public"]["sequence"], 9);

    // A secret-named key anywhere in a capability's configuration refuses the detail.
    const std::string detail_invalid = "The native admin extension detail response is invalid.";
    // The key names are found whatever their case and at whatever depth, also inside a list, as
    // under hosts. The last two rows hold no such key: an empty list and plain text are refused
    // because a configuration has to be an object.
    for (const json& configuration :
         {json{{"hosts", {{{"Password", "x"}}}}}, json{{"client_secret", "x"}}, json{{"nested", {{"api_key", "k"}}}},
          json{{"AUTH_TOKEN", "t"}}, json::array(), json("text")}) {
        service_.patch_admin_view("/api/v1/admin/extension-submissions/12",
                                  {{"capabilities", {{{"name", "network"}, {"configuration", configuration}}}}});
        EXPECT_EQ(call_failure("native_admin_extension_submission", {{"submissionId", "12"}}), detail_invalid)
            << configuration;
    }
    // The capabilities are cleared, so the refusal that follows comes from the altered source
    // revision and not from a configuration left over from the loop.
    service_.patch_admin_view("/api/v1/admin/extension-submissions/12",
                              {{"capabilities", json::array()}, {"source", {{"revision", "other"}}}});
    EXPECT_EQ(call_failure("native_admin_extension_submission", {{"submissionId", "12"}}), detail_invalid);

    // A record bound to another request is refused, whatever it holds.
    service_.echo_request_id = false;
    // The session is approved, the right is held and the record is one that passed above; the
    // missing echo of the request id is enough to refuse it.
    EXPECT_EQ(call_failure("native_admin_catalog_health", json::object()),
              "The native admin response request binding is invalid.");
}

}  // namespace
}  // namespace qm::staff_console
