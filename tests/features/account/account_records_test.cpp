// The account service client's records: what the registration form reading refuses and fills
// in, the body posted on (challenge token only when there is one), the device status written
// with every member present, and the account views read from the service and written back with
// absent values as null.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/account/projection_records.hpp"
#include "features/account/registration_records.hpp"
#include "features/account/status_records.hpp"

namespace qm::account {
namespace {

// Checks the account records by comparing JSON text byte for byte, so key order, nulls and
// left-out keys all count as part of the result. Successful reads go through from_json and back
// out through to_json. Failed reads go through this helper, which turns a ReadError into its
// message and a successful read into an empty string. The default type serves the registration
// form test, while the view failure table names other record types explicitly. Any other exception
// is not caught here, so it fails the running test.
template <class T = WebsiteAccountRegistrationRequest>
std::string read_failure(const std::string& text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The object stays open here: a tail closes it, either with a bare brace or with a comma, further
// keys and then the brace. Without a tail the text is not valid JSON.
constexpr const char* kForm =
    R"({"name":"Ann","email":"ann@example.invalid","password":"pw1234567890","password_confirmation":"pw1234567890",)"
    R"("accept_terms":true,"accept_privacy":true)";

TEST(AccountRecords, RegistrationFormReading) {
    struct Case {
        std::string tail;  // appended to the form's required keys
        const char* error;
    } cases[] = {
        {"}", ""},
        {R"(,"responsible_people":{}})", "invalid type: map, expected a sequence"},
        {R"(,"responsible_people":[{"full_name":"Bo","email":"b@example.invalid"}]})",
         "missing field `phone`"},
        {R"(,"identity_type":7})", "invalid type: integer `7`, expected a string"},
        {R"(,"cf-turnstile-response":null})", "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(read_failure(kForm + c.tail), c.error);
    }
    // The password and the later required keys are absent too, yet the message names only the
    // email, so one missing field is reported per read.
    EXPECT_EQ(read_failure(R"({"name":"Ann"})"), "missing field `email`");
}

TEST(AccountRecords, RegistrationBodyWrittenForm) {
    // Holds the six required keys as they are written and ends in a comma, because identity_type
    // and responsible_people follow it in all three rows, even when the form named neither.
    const std::string required =
        R"({"name":"Ann","email":"ann@example.invalid","password":"pw1234567890",)"
        R"("password_confirmation":"pw1234567890","accept_terms":true,"accept_privacy":true,)";
    struct Case {
        std::string tail;
        std::string written;
    } cases[] = {
        // Missing optional keys: identity type empty (validation makes it "human"), no people, no token.
        {"}", required + R"("identity_type":"","responsible_people":[]})"},
        // An empty token is no token: the key is left out of the posted body.
        {R"(,"cf-turnstile-response":""})", required + R"("identity_type":"","responsible_people":[]})"},
        {R"(,"identity_type":"ai_agent","responsible_people":[{"full_name":"Bo","email":"b@example.invalid",)"
         R"("phone":"+1"}],"cf-turnstile-response":"tok"})",
         required + R"("identity_type":"ai_agent","responsible_people":[{"full_name":"Bo",)"
                    R"("email":"b@example.invalid","phone":"+1"}],"cf-turnstile-response":"tok"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountRegistrationRequest>(kForm + c.tail)), c.written);
    }
    // The input has its keys shuffled and one unknown key, extra. The record is still read, the
    // unknown key is dropped, and the output follows the record's own order, with status first and
    // privacy_url last.
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountRegistrationResult>(
                  R"({"privacy_url":"p","extra":1,"status":"email_verification_required","email":"e",)"
                  R"("message":"m","account_url":"a","terms_url":"t"})")),
              R"({"status":"email_verification_required","email":"e","message":"m","account_url":"a",)"
              R"("terms_url":"t","privacy_url":"p"})");
    // An empty site key is written as an empty string, unlike the empty challenge token above,
    // whose key disappears.
    EXPECT_EQ(records::to_json(WebsiteAccountBotCheck{true, ""}), R"({"enabled":true,"site_key":""})");
}

// Absent status members are written as null, not left out, so whoever reads the text finds the
// same nine keys in all three rows.
TEST(AccountRecords, StatusWrittenWithEveryMember) {
    struct Case {
        const char* name;
        // The first row gives only three members; the rest take their defaults, which come out as
        // five nulls and a false developer_capability.
        WebsiteAccountStatus status;
        std::string json;
    } cases[] = {
        {"nothing stored",
         {false, false, "https://accounts.example.invalid"},
         R"({"configured":false,"connected":false,"origin":"https://accounts.example.invalid","device":null,)"
         R"("identity":null,"account_state":null,"developer_capability":false,"authorization":null,"error":null})"},
        {"sign-in pending",
         {false, false, "o", std::nullopt, std::nullopt, std::nullopt, false,
          WebsiteAccountAuthorizationState{"pending", "https://v.example.invalid", "ABCD-EFGH", "t", 5}, std::nullopt},
         R"({"configured":false,"connected":false,"origin":"o","device":null,"identity":null,"account_state":null,)"
         R"("developer_capability":false,"authorization":{"state":"pending","verification_uri":"https://v.example.invalid",)"
         R"("user_code":"ABCD-EFGH","expires_at":"t","poll_interval_seconds":5},"error":null})"},
        {"connected",
         {true, true, "o", WebsiteAccountStatusDevice{"d1", "laptop", "2027-01-01T00:00:00Z"},
          WebsiteAccountStatusIdentity{"Ann", std::nullopt}, "active", true, std::nullopt, std::nullopt},
         R"({"configured":true,"connected":true,"origin":"o","device":{"id":"d1","name":"laptop",)"
         R"("expires_at":"2027-01-01T00:00:00Z"},"identity":{"display_name":"Ann","email":null},)"
         R"("account_state":"active","developer_capability":true,"authorization":null,"error":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(records::to_json(c.status), c.json);
        // Reading the expected text and writing it again must give the same text. This covers the
        // reader as well, since a null it refused or a member it lost would show as an exception
        // or a difference.
        EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountStatus>(c.json)), c.json);
    }
}

// Each view read from the service and written back: the written form equals the input when the
// input already has every key in order; absent members come out as null.
TEST(AccountRecords, ViewsPassThroughWithNulls) {
    const std::string center =
        R"({"id":"u1","display_name":"Ann","email":"a@example.invalid","status":"active","role":"user",)"
        R"("email_verified":true,"can_open_admin":false,"sections":{"profile":"/p","security":"/s",)"
        R"("developer":"/d","privacy":"/pr","extensions":"/e"}})";
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountCenterProjection>(center)), center);

    // No application yet; api access always present.
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountDeveloperProjection>(
                  R"({"api_access":{"eligible":false,"scope":"developer:read","active_token_count":0,)"
                  R"("active_device_count":18446744073709551615}})")),
              R"({"application":null,"api_access":{"eligible":false,"scope":"developer:read",)"
              R"("active_token_count":0,"active_device_count":18446744073709551615}})");
    // The nulls are spelled out here, so this checks that an explicit null is accepted on reading
    // and survives writing, inside nested objects as well as at the top level.
    const std::string application =
        R"({"display_name":"Bot","company_name":null,"identity_type":"ai_agent",)"
        R"("responsible_human":{"name":"Ann","email":null,"phone":null},)"
        R"("responsible_people":[{"full_name":"Ann","email":"a@example.invalid","phone":"+1"}],)"
        R"("model":{"provider":"acme","name":null},"intended_use":null,"website_url":null,"bio":null,)"
        R"("status":"pending","terms_accepted_at":null,"submitted_at":"t1","updated_at":"t2"})";
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountDeveloperApplication>(application)), application);

    // The interest omits six members. They return as null at their own places in the written
    // order; company_name and repository_url, for example, land between name and extension_type.
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountExtensionsProjection>(
                  R"({"program":{"intake_enabled":true,"runtime_ready":false,"submissions_open":true,)"
                  R"("submission_reason":"open"},"interests":[{"id":"i1","name":"X","extension_type":"panel",)"
                  R"("identity_type":"human","idea":"y","status":"new","source_review_acknowledged":true,)"
                  R"("submitted_at":"t1","updated_at":"t2"}]})")),
              R"({"program":{"intake_enabled":true,"runtime_ready":false,"submissions_open":true,)"
              R"("submission_reason":"open"},"interests":[{"id":"i1","name":"X","company_name":null,)"
              R"("repository_url":null,"extension_type":"panel","identity_type":"human","responsible_human":null,)"
              R"("responsible_people":null,"model":null,"intended_use":null,"idea":"y","status":"new",)"
              R"("source_review_acknowledged":true,"submitted_at":"t1","updated_at":"t2"}]})");

    // The input lists the sections in another order and omits current_device_id, the email's
    // verified_at and several device dates. The output restores the record's order. Only desktop
    // devices carry a current flag; browsers are written without one.
    EXPECT_EQ(records::to_json(records::from_json<WebsiteAccountSecurityProjection>(
                  R"({"trusted_browsers":[{"id":"b1","name":"Firefox","status":"active","expires_at":"t"}],)"
                  R"("desktop_devices":[{"id":"d1","name":"laptop","status":"active","current":true,)"
                  R"("expires_at":"t","last_used_at":"t0"}],"email":{"verified":true},"mfa":{"enabled":true}})")),
              R"({"mfa":{"enabled":true},"email":{"verified":true,"verified_at":null},"current_device_id":null,)"
              R"("desktop_devices":[{"id":"d1","name":"laptop","status":"active","current":true,"expires_at":"t",)"
              R"("last_used_at":"t0","revoked_at":null}],"trusted_browsers":[{"id":"b1","name":"Firefox",)"
              R"("status":"active","expires_at":"t","last_used_at":null,"revoked_at":null}]})");
}

// Errors name the bare field without its path: a sections object that holds only profile fails
// with `security`, not with sections.security. The same goes for `current` inside a device of the
// list.
TEST(AccountRecords, ViewReadingFailures) {
    struct Case {
        // A plain function pointer lets one table mix record types, because every read_failure
        // instantiation has this same signature.
        std::string (*read)(const std::string&);
        const char* text;
        // The count of -1 is a number, so it is refused as an invalid value rather than an invalid
        // type. The largest count accepted above, 18446744073709551615, is 2^64 - 1.
        const char* error;
    } cases[] = {
        {read_failure<WebsiteAccountCenterProjection>,
         R"({"id":"u","display_name":"A","email":"e","status":"s","role":"r","email_verified":true,)"
         R"("can_open_admin":false,"sections":{"profile":"/p"}})",
         "missing field `security`"},
        {read_failure<WebsiteAccountDeveloperProjection>, R"({"application":null})", "missing field `api_access`"},
        {read_failure<WebsiteAccountDeveloperProjection>,
         R"({"api_access":{"eligible":true,"scope":"s","active_token_count":-1,"active_device_count":0}})",
         "invalid value: integer `-1`, expected u64"},
        {read_failure<WebsiteAccountSecurityProjection>,
         R"({"mfa":{"enabled":true},"email":{"verified":true},"desktop_devices":[{"id":"d","name":"n",)"
         R"("status":"s","expires_at":"t"}],"trusted_browsers":[]})",
         "missing field `current`"},
        {read_failure<WebsiteAccountSecurityProjection>,
         R"({"mfa":{"enabled":"yes"},"email":{"verified":true},"desktop_devices":[],"trusted_browsers":[]})",
         "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.read(c.text), c.error);
    }
}

}  // namespace
}  // namespace qm::account
