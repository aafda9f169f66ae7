// The Security view over the fixture repositories: a push-protection switch, a compliance scan,
// a release cut with its changelog and tag, the commit timeline and the audit trail, a
// repository's own rules and the team rules, each checked against what the native side, the
// settings files and git report.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

using SecurityFlow = WindowTest;

// The steps form one chain on alpha and can't be reordered freely: the audit check at the end
// looks for the change made by the switch at the start, and the timeline check counts the commit
// that the release cut adds.
TEST_F(SecurityFlow, PoliciesScansReleaseCutTimelineAndAudit) {
    const std::string alpha = (code_ / "alpha").string();
    // The remote is a directory under the test's own root, so the tag push further down needs no
    // network and its result can be read straight from the remote.
    GitRepo origin(env_.root() / "alpha-origin.git", true);
    alpha_->git({"remote", "add", "origin", origin.path().string()});
    alpha_->git({"push", "-q", "origin", "main"});
    // Committed after the push, so origin's main doesn't have this commit. The file has to be in
    // alpha before the scan runs, as it holds the number the scan must find.
    alpha_->commit_file("pay.txt", "card 4111 1111 1111 1111\n", "Add a test card");

    ASSERT_TRUE(wd_->click("#nav-security"));
    // A select can only take a value that one of its options has, so the list must be filled
    // before alpha is chosen.
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute("return [...document.querySelectorAll('select[aria-label=\"Repository\"] option')].length;") == 3;
    }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"select[aria-label=\"Repository\"]", alpha})) == true);

    // A push-protection switch reaches the stored policy.
    const std::string ask = "[role=switch][aria-label=\"Require signed commits in alpha\"]";
    // The selector goes in as an argument instead of being spliced into the script, so its quotes
    // need no escaping. The double negation turns the element or null into a plain boolean to
    // compare with true.
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({ask})) == true; }));
    ASSERT_TRUE(wd_->click(ask));
    // Asks the native side, not the switch's look, and polls because the click may return before
    // the policy is stored.
    ASSERT_TRUE(wait_for([&] { return invoke_ok("sec_push_protection_get", {{"repo", alpha}})["require_signed_commits"] == true; }));
    screenshots_in_both_themes("security-policies");

    // The compliance scan finds the card number and shows it masked.
    ASSERT_TRUE(click_text("[role=tab]", "Scans"));
    // The select belongs to the tab just opened, so setting it is retried until the script reports
    // true.
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"[aria-label=\"Compliance scan\"] select", "pci"})) == true; }));
    ASSERT_TRUE(click_text("[aria-label=\"Compliance scan\"] button", "Scan"));
    // The mask keeps the first two and last two digits: 4111 1111 1111 1111 is shown as 41...11.
    EXPECT_TRUE(shows("table[aria-label=\"Compliance findings\"]", [](const std::string& t) { return has(t, "41...11") && has(t, "credit_card"); }));
    screenshot("security-scans-dark.png");

    // The release cut writes the changelog, commits it, tags and pushes the tag.
    ASSERT_TRUE(click_text("[role=tab]", "Release cut"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"[aria-label=\"Release cut\"] input", "1.0.0"})) == true; }));
    ASSERT_TRUE(wd_->click("[role=switch][aria-label=\"Push the tag to origin\"]"));
    ASSERT_TRUE(click_text("[aria-label=\"Release cut\"] button", "Cut release"));
    // This wait also orders the checks below: git and the changelog are read once the page has
    // reported the result. The version typed as 1.0.0 comes back as the tag v1.0.0.
    EXPECT_TRUE(shows("[aria-label=\"Release result\"]", [](const std::string& t) { return has(t, "v1.0.0") && has(t, "pushed to origin"); }));
    EXPECT_EQ(alpha_->git({"log", "-1", "--format=%s"}), "Changelog for v1.0.0\n");
    // Compares the whole tag list, so a second tag on origin would fail here too.
    EXPECT_EQ(origin.git({"tag", "-l"}), "v1.0.0\n");
    EXPECT_TRUE(read_file(code_ / "alpha" / "CHANGELOG.md").starts_with("## v1.0.0 - "));
    screenshot("security-release-dark.png");

    // The timeline counts what git counts.
    ASSERT_TRUE(click_text("[role=tab]", "Timeline"));
    // Counted after the release cut, so the changelog commit is included.
    const std::string count = alpha_->git({"rev-list", "--count", "HEAD"});
    // Drops the newline that ends git's output, so "4\n" becomes "4".
    const std::string commits = count.substr(0, count.size() - 1);
    // The space after the number matters: a count of 4 doesn't match a text that starts with "40
    // commits".
    EXPECT_TRUE(shows("[aria-label=\"Commit timeline\"] .security-muted",
                      [&](const std::string& t) { return t.starts_with(commits + " commits"); }));
    screenshot("security-timeline-dark.png");

    // The audit trail lists the policy change of today.
    ASSERT_TRUE(click_text("[role=tab]", "Audit"));
    EXPECT_TRUE(shows("table[aria-label=\"Audit entries\"]", [](const std::string& t) { return has(t, "push_protection_update"); }));
    screenshot("security-audit-dark.png");
}

// Alpha gets its own rules and ends up locked, so the team rule is tried on beta, where no rule of
// its own can be the cause of the refusal.
TEST_F(SecurityFlow, OwnRulesReachThePolicyFileAndTeamRulesRefuseAPush) {
    const std::string alpha = (code_ / "alpha").string();
    const std::string beta = (code_ / "beta").string();
    ASSERT_TRUE(wd_->click("#nav-security"));
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute("return [...document.querySelectorAll('select[aria-label=\"Repository\"] option')].length;") == 3;
    }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"select[aria-label=\"Repository\"]", alpha})) == true);

    // A switch first, then the own rules: their save keeps the switch.
    const std::string signed_switch = "[role=switch][aria-label=\"Require signed commits in alpha\"]";
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return !!document.querySelector(arguments[0]);", json::array({signed_switch})) == true; }));
    ASSERT_TRUE(wd_->click(signed_switch));
    // The switch must be stored before the own rules are saved, or the later check that the save
    // kept it would prove nothing.
    ASSERT_TRUE(wait_for([&] { return invoke_ok("sec_policy_get_repo", {{"repo", alpha}})["require_signed_commits"] == true; }));

    const std::string own = "[aria-label=\"This repository's own rules\"]";
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({own + " input", "stable, main"})) == true; }));
    ASSERT_TRUE(wd_->click(own + " [role=switch][aria-label=\"Locked: refuse every push and commit\"]"));
    ASSERT_TRUE(click_text(own + " button", "Save the repository's rules"));
    // The policy file is read only after this status appears, so the read doesn't race the save.
    EXPECT_TRUE(shows(own + " [role=status]", [](const std::string& t) { return t == "Saved."; }));
    const std::string policies = read_file(env_.program_config_dir() / "security-policies.toml");
    EXPECT_TRUE(has(policies, "locked = true")) << policies;
    EXPECT_TRUE(has(policies, "require_signed_commits = true")) << policies;
    const json stored = invoke_ok("sec_policy_get_repo", {{"repo", alpha}});
    // The typed text "stable, main" is split at the comma and loses its space; the array
    // comparison also fixes the order.
    EXPECT_EQ(stored["protected_branches"], json::array({"stable", "main"}));
    EXPECT_EQ(stored["locked"], true);
    EXPECT_EQ(stored["require_signed_commits"], true);
    // Nothing in this test sets this value, so it must read as true without having been chosen.
    EXPECT_EQ(stored["force_push_requires_confirm"], true);
    screenshots_in_both_themes("security-own-rules");

    // A team rule made in the window reaches enforce.toml and refuses beta's next push.
    ASSERT_TRUE(click_text("[role=tab]", "Team rules"));
    ASSERT_TRUE(click_text("[aria-label=\"Team rules\"] button", "Add a rule"));
    const std::string form = "[aria-label=\"New rule\"]";
    // Only the first field waits for the form to appear; the next two are set in one attempt, as
    // the form is up by then.
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({form + " input[placeholder=acme]", "beta"})) == true; }));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({form + " input[placeholder=\"Payments team\"]", "Review first"})) == true);
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({form + " input[placeholder=\"ann, bob\"]", "ann"})) == true);
    ASSERT_TRUE(wd_->click(form + " [role=switch][aria-label=\"Require review through pull requests\"]"));
    ASSERT_TRUE(click_text(form + " button", "Add to the list"));
    // Adding puts the rule in the list on the page; this second click saves the list, and
    // enforce.toml is read after "Saved." shows.
    ASSERT_TRUE(click_text("[aria-label=\"Team rules\"] button", "Save the rules"));
    EXPECT_TRUE(shows("[aria-label=\"Team rules\"] [role=status]", [](const std::string& t) { return t == "Saved."; }));
    const std::string rules = read_file(env_.program_config_dir() / "enforce.toml");
    EXPECT_TRUE(has(rules, "repo_pattern = \"beta\"")) << rules;
    EXPECT_TRUE(has(rules, "require_pr_review = true")) << rules;
    EXPECT_TRUE(has(rules, "label = \"Review first\"")) << rules;

    GitRepo origin(env_.root() / "beta-origin.git", true);
    beta_->git({"remote", "add", "origin", origin.path().string()});
    // The whole reply is taken here, because the expected outcome is a failure whose message is
    // checked.
    const json refused = invoke_reply("push_branch", json{{"path", beta}, {"branch", "main"}, {"setUpstream", false}}.dump());
    EXPECT_EQ(refused["ok"], false);
    // The message is built from the three values typed into the form: the label, the pattern and
    // the reviewer.
    EXPECT_TRUE(has(refused.dump(), "push blocked by team enforcement: Rule 'Review first' requires PR review for repos "
                                    "matching 'beta'. Required reviewers: ann."))
        << refused.dump();
    // An empty ref listing shows that the push was stopped before any branch reached origin.
    EXPECT_EQ(origin.git({"for-each-ref"}), "");

    // The refusal is listed with the rule's reason.
    ASSERT_TRUE(click_text("[aria-label=\"Refused pushes\"] button", "Refresh"));
    EXPECT_TRUE(shows("table[aria-label=\"Refused pushes\"]", [&](const std::string& t) {
        return has(t, beta) && has(t, "Rule 'Review first' requires PR review");
    }));
    screenshot("security-team-rules-dark.png");
}

}  // namespace
}  // namespace qm::test
