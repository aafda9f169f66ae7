/*
 * Checks the team rules kept in enforce.toml, from reading the file to the audit entry a refusal
 * leaves. A call to evaluate_team_enforcement loads the rule set, picks the rules that match the
 * repository and action, and returns the reasons for a refusal or nothing; enforcement_violations
 * later reads recorded refusals back. The loaded set is cached across calls, so a test that
 * changes the file drops the cache before it expects new rules to apply. Saving goes the other
 * way, from a set to the file, and puts an unreadable file aside first.
 */
#include "features/security/enforce/enforce.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/security/audit.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

// The cache outlives each test object, so it is dropped before and after every test. Otherwise
// rules from one temporary directory could answer in the next.
class TeamRules : public ::testing::Test {
protected:
    TeamRules() { reset_enforce_cache_for_tests(); }
    ~TeamRules() override { reset_enforce_cache_for_tests(); }
    fs::path file() const { return env_.program_config_dir() / "enforce.toml"; }
    // Writes the file and then drops the cache, so the next load reads this text and not a set
    // loaded before.
    void use_rules(const std::string& toml) {
        test::write_file(file(), toml);
        reset_enforce_cache_for_tests();
    }
    std::vector<std::string> reasons(const std::string& repo, EnforceAction action,
                                     const std::vector<OutgoingRange>& outgoing = {}) {
        // No outcome means the action is allowed, which callers see as an empty list.
        auto outcome = evaluate_team_enforcement(repo, action, outgoing);
        return outcome ? outcome->reasons : std::vector<std::string>{};
    }

    test::TempEnv env_;
};

TEST_F(TeamRules, NoFileOrABlankFileHoldsNoRules) {
    EXPECT_TRUE(load_enforce_set().rules.empty());
    EXPECT_EQ(records::to_json(load_enforce_set()), R"({"rules":[]})");
    EXPECT_FALSE(evaluate_team_enforcement("/r", EnforceAction::ForcePush));
    // A file of nothing but white space counts as having no rules, not as damaged.
    use_rules(" \n\t");
    EXPECT_TRUE(load_enforce_set().rules.empty());
}

TEST_F(TeamRules, ADamagedFileIsAnErrorUntilItIsFixed) {
    // Four kinds of damage: a required key left out, a value of the wrong type, a key given twice,
    // and text that is not TOML at all.
    for (const std::string text : {"[[rules]]\nforbid_force_push = true\n",  // no repo_pattern
                                   "[[rules]]\nrepo_pattern = 1\n",
                                   "[[rules]]\nrepo_pattern = \"a\"\nrepo_pattern = \"b\"\n",
                                   "rules = [\n"}) {
        use_rules(text);
        std::string error = test::error_of([] { load_enforce_set(); });
        EXPECT_TRUE(error.starts_with("enforce.toml could not be read (")) << text << "\n" << error;
        // Judging a push fails with the same error as loading. An unreadable file is not taken for
        // one without rules, which would let the push through.
        EXPECT_EQ(test::error_of([] { evaluate_team_enforcement("/r", EnforceAction::Push); }), error);
    }
    use_rules("[[rules]]\nforbid_force_push = true\n");
    EXPECT_NE(test::error_of([] { load_enforce_set(); }).find("missing field `repo_pattern`"), std::string::npos);
    // Written without dropping the cache: a failed load leaves nothing behind, so the corrected
    // file is picked up by the next call.
    test::write_file(file(), "[[rules]]\nrepo_pattern = \"*\"\nrequire_pr_review = true\n");
    EXPECT_EQ(load_enforce_set().rules.size(), 1u);
}

TEST_F(TeamRules, RulesSelectRepositoriesAndExplainTheirRefusals) {
    // Three things are mixed in here. Spaces around a pattern do not count for matching but stay
    // in the messages, a rule without a label goes by its pattern, and the unknown key
    // rules_after, which TOML places in the last rule, is ignored.
    use_rules(
        "[[rules]]\nrepo_pattern = \"  *  \"\nforbid_force_push = true\n"
        "[[rules]]\nrepo_pattern = \"ACME\"\nrequire_pr_review = true\nrequired_reviewers = [\"alice\", \"bob\"]\n"
        "label = \"Acme review\"\n"
        "[[rules]]\nrepo_pattern = \" /src/* \"\nrequire_pr_review = true\n"
        "rules_after = 1\n");
    using V = std::vector<std::string>;
    // The rule for every repository matches, but it forbids force-pushes alone, so a plain push
    // has no reason against it.
    EXPECT_EQ(reasons("/home/u/other", EnforceAction::Push), V{});
    EXPECT_EQ(reasons("/home/u/other", EnforceAction::ForcePush),
              V{"Rule '  *  ' forbids force-push to repos matching '  *  '."});
    EXPECT_EQ(reasons("/home/u/src/acme-api", EnforceAction::Push),
              V{"Rule 'Acme review' requires PR review for repos matching 'ACME'. Required reviewers: alice, bob."});
    EXPECT_EQ(reasons("/home/u/src/*x", EnforceAction::Merge),
              V{"Rule ' /src/* ' requires PR review for repos matching ' /src/* '."});
    // Tagging is held back neither by the review rule nor by the force-push rule.
    EXPECT_EQ(reasons("/home/u/src/acme-api", EnforceAction::Tag), V{});

    auto outcome = evaluate_team_enforcement("/home/u/src/acme-api", EnforceAction::ForcePush);
    ASSERT_TRUE(outcome);
    // Names follow the order of the rules in the file: the label where there is one, otherwise the
    // pattern with its spaces. A force-push also needs the review, hence two reasons.
    EXPECT_EQ(outcome->matched, (V{"  *  ", "Acme review"}));
    EXPECT_EQ(outcome->action, "ForcePush");
    EXPECT_EQ(outcome->reasons.size(), 2u);
}

TEST_F(TeamRules, AScanRuleReadsWhatIsPushed) {
    // An empty global git configuration keeps the settings of the machine's user out of the test
    // repositories.
    test::write_file(env_.root() / "gitconfig", "");
    env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
    test::GitRepo work(env_.root() / "work");
    work.commit_file("README", "x\n", "first");
    const std::string repo = work.path().string();
    use_rules(
        "[[rules]]\nrepo_pattern = \"work\"\nrequire_scan = true\n"
        "[[rules]]\nrepo_pattern = \"*\"\nrequire_scan = true\nlabel = \"all\"\n");
    test::GitRepo remote(env_.root() / "remote.git", true);
    work.git({"remote", "add", "origin", remote.path().string()});
    work.git({"push", "-q", "origin", "main"});
    // The range to scan runs from what the remote already holds up to HEAD.
    const std::vector<OutgoingRange> head{{"HEAD", "origin"}};
    // HEAD was just pushed, so nothing is outgoing and the scan rules are met.
    EXPECT_TRUE(reasons(repo, EnforceAction::Push, head).empty());
    work.commit_file("k.env", std::string("K=AKIA") + "IOSFODNN7EXAMPLE\n", "leak");
    // Both rules ask for a scan and each gives its own reason, with the same count of one finding.
    EXPECT_EQ(reasons(repo, EnforceAction::Push, head),
              (std::vector<std::string>{"Rule 'work' requires a clean secrets scan; pre-push scan found 1 finding(s).",
                                        "Rule 'all' requires a clean secrets scan; pre-push scan found 1 finding(s)."}));
    // The same finding does not hold back a merge: the scan rule speaks about pushes.
    EXPECT_TRUE(reasons(repo, EnforceAction::Merge, head).empty());
    // A scan that cannot run never satisfies the rule.
    env_.set("PATH", (env_.root() / "nothing").string());
    const auto refused = reasons(repo, EnforceAction::Push, head);
    // Both rules refuse, since without git neither can have its scan. The size is asserted before
    // refused[0] is read.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_TRUE(refused[0].starts_with("Rule 'work' requires a clean secrets scan; the secret scan could not run: "))
        << refused[0];
}

// Paths became canonical (links resolved, one key for every work tree of a repository): a rule
// names a repository through a link, or names a linked work tree's main repository, and still
// applies.
TEST_F(TeamRules, APatternThroughALinkOrAWorkTreeStillSelects) {
    test::write_file(env_.root() / "gitconfig", "");
    env_.set("GIT_CONFIG_GLOBAL", (env_.root() / "gitconfig").string());
    test::GitRepo work(env_.root() / "projects" / "work");
    work.commit_file("README", "x\n", "first");
    const fs::path real = fs::canonical(work.path());
    // The link stands for the parent directory, so the pattern link/work reaches the repository
    // through a linked folder and not through a link of its own name.
    fs::create_symlink(real.parent_path(), env_.root() / "link");
    const fs::path tree = env_.root() / "tree";
    work.git({"worktree", "add", "-q", tree.string(), "-b", "side"});
    // The first pattern spells the repository through the link, the second by its resolved path.
    // Neither text occurs in the path of the linked work tree.
    use_rules(fmt::format("[[rules]]\nrepo_pattern = \"{}\"\nrequire_pr_review = true\nlabel = \"via link\"\n"
                          "[[rules]]\nrepo_pattern = \"{}\"\nforbid_force_push = true\nlabel = \"main tree\"\n",
                          (env_.root() / "link" / "work").string(), real.string()));
    using V = std::vector<std::string>;
    // The work tree has to be selected through its main repository, so both paths must meet both
    // rules in file order.
    for (const fs::path& repo : {real, tree}) {
        SCOPED_TRACE(repo.string());
        auto outcome = evaluate_team_enforcement(repo.string(), EnforceAction::ForcePush);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->matched, (V{"via link", "main tree"}));
    }
    // Guards against matching too much: a path outside the repository meets neither rule.
    EXPECT_FALSE(evaluate_team_enforcement((env_.root() / "elsewhere").string(), EnforceAction::ForcePush));
}

TEST_F(TeamRules, SavingWritesEveryFieldAndKeepsADamagedFileAside) {
    EnforceSet set;
    // The values go by position: pattern, scan, review, reviewers, force-push, label. The saved
    // text below shows the same order.
    set.rules.push_back(EnforcePolicy{"acme", true, false, {"alice"}, true, ""});
    EXPECT_EQ(save_enforce_set(set), set);
    // False and empty values are written as well, so the file shows every setting a rule has.
    EXPECT_EQ(test::read_file(file()),
              "[[rules]]\nrepo_pattern = \"acme\"\nrequire_scan = true\nrequire_pr_review = false\n"
              "required_reviewers = [\"alice\"]\nforbid_force_push = true\nlabel = \"\"\n");
    // Without this the comparison could be met from the cache and would say nothing about the
    // file.
    reset_enforce_cache_for_tests();
    EXPECT_EQ(load_enforce_set(), set);
    EXPECT_EQ(save_enforce_set(EnforceSet{}), EnforceSet{});
    // An empty set is written as an explicit empty list, not as an empty file.
    EXPECT_EQ(test::read_file(file()), "rules = []\n");

    // A rule may be written as an array of its values in field order.
    EXPECT_EQ(read_enforce_set_text("rules = [[\"x\", true]]\n").rules.front(), (EnforcePolicy{"x", true}));

    // The user's damaged text is kept beside the new file, not lost.
    use_rules("[[rules]]\nlabel = \"mine\"\n");
    // The save succeeds although the file in place cannot be read, and the new rules take its
    // place.
    EXPECT_EQ(save_enforce_set(set), set);
    EXPECT_EQ(test::read_file(fs::path(file().string() + ".invalid")), "[[rules]]\nlabel = \"mine\"\n");
    reset_enforce_cache_for_tests();
    EXPECT_EQ(load_enforce_set(), set);
}

// Each damaged file a save finds is set aside under a name of its own: an earlier copy is never
// replaced, the first one keeps the name it always had.
TEST_F(TeamRules, EveryDamagedFileASaveFindsIsKeptAside) {
    EnforceSet set;
    set.rules.push_back(EnforcePolicy{"acme", true, false, {}, false, ""});
    // The first two texts are valid TOML but lack repo_pattern; the third does not parse. All of
    // them count as damaged.
    const std::vector<std::string> damaged = {"[[rules]]\nlabel = \"first\"\n", "[[rules]]\nlabel = \"second\"\n",
                                              "rules = [\n"};
    // Each round overwrites the good file the last save left, so every save finds a damaged one.
    for (const auto& text : damaged) {
        use_rules(text);
        EXPECT_EQ(save_enforce_set(set), set);
    }
    std::map<std::string, std::string> copies;
    for (const auto& e : fs::directory_iterator(file().parent_path())) {
        std::string name = e.path().filename().string();
        if (name.starts_with("enforce.toml.invalid")) copies[name] = test::read_file(e.path());
    }
    ASSERT_EQ(copies.size(), damaged.size());
    // The map sorts by name, and a name that is the beginning of the others comes first, so the
    // copy without a suffix is at begin().
    EXPECT_EQ(copies.begin()->first, "enforce.toml.invalid");
    EXPECT_EQ(copies.begin()->second, damaged[0]);
    // Just the first copy has a fixed name, so the texts are compared without regard to order. A
    // multiset would still notice a text kept twice or lost.
    std::multiset<std::string> kept, expected(damaged.begin(), damaged.end());
    for (const auto& [name, text] : copies) kept.insert(text);
    EXPECT_EQ(kept, expected);
    reset_enforce_cache_for_tests();
    EXPECT_EQ(load_enforce_set(), set);
}

TEST_F(TeamRules, PastRefusalsNewestFirst) {
    fs::path audit = env_.program_data_dir() / "audit";
    // Builds one audit line; the doubled braces are how fmt writes a single one.
    auto line = [](int ts, const std::string& kind) {
        return fmt::format(R"({{"ts":{},"day":"d","kind":"{}","actor":"quillmoor","action":"Push","outcome":"blocked"}})",
                           ts, kind) + "\n";
    };
    test::write_file(audit / "2026-03-07.jsonl", line(1, "enforce") + line(2, "enforce"));
    // The policy entry 4 and the line that is not JSON must both be passed over without ending the
    // read.
    test::write_file(audit / "2026-03-08.jsonl",
                     line(3, "enforce") + line(4, "policy") + line(5, "enforce") + line(6, "enforce") + "junk\n");
    auto ts_of = [](std::uint32_t limit) {
        std::vector<std::int64_t> out;
        for (const auto& e : enforcement_violations(limit)) out.push_back(e.ts);
        return out;
    };
    // A limit of 0 still gives the newest refusal, so the smallest effective limit is 1.
    EXPECT_EQ(ts_of(0), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(ts_of(2), (std::vector<std::int64_t>{6, 5}));
    // Three refusals come from the newer day and the other two from the day before, each day read
    // from its end.
    EXPECT_EQ(ts_of(5), (std::vector<std::int64_t>{6, 5, 3, 2, 1}));
    EXPECT_EQ(ts_of(100), (std::vector<std::int64_t>{6, 5, 3, 2, 1}));
}

TEST_F(TeamRules, ARefusalIsAudited) {
    use_rules("[[rules]]\nrepo_pattern = \"*\"\nforbid_force_push = true\nlabel = \"no force\"\n");
    ASSERT_TRUE(evaluate_team_enforcement("/r", EnforceAction::ForcePush));
    auto entries = enforcement_violations(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].repo, "/r");
    EXPECT_EQ(entries[0].action, "ForcePush");
    EXPECT_EQ(entries[0].outcome, "blocked");
    // This comparison ignores the order of keys, because nlohmann::json keeps its objects sorted.
    // The raw text is checked below for that reason: sorted, matched would come before reasons.
    EXPECT_EQ(entries[0].detail,
              (nlohmann::json{{"reasons", {"Rule 'no force' forbids force-push to repos matching '*'."}},
                              {"matched", {"no force"}}}));
    // Written in the order the entry gives its members, not sorted.
    const std::string text = test::read_file(audit_log_dir() / (list_audit_days().front() + ".jsonl"));
    EXPECT_NE(text.find(R"("detail":{"reasons":[)"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::security
