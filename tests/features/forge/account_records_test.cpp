// The forge account records exchanged with the front end: written key order and null for what
// is absent, the sign-in completion request's reading rules (object and array forms), and the
// branch-protection rules' defaults.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/forge/account_records.hpp"

namespace qm::forge {
namespace {

// The reader's bare text (without the position), or "" when the read succeeds.
template <class T>
std::string failure(const char* text) {
    // The parsed record is thrown away, since a case needs only the outcome. ReadError is the one
    // type caught here: any other exception leaves the helper and fails the test instead of
    // passing for a read error.
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The comparison is on whole strings, so moving a field in a record's declaration breaks this test
// even when the values are unchanged. Spaces between tokens would break it too.
TEST(ForgeAccountRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    // The two nullopt values are note and expires_at. Both must show up as null inside the nested
    // account object, not vanish from it.
    forge::ForgeAccount amy{"acc-1", ForgeKind::gitea, "git.example", "amy", "Work", std::nullopt, std::nullopt,
                                 true};
    // Numbers are picked at their edges: days_until_expiry is written as -3 once the date has
    // passed, and the asset size 18446744073709551615 is 2^64 - 1, which a signed 64-bit integer
    // cannot hold and a double would round. Default-built records show that empty lists are
    // written as [] and not as null.
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {records::to_json(ForgeAccountHealth{amy, true, false, std::nullopt, 2}),
         R"({"account":)"
         R"({"id":"acc-1","provider":"gitea","host":"git.example","username":"amy","label":"Work","note":null,"expires_at":null,"oauth":true},)"
         R"("token_present":true,"is_active_for_host":false,"days_until_expiry":null,"repo_override_count":2})"},
        {records::to_json(ForgeAccountHealth{amy, false, true, -3, 0}),
         R"({"account":)"
         R"({"id":"acc-1","provider":"gitea","host":"git.example","username":"amy","label":"Work","note":null,"expires_at":null,"oauth":true},)"
         R"("token_present":false,"is_active_for_host":true,"days_until_expiry":-3,"repo_override_count":0})"},
        {records::to_json(RepoIdentityRow{"/r", "acc-1", "Work", ForgeKind::bitbucket, "bitbucket.org", "amy"}),
         R"({"repo_path":"/r","account_id":"acc-1","account_label":"Work","provider":"bitbucket",)"
         R"("host":"bitbucket.org","username":"amy"})"},
        {records::to_json(ForgejoDetectResult{"forgejo", true, "7.0.1", {}}),
         R"({"detected_kind":"forgejo","is_forgejo":true,"version":"7.0.1",)"
         R"("config":{"accounts":[],"active_per_host":{},"repo_identities":[]}})"},
        {records::to_json(OAuthFlowResult{}),
         R"({"exchanged":false,"timed_out":false,"state_ok":false,"account":null,"message":null})"},
        {records::to_json(OAuthFlowResult{true, false, true, ForgeAccountRef{"acc-1", "gitlab.com", ForgeKind::gitlab, "amy"},
                                          std::nullopt}),
         R"({"exchanged":true,"timed_out":false,"state_ok":true,)"
         R"("account":{"account_id":"acc-1","host":"gitlab.com","provider":"gitlab","username":"amy"},"message":null})"},
        {records::to_json(ReleaseAsset{-1, "app.tar.gz", 18446744073709551615ull, "u", "b", "application/gzip"}),
         R"({"id":-1,"name":"app.tar.gz","size":18446744073709551615,"url":"u","browser_download_url":"b",)"
         R"("content_type":"application/gzip"})"},
        {records::to_json(BranchProtection{}),
         R"({"enforce_admins":false,"require_pr_reviews":false,"required_approving_review_count":0,)"
         R"("require_code_owner_reviews":false,"allow_force_push":false,"allow_deletion":false,)"
         R"("required_status_checks":[],"strict_status_checks":false,"required_reviewers":[],"auto_merge_enabled":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(ForgeAccountRecords, SignInCompletionRequest) {
    // The port 65535 is the largest a u16 holds, timeout_secs is an explicit null and must read as
    // nullopt, and the unknown key "x" must be passed over without an error.
    const auto full = records::from_value<OAuthCompleteReq>(nlohmann::json::parse(
        R"({"provider":"github","host":"github.com","client_id":"c","client_secret":"s","redirect_uri":"r",)"
        R"("code_verifier":"v","port":65535,"account_id":"a","label":"l","username":"u","timeout_secs":null,"x":1})"));
    // The extra parentheses keep the commas inside the braces from being taken as further macro
    // arguments.
    EXPECT_EQ(full, (OAuthCompleteReq{ForgeKind::github, "github.com", "c", "s", "r", "v", 65535, "a", "l", "u",
                                      std::nullopt}));
    // The client secret is for the token exchange: it never goes out again.
    EXPECT_EQ(records::to_json(full).find("client_secret"), std::string::npos);

    // Values are checked as they are met and missing fields afterwards: {"port":70000} lacks the
    // provider and host too, yet the range error is what comes back. A repeated key is refused
    // even when both values agree. In the array form nine entries reach label and leave off just
    // username and timeout_secs, so they read; eight stop short of label and fail.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<OAuthCompleteReq>(R"({"provider":"gitlab","client_id":"c","redirect_uri":"r","code_verifier":"v",)"
                                   R"("port":1,"account_id":"a"})"),
         "missing field `host`"},
        {failure<OAuthCompleteReq>(R"({"provider":"forgejo"})"),
         "unknown variant `forgejo`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {failure<OAuthCompleteReq>(R"({"provider":"GitLab"})"),
         "unknown variant `GitLab`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {failure<OAuthCompleteReq>(R"({"port":70000})"), "invalid value: integer `70000`, expected u16"},
        {failure<OAuthCompleteReq>(R"({"timeout_secs":-5})"), "invalid value: integer `-5`, expected u64"},
        {failure<OAuthCompleteReq>(R"({"host":"h","host":"h"})"), "duplicate field `host`"},
        // the array form: the optional fields at the end may be left off
        {failure<OAuthCompleteReq>(R"(["gitlab","h","c",null,"r","v",1,"a","l"])"), ""},
        {failure<OAuthCompleteReq>(R"(["gitlab","h","c",null,"r","v",1,"a"])"),
         "invalid length 8, expected struct OAuthCompleteReq with 11 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ForgeAccountRecords, BranchProtectionRules) {
    // The key "allow_force_pushes" differs from the real field by its ending. It is ignored as
    // unknown, so its false must not overwrite the true read from "allow_force_push".
    const auto some = records::from_value<BranchProtection>(
        nlohmann::json::parse(R"({"allow_force_push":true,"required_reviewers":["amy"],"allow_force_pushes":false})"));
    // Starting from a default record makes the comparison cover the untouched fields as well:
    // whatever the JSON left out must equal the declared default.
    BranchProtection expected;
    expected.allow_force_push = true;
    expected.required_reviewers = {"amy"};
    EXPECT_EQ(some, expected);

    // Both {} and a three-entry array read without error, because the fields left out fall back to
    // their defaults. Types are not converted: 1 is no boolean, and 2.0 is no integer even though
    // its value is whole. An element of the wrong type inside a list fails the whole read.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<BranchProtection>("{}"), ""},
        {failure<BranchProtection>(R"({"allow_deletion":true,"allow_deletion":true})"), "duplicate field `allow_deletion`"},
        {failure<BranchProtection>(R"({"enforce_admins":1})"), "invalid type: integer `1`, expected a boolean"},
        {failure<BranchProtection>(R"({"required_approving_review_count":2.0})"),
         "invalid type: floating point `2.0`, expected i64"},
        {failure<BranchProtection>(R"({"required_status_checks":[1]})"),
         "invalid type: integer `1`, expected a string"},
        {failure<BranchProtection>(R"([true,true,2])"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::forge
