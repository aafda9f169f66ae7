// A staff action checked before anything is sent: one table per family of rules with the exact
// texts, the body as the service receives it, the fresh idempotency key, the status query's
// input and the check of every grant the service answers.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/platform/time_text.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/staff_console/actions.hpp"

namespace qm::staff_console {
namespace {

using json = nlohmann::json;
using test::error_of;

// One lower-case UUID plays the device, session, incident, grant and query identifier, so a case
// that needs two identifiers to disagree has to bring in another, such as kRequestId. The spelling
// matters: the same value in upper case is refused in the first table below.
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The parentheses select the constructor for 64 copies of one character; braces would build a
// two-character string instead. Digest cases depart from this value by length (63), by case ('A')
// or, where a well-formed digest must merely differ, by letter ('b').
const std::string kDigest(64, 'a');
// Written without a trailing slash because the grant cases append paths such as "/account/actions"
// directly to it.
const std::string kOrigin = "https://account.zorvharbor.com";
// Kept different from kUuid so that a grant whose request identifier and own identifier are mixed
// up is noticed.
const std::string kRequestId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

// Input takes the route of real JSON: it is dumped, read into the record and only then validated.
// An exception from either stage leaves this function, so a case about a validation rule needs
// input that the reader already accepts.
NativeAdminActionRequest validate(const json& input) {
    return validate_native_admin_action(records::from_json<NativeAdminActionInput>(input.dump()));
}
// Turns a validation into text that a table can compare: the error message, or "passes" when
// nothing was thrown. The validated request is dropped, so tests that look at the body call
// validate themselves.
std::string refused(const json& input) {
    return error_of([&] { validate(input); }, "passes");
}
// The base is taken by value, so the shared constants stay untouched. A merge patch treats null as
// removal: patching {"duration_minutes", nullptr} deletes that key and does not send a null. Rows
// that patch with nullptr therefore test an absent field.
json with(json base, const json& patch) {
    base.merge_patch(patch);
    return base;
}
// The argument is signed, so -1 gives the moment one second ago. The clock is read at the call,
// which keeps such a row in the past whenever the test runs.
std::string in_seconds(long s) { return time_text::utc_seconds_text(time_text::unix_now() + s); }

// This kind has no fields beyond its target, version and reason, so its payload comes out empty.
// That makes it the plain carrier for tests of the reason text and the idempotency key.
const json kDevice = {{"kind", "revoke_device"}, {"device_id", kUuid}, {"resource_version", 3}, {"reason", "lost"}};
// The user identifier is a decimal number carried as text, which is what lets the rows below try
// leading zeros, signs, spaces and values beyond 64 bits.
const json kStatus = {{"kind", "update_user_status"}, {"user_id", "42"}, {"resource_version", 1},
                      {"status", "suspended"}, {"reason", "abuse"}};
// The target is a session and not a user, and the 60 minutes lie inside the 5 to 1440 range of
// this path. The permission is one that the temporary path accepts.
const json kTemporary = {{"kind", "grant_temporary_permission"}, {"session_id", kUuid}, {"resource_version", 1},
                         {"permission", "admin.audit"}, {"scope_type", "global"}, {"scope_id", "*"},
                         {"duration_minutes", 60}, {"reason", "on call"}};
// Despite the kind's name this base is a time-limited grant: permanent is false, so a duration is
// required. Rows that set permanent to true must also remove the duration, because the patch
// leaves the 60 in place otherwise.
const json kPermanent = {{"kind", "grant_financial_or_permanent_permission"}, {"user_id", "7"},
                         {"resource_version", 1}, {"permission", "admin.finance"}, {"scope_type", "global"},
                         {"scope_id", "*"}, {"permanent", false}, {"duration_minutes", 60}, {"reason", "audit"}};
// No expiry is given here, and the record is valid that way; the expiry test adds expires_at
// through a patch.
const json kException = {{"kind", "grant_extension_review_exception"}, {"submission_id", "12"},
                         {"resource_version", 2}, {"code", "late_docs"}, {"justification", "vendor delay"},
                         {"reason", "approved by lead"}};

// Two forms of identifier are covered. UUIDs are accepted in lower case only. Numeric ones must be
// positive decimals with no leading zero, sign, space or fraction, and must fit 64 unsigned bits:
// 18446744073709551615 passes and the next number is refused. The forms are not interchangeable,
// as a listing given a UUID and a version given "1" both show.
TEST(StaffConsoleActions, IdentifiersTakeOnlyTheirCanonicalWriting) {
    const struct {
        json input;
        std::string error;
    } rows[] = {
        {kDevice, "passes"},
        {with(kDevice, {{"device_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}),
         "invalid argument: The native admin device identifier is invalid."},
        {with(kStatus, {{"user_id", "042"}}), "invalid argument: The native admin user identifier is invalid."},
        {with(kStatus, {{"user_id", "+42"}}), "invalid argument: The native admin user identifier is invalid."},
        {with(kStatus, {{"user_id", " 42"}}), "invalid argument: The native admin user identifier is invalid."},
        {with(kStatus, {{"user_id", "0"}}), "invalid argument: The native admin user identifier is invalid."},
        {with(kStatus, {{"user_id", "18446744073709551616"}}),
         "invalid argument: The native admin user identifier is invalid."},
        {with(kStatus, {{"user_id", "18446744073709551615"}}), "passes"},
        // The status is examined before the identifier.
        {with(kStatus, {{"status", "Suspended"}, {"user_id", "x"}}),
         "invalid argument: The native admin account status is invalid."},
        {{{"kind", "transition_incident"}, {"incident_id", kUuid}, {"resource_version", 1},
          {"transition", "resolved"}, {"note", "n"}, {"reason", "r"}},
         "invalid argument: The native admin incident transition is invalid."},
        {{{"kind", "revoke_permission"}, {"grant_id", "g-1"}, {"resource_version", 1}, {"reason", "r"}},
         "invalid argument: The native admin permission grant identifier is invalid."},
        {{{"kind", "retry_extension_pipeline"}, {"submission_id", "1.0"}, {"resource_version", 1}, {"reason", "r"}},
         "invalid argument: The native admin extension submission identifier is invalid."},
        {{{"kind", "revoke_extension_review_exception"}, {"exception_id", "a"}, {"resource_version", 1},
          {"reason", "r"}},
         "invalid argument: The native admin extension review exception identifier is invalid."},
        {{{"kind", "revoke_extension_version"}, {"version_id", "1"}, {"resource_version", 1},
          {"reason_code", "policy"}, {"reason", "r"}},
         "invalid argument: The native admin extension version identifier is invalid."},
        {{{"kind", "revoke_extension_listing"}, {"listing_id", kUuid}, {"resource_version", 1},
          {"reason_code", "policy"}, {"reason", "r"}},
         "invalid argument: The native admin extension listing identifier is invalid."},
    };
    // Comparing the whole message also pins which field was blamed, so a row cannot succeed
    // because some other rule fired first. The input is printed to tell the rows apart.
    for (const auto& row : rows) EXPECT_EQ(refused(row.input), row.error) << row.input;
}

// Trimming comes before counting, so three spaces count as an empty text. Length is measured in
// characters and not bytes: 255 two-byte characters are 510 bytes and still pass, while 256 ASCII
// letters do not. A line break inside the text is refused with the same message as a wrong length,
// and each oversized row is exactly one character above its limit.
TEST(StaffConsoleActions, BoundedTextsAreTrimmedAndCountedInCharacters) {
    const struct {
        json input;
        std::string error;
    } rows[] = {
        {with(kDevice, {{"reason", "   "}}), "invalid argument: Native admin operation reason must be between 1 and 255 characters."},
        {with(kDevice, {{"reason", std::string(256, 'r')}}),
         "invalid argument: Native admin operation reason must be between 1 and 255 characters."},
        {with(kDevice, {{"reason", "line\nbreak"}}),
         "invalid argument: Native admin operation reason must be between 1 and 255 characters."},
        // 255 characters of two bytes each.
        {with(kDevice, {{"reason", [] { std::string s; for (int i = 0; i < 255; ++i) s += "\xc3\xa9"; return s; }()}}),
         "passes"},
        {{{"kind", "transition_incident"}, {"incident_id", kUuid}, {"resource_version", 1},
          {"transition", "false_positive"}, {"note", std::string(1001, 'n')}, {"reason", "r"}},
         "invalid argument: Native admin incident note must be between 1 and 1000 characters."},
        {{{"kind", "contain_account"}, {"user_id", "5"}, {"resource_version", 1}, {"public_reason", "p"},
          {"internal_note", std::string(2001, 'i')}, {"reason", "r"}},
         "invalid argument: Native admin internal containment note must be between 1 and 2000 characters."},
        {{{"kind", "restore_account"}, {"user_id", "5"}, {"resource_version", 1}, {"public_reason", ""},
          {"reason", "r"}},
         "invalid argument: Native admin public restoration reason must be between 1 and 500 characters."},
        {{{"kind", "run_alert_drill"}, {"note", std::string(256, 'd')}, {"reason", "r"}},
         "invalid argument: Native admin alert drill note must be between 1 and 255 characters."},
        {{{"kind", "reject_extension_submission"}, {"submission_id", "3"}, {"resource_version", 1}, {"notes", " "},
          {"reason", "r"}},
         "invalid argument: Native admin extension review notes must be between 1 and 2000 characters."},
        {with(kException, {{"code", std::string(121, 'c')}}),
         "invalid argument: Native admin extension exception code must be between 1 and 120 characters."},
        // A later field is not examined once one fails: the reason is always last.
        {with(kException, {{"code", ""}, {"reason", ""}}),
         "invalid argument: Native admin extension exception code must be between 1 and 120 characters."},
    };
    // Some inputs carry texts of up to 2001 characters, so the failure message shows only the
    // first 120 characters of the JSON.
    for (const auto& row : rows) EXPECT_EQ(refused(row.input), row.error) << row.input.dump().substr(0, 120);
}

// Both ends of each range are inclusive, so every limit is tried together with its outside
// neighbour. The temporary path runs from 5 to 1440 minutes, which is one day; the other path runs
// up to 525600, which is 365 times 1440. On that second path permanence and duration exclude each
// other: a permanent grant must have no duration, and one that is not permanent must have one.
TEST(StaffConsoleActions, DurationsFollowTheirApprovalPath) {
    const std::string temporary = "invalid argument: Temporary admin access must last between 5 and 1440 minutes.";
    const std::string permanent = "invalid argument: The permanent or financial admin access duration is invalid.";
    const struct {
        json input;
        std::string error;
    } rows[] = {
        {with(kTemporary, {{"duration_minutes", 4}}), temporary},
        {with(kTemporary, {{"duration_minutes", 5}}), "passes"},
        {with(kTemporary, {{"duration_minutes", 1440}}), "passes"},
        {with(kTemporary, {{"duration_minutes", 1441}}), temporary},
        {with(kPermanent, {{"permanent", true}, {"duration_minutes", 60}}), permanent},
        {with(kPermanent, {{"permanent", true}, {"duration_minutes", nullptr}}), "passes"},
        {with(kPermanent, {{"permanent", false}, {"duration_minutes", nullptr}}), permanent},
        {with(kPermanent, {{"duration_minutes", 4}}), permanent},
        {with(kPermanent, {{"duration_minutes", 525600}}), "passes"},
        {with(kPermanent, {{"duration_minutes", 525601}}), permanent},
    };
    for (const auto& row : rows) EXPECT_EQ(refused(row.input), row.error) << row.input;
}

// A known permission on the wrong path gets a message of its own, unlike a name that is not known
// at all: "admin.settings" is turned away from the temporary path but passes on the other. The
// scope type is case-sensitive and the scope identifier may be neither empty nor contain a space.
// The session identifier of a permanent grant may be left out, as kPermanent does, but is checked
// once present.
TEST(StaffConsoleActions, PermissionsAndScopes) {
    const std::string scope = "invalid argument: The native admin permission scope is invalid.";
    const struct {
        json input;
        std::string error;
    } rows[] = {
        {with(kTemporary, {{"permission", "admin.settings"}}),
         "invalid argument: This native admin permission requires the financial or permanent approval path."},
        {with(kTemporary, {{"permission", "admin.root"}}), "invalid argument: The native admin permission is invalid."},
        {with(kTemporary, {{"permission", "Admin.audit"}}), "invalid argument: The native admin permission is invalid."},
        {with(kPermanent, {{"permission", "admin.settings"}}), "passes"},
        {with(kTemporary, {{"scope_type", "Global"}}), scope},
        {with(kTemporary, {{"scope_id", ""}}), scope},
        {with(kPermanent, {{"scope_id", "a b"}}), scope},
        {with(kPermanent, {{"native_admin_session_id", "s-1"}}),
         "invalid argument: The native admin session identifier is invalid."},
    };
    for (const auto& row : rows) EXPECT_EQ(refused(row.input), row.error) << row.input;
}

// An expiry has two ways to fail, each with its own text: it is not a real, complete timestamp, or
// it is one that has already passed. Leaving it out is accepted.
TEST(StaffConsoleActions, AnExceptionExpiresInTheFutureAndIsSentAsWritten) {
    const std::string invalid = "invalid argument: The native admin exception expiry is invalid.";
    const std::string past = "invalid argument: The native admin exception expiry must be in the future.";
    // An hour ahead, written with an offset of its own.
    const auto later = time_text::utc_offset_text(std::chrono::system_clock::now() + std::chrono::hours(1));
    // The nullptr row removes the key through the merge patch. Among the invalid values,
    // "2027-01-01" lacks a time of day and "2027-02-30T10:00:00Z" has the right shape but names a
    // day that does not exist, so matching the pattern alone is not enough.
    const struct {
        json expires_at;
        std::string error;
    } rows[] = {
        {nullptr, "passes"}, {later, "passes"}, {"2999-01-01T00:00:00Z", "passes"}, {in_seconds(-1), past},
        {"soon", invalid},
        {"2027-01-01", invalid}, {"2027-02-30T10:00:00Z", invalid},
    };
    for (const auto& row : rows)
        EXPECT_EQ(refused(with(kException, {{"expires_at", row.expires_at}})), row.error) << row.expires_at;
    // The instant is parsed for checking only. The payload must carry the caller's own spelling,
    // so converting it to another offset or format on the way would break this.
    EXPECT_EQ(validate(with(kException, {{"expires_at", later}})).body.payload["expires_at"], later);
    EXPECT_TRUE(validate(kException).body.payload["expires_at"].is_null());
}

// The base passes first, which proves that its other fields are fine and that the refusals below
// come from the code alone. An underscore is allowed inside a code; a capital, a leading digit, a
// hyphen and an empty text are not.
TEST(StaffConsoleActions, ReasonCodesAreLowerCaseWords) {
    const json version = {{"kind", "revoke_extension_version"}, {"version_id", kUuid}, {"resource_version", 1},
                          {"reason_code", "policy_violation"}, {"reason", "r"}};
    EXPECT_EQ(refused(version), "passes");
    for (const char* code : {"Policy", "", "1policy", "policy-violation"})
        EXPECT_EQ(refused(with(version, {{"reason_code", code}})),
                  "invalid argument: The native admin revocation reason code is invalid.")
            << code;
}

TEST(StaffConsoleActions, TheBodyNamesTheActionAndSortsItsPayload) {
    // The reason is padded with spaces so that the check of the body further down shows the
    // trimmed text is what gets sent, not merely what gets measured.
    const auto request = validate(with(kTemporary, {{"reason", "  on call  "}}));
    const json body = json::parse(records::to_json(request.body));
    // The default json type of nlohmann keeps object keys sorted, so this comparison settles which
    // keys the body has, with none missing or added. It says nothing about the order in which they
    // were written.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "idempotency_key", "payload", "reason", "resource_id",
                                              "resource_type", "resource_version"}));
    // Written in byte order, not as read.
    EXPECT_EQ(body["payload"].dump(),
              R"({"duration_minutes":60,"permission":"admin.audit","scope_id":"*","scope_type":"global"})");
    // Parsing would sort the keys again, so the order is looked up in the raw text:
    // duration_minutes, the first of the payload keys in byte order, must follow the opening brace
    // directly.
    EXPECT_EQ(records::to_json(request.body).find(R"("payload":{"duration_minutes")") != std::string::npos, true);
    EXPECT_EQ(body["reason"], "on call");
    EXPECT_EQ(body["action"], "admin.permission.grant.non_financial_temporary");
    // The input's session_id becomes the resource the action is aimed at. It is moved and not
    // copied, which is why the payload above lists no session.
    EXPECT_EQ(body["resource_type"], "native_admin_session");
    EXPECT_EQ(body["resource_id"], kUuid);
    // This permission belongs to the kind of action and travels beside the body. It is not the one
    // being granted, which is "admin.audit" and sits in the payload.
    EXPECT_EQ(request.permission, "admin.identity");

    // The optional internal note is left out on purpose, to see how an unset field is sent.
    const auto contain = validate({{"kind", "contain_account"}, {"user_id", "5"}, {"resource_version", 9},
                                   {"public_reason", " paused "}, {"reason", "r"}});
    // An unset optional field is written as an explicit null and its key is kept. The user
    // identifier and version do not appear because they belong to the body around the payload.
    EXPECT_EQ(contain.body.payload.dump(), R"({"internal_note":null,"public_reason":"paused"})");
    EXPECT_EQ(contain.body.resource_version, 9u);

    // These kinds act on the system as a whole. Their input has no resource identifier or version,
    // so validation fills them in: a fixed name for each kind, and version 0.
    for (const auto& [input, id, permission] :
         {std::tuple{json{{"kind", "run_alert_drill"}, {"note", "n"}, {"reason", "r"}}, "security", "admin.security"},
          std::tuple{json{{"kind", "publish_catalog"}, {"reason", "r"}}, "catalog", "admin.catalog"}}) {
        const auto system = validate(input);
        EXPECT_EQ(system.body.resource_type, "system");
        EXPECT_EQ(system.body.resource_id, id);
        EXPECT_EQ(system.body.resource_version, 0u);
        EXPECT_EQ(system.permission, permission);
    }
    // A kind without fields of its own still sends an empty object, not null.
    EXPECT_EQ(validate(kDevice).body.payload, json::object());
    // A key the kind does not list never reaches validation.
    EXPECT_ANY_THROW(records::from_json<NativeAdminActionInput>(with(kDevice, {{"note", "x"}}).dump()));
}

// The key is a version 4 UUID without its hyphens, hence 32 lower-case hex digits. Counting
// without hyphens, the version digit is at index 12 (8 + 4) and the variant digit at index 16,
// where only 8, 9, a or b may stand. Since each validation draws a new key, a caller that wants to
// send the same key twice must keep the request it was given.
TEST(StaffConsoleActions, EveryValidationDrawsAFreshVersionFourKey) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string key = validate(kDevice).body.idempotency_key;
        // The length is asserted, ending the test on failure, because the lines below index into
        // the key at 12 and 16.
        ASSERT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        EXPECT_EQ(key[12], '4') << key;
        EXPECT_NE(std::string("89ab").find(key[16]), std::string::npos) << key;
        seen.insert(key);
    }
    // A repeated key would be absorbed by the set and leave it smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 20u);
    // Two validations of one input differ in the key alone: once it is copied across, the bodies
    // compare equal.
    auto a = validate(kDevice), b = validate(kDevice);
    b.body.idempotency_key = a.body.idempotency_key;
    EXPECT_EQ(a.body, b.body);
}

TEST(StaffConsoleActions, AStatusQueryNamesAGrantItsActionCanHave) {
    // The two bases stand for the two families of resource. A system resource has a fixed name and
    // version 0, while any other listed here has its own identifier and a version of at least 1.
    // The version rows below swap exactly these values.
    const NativeAdminActionStatusInput publish{kUuid, "catalog.publish", "system", "catalog", 0, kDigest};
    const NativeAdminActionStatusInput listing{kUuid, "extension.listing.revoke", "extension_listing", "8", 1, kDigest};
    // Works on a copy, so the const bases can be reused in every row.
    auto edit = [](NativeAdminActionStatusInput s, auto f) {
        f(s);
        return s;
    };
    const std::string version = "invalid argument: The native admin action status resource version is invalid.";
    // The checks depend on one another. The action decides which resource type is allowed, and for
    // a system resource also which name: "security" is the drill's name and is refused for
    // publishing. The type decides how an identifier is written: "8" suits a listing but not a
    // device, which needs a UUID.
    const struct {
        NativeAdminActionStatusInput input;
        std::string error;
    } rows[] = {
        {publish, "passes"},
        {listing, "passes"},
        {edit(publish, [](auto& s) { s.resource_version = 1; }), version},
        {edit(listing, [](auto& s) { s.resource_version = 0; }), version},
        {edit(publish, [](auto& s) { s.grant_id = "G"; }),
         "invalid argument: The native admin action grant identifier is invalid."},
        {edit(publish, [](auto& s) { s.action = "catalog.unpublish"; }),
         "invalid argument: The native admin action status type is invalid."},
        // The type is examined before the identifier.
        {NativeAdminActionStatusInput{kUuid, "security.alert.drill", "user", "x", 0, kDigest},
         "invalid argument: The native admin action status resource type is invalid."},
        {edit(publish, [](auto& s) { s.resource_id = "security"; }),
         "invalid argument: The native admin action status resource identifier is invalid."},
        {edit(listing, [](auto& s) { s.resource_id = "08"; }),
         "invalid argument: The native admin action resource identifier is invalid."},
        {NativeAdminActionStatusInput{kUuid, "security.device.revoke_one", "desktop_device", "8", 1, kDigest},
         "invalid argument: The native admin action resource identifier is invalid."},
        {edit(publish, [](auto& s) { s.payload_digest = std::string(63, 'a'); }),
         "invalid argument: The native admin action status payload digest is invalid."},
        {edit(publish, [](auto& s) { s.payload_digest = std::string(64, 'A'); }),
         "invalid argument: The native admin action status payload digest is invalid."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(error_of([&] { validate_native_admin_action_status_input(row.input); }, "passes"), row.error)
            << row.input.action << " " << row.input.resource_id << " " << row.input.resource_version;
}

TEST(StaffConsoleActions, AGrantIsCheckedAgainstItsStateTheRequestAndTheQuery) {
    // A grant is judged against the request it answers: it must repeat this request identifier,
    // and its verification link must lie on this origin.
    const account::NativeAdminRequestContext context{kRequestId, "inst", kOrigin};
    // The fields are given by position, so their order must follow the struct. The 2 and 0 are
    // approvals required and received, and the final nullopt is the result, which a pending grant
    // does not have yet.
    NativeAdminActionGrant pending{kRequestId, kUuid, "security.device.revoke_one", "desktop_device", kUuid, 3,
                                   kDigest, "pending", "lost laptop", 2, 0, "ACTN-1", kOrigin + "/account/actions?c=1",
                                   "2026-12-28T10:00:00Z", std::nullopt};
    // Once a grant is no longer pending, its code and link have to be gone, so both are cleared
    // here. The approval counts stay at 2 and 0; the approved and consumed rows pass with them,
    // which shows that the counts are not tied to the state.
    auto settled = [&](std::string state, std::optional<json> result = std::nullopt) {
        auto g = pending;
        g.state = std::move(state);
        g.user_code.reset();
        g.verification_uri.reset();
        g.result = std::move(result);
        return g;
    };
    auto edit = [](NativeAdminActionGrant g, auto f) {
        f(g);
        return g;
    };
    // Link rows each break one part of the address: host, port, path, fragment or user name; a
    // query is allowed, as pending shows. Code and link are both needed while pending. A result
    // must be an object and belongs to "consumed" alone. Required approvals are 1 or 2, and
    // received ones may equal but not exceed them, so 1 of 1 passes and 3 of 2 does not.
    const struct {
        NativeAdminActionGrant grant;
        bool passes;
    } rows[] = {
        {pending, true},
        {edit(pending, [&](auto& g) { g.verification_uri = "https://other.example/account/actions"; }), false},
        {edit(pending, [&](auto& g) { g.verification_uri = "https://account.zorvharbor.com:8443/account/a"; }), false},
        {edit(pending, [&](auto& g) { g.verification_uri = kOrigin + "/login/actions"; }), false},
        {edit(pending, [&](auto& g) { g.verification_uri = kOrigin + "/account/actions#x"; }), false},
        {edit(pending, [&](auto& g) { g.verification_uri = "https://eve@account.zorvharbor.com/account/a"; }), false},
        {edit(pending, [&](auto& g) { g.user_code.reset(); }), false},
        {edit(pending, [&](auto& g) { g.user_code = std::string(65, 'C'); }), false},
        {settled("approved"), true},
        {edit(settled("approved"), [&](auto& g) { g.user_code = "ACTN-1"; }), false},
        {settled("consumed", json::object()), true},
        {settled("consumed", json::array()), false},
        {settled("consumed"), false},
        {settled("denied", json::object()), false},
        {settled("withdrawn"), false},
        {settled("Denied"), false},
        {edit(pending, [&](auto& g) { g.approvals_received = 3; }), false},
        {edit(pending, [&](auto& g) { g.approvals_required = 0; }), false},
        {edit(pending, [&](auto& g) { g.approvals_required = 3; g.approvals_received = 0; }), false},
        {edit(pending, [&](auto& g) { g.approvals_required = 1; g.approvals_received = 1; }), true},
        {edit(pending, [&](auto& g) { g.payload_digest = std::string(64, 'A'); }), false},
        {edit(pending, [&](auto& g) { g.request_id = kUuid; }), false},
        {edit(pending, [&](auto& g) { g.id = "5"; }), false},
        {edit(pending, [&](auto& g) { g.reason = " "; }), false},
        {edit(pending, [&](auto& g) { g.reason = std::string(256, 'r'); }), false},
        {edit(pending, [&](auto& g) { g.expires_at = "tomorrow"; }), false},
    };
    for (const auto& row : rows) {
        const std::string error = error_of([&] { validate_native_admin_action_grant(row.grant, context); }, "passes");
        // Every refusal has the same text, without the "invalid argument: " prefix used for bad
        // input, so the message cannot tell which rule fired. For that reason the rows stay close
        // to a grant that passes.
        EXPECT_EQ(error, row.passes ? "passes" : "The native admin action grant response is invalid.")
            << row.grant.state << " " << row.grant.verification_uri.value_or("-") << " " << row.grant.approvals_required
            << "/" << row.grant.approvals_received;
    }
    // After a status query the grant is the one asked about, digest included.
    const NativeAdminActionStatusInput asked{kUuid, pending.action, pending.resource_type, kUuid, 3, kDigest};
    // The query is passed as an optional pointer. The table above leaves it out, so there a grant
    // is checked only against its state and the request.
    EXPECT_NO_THROW(validate_native_admin_action_grant(pending, context, &asked));
    // Each changed grant is still well formed: another valid digest, another version, another
    // UUID. It is refused only because it no longer matches the query.
    for (auto changed : {edit(pending, [](auto& g) { g.payload_digest = std::string(64, 'b'); }),
                         edit(pending, [](auto& g) { g.resource_version = 4; }),
                         edit(pending, [](auto& g) { g.id = "1b4e28ba-2fa1-41d2-883f-0016d3cca428"; })})
        EXPECT_EQ(error_of([&] { validate_native_admin_action_grant(changed, context, &asked); }),
                  "The native admin action grant response is invalid.");
}

TEST(StaffConsoleActions, AGrantReadsStrictlyAndWritesEveryKey) {
    // The answer has 13 keys and leaves out user_code and verification_uri, which may be absent
    // when a grant is read.
    const json answer = {{"request_id", kRequestId}, {"id", kUuid}, {"action", "catalog.publish"},
                         {"resource_type", "system"}, {"resource_id", "catalog"}, {"resource_version", 0},
                         {"payload_digest", kDigest}, {"state", "consumed"}, {"reason", "r"},
                         {"approvals_required", 1}, {"approvals_received", 1}, {"expires_at", "2026-12-28T10:00:00Z"},
                         {"result", {{"z", 1}, {"a", 2}}}};
    const auto grant = records::from_json<NativeAdminActionGrant>(answer.dump());
    const json written = json::parse(records::to_json(grant));
    // Writing gives all 15 fields, the two absent ones included. The lookups that follow rely on
    // this, because indexing a const json object requires the key to exist.
    EXPECT_EQ(written.size(), 15u);
    EXPECT_TRUE(written["user_code"].is_null());
    EXPECT_TRUE(written["verification_uri"].is_null());
    EXPECT_EQ(written["result"], answer["result"]);
    // Strict reading refuses an unknown key, a fraction-typed 2.0 where an integer belongs,
    // 4294967296, which is one more than 32 unsigned bits hold, and a negative version. The last
    // patch removes the state, because null deletes a key in a merge patch.
    for (const json& bad : {with(answer, {{"extra", 1}}), with(answer, {{"approvals_required", 2.0}}),
                            with(answer, {{"approvals_required", 4294967296ULL}}),
                            with(answer, {{"resource_version", -1}}), with(answer, {{"state", nullptr}})})
        EXPECT_ANY_THROW(records::from_json<NativeAdminActionGrant>(bad.dump())) << bad;
}

// The shared records table lists every kind with its count of keys; each valid input of that
// size goes through, names its action and permission, and loses its read without any one key.
TEST(StaffConsoleActions, EveryKindOfTheRecordsTableValidatesToItsAction) {
    const json rv = 1;
    // Rows follow the order of the shared table. The key count includes the reason, which the loop
    // adds, but not the kind: revoke_device has device_id, resource_version and reason, so 3.
    // Optional fields are filled in too, otherwise the count would fall short. A new kind needs a
    // row here at the same position.
    const struct {
        const char* kind;
        std::size_t keys;
        json fields;
        const char* action;
        const char* permission;
    } rows[] = {
        {"update_user_status", 4, {{"user_id", "1"}, {"resource_version", rv}, {"status", "closed"}},
         "identity.user.status.update", "admin.identity"},
        {"revoke_device", 3, {{"device_id", kUuid}, {"resource_version", rv}}, "security.device.revoke_one",
         "admin.identity"},
        {"revoke_admin_session", 3, {{"session_id", kUuid}, {"resource_version", rv}},
         "security.admin_session.revoke", "admin.identity"},
        {"transition_incident", 5,
         {{"incident_id", kUuid}, {"resource_version", rv}, {"transition", "acknowledge"}, {"note", "n"}},
         "security.incident.transition", "admin.security"},
        {"contain_account", 5, {{"user_id", "1"}, {"resource_version", rv}, {"public_reason", "p"}, {"internal_note", "i"}},
         "security.global_containment", "admin.security"},
        {"restore_account", 5, {{"user_id", "1"}, {"resource_version", rv}, {"public_reason", "p"}, {"internal_note", "i"}},
         "security.global_restoration", "admin.security"},
        {"grant_temporary_permission", 7,
         {{"session_id", kUuid}, {"resource_version", rv}, {"permission", "admin.audit"}, {"scope_type", "global"},
          {"scope_id", "*"}, {"duration_minutes", 5}},
         "admin.permission.grant.non_financial_temporary", "admin.identity"},
        {"grant_financial_or_permanent_permission", 9,
         {{"user_id", "1"}, {"resource_version", rv}, {"native_admin_session_id", kUuid}, {"permission", "admin.finance"},
          {"scope_type", "global"}, {"scope_id", "*"}, {"duration_minutes", 5}, {"permanent", false}},
         "admin.permission.grant.financial_or_permanent", "admin.identity"},
        {"revoke_permission", 3, {{"grant_id", kUuid}, {"resource_version", rv}}, "admin.permission.revoke",
         "admin.identity"},
        {"run_alert_drill", 2, {{"note", "n"}}, "security.alert.drill", "admin.security"},
        {"retry_extension_pipeline", 3, {{"submission_id", "1"}, {"resource_version", rv}}, "extension.pipeline.retry",
         "admin.extensions"},
        {"request_extension_changes", 4, {{"submission_id", "1"}, {"resource_version", rv}, {"notes", "n"}},
         "extension.submission.request_changes", "admin.extensions"},
        {"reject_extension_submission", 4, {{"submission_id", "1"}, {"resource_version", rv}, {"notes", "n"}},
         "extension.submission.reject", "admin.extensions"},
        {"approve_publish_extension", 4, {{"submission_id", "1"}, {"resource_version", rv}, {"notes", "n"}},
         "extension.submission.approve_publish", "admin.extensions"},
        {"grant_extension_review_exception", 6,
         {{"submission_id", "1"}, {"resource_version", rv}, {"code", "c"}, {"justification", "j"},
          {"expires_at", "2999-01-01T00:00:00Z"}},
         "extension.review_exception.grant", "admin.extensions"},
        {"revoke_extension_review_exception", 3, {{"exception_id", "1"}, {"resource_version", rv}},
         "extension.review_exception.revoke", "admin.extensions"},
        {"revoke_extension_version", 4, {{"version_id", kUuid}, {"resource_version", rv}, {"reason_code", "abuse"}},
         "extension.version.revoke", "admin.extensions"},
        {"revoke_extension_listing", 4, {{"listing_id", "1"}, {"resource_version", rv}, {"reason_code", "abuse"}},
         "extension.listing.revoke", "admin.extensions"},
        {"publish_catalog", 1, json::object(), "catalog.publish", "admin.catalog"},
    };
    // The loop below walks the shared table by index alongside the rows, so unequal lengths must
    // stop the test before an index runs past the end.
    ASSERT_EQ(std::size(rows), native_admin_action_kinds().size());
    std::size_t i = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(native_admin_action_kinds()[i++].tag, row.kind);
        json input = row.fields;
        input["kind"] = row.kind;
        input["reason"] = "r";
        // One is taken off for the kind, which is not among the counted keys. For publish_catalog,
        // whose fields are empty, only the reason remains and the count is 1.
        EXPECT_EQ(input.size() - 1, row.keys) << row.kind;
        const auto request = validate(input);
        EXPECT_EQ(request.body.action, row.action);
        EXPECT_EQ(request.permission, row.permission) << row.kind;
        for (const auto& [key, value] : input.items()) {
            // Fields are matched by name, whatever the kind. A new optional field has to be added
            // to this list, or the loop will expect its absence to throw.
            if (key == "kind" || key == "internal_note" || key == "native_admin_session_id" ||
                key == "duration_minutes" || key == "expires_at")
                continue;  // optional where they stand
            // The key is erased from a copy, since erasing from input would invalidate the
            // iteration over it.
            json missing = input;
            missing.erase(key);
            // Only the read is run here, so a missing key has to be caught by the record reader
            // itself, before any validation rule could see it.
            EXPECT_ANY_THROW(records::from_json<NativeAdminActionInput>(missing.dump())) << row.kind << " " << key;
        }
    }
}

}  // namespace
}  // namespace qm::staff_console
