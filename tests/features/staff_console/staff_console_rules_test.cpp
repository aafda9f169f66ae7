// The staff console's rules that need no service: the stored entry's form, the field checks, the
// permission vocabulary, the session grant check, the request paths and queries, the mapping of
// error answers, and the status record as the window reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/account/staff_request.hpp"
#include "features/staff_console/enrollment.hpp"
#include "features/staff_console/field_checks.hpp"
#include "features/staff_console/permissions.hpp"
#include "features/staff_console/requests.hpp"
#include "features/staff_console/session_grant.hpp"
#include "features/staff_console/session_vault.hpp"
#include "features/staff_console/status.hpp"

namespace qm::staff_console {
namespace {

using test::error_of;

const std::string kOrigin = "https://account.zorvharbor.com";
const std::string kSessionId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
// In ascending order, which the permission list check demands, and used for both lists of a grant,
// which have to agree. Swapping two names in one of them is therefore enough to get a refusal.
const std::vector<std::string> kSix = {"admin.audit",      "admin.catalog",  "admin.commerce.read",
                                       "admin.extensions", "admin.identity", "admin.security"};

// A grant that passes validation as it stands, the base that the refusal cases alter. Access ends
// at 02:00 UTC and refresh at 10:00 with a one-hour offset, so at 09:00 UTC: the pair is in order
// by seven hours once the offset is applied.
SessionGrant grant() {
    return {"approved",
            kSessionId,
            "admin-access",
            "admin-refresh",
            "2026-12-28T02:00:00Z",
            "2026-12-28T10:00:00+01:00",  // 09:00 UTC
            {"staff-7", "Ada", "ada@example.test", kSix},
            {"adm-dev-1", "build-box", "linux", "active", "2026-12-28T01:00:00Z"},
            kSix};
}

// Made by the real validation and not by hand, so it carries what that derives, issued_at among
// it. The fixed instant gives an equal session on each call; with a moving clock two calls could
// differ in issued_at and the round-trip comparison would fail.
ActiveSession active() {
    return validate_native_admin_session_grant(grant(), "inst-1", *time_text::parse_rfc3339("2026-12-28T01:00:00Z"));
}

// The three numbers are the poll interval of 5 seconds, 2 approvals required and 0 received. Each
// call builds an equal value, so a test can compare a parsed entry with a fresh call.
PendingEnrollment pending() {
    return {"7c9e6679-7425-40de-944b-e07fc1f90a11", std::string(43, 's'), "ADMN-4827",
            kOrigin + "/account/admin-devices?user_code=ADMN-4827", "2026-12-28T03:00:00Z", 5, 2, 0, kSix, "inst-1"};
}

TEST(StaffConsoleRules, TheStoredEntryReadsOnlyAsOneTaggedRecord) {
    const std::string p = stored_native_admin_session_json(pending());
    const std::string a = stored_native_admin_session_json(active());
    // The prefixes fix the tag and the order of the first keys. The search for a space then shows
    // that the entry is written compactly, since no field of pending() holds a space itself.
    EXPECT_TRUE(p.starts_with(R"({"Pending":{"challenge_id":"7c9e6679-7425-40de-944b-e07fc1f90a11","exchange_secret":)"));
    EXPECT_TRUE(a.starts_with(R"({"Active":{"session_id":")" + kSessionId + R"(","access_token":"admin-access",)"));
    EXPECT_EQ(p.find(' '), std::string::npos);
    EXPECT_EQ(std::get<PendingEnrollment>(parse_stored_native_admin_session(p)), pending());
    EXPECT_EQ(std::get<ActiveSession>(parse_stored_native_admin_session(a)), active());

    // Cuts the inner object out of the entry: the prefix {"Pending": is 11 characters, and a
    // length 12 short of the whole leaves off that prefix and the closing brace. The rows below
    // wrap it again with other spacing, tags and neighbours.
    const std::string body = p.substr(std::string(R"({"Pending":)").size(), p.size() - 12);
    const std::string invalid(kInvalidVaultRecordText);
    // An empty second value means the text is accepted. White space around the tokens is, while
    // text after the record, a tag in other case, a second key and a null or incomplete body are
    // refused with one message. In the row with both tags, a.substr(10) starts after {"Active":
    // and still ends in the outer brace, so that row adds none of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {p + " \n\t\r", ""},
        {"{ \"Pending\" :\n" + body + " }", ""},
        {p + " x", invalid},
        {p + "{}", invalid},
        {"not json", invalid},
        {R"("Active")", invalid},
        {"{}", invalid},
        {R"({"pending":)" + body + "}", invalid},
        {R"({"Pending":)" + body + R"(,"Active":)" + a.substr(10), invalid},
        {R"({"Pending":)" + body + R"(,"Other":1})", invalid},
        {R"({"Pending":null})", invalid},
        {R"({"Pending":{"challenge_id":"x"}})", invalid},
    };
    // The last argument is what error_of gives when nothing is thrown, so accepted and refused
    // rows go through the same comparison.
    for (const auto& [text, error] : cases)
        EXPECT_EQ(error_of([&] { parse_stored_native_admin_session(text); }, ""), error) << text;
}

TEST(StaffConsoleRules, FieldChecksTakeOnlyTheirForm) {
    for (const char* id : {"7c9e6679-7425-40de-944b-e07fc1f90a11"}) EXPECT_TRUE(is_canonical_uuid(id));
    // The first five name the same identifier in other spellings, so the check takes one written
    // form and not whatever a lenient parser could read. The last ends in a letter that is no hex
    // digit.
    for (const char* id : {"7C9E6679-7425-40DE-944B-E07FC1F90A11", "{7c9e6679-7425-40de-944b-e07fc1f90a11}",
                           "urn:uuid:7c9e6679-7425-40de-944b-e07fc1f90a11", "7c9e6679742540de944be07fc1f90a11",
                           "7c9e6679-7425-40de-944b-e07fc1f90a11 ", "7c9e6679-7425-40de-944b-e07fc1f90a1g"})
        EXPECT_FALSE(is_canonical_uuid(id)) << id;
    // The second argument is set into the message, so a caller says which id was wrong while the
    // value itself stays out of the text.
    EXPECT_EQ(error_of([] { require_native_admin_uuid("x", "grant"); }), "invalid argument: The native admin grant is invalid.");

    std::string ten_wide;
    // Each step adds one letter of two bytes. The resulting 20 bytes pass a limit of 10 below,
    // which holds only if characters are counted and not bytes.
    for (int i = 0; i < 10; ++i) ten_wide += "\xc3\xa9";
    struct Text {
        std::string in;
        std::string out;  // "" : refused
    };
    // Trimming comes before the other checks: a line feed at the end goes, a line feed inside
    // refuses the text, and five spaces come out empty and are refused. U+0085 is treated the same
    // way, while a no-break space inside is kept. Ten characters pass and eleven do not. The
    // literals with \xc2\xa0 and \xc2\x85 are split before a letter because a and b are hex digits
    // and would be taken into the escape.
    const std::vector<Text> texts = {
        {"  abc  ", "abc"},       {"     ", ""},          {"abcdefghij", "abcdefghij"}, {"abcdefghijk", ""},
        {ten_wide, ten_wide},     {"a\tb", ""},           {"a\nb", ""},                 {"ab\n", "ab"},
        {"a\xc2\xa0" "b", "a\xc2\xa0" "b"},              {"\xc2\x85" "ab\xc2\x85", "ab"}, {"a\xc2\x85" "b", ""},
    };
    for (const auto& t : texts) {
        // Stays empty when the call throws, which is how the table writes a refusal.
        std::string got;
        try {
            got = require_native_admin_text(t.in, 10, "note");
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "invalid argument: Native admin note must be between 1 and 10 characters.");
        }
        EXPECT_EQ(got, t.out) << t.in;
    }

    for (const char* code : {"policy_violation", "a", "x9"}) EXPECT_EQ(require_revocation_reason_code(code), code);
    // Refused in turn: a leading digit, a capital, a hyphen, an empty code and one of 121
    // characters.
    for (const std::string& code : std::vector<std::string>{"9lives", "Policy", "policy-violation", "", std::string(121, 'a')})
        EXPECT_EQ(error_of([&] { require_revocation_reason_code(code); }),
                  "invalid argument: The native admin revocation reason code is invalid.")
            << code;

    // The link is compared by its parts and not as a text prefix. The default port written out as
    // :443 is the same origin, but another port, another host, http, a user name or a fragment is
    // not accepted. The path must go on from /account/ with its slash: /account/ alone passes,
    // /account and /accounts/x fail.
    const std::vector<std::pair<std::string, bool>> links = {
        {kOrigin + "/account/admin-devices?user_code=X", true},
        {kOrigin + ":443/account/x", true},
        {"https://evil.example/account/x", false},
        {kOrigin + ":8443/account/x", false},
        {"https://u@account.zorvharbor.com/account/x", false},
        {kOrigin + "/account/x#x", false},
        {kOrigin + "/accounts/x", false},
        {kOrigin + "/account/", true},
        {kOrigin + "/account", false},
        {"http://account.zorvharbor.com/account/x", false},
    };
    for (const auto& [link, ok] : links) EXPECT_EQ(is_native_admin_verification_uri(link, kOrigin), ok) << link;
}

TEST(StaffConsoleRules, PermissionNamesListsAndScopes) {
    const std::string kName = "invalid argument: The native admin permission is invalid.";
    const std::string kList = "invalid argument: Native admin permissions must be unique, sorted, and contract-defined.";
    EXPECT_EQ(check_native_admin_permission("admin.audit"), "admin.audit");
    // An exact match with no trimming or case folding, unlike the free-text check in the test
    // above.
    for (const char* bad : {"Admin.audit", "admin.audit ", "admin.audits", ""})
        EXPECT_EQ(error_of([&] { check_native_admin_permission(bad); }), kName) << bad;
    EXPECT_TRUE(is_temporary_permission("admin.security"));
    EXPECT_FALSE(is_temporary_permission("admin.finance"));

    using L = std::vector<std::string>;
    // Each name must sort strictly after the one before, which covers order and duplicates at
    // once: two equal names fail just as a swapped pair does. An empty list and a name outside the
    // vocabulary fail too. The row built from kNativeAdminPermissions shows that the constant
    // itself is kept in that order, so a name added to it has to go in its sorted place.
    const std::vector<std::pair<L, bool>> lists = {
        {{"admin.audit", "admin.catalog"}, true},
        {{"admin.catalog", "admin.audit"}, false},
        {{"admin.audit", "admin.audit"}, false},
        {{}, false},
        {L(kNativeAdminPermissions.begin(), kNativeAdminPermissions.end()), true},
        {{"admin.audit", "admin.root"}, false},
        {{"admin.commerce.read", "admin.commerce.refund", "admin.content"}, true},
    };
    for (const auto& [list, ok] : lists)
        EXPECT_EQ(error_of([&] { check_native_admin_permission_list(list); }, ""), ok ? "" : kList) << list.size();

    const std::string kScope = "invalid argument: The native admin permission scope is invalid.";
    // The two parts have rules of their own. A type starts with a lower-case letter and ends at 80
    // characters. An id may be *, may mix case, digits, colon, hyphen, dot and underscore, and
    // ends at 120. Both limits are tried at their last good length and one beyond.
    const std::vector<std::tuple<std::string, ScopePart, bool>> scopes = {
        {"repository", ScopePart::type, true},   {"Repository", ScopePart::type, false},
        {"9repo", ScopePart::type, false},       {"_repo", ScopePart::type, false},
        {"", ScopePart::type, false},            {std::string(80, 'a'), ScopePart::type, true},
        {std::string(81, 'a'), ScopePart::type, false}, {"*", ScopePart::id, true},
        {"Org:Repo-1.x_y", ScopePart::id, true}, {"a b", ScopePart::id, false},
        {"a/b", ScopePart::id, false},           {"\xc3\xa9", ScopePart::id, false},
        {std::string(120, 'a'), ScopePart::id, true}, {std::string(121, 'a'), ScopePart::id, false},
    };
    for (const auto& [text, part, ok] : scopes)
        EXPECT_EQ(error_of([&] { check_native_admin_permission_scope(text, part); }, ""), ok ? "" : kScope) << text;
    // The match is by whole name: the right to read commerce does not bring the right to refund.
    EXPECT_TRUE(session_approves({"admin.identity"}, "admin.identity"));
    EXPECT_FALSE(session_approves({"admin.commerce.read"}, "admin.commerce.refund"));
}

TEST(StaffConsoleRules, AGrantIsRefusedWholeOrBecomesTheStoredSession) {
    const std::string kGrant = "The native admin session grant is invalid.";
    // Copies the good grant, applies the row's change and returns the copy, so a row differs from
    // the accepted grant in that point alone and its error can be put down to it.
    auto with = [](auto change) {
        SessionGrant g = grant();
        change(g);
        return g;
    };
    struct Case {
        const char* what;
        SessionGrant grant;
        std::string error;
    };
    // Refresh must end strictly later than access, so equal times fail. A list out of order is
    // reported by the list check, although it then also differs from the actor's. CR, LF and NUL
    // in a token are refused, a tab is not. The NUL row passes a length of 4 because a string
    // built from the literal alone would stop at the NUL and hold just rt.
    const std::vector<Case> cases = {
        {"as issued", grant(), ""},
        {"a suspended device", with([](auto& g) { g.device.status = "suspended"; }), kGrant},
        {"expiries equal", with([](auto& g) { g.refresh_expires_at = "2026-12-28T02:00:00Z"; }), kGrant},
        {"actor's list in another order",
         with([](auto& g) { std::swap(g.actor.permissions[0], g.actor.permissions[1]); }), kGrant},
        {"the list out of order", with([](auto& g) { std::swap(g.permissions[0], g.permissions[1]); }),
         "invalid argument: Native admin permissions must be unique, sorted, and contract-defined."},
        {"an upper-case session id", with([](auto& g) { g.session_id = "3F2504E0-4F89-41D3-9A0C-0305E82C3301"; }), kGrant},
        {"no access token", with([](auto& g) { g.access_token.clear(); }), kGrant},
        {"an access token with a line break", with([](auto& g) { g.access_token = "adm\r\nX-Injected: 1"; }), kGrant},
        {"a refresh token with a line feed", with([](auto& g) { g.refresh_token = "rt\n"; }), kGrant},
        {"a refresh token with a NUL", with([](auto& g) { g.refresh_token = std::string("rt\0x", 4); }), kGrant},
        {"other control characters are the service's business",
         with([](auto& g) { g.access_token = "adm\ttab"; }), ""},
        {"a blank actor", with([](auto& g) { g.actor.id = " "; }), kGrant},
        {"state pending", with([](auto& g) { g.state = "pending"; }), kGrant},
        {"an unreadable access expiry", with([](auto& g) { g.access_expires_at = "soon"; }),
         "The native admin access expiry is invalid."},
        {"an unreadable refresh expiry", with([](auto& g) { g.refresh_expires_at = "2026-13-01T00:00:00Z"; }),
         "The native admin refresh expiry is invalid."},
        {"an unreadable last use", with([](auto& g) { g.device.last_used_at = ""; }), kGrant},
        {"expired long ago but in order",
         with([](auto& g) {
             // Both times are past, with refresh a day after access, and the grant is accepted:
             // the validation compares the two with each other and not with the clock.
             g.access_expires_at = "2001-01-01T00:00:00Z";
             g.refresh_expires_at = "2001-01-02T00:00:00Z";
         }),
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { validate_native_admin_session_grant(c.grant, "inst-1"); }, ""), c.error) << c.what;

    using namespace std::chrono;
    const auto whole = sys_seconds{seconds{1798419600}};  // 2026-12-28T01:00:00Z
    // The fraction is written in groups of three digits, as many as the value needs: none for a
    // whole second, .250 for 250 ms, six digits for 250,001 microseconds and nine for 250,000,001
    // ns. The zone is written +00:00 and not Z.
    const std::vector<std::pair<nanoseconds, std::string>> issued = {
        {nanoseconds{0}, "2026-12-28T01:00:00+00:00"},
        {milliseconds{250}, "2026-12-28T01:00:00.250+00:00"},
        {microseconds{250001}, "2026-12-28T01:00:00.250001+00:00"},
        {nanoseconds{250000001}, "2026-12-28T01:00:00.250000001+00:00"},
    };
    // Adding nanoseconds to a time in seconds gives a time in nanoseconds, so no fraction is lost
    // before the call.
    for (const auto& [extra, text] : issued) {
        const ActiveSession s = validate_native_admin_session_grant(grant(), "inst-1", whole + extra);
        EXPECT_EQ(s.issued_at, text);
        EXPECT_EQ(s.installation_id, "inst-1");
    }
}

TEST(StaffConsoleRules, RequestPathsCarryCheckedIdsAndFormEncodedQueries) {
    using K = RequestKind;
    struct Case {
        NativeAdminRequest request;
        std::string method_path;  // or the error
    };
    const std::string challenge = "7c9e6679-7425-40de-944b-e07fc1f90a11";
    // The fields are the kind, the id, the query and the cursor. A challenge or action grant id is
    // checked before it goes into the path, and the error names which id it was. A query that is
    // set but empty still gives ?q=, an unset one gives no parameter, and the incident list leaves
    // the query out. Values are form-encoded: a space becomes +, & becomes %26 and / becomes %2F.
    const std::vector<Case> cases = {
        {{K::challenge_create}, "POST /api/v1/admin/session-challenges"},
        {{K::challenge_status, challenge}, "GET /api/v1/admin/session-challenges/" + challenge},
        {{K::challenge_exchange, challenge}, "POST /api/v1/admin/session-challenges/" + challenge + "/exchange"},
        {{K::challenge_status, "7C9E6679-7425-40DE-944B-E07FC1F90A11"},
         "invalid argument: The admin enrollment challenge ID is invalid."},
        {{K::challenge_exchange, "{" + challenge + "}"}, "invalid argument: The admin enrollment challenge ID is invalid."},
        {{K::session_status}, "GET /api/v1/admin/me"},
        {{K::session_renewal}, "POST /api/v1/admin/sessions/refresh"},
        {{K::current_session}, "DELETE /api/v1/admin/sessions/current"},
        {{K::audit_events, {}, "a b&c"}, "GET /api/v1/admin/audit-events?q=a+b%26c"},
        {{K::audit_events, {}, "x", "c1"}, "GET /api/v1/admin/audit-events?q=x&cursor=c1"},
        {{K::audit_events, {}, ""}, "GET /api/v1/admin/audit-events?q="},
        {{K::audit_events}, "GET /api/v1/admin/audit-events"},
        {{K::security_incidents, {}, "ignored", "n/2"}, "GET /api/v1/admin/security-incidents?cursor=n%2F2"},
        {{K::extension_submission, "5"}, "GET /api/v1/admin/extension-submissions/5"},
        {{K::extension_submission, "18446744073709551615"},
         "GET /api/v1/admin/extension-submissions/18446744073709551615"},
        {{K::action_grant_status, "nope"}, "invalid argument: The native admin action grant ID is invalid."},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            auto built = build_native_admin_request(c.request);
            got = built.method + " " + built.path;
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.method_path);
    }
    // The path function answers a fixed placeholder for an id it cannot use, where the builder
    // above throws for its bad ids. Submission ids are decimal 64-bit numbers without sign,
    // leading zero or space: 18446744073709551615 passes above and one more fails here.
    for (const char* id : {"0", "+5", "05", " 5", "18446744073709551616", ""})
        EXPECT_EQ(native_admin_request_path({K::extension_submission, id}), "native-admin") << id;
    EXPECT_EQ(account::append_query_params("/p", std::nullopt, std::nullopt), "/p");
}

// Hands back at most limit bytes from the start of the body and gives no sign that more was left,
// so a reader can notice a body one byte over its own limit only by asking for more than that
// limit. The body is moved into the lambda, so the reply stays valid after the argument is gone.
AccountReply reply_of(long status, std::string body) {
    AccountReply r;
    r.status = status;
    r.read_body = [body = std::move(body)](std::size_t limit) -> std::expected<std::string, AppError> {
        return body.substr(0, limit);
    };
    return r;
}

TEST(StaffConsoleRules, ErrorAnswersReadAsTheServicesWordsAndSaySessionEnds) {
    struct Case {
        long status;
        std::string body;
        std::string text;
        bool ends;
    };
    // Ending the session takes a final code in a refusal marked as not retryable: session_revoked
    // marked retryable does not end it, nor does session_expired, which a renewal can cure. A body
    // without the retryable field is no error record, so the status line is used instead, as for
    // HTML, an empty body and one of 262,145 bytes. Unknown extra fields are let pass.
    const std::vector<Case> cases = {
        {401, R"({"code":"session_revoked","message":"Revoked.","retryable":false})", "Revoked. (session_revoked)", true},
        {401, R"({"code":"session_revoked","message":"Revoked.","retryable":true})", "Revoked. (session_revoked)", false},
        {403, R"({"code":"not_eligible","message":"No.","retryable":false,"request_id":"r","x":1})", "No. (not_eligible)", true},
        {401, R"({"code":"mfa_reset","message":"m","retryable":false})", "m (mfa_reset)", true},
        {401, R"({"code":"device_mismatch","message":"m","retryable":false})", "m (device_mismatch)", true},
        {401, R"({"code":"invalid_admin_token","message":"m","retryable":false})", "m (invalid_admin_token)", true},
        {401, R"({"code":"session_expired","message":"m","retryable":false})", "m (session_expired)", false},
        {401, R"({"code":"session_revoked","message":"Revoked."})", "Native admin service returned HTTP 401 Unauthorized.", false},
        {500, "<html>", "Native admin service returned HTTP 500 Internal Server Error.", false},
        {599, "", "Native admin service returned HTTP 599 <unknown status code>.", false},
        {422, std::string(262145, ' '), "Native admin service returned HTTP 422 Unprocessable Entity.", false},
    };
    for (const auto& c : cases) {
        AccountReply r = reply_of(c.status, c.body);
        const auto mapped = native_admin_http_error(r);
        // The body is cut to 80 characters so that a failure in the oversized row does not print
        // the whole of it.
        EXPECT_EQ(mapped.error.text(), c.text) << c.body.substr(0, 80);
        EXPECT_EQ(mapped.ends_session, c.ends) << c.body.substr(0, 80);
    }
    // Goes by the code in parentheses that the mapping puts after the message, and not by the word
    // in the sentence.
    EXPECT_TRUE(names_expired(AppError::other("The admin session expired. (session_expired)")));
    EXPECT_FALSE(names_expired(AppError::other("Expired.")));

    // The path in the message says which answer was malformed. The position is the closing brace
    // of {}, where the reader learns that state is missing.
    AccountReply not_a_record = reply_of(200, "{}");
    EXPECT_EQ(error_of([&] { parse_native_admin_response<SessionStatusResponse>(not_a_record, "/api/v1/admin/me"); }),
              "The native admin response was invalid (/api/v1/admin/me): missing field `state` at line 1 column 2");
    // The limit of 262,144 bytes is inclusive. One byte more fails whether it is found in the body
    // or just announced by Content-Length, as the last reply shows with an empty body.
    AccountReply exact = reply_of(200, std::string(262144, ' '));
    EXPECT_EQ(read_native_admin_body(exact).size(), 262144u);
    AccountReply over = reply_of(200, std::string(262145, ' '));
    EXPECT_EQ(error_of([&] { read_native_admin_body(over); }), "The native admin response exceeded the size limit.");
    AccountReply declared = reply_of(200, "");
    declared.headers = {{"Content-Length", "262145"}};
    EXPECT_EQ(error_of([&] { read_native_admin_body(declared); }), "The native admin response exceeded the size limit.");
}

TEST(StaffConsoleRules, TheStatusRecordWritesEveryKeyAndNoSecret) {
    // Absent parts are written as null and not left out, so the window finds the same seven keys
    // here as in the pending record below.
    EXPECT_EQ(records::to_json(native_admin_status_disconnected()),
              R"({"state":"disconnected","enrollment":null,"session":null,"actor":null,"device":null,)"
              R"("request_id":null,"reason":null})");
    // The record takes over the enrolment without its secret, its permissions and its installation
    // id. The third argument is the reason, unset here, and the fourth the request id.
    const std::string p = records::to_json(native_admin_status_with_enrollment("pending", pending(), std::nullopt, "r-1"));
    EXPECT_EQ(p, R"({"state":"pending","enrollment":{"challenge_id":"7c9e6679-7425-40de-944b-e07fc1f90a11",)"
                 R"("user_code":"ADMN-4827","verification_uri":")" +
                     kOrigin +
                     R"(/account/admin-devices?user_code=ADMN-4827","expires_at":"2026-12-28T03:00:00Z",)"
                     R"("interval_seconds":5,"approvals_required":2,"approvals_received":0},"session":null,"actor":null,)"
                     R"("device":null,"request_id":"r-1","reason":null})");
    const ActiveSession s = active();
    const NativeAdminStatus a = native_admin_status_approved(s);
    ASSERT_TRUE(a.session);
    // The expiry shown is that of the refresh token, the later of the two, since a session
    // outlasts its access token by being renewed. The session's last activity is the device's last
    // use.
    EXPECT_EQ(a.session->expires_at, s.refresh_expires_at);
    EXPECT_EQ(a.session->last_activity_at, s.device.last_used_at);
    EXPECT_EQ(a.session->issued_at, s.issued_at);
    const std::string written = records::to_json(a);
    for (const auto& secret : {s.access_token, s.refresh_token, pending().exchange_secret})
        EXPECT_EQ(written.find(secret), std::string::npos);
    EXPECT_EQ(p.find(pending().exchange_secret), std::string::npos);

    PendingEnrollment e = pending();
    using namespace std::chrono;
    const auto at = *time_text::parse_rfc3339(e.expires_at);
    // The expiry instant itself counts as expired; one nanosecond earlier does not.
    EXPECT_FALSE(native_admin_enrollment_expired(e, at - nanoseconds{1}));
    EXPECT_TRUE(native_admin_enrollment_expired(e, at));
    e.expires_at = "whenever";
    // An expiry that cannot be read counts as expired whatever the time, so a damaged entry cannot
    // stay pending for good.
    EXPECT_TRUE(native_admin_enrollment_expired(e, at - hours{1}));

    EXPECT_EQ(native_admin_device_name("  build-box  "), "build-box");
    // Empty, blank, one character too long, and a line feed inside; the message states the range
    // and does not repeat the name.
    for (const std::string& name : std::vector<std::string>{"", "   ", std::string(121, 'n'), "a\nb"})
        EXPECT_EQ(error_of([&] { native_admin_device_name(name); }),
                  "invalid argument: Native admin device name must be between 1 and 120 characters.")
            << name;
}

}  // namespace
}  // namespace qm::staff_console
