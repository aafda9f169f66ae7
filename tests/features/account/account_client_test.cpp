// The account layer the hosted AI service goes through: refused answers mapped to their texts
// and the rejected-credential flag, the announced body length, the program's own gateway (with
// nothing stored: not connected, nothing sent), the availability probe, and the removal of the
// saved credential from a real keyring under the credential lock.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "fake_account_gateway.hpp"
#include "features/account/account_client.hpp"

namespace qm::account {
namespace {

using test::FakeAccountGateway;
using test::FakeAccountReply;

// The closure owns a moved copy of the body, so the reply stays readable after the arguments are
// gone. It honours the caller's limit by cutting the text, and read_fails replaces the body with
// an error, as when a connection drops midway. Headers stay empty.
AccountReply reply_of(long status, std::string body, bool read_fails = false) {
    AccountReply r;
    r.status = status;
    r.read_body = [body = std::move(body), read_fails](std::size_t limit) -> std::expected<std::string, AppError> {
        if (read_fails) return std::unexpected(AppError::other("reset"));
        return body.substr(0, limit);
    };
    return r;
}

TEST(AccountHttpError, ErrorObjectOrStatusDecides) {
    const std::string rejected = "The QVX account request was rejected.";
    const std::string bad_credential = "The saved QVX account credential is invalid, expired, revoked, or rejected.";
    struct Case {
        long status;
        std::string body;
        bool read_fails;
        std::string text;
        bool credential_rejected;
    } cases[] = {
        // the service's error object: its description (or a fixed text) and its code
        {401, R"({"error":"expired_token"})", false, rejected + " (expired_token)", true},
        {403, R"({"error":"forbidden","error_description":"Nope"})", false, "Nope (forbidden)", false},
        {400, R"({"error":"device_revoked","error_description":"gone","interval_seconds":5,"x":1})", false,
         "gone (device_revoked)", true},
        {401, R"({"error":"forbidden"})", false, rejected + " (forbidden)", false},  // an object decides, not 401
        {422, R"({"error":"Invalid_Device"})", false, rejected + " (Invalid_Device)", false},
        // anything else: the status alone
        {401, "<html>denied</html>", false, bad_credential, true},
        {401, R"({"error":"expired_token"})", true, bad_credential, true},  // the body could not be read
        {403, "", false,
         "The QVX account must be active, verified, and approved in the browser before this device can connect.", false},
        {422, R"({"error_description":"no code"})", false, "The QVX account request was invalid, expired, or already used.",
         false},
        {429, R"({"error":7})", false, "The QVX account service is busy. Try again shortly.", false},
        {500, "", false, "QVX account service returned HTTP 500.", false},
        {502, R"({"error":"expired_token"} trailing)", false, "QVX account service returned HTTP 502.", false},
    };
    for (const auto& c : cases) {
        // The body alone does not tell every row apart: expired_token under 401 is listed twice,
        // once readable and once with a failing read, so look at the status and flag as well.
        SCOPED_TRACE(c.body);
        auto reply = reply_of(c.status, c.body, c.read_fails);
        // Text and flag are compared as one value. The extra parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        EXPECT_EQ(account_http_error(reply), (AccountHttpError{c.text, c.credential_rejected}));
    }
    // Every code by which the service says the device credential is dead.
    for (const char* code : {"expired_token", "device_revoked", "invalid_device", "invalid_refresh", "refresh_replayed",
                             "rotation_required", "refresh_already_rotated"}) {
        // Status 400 is used because a 401 without a readable error object sets the flag by
        // itself; here it can come from the code alone.
        auto reply = reply_of(400, std::string(R"({"error":")") + code + R"("})");
        EXPECT_TRUE(account_http_error(reply).credential_rejected) << code;
    }
}

TEST(AccountHttpError, DescriptionCutAfter240Characters) {
    // 300 characters, each two bytes from the 120th on: the cut counts characters, not bytes,
    // and never splits one.
    std::string description(119, 'a');
    // 119 + 181 = 300 characters, but 119 + 362 = 481 bytes. A cut at 240 bytes would fall inside
    // the 61st two-byte character, so counting bytes shows up as broken text.
    for (int i = 0; i < 181; ++i) description += "\xc3\xa9";  // é
    auto reply = reply_of(400, R"({"error":"e","error_description":")" + description + R"("})");
    const std::string text = account_http_error(reply).text;
    std::string expected(119, 'a');
    // 119 + 121 = 240 characters. The code in parentheses is added after the cut and does not
    // count towards it.
    for (int i = 0; i < 121; ++i) expected += "\xc3\xa9";
    EXPECT_EQ(text, expected + " (e)");
}

// The header name matches in any case and blanks around the value are dropped. What remains must
// be digits alone that fit 64 bits; otherwise there is no length, which differs from an announced
// length of 0.
TEST(AccountReplyHead, AnnouncedLength) {
    struct Case {
        std::vector<http::Header> headers;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {{{"Content-Type", "application/json"}, {"Content-Length", "4194305"}}, 4194305},
        {{{"content-LENGTH", " 12\t"}}, 12},
        {{{"Content-Length", "0"}}, 0},
        {{}, std::nullopt},
        {{{"Content-Length", ""}}, std::nullopt},
        {{{"Content-Length", "-1"}}, std::nullopt},
        {{{"Content-Length", "12a"}}, std::nullopt},
        {{{"Content-Length", "99999999999999999999999"}}, std::nullopt},
        {{{"Content-Lengths", "5"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        AccountReply r;
        r.headers = c.headers;
        // One row has no headers, and back() on an empty vector is undefined, hence the guard in
        // the message.
        EXPECT_EQ(r.content_length(), c.length) << (c.headers.empty() ? "" : c.headers.back().value);
    }
}

TEST(AccountGateway, ProgramGatewayWithoutAStoredCredentialIsNotConnected) {
    test::CredEnv env;
    // An entry left in the keyring by an earlier test would make the program's gateway find an
    // account, so it is removed first.
    delete_account_credential();
    auto access = zorvai_core_request(kAccountReadScope);
    ASSERT_FALSE(access);
    EXPECT_EQ(access.error().text(), "The QVX account is not connected on this device.");
    EXPECT_FALSE(zorvai_core_status());

    // An override answers until it goes, then the program's gateway again.
    FakeAccountGateway fake;
    {
        // The override lasts as long as the guard. The fake is declared outside the block so that
        // it outlives the guard pointing to it.
        AccountGatewayOverride guard(fake);
        EXPECT_TRUE(zorvai_core_request(kAccountReadScope));
        EXPECT_EQ(fake.scopes(), std::vector<std::string>{"account:read"});
    }
    EXPECT_FALSE(zorvai_core_request(kAccountReadScope));
}

TEST(AccountGateway, ThrowingGatewayBecomesAnError) {
    // Both steps throw instead of returning an error, so the callers have to turn exceptions into
    // their own error results.
    struct Throwing final : AccountGateway {
        std::expected<AccountAccess, AppError> open_session(std::string_view) const override {
            throw std::runtime_error("boom");
        }
        std::expected<AccountReply, AppError> send(const AccountAccess&, const http::Client&,
                                                   const SignedAccountRequest&) const override {
            throw std::runtime_error("boom");
        }
    } throwing;
    EXPECT_FALSE(zorvai_core_request(kAccountReadScope, throwing));
    const http::Client client;
    const AccountAccess access;
    // Sending directly, without opening a session, is what reaches the throw in send; through
    // zorvai_core_request the throw in open_session would come first. The default access is enough
    // because this gateway does not look at it.
    auto sent = send_signed_account_request(access, client, {"POST", "/p", "{}", {}}, throwing);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "The QVX account request could not be completed. Try again.");
    EXPECT_FALSE(zorvai_core_status(throwing));
}

class AccountKeyring : public ::testing::Test {
protected:
    // The tests below ask whether the entry exists, not what it holds, and the probe is answered
    // by a fake gateway.
    void store_credential() {
        credentials::os_credential_store(kAccountCredentialKey, kAccountCredentialLabel, R"({"Active":{"x":"y"}})");
    }
    bool credential_saved() {
        return credentials::os_credential_get(kAccountCredentialKey, kAccountCredentialLabel).has_value();
    }
    test::CredEnv env_;
};

// The probe says true for a 2xx answer whose body can be read and holds eligible as the boolean
// true. The string "true", a missing member, or a 500 with a matching body all give false.
TEST_F(AccountKeyring, StatusProbe) {
    struct Case {
        const char* name;
        FakeAccountReply reply;
        bool eligible;
    } cases[] = {
        {"eligible", {200, {}, R"({"eligible":true,"plan":"pro"})"}, true},
        {"any 2xx", {201, {}, R"({"eligible":true})"}, true},
        {"not eligible", {200, {}, R"({"eligible":false})"}, false},
        {"as a string", {200, {}, R"({"eligible":"true"})"}, false},
        {"missing", {200, {}, R"({})"}, false},
        {"empty 204", {204, {}, ""}, false},
        {"read fails", {200, {}, R"({"eligible":true})", false, true}, false},
        {"send fails", {200, {}, "", true}, false},
        {"refused", {401, {}, R"({"error":"expired_token"})"}, false},
        {"server error", {500, {}, R"({"eligible":true})"}, false},
    };
    // Stored before the loop so that the check after it means something: the row refused with
    // expired_token must leave this entry in place.
    store_credential();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gateway for each row keeps its recorded requests and scopes apart from those of
        // the other rows.
        FakeAccountGateway gateway;
        gateway.queue(c.reply);
        EXPECT_EQ(zorvai_core_status(gateway), c.eligible);
        const auto all = gateway.sent();
        // Exactly one request, also where sending or reading fails, so the probe does not retry.
        // The assertion also guards the access to the first element.
        ASSERT_EQ(all.size(), 1u);
        const auto& sent = all[0];
        EXPECT_EQ(sent.request.method, "POST");
        EXPECT_EQ(sent.request.path, "/api/v1/account/zorvai-core/status");
        EXPECT_EQ(sent.request.body, "{}");
        EXPECT_EQ(sent.request.options.timeout, std::chrono::seconds(8));
        EXPECT_FALSE(sent.request.options.follow_redirects);
        EXPECT_EQ(gateway.scopes(), std::vector<std::string>{"account:read"});
    }
    // Only the completion path removes a rejected credential; the probe leaves it.
    EXPECT_TRUE(credential_saved());

    // Without an account nothing is sent.
    FakeAccountGateway gateway;
    gateway.refuse_session(AppError::other("The QVX account authorization is still pending."));
    EXPECT_FALSE(zorvai_core_status(gateway));
    EXPECT_TRUE(gateway.sent().empty());
}

TEST_F(AccountKeyring, CompleteStepRemovesTheSavedCredential) {
    store_credential();
    ASSERT_TRUE(credential_saved());
    EXPECT_TRUE(zorvai_core_complete_step());
    EXPECT_FALSE(credential_saved());
    EXPECT_TRUE(zorvai_core_complete_step());  // nothing left to remove is no failure

    // It waits for the credential lock: a holder that decided from the credential's content
    // finishes before the removal happens.
    store_credential();
    // Declared outside the block so that it outlives the lock. The destructor of a std::async
    // future waits for its task, and this task cannot finish while the lock is held.
    std::future<std::expected<void, std::string>> removal;
    {
        std::unique_lock lock(account_credential_lock());
        // The async policy forces a thread of its own. A deferred task would not start until
        // get(), and wait_for would report deferred instead of timeout.
        removal = std::async(std::launch::async, [] { return zorvai_core_complete_step(); });
        EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_TRUE(credential_saved());
    }
    // get() waits for the thread, so the check that follows sees the finished removal.
    EXPECT_TRUE(removal.get());
    EXPECT_FALSE(credential_saved());
}

TEST_F(AccountKeyring, CompleteStepReportsAnUnreachableKeyring) {
    store_credential();
    env_.keyring_unreachable();
    auto removed = zorvai_core_complete_step();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), test::kUnreachable);
    // The keyring has to be back before the entry can be looked up; the failed removal must have
    // left it there.
    env_.keyring_back();
    EXPECT_TRUE(credential_saved());
}

}  // namespace
}  // namespace qm::account
