// The staff console's wire records: the service's answers refuse keys they do not know, the
// stored session and the error body skip them, and an action input refuses every key that is not
// its own kind's.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {
namespace {

// Turns the outcome of a parse into text that a table can compare: an empty string when the input
// is accepted, otherwise the reader's message. Only ReadError is caught, so another exception
// leaves the helper and fails the running test.
template <class T>
std::string failure(const char* text) {
    // The parsed value is dropped, because the rows using this helper check acceptance or the
    // message, not the contents.
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The closing brace is left off on purpose, so a test can append either "}" or one more key. Used
// as it stands it is not valid JSON.
constexpr const char* kRule =
    R"({"id":"r1","name":"n","action":"block","methods":["GET"],"priority":-1,"enabled":true,"hit_count":3)";

// The messages are compared whole, including the list of accepted keys and its order. Adding,
// renaming or reordering a field of one of these records therefore means changing the expected
// text here as well.
TEST(StaffConsoleWireRecords, WhatEachReaderRequiresAndRefuses) {
    // Written out in full because kRule already ends with hit_count. All three rule texts leave
    // out expires_at and last_matched_at, so the accepted one also shows that those two keys may
    // be absent.
    const std::string rule_without_hits =
        R"({"id":"r1","name":"n","action":"block","methods":[],"priority":1,"enabled":true})";
    const std::string rule_with_extra = std::string(kRule) + R"(,"owner":"x"})";
    const std::string rule_ok = std::string(kRule) + "}";
    // Every row is parsed while the array is being built, and an empty expected text means the
    // input must be accepted. The number 4294967296 is 2^32, one more than a u32 can hold, so it
    // must be refused and not wrapped to 0.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<NativeAdminFirewallRule>(rule_ok.c_str()), ""},
        {failure<NativeAdminFirewallRule>(rule_without_hits.c_str()), "missing field `hit_count`"},
        {failure<NativeAdminFirewallRule>(rule_with_extra.c_str()),
         "unknown field `owner`, expected one of `id`, `name`, `action`, `methods`, `priority`, `enabled`, "
         "`expires_at`, `hit_count`, `last_matched_at`"},
        {failure<NativeAdminFirewallOffender>(
             R"({"id":"o","ip_address":"1.2.3.4","threat_score":1.5,"blocked":false,"permanent":false})"),
         "invalid type: floating point `1.5`, expected i64"},
        // the error body: request_id may be missing, extra keys are skipped
        {failure<AdminErrorProjection>(R"({"code":"forbidden","message":"m","retryable":false,"trace":"t"})"), ""},
        {failure<AdminErrorProjection>(R"({"code":"forbidden","message":"m"})"), "missing field `retryable`"},
        // the stored session skips what a newer build added; the service's grant does not
        {failure<NativeAdminActor>(R"({"id":"a","display_name":"A","email":"e","permissions":[],"avatar":"x"})"), ""},
        {failure<SessionGrant>(R"({"state":"approved","extra":1})"),
         "unknown field `extra`, expected one of `state`, `session_id`, `access_token`, `refresh_token`, "
         "`access_expires_at`, `refresh_expires_at`, `actor`, `device`, `permissions`"},
        {failure<ChallengeStatusResponse>(R"({"state":"pending","challenge_id":"c","expires_at":"t",)"
                                          R"("interval_seconds":5,"approvals_required":2,"approvals_received":0,)"
                                          R"("request_id":"q"})"),
         ""},
        {failure<ChallengeCreateResponse>(R"({"state":"pending","approvals_required":4294967296})"),
         "invalid value: integer `4294967296`, expected u32"},
        {failure<NativeAdminPageResponse<NativeAdminAuditEvent>>(
             R"({"request_id":"q","page":{"items":[{"event_id":"e","occurred_at":"t","action":"a",)"
             R"("request_id":"q","result":"ok"}]}})"),
         ""},
        {failure<NativeAdminPageResponse<NativeAdminSecurityIncident>>(R"({"request_id":"q","page":{"items":[],"total":0}})"),
         "unknown field `total`, expected `items` or `next_cursor`"},
        {failure<NativeAdminExtensionSubmissionDetail>(R"({"request_id":"q","source":null})"),
         "invalid type: null, expected struct NativeAdminExtensionSource"},
        {failure<NativeAdminCatalogHealth>(R"({"request_id":"q","generated_at":"t","status":"ok",)"
                                           R"("audiences_in_sync":true,"active_revocations":0,"public":null})"),
         ""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every row that differs.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The kind decides which record the remaining keys are read into, and so which keys are allowed
// and required.
TEST(StaffConsoleWireRecords, ActionInputKindsAndTheirKeys) {
    // Here "note" comes before "kind", so the reader cannot rely on the kind being the first key.
    const auto drill = records::from_json<NativeAdminActionInput>(R"({"note":"n","kind":"run_alert_drill","reason":"r"})");
    // Comparing with the whole variant checks both the chosen alternative and its values, which
    // are given by position: the note, then the reason.
    EXPECT_EQ(drill, NativeAdminActionInput(RunAlertDrill{"n", "r"}));
    const auto contain = records::from_json<NativeAdminActionInput>(
        R"({"kind":"contain_account","user_id":"u","resource_version":7,"public_reason":"p","reason":"r"})");
    // The nullopt stands for an optional value that the input does not mention; its absence must
    // not be an error.
    EXPECT_EQ(contain, NativeAdminActionInput(ContainAccount{"u", 7, "p", std::nullopt, "r"}));

    // A key that other kinds accept is still refused: contain_account takes user_id,
    // publish_catalog does not. Kinds are matched with case, so a capital P makes an unknown
    // variant. The listing row also lacks listing_id, yet the message must name the unknown key.
    // The wording follows the number of accepted keys: one is named alone, while longer lists
    // start with "one of".
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<NativeAdminActionInput>(R"({"kind":"publish_catalog","reason":"r","user_id":"u"})"),
         "unknown field `user_id`, expected `reason`"},
        {failure<NativeAdminActionInput>(R"({"kind":"Publish_catalog","reason":"r"})"),
         "unknown variant `Publish_catalog`, expected one of `update_user_status`, `revoke_device`, "
         "`revoke_admin_session`, `transition_incident`, `contain_account`, `restore_account`, "
         "`grant_temporary_permission`, `grant_financial_or_permanent_permission`, `revoke_permission`, "
         "`run_alert_drill`, `retry_extension_pipeline`, `request_extension_changes`, "
         "`reject_extension_submission`, `approve_publish_extension`, `grant_extension_review_exception`, "
         "`revoke_extension_review_exception`, `revoke_extension_version`, `revoke_extension_listing`, "
         "`publish_catalog`"},
        {failure<NativeAdminActionInput>(R"({"reason":"r"})"), "missing field `kind`"},
        {failure<NativeAdminActionInput>(R"({"kind":"revoke_device","device_id":"d","reason":"r"})"),
         "missing field `resource_version`"},
        {failure<NativeAdminActionInput>(R"({"kind":"revoke_extension_listing","version_id":"v","resource_version":1,)"
                                         R"("reason_code":"c","reason":"r"})"),
         "unknown field `version_id`, expected one of `listing_id`, `resource_version`, `reason_code`, `reason`"},
        {failure<NativeAdminActionInput>(R"({"kind":"grant_financial_or_permanent_permission","user_id":"u",)"
                                         R"("resource_version":1,"permission":"p","scope_type":"t","scope_id":"i",)"
                                         R"("permanent":true,"reason":"r"})"),
         ""},
        {failure<NativeAdminActionStatusInput>(R"({"grant_id":"g","kind":"x"})"),
         "unknown field `kind`, expected one of `grant_id`, `action`, `resource_type`, `resource_id`, "
         "`resource_version`, `payload_digest`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(StaffConsoleWireRecords, StoredSessionAndGrantRoundTrip) {
    // The values are filled in by position. Most of the strings differ from each other, so two
    // swapped fields would show up in the checks below.
    const ActiveSession session{"s", "at", "rt", "t1", "t2", "t0", {"a", "Amy", "a@x", {"admin.identity"}},
                                {"d", "laptop", "linux", "active", "t0"}, {"admin.identity"}, "inst"};
    const std::string stored = records::to_json(session);
    // Pins the names and the order of the first three keys; the text is printed on failure because
    // starts_with alone would only report false.
    EXPECT_TRUE(stored.starts_with(R"({"session_id":"s","access_token":"at","refresh_token":"rt",)")) << stored;
    // Equality covers the whole session, so a field lost by either the writer or the reader fails
    // here.
    EXPECT_EQ(records::from_json<ActiveSession>(stored), session);

    // Only state and result are set, which makes the written text show how untouched fields look:
    // some as null, expires_at as an empty string, and none of those checked left out.
    NativeAdminActionGrant grant;
    grant.state = "consumed";
    // The result is free-form JSON kept as a parsed value, not as text. Object keys come back
    // sorted and 1.50 is written as 1.5, so the original spelling cannot be recovered.
    grant.result = nlohmann::json::parse(R"({"z":1,"a":[1.50,2]})");
    const std::string written = records::to_json(grant);
    EXPECT_TRUE(written.ends_with(R"("user_code":null,"verification_uri":null,"expires_at":"","result":{"a":[1.5,2],"z":1}})"))
        << written;
    // Reading the nulls back must give the same unset fields, or the two grants would differ.
    EXPECT_EQ(records::from_json<NativeAdminActionGrant>(written), grant);
}

}  // namespace
}  // namespace qm::staff_console
