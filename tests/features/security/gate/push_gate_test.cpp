/*
 * Checks how a push is judged before it leaves. For each repository, evaluate_push_policy weighs
 * the stored policy, the branch, the force flag and a confirmation, and returns a decision or
 * nothing. On top of it, check_push_targets uses up a granted confirmation, asks the team rules
 * about what the policy allowed, audits a refusal and returns its text; guard_push_targets throws
 * that text instead. Policies, team rules and confirmations are held in shared state that the
 * PushGate fixture clears around each test. GateRepo adds real repositories, because the secret
 * scan needs commits that the remote does not have yet.
 */
#include "features/security/gate/push_gate.hpp"

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "features/security/audit.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/policy_set.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using V = std::vector<std::string>;

// Builds a policy from the defaults with the given flags switched on, through pointers to members.
// With an empty branch list the usual protected names stay in force, as /block shows with main.
RepoPolicy with(std::initializer_list<bool RepoPolicy::*> flags, V own = {}) {
    RepoPolicy p;
    for (auto f : flags) p.*f = true;
    p.protected_branches = std::move(own);
    return p;
}

// Shared by the tests with made-up paths and, through GateRepo, by those with real repositories.
// Both settings caches and the confirmations are dropped on either side of a test, so a grant left
// unused cannot let a later push through.
class PushGate : public ::testing::Test {
protected:
    PushGate() {
        reset_policy_cache_for_tests();
        reset_enforce_cache_for_tests();
        reset_push_confirmations_for_tests();
        // Points git at an empty global configuration, so the settings of the machine's user have
        // no effect on the test repositories.
        test::write_file(env_.root() / "gitconfig", "");
        env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
    }
    ~PushGate() override {
        reset_policy_cache_for_tests();
        reset_enforce_cache_for_tests();
        reset_push_confirmations_for_tests();
    }
    std::vector<SecurityAuditEntry> audit_today() {
        auto days = list_audit_days();
        // With nothing written today there is no front() to read, so the answer is an empty list.
        return days.empty() ? std::vector<SecurityAuditEntry>{} : read_whole_audit_day(days.front());
    }

    test::TempEnv env_;
};

// Each made-up path gets a policy of its own, so the cases do not disturb one another. The path
// /plain gets none and shows the defaults.
TEST_F(PushGate, PolicyRulesInTheirOrder) {
    update_repo_policy("/block", with({&RepoPolicy::block_push_to_main}));
    update_repo_policy("/own", with({&RepoPolicy::block_push_to_main}, {"prod"}));
    update_repo_policy("/rolo", with({&RepoPolicy::read_only, &RepoPolicy::locked}));
    update_repo_policy("/locked", with({&RepoPolicy::locked, &RepoPolicy::block_push_to_main}));
    update_repo_policy("/confirm", with({&RepoPolicy::confirm_before_push}));
    update_repo_policy("/2fa", with({&RepoPolicy::two_fa_destructive}, {"dev"}));
    update_repo_policy("/force", with({&RepoPolicy::force_push_requires_confirm}));

    struct Case {
        std::string repo;
        std::optional<std::string> branch;
        bool force;
        // Empty while there are reasons means the push is not refused outright but waits for a
        // confirmation or the 2FA challenge.
        std::optional<PushBlockKind> kind;  // meaningful when `decided`
        V reasons;                          // empty: allowed
        bool require_confirm = false;
        bool require_2fa = false;
    };
    // The kind comes from the first rule that refuses, while the reasons of later rules are still
    // gathered: /rolo is ReadOnly but also says it is locked. A hard refusal leaves
    // require_confirm false, as with the forced push to main on /plain, since confirming would not
    // help. Branch names are compared with their case, so Main is not main. On /own the list with
    // prod replaces the usual names, which frees main. A force-push without a branch matches no
    // protected name and is left with the question for a confirmation.
    const std::vector<Case> cases = {
        {"/plain", "main", true, PushBlockKind::ForceToProtected,
         {"Force-pushes to protected branch 'main' are blocked.", "Force-push requires explicit confirmation."}},
        {"/plain", "main", false, std::nullopt, {}},
        {"/plain", "feature", true, std::nullopt, {"Force-push requires explicit confirmation."}, true},
        {"/block", "Main", false, std::nullopt, {}},
        {"/block", "main", false, PushBlockKind::BlockMain,
         {"Direct pushes to protected branch 'main' are blocked. Open a merge request instead."}},
        {"/own", "main", false, std::nullopt, {}},
        {"/own", "prod", false, PushBlockKind::BlockMain,
         {"Direct pushes to protected branch 'prod' are blocked. Open a merge request instead."}},
        {"/rolo", "x", false, PushBlockKind::ReadOnly,
         {"Repo is marked read-only.", "Repo is locked. Unlock from the Security panel first."}},
        {"/locked", "main", false, PushBlockKind::Locked,
         {"Repo is locked. Unlock from the Security panel first.",
          "Direct pushes to protected branch 'main' are blocked. Open a merge request instead."}},
        {"/confirm", "x", false, std::nullopt, {"Confirm-before-push is enabled for this repo."}, true},
        {"/2fa", "dev", false, std::nullopt, {}},
        {"/2fa", "main", false, std::nullopt, {"This destructive operation requires the 2FA challenge."}, false, true},
        {"/force", std::nullopt, true, std::nullopt, {"Force-push requires explicit confirmation."}, true},
    };
    for (const auto& c : cases) {
        auto d = evaluate_push_policy(c.repo, c.branch, c.force, false);
        std::string label = c.repo + " " + c.branch.value_or("(none)") + (c.force ? " force" : "");
        // An allowed push has no decision, so there are no fields to compare.
        if (c.reasons.empty()) {
            EXPECT_FALSE(d) << label;
            continue;
        }
        ASSERT_TRUE(d) << label;
        EXPECT_EQ(d->kind, c.kind) << label;
        EXPECT_EQ(d->reasons, c.reasons) << label;
        EXPECT_EQ(d->require_confirm, c.require_confirm) << label;
        EXPECT_EQ(d->require_2fa, c.require_2fa) << label;
        EXPECT_EQ(d->branch, c.branch) << label;
        // A confirmation waives what only asks for one, never a hard refusal.
        EXPECT_EQ(evaluate_push_policy(c.repo, c.branch, c.force, true).has_value(), c.kind.has_value()) << label;
    }
    // Fixes the whole written form, key order and the empty findings list included.
    EXPECT_EQ(records::to_json(*evaluate_push_policy("/plain", "main", true, false)),
              R"({"kind":"ForceToProtected","reasons":["Force-pushes to protected branch 'main' are blocked.",)"
              R"("Force-push requires explicit confirmation."],"require_confirm":false,"require_2fa":false,)"
              R"("secret_findings":[],"branch":"main","force":true})");

    // Loaded, changed and saved as a whole, so the policies stored above stay in the set.
    PolicySet global = load_policy_set();
    global.global_block_force_push = true;
    save_policy_set(global);
    EXPECT_EQ(evaluate_push_policy("/force", "main", true, false)->kind, PushBlockKind::ForceToProtected);
}

TEST_F(PushGate, AConfirmationIsBoundToRepositoryBranchAndForceAndUsedOnce) {
    grant_push_confirmation("/r", "feature", false);
    // These four attempts fail without using up the grant: the matching one after them still
    // succeeds.
    EXPECT_FALSE(take_push_confirmation("/other", "feature", false));
    EXPECT_FALSE(take_push_confirmation("/r", "main", false));
    EXPECT_FALSE(take_push_confirmation("/r", std::nullopt, false));
    EXPECT_FALSE(take_push_confirmation("/r", "feature", true));  // a plain push's confirmation is no force's
    EXPECT_TRUE(take_push_confirmation("/r", "feature", false));
    // The attempt before took the grant away, so the same question now fails.
    EXPECT_FALSE(take_push_confirmation("/r", "feature", false));

    grant_push_confirmation("/r", "feature", true);  // a force-push's covers the plain push
    EXPECT_TRUE(take_push_confirmation("/r", "feature", false));
    // A grant without a branch is not a grant for any branch: it matches just a push that names
    // none.
    grant_push_confirmation("/r", std::nullopt, false);
    EXPECT_FALSE(take_push_confirmation("/r", "main", false));
    EXPECT_TRUE(take_push_confirmation("/r", std::nullopt, false));
    // One repository, however its path is spelled.
    grant_push_confirmation("/r/", "feature", false);
    // Both spellings come down to /r, once the dot parts and doubled slashes are worked out, so
    // the grant is found.
    EXPECT_TRUE(take_push_confirmation("/x/../r//.", "feature", false));
}

TEST_F(PushGate, RefusalsAreAuditedAndAConfirmationLetsOnePushThrough) {
    update_repo_policy("/confirm", with({&RepoPolicy::confirm_before_push}));
    // The refusal text is a fixed opening followed by the reason of the decision.
    const std::string refused = "push blocked by security policy: Confirm-before-push is enabled for this repo.";
    EXPECT_EQ(check_push_targets("/confirm", {PushTarget{"x"}}), refused);
    grant_push_confirmation("/confirm", "x", false);
    // No text means the push may go. The grant is used up here, so the same call on the next line
    // is refused again.
    EXPECT_EQ(check_push_targets("/confirm", {PushTarget{"x"}}), std::nullopt);
    EXPECT_EQ(check_push_targets("/confirm", {PushTarget{"x"}}), refused);

    auto entries = audit_today();
    // Three checks but two entries: the push that was let through is not recorded.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, "policy");
    EXPECT_EQ(entries[0].repo, "/confirm");
    EXPECT_EQ(entries[0].action, "push");
    EXPECT_EQ(entries[0].outcome, "blocked");
    EXPECT_EQ(entries[0].detail->at("reasons"), nlohmann::json({"Confirm-before-push is enabled for this repo."}));
}

TEST_F(PushGate, ARefusalIsAuditedWithTheDecisionInItsFieldOrder) {
    update_repo_policy("/confirm", with({&RepoPolicy::confirm_before_push}));
    ASSERT_TRUE(check_push_targets("/confirm", {PushTarget{"x"}}));
    // The check returns just a text, so the decision is worked out again from the same inputs to
    // compare it with the entry.
    auto decision = evaluate_push_policy("/confirm", "x", false, false);
    ASSERT_TRUE(decision);
    const std::string written = records::to_json(*decision);
    ASSERT_TRUE(written.starts_with(R"({"kind":)")) << written;

    auto days = list_audit_days();
    ASSERT_EQ(days.size(), 1u);
    const std::string text = test::read_file(env_.program_data_dir() / "audit" / (days[0] + ".jsonl"));
    // The detail comes last in the line, so the file has to end with the decision, the closing
    // brace and a line break. This also shows that the evaluation above added no entry of its own.
    EXPECT_TRUE(text.ends_with(",\"detail\":" + written + "}\n")) << text;
}

TEST_F(PushGate, TeamEnforcementJudgesOnlyWhatThePolicyAllowed) {
    test::write_file(env_.program_config_dir() / "enforce.toml",
                     "[[rules]]\nrepo_pattern = \"*\"\nforbid_force_push = true\nlabel = \"a\"\n"
                     "[[rules]]\nrepo_pattern = \"*\"\nrequire_pr_review = true\nlabel = \"b\"\n");
    // The policy has no objection, so the team rules are asked. Rule a is about force-pushes and
    // stays out of the text for this plain one.
    EXPECT_EQ(check_push_targets("/r", {PushTarget{"feature"}}),
              "push blocked by team enforcement: Rule 'b' requires PR review for repos matching '*'.");
    update_repo_policy("/ro", with({&RepoPolicy::read_only}));
    // Rule b matches this repository too, but the refusal by the policy ends the check before the
    // team rules are asked.
    EXPECT_EQ(check_push_targets("/ro", {PushTarget{"feature"}}),
              "push blocked by security policy: Repo is marked read-only.");
    std::vector<std::string> kinds;
    for (const auto& e : audit_today()) kinds.push_back(e.kind);
    // One entry for each refusal, in order. A second enforce entry would mean the team rules had
    // been asked about a push the policy had already refused.
    EXPECT_EQ(kinds, (V{"enforce", "policy"}));
}

TEST_F(PushGate, DamagedSettingsFilesRefuseEveryPush) {
    // The value 1 is a number where true or false is expected, so the file cannot be read.
    test::write_file(env_.program_config_dir() / "security-policies.toml", "[repo_policies.\"/r\"]\nlocked = 1\n");
    auto refusal = check_push_targets("/r", {PushTarget{"feature"}});
    ASSERT_TRUE(refusal);
    // An unreadable policy file refuses the push and says why; treating it as a file without rules
    // would lift every lock in it.
    EXPECT_TRUE(refusal->starts_with("push blocked by security policy: security-policies.toml could not be read (")) << *refusal;
    EXPECT_TRUE(test::error_of([] { guard_push_targets("/r", {PushTarget{"feature"}}); }).starts_with("push blocked by security policy: "));

    // The policy file has to be readable or gone before the team rules are reached, so it is
    // removed and its cache dropped. Then the same holds for a damaged enforce.toml.
    fs::remove(env_.program_config_dir() / "security-policies.toml");
    reset_policy_cache_for_tests();
    test::write_file(env_.program_config_dir() / "enforce.toml", "[[rules]]\nlabel = \"x\"\n");
    refusal = check_push_targets("/r", {PushTarget{"feature"}});
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->starts_with("push blocked by team enforcement: enforce.toml could not be read (")) << *refusal;
}

// The PushGate constructor runs first, so the empty git configuration is in place before the
// repositories are made. The first commit is pushed during setup, so a test starts with nothing
// outgoing, and each commit it adds is one the remote lacks.
class GateRepo : public PushGate {
protected:
    GateRepo() : remote_(env_.root() / "remote.git", true), work_(env_.root() / "work") {
        work_.commit_file("README", "x\n", "first");
        work_.git({"remote", "add", "origin", remote_.path().string()});
        work_.git({"push", "-q", "-u", "origin", "main"});
    }
    std::string repo() const { return work_.path().string(); }

    GitRepo remote_;
    GitRepo work_;
};

TEST_F(GateRepo, SecretsInOutgoingCommitsNeedAConfirmation) {
    update_repo_policy(repo(), with({&RepoPolicy::scan_on_pre_commit}));
    // The scan is switched on, but everything is already on the remote, so there is nothing to
    // find.
    EXPECT_FALSE(evaluate_push_policy(repo(), "main", false, false));
    work_.commit_file("k.env", std::string("K=AKIA") + "IOSFODNN7EXAMPLE\n", "leak");
    auto d = evaluate_push_policy(repo(), "main", false, false);
    ASSERT_TRUE(d);
    // The kind is set here although a confirmation waives the refusal, as the last check shows.
    // The user has been given findings to review, unlike in the test for a scan that cannot run.
    EXPECT_EQ(d->kind, PushBlockKind::SecretsFound);
    EXPECT_EQ(d->reasons, V{"Pre-push scan flagged 1 potential secret(s). Review them before pushing."});
    ASSERT_EQ(d->secret_findings.size(), 1u);
    EXPECT_EQ(d->secret_findings[0].file, "k.env");
    EXPECT_FALSE(evaluate_push_policy(repo(), "main", false, true));
}

// A scan that cannot run stops the push with its reason, and no confirmation waives it: nothing
// was read that the user could have reviewed.
TEST_F(GateRepo, AScanThatCannotRunRefusesThePush) {
    update_repo_policy(repo(), with({&RepoPolicy::scan_on_pre_commit}));
    work_.commit_file("notes.txt", "nothing secret\n", "notes");
    // The remote of this range is a path that does not exist, so git cannot learn which commits
    // are outgoing.
    const OutgoingRange nowhere{"HEAD", (env_.root() / "nowhere").string()};
    // Both values must give the same refusal, because confirmed has no effect when the scan did
    // not run.
    for (bool confirmed : {false, true}) {
        auto d = evaluate_push_policy(repo(), "main", false, confirmed, nowhere);
        ASSERT_TRUE(d) << confirmed;
        EXPECT_EQ(d->kind, PushBlockKind::SecretsFound);
        // The kind is the same as for a real finding; the empty list and the reason tell the two
        // apart.
        EXPECT_TRUE(d->secret_findings.empty());
        ASSERT_EQ(d->reasons.size(), 1u);
        EXPECT_TRUE(d->reasons[0].starts_with(
            "The push is held back: the secret scan could not run: the remote could not be asked what it holds: "))
            << d->reasons[0];
    }
    // With PATH leading to a directory that does not exist, git itself cannot be found, which
    // gives a different reason from that of an unreachable remote. It comes last because later git
    // calls would be affected as well.
    env_.set("PATH", (env_.root() / "nothing").string());
    auto d = evaluate_push_policy(repo(), "main", false, false);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->reasons.at(0).starts_with("The push is held back: the secret scan could not run: git could not be started"))
        << d->reasons[0];
}

// Every work tree of a repository pushes its branches: one policy and one confirmation list
// serve them all, and a confirmation given in one is used up by a push from another.
TEST_F(GateRepo, WorkTreesShareTheirRepositorysPolicyAndConfirmations) {
    const fs::path tree = env_.root() / "tree";
    // Makes a second work tree on a new branch side, in a directory outside that of the main one.
    work_.git({"worktree", "add", "-q", tree.string(), "-b", "side"});
    update_repo_policy(repo(), with({&RepoPolicy::confirm_before_push}));
    // The policy was stored under the main path and is found from the work tree.
    EXPECT_EQ(repo_policy_for(tree.string()), repo_policy_for(repo()));
    EXPECT_TRUE(check_push_targets(tree.string(), {PushTarget{"side"}}));
    grant_push_confirmation(repo(), "side", false);
    // Granted under the main path and used up from the work tree, so the next check, from the main
    // path, is refused again.
    EXPECT_EQ(check_push_targets(tree.string(), {PushTarget{"side"}}), std::nullopt);
    EXPECT_TRUE(check_push_targets(repo(), {PushTarget{"side"}}));
    // Set from the work tree, the policy is the repository's.
    update_repo_policy(tree.string(), RepoPolicy{});
    // Resetting the policy through the work tree has to change the shared entry. A separate one
    // for the tree would leave the confirmation rule in place here.
    EXPECT_EQ(repo_policy_for(repo()), RepoPolicy{});
}

TEST(PlainNames, OnlyNamesThatCannotBeReadAsRefspecsOrOptions) {
    // Plus and minus signs are harmless when they do not lead the name, and an empty name passes
    // too.
    for (std::string_view ok : {"main", "feature/x", "x-", "v1.0", "a+b", ""}) EXPECT_TRUE(is_plain_ref_name(ok)) << ok;
    // In a git refspec a leading plus forces the update and a colon separates source from
    // destination, so feature:main would push to another branch than the one judged. A leading
    // minus reads as an option. White space in front does not hide either sign.
    for (std::string_view bad : {"+feature:main", "feature:main", ":main", "+main", "-x", " -x", " +x", "\t-x"})
        EXPECT_FALSE(is_plain_ref_name(bad)) << bad;
}

}  // namespace
}  // namespace qm::security
