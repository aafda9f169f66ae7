// Creating an account, the rules that need no service: the form's local checks and their texts
// in the order a person meets them, how a refused registration reads, and which answers and
// links a successful one may carry.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/account/registration.hpp"

namespace qm::account {
namespace {

using test::error_of;

// Runs the registration rules directly, without a service. A form goes through
// validate_registration_request, which either throws the text of the first rule broken or returns
// the normalised form to post. A refused answer's status and body become a message in
// registration_http_error, and an accepted answer is compared by check_registration_result with
// the address sent and the account origin. The form and link tables start from a valid object and
// change one thing, so an expected error belongs to that change. Passing an empty string to
// error_of makes it return that string when nothing is thrown.
const std::string kOrigin = "https://account.zorvharbor.com";
const std::string kGoodPassword = "Correct horse 9!";

// Leaves identity_type and the list of people unset; validation then treats the form as a human's.
// A new object is returned on each call, so a case can change it freely.
WebsiteAccountRegistrationRequest form() {
    WebsiteAccountRegistrationRequest r;
    r.name = "Ada Lovelace";
    r.email = "ada@example.test";
    r.password = kGoodPassword;
    r.password_confirmation = kGoodPassword;
    r.accept_terms = true;
    r.accept_privacy = true;
    return r;
}

WebsiteAccountResponsiblePerson person(std::string name, std::string email, std::string phone) {
    return {std::move(name), std::move(email), std::move(phone)};
}

// Starts from the valid form, so the checks on the account's own fields already pass and only the
// rules about responsible people are left to fail.
WebsiteAccountRegistrationRequest agent(std::vector<WebsiteAccountResponsiblePerson> people) {
    auto r = form();
    r.identity_type = "ai_agent";
    r.responsible_people = std::move(people);
    return r;
}

TEST(AccountRegistrationRules, TheFormIsCheckedRuleByRuleWithTheFirstFailureShown) {
    const std::string kName = "invalid argument: Enter a name between 2 and 120 characters.";
    const std::string kEmail = "invalid argument: Enter a valid email address.";
    const std::string kPassword =
        "invalid argument: Use at least 12 characters with uppercase, lowercase, a number, and a symbol.";
    const std::string kConfirm = "invalid argument: The password confirmation does not match.";
    const std::string kTerms =
        "invalid argument: Accept the QVX Terms of Service and Privacy Policy to create an account.";
    const std::string kIdentity = "invalid argument: Choose Human or AI agent / LLM for this account.";
    const std::string kNoPerson =
        "invalid argument: AI agents must list at least one responsible person with a full name, email, and phone "
        "number.";
    // Needs at least two words, and a single letter does not do as the second: "Grace H" is
    // refused like "Gracehopper".
    const std::string kPersonName = "invalid argument: Enter each responsible person's full name (first and last).";
    const std::string kPersonEmail = "invalid argument: Enter a valid email address for each responsible person.";
    const std::string kDistinct = "invalid argument: Each responsible person must use a distinct email address.";
    // Only digits count: "(555) 010-200" has nine and fails, while the eleven in "+1 (555)
    // 010-2000" pass with their punctuation.
    const std::string kPhone =
        "invalid argument: Enter a real phone number with 10 to 15 digits for each responsible person.";
    const auto grace = person("Grace Hopper", "grace@example.test", "+1 (555) 010-2000");
    auto with = [](auto change) {
        auto r = form();
        change(r);
        return r;
    };
    // Sets the confirmation to the same value; otherwise the accepted passwords would fail on the
    // mismatch rule instead.
    auto password = [&](std::string p) {
        return with([p](auto& r) { r.password = r.password_confirmation = p; });
    };
    struct Case {
        const char* what;
        WebsiteAccountRegistrationRequest request;
        std::string error;  // empty: accepted
    };
    // Lengths are counted in characters and the upper limits are inclusive. The 13 characters of
    // @example.test make 241 + 13 = 254, accepted, and 242 + 13 = 255, refused; for passwords, 4 +
    // 1020 = 1024 passes and 4 + 1021 = 1025 does not. Some literals are split after a hex escape
    // because the next letter, such as A or c, is itself a hex digit and would be swallowed by the
    // escape.
    const std::vector<Case> cases = {
        {"a whole form", form(), ""},
        {"one character of name", with([](auto& r) { r.name = " A "; }), kName},
        {"two characters after trimming", with([](auto& r) { r.name = "\xc2\xa0" "Al\t"; }), ""},
        {"121 characters", with([](auto& r) { r.name = std::string(121, 'a'); }), kName},
        {"120 two-byte characters",
         with([](auto& r) {
             // Without the clear, the twelve characters already in the name would bring the total
             // to 132 and the form would be refused.
             r.name.clear();
             // Each é takes two bytes, so the name is 240 bytes long but 120 characters, which is
             // still within the limit.
             for (int i = 0; i < 120; ++i) r.name += "\xc3\xa9";
         }),
         ""},
        {"a C1 control in the name", with([](auto& r) { r.name = "Ada\xc2\x85Lovelace"; }), kName},
        {"an address without @", with([](auto& r) { r.email = "ada.example.test"; }), kEmail},
        {"a blank address", with([](auto& r) { r.email = "   "; }), kEmail},
        {"255 characters of address", with([](auto& r) { r.email = std::string(242, 'a') + "@example.test"; }), kEmail},
        {"254 characters of address", with([](auto& r) { r.email = std::string(241, 'a') + "@example.test"; }), ""},
        {"a bare @ is enough", with([](auto& r) { r.email = "@"; }), ""},
        {"eleven characters", password("Abcdefgh1!x"), kPassword},
        {"no upper-case letter", password("correct horse 9!"), kPassword},
        {"no lower-case letter", password("CORRECT HORSE 9!"), kPassword},
        {"only a non-ASCII digit", password("Correct horse \xd9\xa3!"), kPassword},  // ARABIC-INDIC THREE
        {"no symbol: white space is none", password("Correct horse 99"), kPassword},
        {"non-ASCII letters count", password("\xc3\x89" "cole d'\xc3\xa9t\xc3\xa9 9"), ""},  // École d'été 9
        {"1025 characters", password("Aa1!" + std::string(1021, 'x')), kPassword},
        {"1024 characters", password("Aa1!" + std::string(1020, 'x')), ""},
        {"the confirmation differs", with([](auto& r) { r.password_confirmation = kGoodPassword + " "; }), kConfirm},
        {"terms not accepted", with([](auto& r) { r.accept_terms = false; }), kTerms},
        {"privacy not accepted", with([](auto& r) { r.accept_privacy = false; }), kTerms},
        {"a blank identity is a human", with([](auto& r) { r.identity_type = " \t"; }), ""},
        {"an identity is not trimmed", with([](auto& r) { r.identity_type = " human"; }), kIdentity},
        {"an identity keeps its case", with([](auto& r) { r.identity_type = "Human"; }), kIdentity},
        {"an agent alone", agent({}), kNoPerson},
        {"an agent and one person", agent({grace}), ""},
        {"eleven people", agent(std::vector(11, grace)), "invalid argument: List at most 10 responsible people."},
        {"one word of name", agent({person("Gracehopper", "g@x", "5550102000")}), kPersonName},
        {"a second word of one letter", agent({person("Grace H", "g@x", "5550102000")}), kPersonName},
        {"a person without address", agent({person("Grace Hopper", " ", "5550102000")}), kPersonEmail},
        {"the same address twice in another case",
         agent({grace, person("Alan Turing", " GRACE@example.test", "5550102001")}), kDistinct},
        {"nine digits", agent({person("Grace Hopper", "g@x", "(555) 010-200")}), kPhone},
        {"sixteen digits", agent({person("Grace Hopper", "g@x", "1234567890123456")}), kPhone},
        {"fifteen digits", agent({person("Grace Hopper", "g@x", "123456789012345")}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { validate_registration_request(c.request); }, ""), c.error) << c.what;
}

TEST(AccountRegistrationRules, TheFormIsNormalisedBeforeItIsSent) {
    auto r = form();
    r.name = "  Ada Lovelace \n";
    // Lower-casing must reach beyond ASCII, since É becomes é along with MILE becoming mile.
    r.email = " \xc3\x89MILE@Example.TEST ";  // ÉMILE
    r.responsible_people = {person("Grace Hopper", "g@x", "5550102000")};
    const auto sent = validate_registration_request(r);
    EXPECT_EQ(sent.name, "Ada Lovelace");
    EXPECT_EQ(sent.email, "\xc3\xa9mile@example.test");
    EXPECT_EQ(sent.identity_type, "human");
    EXPECT_TRUE(sent.responsible_people.empty());  // a human's list is never posted
    EXPECT_EQ(records::to_json(sent),
              R"({"name":"Ada Lovelace","email":"émile@example.test","password":"Correct horse 9!",)"
              R"("password_confirmation":"Correct horse 9!","accept_terms":true,"accept_privacy":true,)"
              R"("identity_type":"human","responsible_people":[]})");

    // An agent's people go as they were typed; the challenge token only when there is one.
    auto a = agent({person(" Grace Hopper ", "G@X", "+1 555 010 2000")});
    a.cf_turnstile_response = "tok.en-1_";
    const std::string body = records::to_json(validate_registration_request(a));
    // The check for distinct addresses ignores outer spaces and case, yet the posted list keeps
    // them, unlike the account's own name and address.
    EXPECT_NE(body.find(R"("responsible_people":[{"full_name":" Grace Hopper ","email":"G@X","phone":"+1 555 010 2000"}])"),
              std::string::npos)
        << body;
    EXPECT_TRUE(body.ends_with(R"(,"cf-turnstile-response":"tok.en-1_"})")) << body;
    EXPECT_EQ(records::to_json(validate_registration_request(form())).find("cf-turnstile"), std::string::npos);
}

TEST(AccountRegistrationRules, ARefusedRegistrationReadsTheServicesOwnWords) {
    struct Case {
        long status;
        std::string body;
        std::string text;
    };
    // Field errors come first, with email before name whatever order the body has, and blank
    // entries are skipped. "Taken.", " Really." and "Too short." joined by single spaces give
    // "Taken.  Really. Too short.", where the second space is the entry's own. Without them
    // error_description is used, then message, then error. A description of only blanks still
    // keeps message from being used, so the general 422 text appears. An errors.email that is a
    // string rather than a list gives that same text.
    const std::vector<Case> cases = {
        {422, R"({"errors":{"name":["Too short."],"email":["Taken.","  "," Really."]},"message":"ignored"})",
         "invalid argument: Taken.  Really. Too short."},
        {422, R"({"errors":{"email":[" "]},"error_description":"Described.","message":"Said."})", "Described."},
        {400, R"({"message":"Said.","error":"code"})", "Said."},
        {400, R"({"error":"registration_closed"})", "registration_closed"},
        {422, R"({"error_description":"  ","message":"Said."})", "invalid argument: Please correct the account registration fields."},
        {429, R"({"errors":{}})", "Too many account attempts. Wait a few minutes and try again."},
        {500, "<html>oops</html>", "QVX account registration returned HTTP 500 Internal Server Error."},
        {422, R"({"errors":{"email":"Taken."}})", "invalid argument: Please correct the account registration fields."},
        {299, "", "QVX account registration returned HTTP 299 <unknown status code>."},
    };
    for (const auto& c : cases) EXPECT_EQ(registration_http_error(c.status, c.body).text(), c.text) << c.body;
}

TEST(AccountRegistrationRules, AnAcceptedRegistrationWaitsForTheSentAddressAndLinksHome) {
    // One text covers all refusals in the table, so the caller cannot tell from it which check
    // failed.
    const std::string kInvalid = "The QVX account service returned an invalid registration response.";
    // The terms link differs in the letter case of scheme and host and names port 443, the https
    // default, yet counts as the same origin.
    auto good = [&] {
        return WebsiteAccountRegistrationResult{"email_verification_required", "ada@example.test",
                                                "Check your e-mail to finish.", kOrigin + "/account",
                                                "HTTPS://Account.ZorvHarbor.com:443/terms", kOrigin + "/privacy"};
    };
    auto with = [&](auto change) {
        auto r = good();
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        WebsiteAccountRegistrationResult result;
        bool ok;
    };
    // The address must match exactly, since the one sent was already lower-cased. Links are held
    // to the origin and one fixed path: a trailing slash, a query, a fragment, a user name or
    // another port is enough to refuse, and swapping the terms and privacy links fails because
    // each has its own path. A message may have up to 500 characters.
    const std::vector<Case> cases = {
        {"as answered", good(), true},
        {"another status", with([](auto& r) { r.status = "active"; }), false},
        {"another address", with([](auto& r) { r.email = "Ada@example.test"; }), false},
        {"a blank message", with([](auto& r) { r.message = " \n"; }), false},
        {"a message with a control", with([](auto& r) { r.message = "Check\x07"; }), false},
        {"501 characters of message", with([](auto& r) { r.message = std::string(501, 'm'); }), false},
        {"500 characters of message", with([](auto& r) { r.message = std::string(500, 'm'); }), true},
        {"a link elsewhere", with([](auto& r) { r.account_url = "https://evil.example/account"; }), false},
        {"a trailing slash", with([](auto& r) { r.terms_url = kOrigin + "/terms/"; }), false},
        {"a query", with([](auto& r) { r.privacy_url = kOrigin + "/privacy?x=1"; }), false},
        {"a fragment", with([](auto& r) { r.privacy_url = kOrigin + "/privacy#top"; }), false},
        {"a user", with([](auto& r) { r.account_url = "https://u@account.zorvharbor.com/account"; }), false},
        {"plain http", with([](auto& r) { r.account_url = "http://account.zorvharbor.com/account"; }), false},
        {"another port", with([](auto& r) { r.account_url = kOrigin + ":8443/account"; }), false},
        {"the links swapped", with([](auto& r) { std::swap(r.terms_url, r.privacy_url); }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { check_registration_result(c.result, "ada@example.test", kOrigin); }, ""),
                  c.ok ? "" : kInvalid)
            << c.what;
    // Text that is not a URL, on either side, gives false; an exception here would fail the test.
    EXPECT_FALSE(registration_link_matches("not a link", kOrigin, "/account"));
    EXPECT_FALSE(registration_link_matches(kOrigin + "/account", "nowhere", "/account"));
}

}  // namespace
}  // namespace qm::account
