// What the guardrail commands write to the audit trail.
#include "features/security/commands/guardrail_commands.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/records/record.hpp"
#include "features/security/audit.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "temp_env.hpp"

namespace qm::security::commands {
namespace {
using call::Json;

// The policy cache, the rule cache and the push confirmations outlive a test object, so they are
// cleared on both sides of each test. The constructor body runs after env_ is built and the
// destructor body before env_ is torn down, so both resets happen while the temporary environment
// is in place.
class GuardrailAudit : public ::testing::Test {
protected:
    GuardrailAudit() {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }
    ~GuardrailAudit() override {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }
    // The "detail" text of every line of today's audit file, as written.
    std::vector<std::string> written_details() {
        std::vector<std::string> out;
        auto days = security::list_audit_days();
        // Without an audit file there is no newest day to index, so an empty trail gives an empty
        // list.
        if (days.empty()) return out;
        std::istringstream lines(test::read_file(env_.program_data_dir() / "audit" / (days[0] + ".jsonl")));
        for (std::string line; std::getline(lines, line);) {
            // The search text is 10 characters long, so the value starts at at + 10, and taking 11
            // off the length also drops the brace that closes the entry. For {"a":1,"detail":{}}
            // at is 6 and the size 19, which leaves 2 characters, {}. This relies on detail being
            // the last key of the line. A line without one is returned whole, so it shows up in a
            // failed comparison.
            auto at = line.find(",\"detail\":");
            out.push_back(at == std::string::npos ? line : line.substr(at + 10, line.size() - at - 11));
        }
        return out;
    }

    test::TempEnv env_;
};

// Records go into the trail as their field tables write them: keys in declared order.
TEST_F(GuardrailAudit, RecordDetailsKeepTheirFieldOrder) {
    security::RepoPolicy policy;
    policy.confirm_before_push = true;
    auto set = test::call_body("sec_policy_set_repo", sec_policy_set_repo,
                               {{"repo", "/r"}, {"policy", Json::parse(records::to_json(policy))}});
    ASSERT_TRUE(set.ok) << set.value;

    // With confirm_before_push set and confirmed false the push is withheld, yet the call itself
    // succeeds: a refusal is a normal answer of this command, not an error.
    auto check = test::call_body("sec_check_push", sec_check_push,
                                 {{"path", "/r"}, {"branch", "x"}, {"force", false}, {"confirmed", false}});
    ASSERT_TRUE(check.ok) << check.value;
    // Evaluated again with the same arguments, to get the decision record that the command should
    // have written. It must hold a value before it is dereferenced below.
    auto decision = security::evaluate_push_policy("/r", "x", false, false);
    ASSERT_TRUE(decision);

    const std::string policy_text = records::to_json(policy);
    const std::string decision_text = records::to_json(*decision);
    // Makes sure the order test can fail at all: with sorted keys, block_push_to_main would come
    // before read_only.
    ASSERT_TRUE(policy_text.starts_with(R"({"read_only":)")) << policy_text;
    // Comparing the whole list also fixes the count: one entry for setting the policy, one for the
    // check, and none from the direct evaluation above.
    EXPECT_EQ(written_details(), (std::vector<std::string>{policy_text, decision_text}));
}

// A rule kept for a repository holds whichever way its path is spelled, also when the rule was
// stored under another spelling; a path cut short by a NUL character is refused, not looked up.
TEST_F(GuardrailAudit, EverySpellingOfARepositoryMeetsItsRules) {
    namespace fs = std::filesystem;
    // The temporary root may itself lie behind a link. Expected keys are compared with resolved
    // paths, so the base is resolved first.
    const fs::path base = fs::canonical(env_.root());
    fs::create_directories(base / "R");
    fs::create_directories(base / "S");
    // Has to exist so that the spelling x/../R can be walked on disk.
    fs::create_directories(base / "x");
    fs::create_directory_symlink(base / "R", base / "link-to-R");
    const std::string r = (base / "R").string();
    const std::string s = (base / "S").string();
    const std::string spellings[] = {
        r, r + "/", r + "/.", r + "//", (base / "x/../R").string(), (base / "link-to-R").string(),
    };

    security::RepoPolicy read_only;
    read_only.read_only = true;
    auto set = test::call_body("sec_policy_set_repo", sec_policy_set_repo,
                               {{"repo", r + "/"}, {"policy", Json::parse(records::to_json(read_only))}});
    ASSERT_TRUE(set.ok) << set.value;
    // Stored from r + "/", the rule is listed under r, without the slash.
    EXPECT_EQ(set.value["repo_policies"], (Json{{r, Json::parse(records::to_json(read_only))}}));

    // S's rule as an earlier version stored it: under a spelling with a trailing slash.
    security::PolicySet old = security::load_policy_set();
    // Editing the set directly goes around sec_policy_set_repo, which would have stored the key
    // without its slash, as the check above shows.
    old.repo_policies[s + "/"].read_only = true;
    security::save_policy_set(old);

    for (const auto& spelling : spellings) {
        // The push comes already confirmed, so a refusal here also shows that a confirmation does
        // not waive read-only.
        auto check = test::call_body("sec_check_push", sec_check_push,
                                     {{"path", spelling}, {"branch", "x"}, {"force", false}, {"confirmed", true}});
        ASSERT_TRUE(check.ok) << spelling << ": " << check.value;
        EXPECT_EQ(check.value["allow"], false) << spelling;
        EXPECT_EQ(check.value["error"]["reasons"], Json::array({"Repo is marked read-only."})) << spelling;
        auto got = test::call_body("sec_policy_get_repo", sec_policy_get_repo, {{"repo", spelling}});
        EXPECT_EQ(got.value["read_only"], true) << spelling;
        auto view = test::call_body("sec_push_protection_get", sec_push_protection_get, {{"repo", spelling}});
        EXPECT_EQ(view.value["read_only"], true) << spelling;
        // The view names the repository by its canonical path, not by the spelling it was asked
        // with.
        EXPECT_EQ(view.value["repo"], r) << spelling;
    }
    auto old_entry = test::call_body("sec_check_push", sec_check_push,
                                     {{"path", s}, {"branch", "x"}, {"force", false}, {"confirmed", true}});
    EXPECT_EQ(old_entry.value["allow"], false) << old_entry.value;

    // Lifting S's rule through the push-protection view lifts it for good.
    auto view = test::call_body("sec_push_protection_get", sec_push_protection_get, {{"repo", s}}).value;
    // The view is sent back as it was read with one field changed, so the other settings keep
    // their values.
    view["read_only"] = false;
    auto lifted = test::call_body("sec_push_protection_set", sec_push_protection_set, {{"repo", s + "//"}, {"view", view}});
    ASSERT_TRUE(lifted.ok) << lifted.value;
    EXPECT_EQ(lifted.value["read_only"], false);
    // Asked under the spelling the old entry was stored with. If the change had gone to a second
    // entry beside it, the old rule could still answer here.
    EXPECT_EQ(security::repo_policy_for(s + "/").read_only, false);

    // The NUL is added as a counted one-character string, because a plain literal would end at it.
    // Code that reads the path as a C string would see just r, a repository that has a rule.
    const std::string cut = r + std::string(1, '\0') + "/elsewhere";
    // Each row holds a command, arguments carrying the cut path, and the argument name the error
    // has to blame.
    const struct {
        const char* name;
        call::BodyFn body;
        Json args;
        const char* key;
    } refused[] = {
        {"sec_check_push", sec_check_push, {{"path", cut}, {"force", false}, {"confirmed", true}}, "path"},
        {"sec_policy_get_repo", sec_policy_get_repo, {{"repo", cut}}, "repo"},
        {"sec_policy_set_repo", sec_policy_set_repo, {{"repo", cut}, {"policy", Json::object()}}, "repo"},
        {"sec_push_protection_get", sec_push_protection_get, {{"repo", cut}}, "repo"},
        {"sec_secrets_scan_repo", sec_secrets_scan_repo, {{"path", cut}, {"maxFiles", 10}}, "path"},
        {"sec_audit_export", sec_audit_export, {{"dest", cut}}, "dest"},
    };
    for (const auto& c : refused) {
        auto out = test::call_body(c.name, c.body, c.args);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.value, Json(fmt::format("invalid args `{}` for command `{}`: a path cannot contain a NUL character",
                                              c.key, c.name)));
    }
    // One entry per repository, under its canonical spelling; nothing under the cut path.
    std::vector<std::string> keys;
    for (const auto& [key, policy] : security::load_policy_set().repo_policies) keys.push_back(key);
    // S stays listed although its rule was lifted: its entry now stands under s instead of s +
    // "/".
    EXPECT_EQ(keys, (std::vector<std::string>{r, s}));
}

}  // namespace
}  // namespace qm::security::commands
