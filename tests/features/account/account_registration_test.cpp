// Creating an account through the commands, against the stand-in account service on 127.0.0.1:
// the bot check, the posted form and its answer, the answer's size limit whether announced or
// not, and that sign-up is anonymous and leaves nothing on the device.
//
// Runs inside tests/support/with_keyring.sh: a private session bus with an unlocked keyring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "dispatch_call.hpp"
#include "fake_account_service.hpp"
#include "features/account/credential_store.hpp"

namespace qm::account {
namespace {

using test::call_failure;
using test::call_result;
using test::FakeAccountService;
using json = nlohmann::json;
using Resource = FakeAccountService::Resource;

// Sends the sign-up commands through the dispatcher to a local fake account service and checks
// both ends: what the command returns, and the requests the service received. The fixture builds
// the environment, then the service on top of it, and removes the stored credential before and
// after each test. resource_answer replaces what the service replies at one path, so a test sets
// it before calling; requests_to then shows what was sent there.
const std::string kRegistrations = "/api/v1/account/registrations";
const std::string kBotCheck = "/api/v1/account/bot-check";
const std::string kOversized = "The QVX account service returned an oversized registration response.";

// The padded name and the capitals in the address have to be normalised on the way, which the
// posted body must show.
json form(std::string email = "Ada@Example.test") {
    return {{"name", " Ada Lovelace "},
            {"email", email},
            {"password", "Correct horse 9!"},
            {"password_confirmation", "Correct horse 9!"},
            {"accept_terms", true},
            {"accept_privacy", true}};
}

// A registration answer of exactly `size` bytes: the accepted record padded with white space.
std::string accepted_of_size(std::size_t size) {
    std::string body = json{{"status", "email_verification_required"},
                            {"email", "ada@example.test"},
                            {"message", "Check your e-mail."},
                            {"account_url", std::string(test::kAccountOrigin) + "/account"},
                            {"terms_url", std::string(test::kAccountOrigin) + "/terms"},
                            {"privacy_url", std::string(test::kAccountOrigin) + "/privacy"}}
                           .dump();
    // Trailing spaces leave the JSON valid while bringing it to an exact length. The size must not
    // be below the record's own length, because resize would then cut the record short.
    body.resize(size, ' ');
    return body;
}

class AccountRegistration : public ::testing::Test {
protected:
    // Members are built before this body runs, so the credential is removed inside the test
    // environment; the destructor's body likewise runs before the members go away.
    AccountRegistration() { delete_account_credential(); }
    ~AccountRegistration() override { delete_account_credential(); }

    // Must be declared before service_, whose initialiser takes the address of this environment;
    // members are built in declaration order and destroyed in reverse.
    test::CredEnv env_;
    FakeAccountService service_{&env_.env()};
};

TEST_F(AccountRegistration, TheBotCheckSaysWhetherAChallengeIsAskedAndWithWhichKey) {
    // The site key is passed on even when the check is off.
    EXPECT_EQ(call_result("website_account_bot_check", json::object()).dump(),
              R"({"enabled":false,"site_key":"0x4AAAAAAAtest"})");
    service_.bot_check_enabled = true;
    service_.bot_site_key = "";
    EXPECT_EQ(call_result("website_account_bot_check", json::object()).dump(), R"({"enabled":true,"site_key":""})");

    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // A 200 must carry a whole record: a missing key, a wrong type or text after the closing brace
    // all give the same error. The other codes here are judged by status alone, so the 503 is
    // refused although its body would parse, and 204 is no success either.
    const std::vector<Case> cases = {
        {200, R"({"enabled":true})", "The QVX account service returned invalid bot-check data."},
        {200, R"({"enabled":"yes","site_key":"k"})", "The QVX account service returned invalid bot-check data."},
        {200, R"({"enabled":true,"site_key":"k"} x)", "The QVX account service returned invalid bot-check data."},
        {204, "", "QVX bot check returned HTTP 204 No Content."},
        {503, R"({"enabled":false,"site_key":""})", "QVX bot check returned HTTP 503 Service Unavailable."},
    };
    for (const auto& c : cases) {
        service_.resource_answer(kBotCheck, Resource{.status = c.status, .body = c.body});
        EXPECT_EQ(call_failure("website_account_bot_check", json::object()), c.text) << c.body;
    }
    // Covers all the bot-check requests of this test, including the two successful ones. The two
    // counts add up to zero only if neither header was sent.
    for (const auto& r : service_.requests_to(kBotCheck)) {
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.headers.count("Authorization") + r.headers.count("X-QVX-Device-ID"), 0u);
    }
}

TEST_F(AccountRegistration, ARegistrationPostsTheNormalisedFormAnonymouslyAndStoresNothing) {
    auto f = form();
    f["cf-turnstile-response"] = "challenge.token-1_";
    const json result = call_result("website_account_register", {{"request", f}});
    EXPECT_EQ(result["status"], "email_verification_required");
    EXPECT_EQ(result["email"], "ada@example.test");
    EXPECT_EQ(result["account_url"], std::string(test::kAccountOrigin) + "/account");

    auto posted = service_.requests_to(kRegistrations);
    // ASSERT stops the test here if nothing was posted, since posted[0] would otherwise read past
    // the end.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].body,
              R"({"name":"Ada Lovelace","email":"ada@example.test","password":"Correct horse 9!",)"
              R"("password_confirmation":"Correct horse 9!","accept_terms":true,"accept_privacy":true,)"
              R"("identity_type":"human","responsible_people":[],"cf-turnstile-response":"challenge.token-1_"})");
    EXPECT_EQ(posted[0].header("Content-Type"), "application/json");
    for (const char* h : {"Authorization", "X-QVX-Device-ID", "X-QVX-Signature", "X-QVX-Installation-ID",
                          "X-QVX-Request-ID"})
        EXPECT_EQ(posted[0].headers.count(h), 0u) << h;
    EXPECT_FALSE(load_account_credential().has_value());

    // A local rule stops the form before anything is sent; the service's own words come back.
    auto bad = form();
    bad["password_confirmation"] = "something else";
    EXPECT_EQ(call_failure("website_account_register", {{"request", bad}}),
              "invalid argument: The password confirmation does not match.");
    // The count is still one, which proves that the mismatch was caught before any request.
    EXPECT_EQ(service_.requests_to(kRegistrations).size(), 1u);
    EXPECT_EQ(call_failure("website_account_register", {{"request", form("taken@example.test")}}),
              "invalid argument: The email has already been taken.");
    // A form without its required keys fails while the command's arguments are read, before the
    // registration rules; only the start of the text is compared.
    const std::string incomplete = call_failure("website_account_register", {{"request", {{"name", "Ada"}}}});
    EXPECT_TRUE(incomplete.starts_with("invalid args `request` for command `website_account_register`")) << incomplete;
}

TEST_F(AccountRegistration, AnAnswerOverItsLimitIsRefusedWhetherAnnouncedOrNot) {
    struct Case {
        const char* what;
        Resource answer;
        std::string text;  // empty: accepted
    };
    // The limit is 65,536 bytes, that size included. A chunked answer carries no length in
    // advance, so the bytes have to be counted as they arrive, while an announced 65,537 is
    // refused although no body follows. Size also comes before status: the 422 of 70,000 bytes
    // reports its size, not a refusal.
    const std::vector<Case> cases = {
        {"65,536 bytes", {.status = 201, .body = accepted_of_size(65536)}, ""},
        {"65,536 bytes chunked", {.status = 201, .body = accepted_of_size(65536), .chunked = true}, ""},
        {"65,537 bytes", {.status = 201, .body = accepted_of_size(65537)}, kOversized},
        {"65,537 bytes chunked", {.status = 201, .body = accepted_of_size(65537), .chunked = true}, kOversized},
        {"65,537 announced, none sent", {.status = 201, .body = "", .declared = 65537}, kOversized},
        {"a refusal over the limit", {.status = 422, .body = std::string(70000, ' '), .chunked = true}, kOversized},
        {"201 without a record", {.status = 201, .body = "{}"}, "The QVX account service returned invalid registration data."},
        {"an answer for another address",
         {.status = 201, .body = [] {
              // Changes only the address of a valid record, so the refusal comes from comparing it
              // with the normalised address of the form.
              json other = json::parse(accepted_of_size(400));
              other["email"] = "eve@example.test";
              return other.dump();
          }()},
         "The QVX account service returned an invalid registration response."},
        // A refusal's body is read for the service's words: an accepted record's message is one.
        {"200 is not 201", {.status = 200, .body = accepted_of_size(400)}, "Check your e-mail."},
        {"200 without words", {.status = 200, .body = "{}"}, "QVX account registration returned HTTP 200 OK."},
    };
    for (const auto& c : cases) {
        service_.resource_answer(kRegistrations, c.answer);
        auto w = test::dispatch_call("website_account_register", {{"request", form()}});
        if (c.text.empty()) {
            EXPECT_TRUE(w.ok) << c.what << ": " << w.text;
        } else {
            EXPECT_FALSE(w.ok) << c.what;
            EXPECT_EQ(w.value(), c.text) << c.what;
        }
    }
}

}  // namespace
}  // namespace qm::account
