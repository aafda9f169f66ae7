// The smart-rules commands as the window calls them, each run in a driver process of its own (so
// every call reads the rules files afresh): arguments read by key and refused before the body
// runs, one spelling per repository path, replies with their keys in order, and error texts as
// the window shows them.
#include <gtest/gtest.h>

#include <filesystem>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Each test gets a fresh repository holding exactly one commit. base_ and env_ are inherited,
// which is why the base set-up runs before the repository is placed under base_.
class SmartCommands : public InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        repo_ = std::make_unique<GitRepo>(base_ / "repo");
        repo_->commit_file("a.txt", "a", "first");
    }
    std::string path() const { return repo_->path().string(); }
    std::unique_ptr<GitRepo> repo_;
};

TEST_F(SmartCommands, RepliesCarryTheirKeysInOrder) {
    // Comparing the dumped text makes key order count as well as values, and shows that an anchor
    // not yet set is written as null rather than left out.
    EXPECT_EQ(ok("count_push_get", {{"repo", path()}}).dump(),
              R"({"enabled":false,"threshold":0,"anchor_commit":null,"since_anchor":0})");
    // A default-constructed Json is null, so with nothing stored the composer answers null and not
    // an empty object. Clearing when there is nothing to clear still answers true.
    EXPECT_EQ(ok("flow_composer_get", {{"repo", path()}}), Json());
    EXPECT_EQ(ok("flow_composer_clear", {{"repo", path()}}), Json(true));
    EXPECT_EQ(ok("rules_yaml_validate", {{"yaml", "rules:\n  - a\n"}}).dump(), R"({"yaml":"rules:\n  - a\n","parse_error":null,"rule_count":1})");
    EXPECT_EQ(ok("stale_pr_policy_get").dump(), R"({"stale_pr_days":7,"stale_review_days":3})");
    EXPECT_EQ(ok("stale_pr_scan"), Json::array());
    // The job is passed as an array, so its values are read by position.
    const Json job = ok("cron_push_upsert", {{"job", Json::array({"", path(), "0 9 * * 1", true})}});
    // job is const, and operator[] on a const Json requires the key to exist, so the reply must
    // carry last_outcome even though it is null.
    EXPECT_EQ(job["last_outcome"], Json());
    EXPECT_EQ(ok("cron_push_list").size(), 1u);
}

// The table covers arguments of the wrong shape; the two calls after it are well formed but name a
// kind or a job that does not exist.
TEST_F(SmartCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
    // The rows include a negative threshold, a fractional day count, a payload value that is a
    // number where text is wanted, and a milestone rule without fridayEveryNth. Only the presence
    // of an error is asserted, so its wording may change freely.
    struct Case {
        const char* name;
        Json args;
    } cases[] = {
        {"count_push_set", {{"repo", "/r"}, {"enabled", true}, {"threshold", -1}}},
        {"stale_archive_set", {{"repo", "/r"}, {"staleDays", 1.5}, {"archived", false}}},
        {"workflow_triggers_fire", {{"repo", "/r"}, {"id", "t"}, {"payload", {{"status", 1}}}}},
        {"flow_composer_set", {{"repo", "/r"}, {"doc", {{"name", "n"}, {"nodes", Json::array()}}}}},
        {"milestone_tag_set", {{"repo", "/r"}, {"commitsEvery", 1}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(failure(c.name, c.args).empty()) << c.name;
    // Kinds are case-sensitive: post_ci is accepted further down, Post_CI is not. The rule also
    // omits params and enabled, yet the kind is what gets reported.
    EXPECT_EQ(failure("workflow_triggers_upsert", {{"repo", path()}, {"rule", {{"id", ""}, {"kind", "Post_CI"}, {"workflow_id", "w"}}}}),
              "invalid argument: unknown trigger kind: Post_CI");
    EXPECT_EQ(failure("cron_push_fire_now", {{"id", "nope"}}), "invalid argument: cron job not found: nope");
}

// The rule is stored under a path with a trailing slash, then read through a symbolic link and
// through "/.". If any spelling had a key of its own, its read would miss the stored rule.
TEST_F(SmartCommands, EverySpellingOfARepositoryMeetsTheSameRules) {
    ok("focus_pull_set", {{"repo", path() + "/"}, {"enabled", true}});
    fs::create_directory_symlink(repo_->path(), base_ / "link");
    EXPECT_EQ(ok("focus_pull_get", {{"repo", (base_ / "link").string()}})["enabled"], true);
    EXPECT_EQ(ok("focus_pull_get", {{"repo", path() + "/."}})["enabled"], true);
}

TEST_F(SmartCommands, AStoredRuleWorksFromTheWindowToTheRepository) {
    // The repository has one commit, so a milestone at every commit puts the count at 1, hence
    // milestone-1 below.
    ok("milestone_tag_set", {{"repo", path()}, {"commitsEvery", 1}, {"fridayEveryNth", 0}});
    const Json status = ok("milestone_tag_get", {{"repo", path()}});
    EXPECT_EQ(status["suggested_tag"], "milestone-1");
    EXPECT_EQ(ok("milestone_tag_apply", {{"repo", path()}, {"tag", "milestone-1"}})["tagged"], true);
    // Once the tag exists, the same commit count must not suggest it again.
    EXPECT_EQ(ok("milestone_tag_get", {{"repo", path()}})["tag_suggested"], false);
    // A damaged rules file: reads report it; the next change sets it aside, then works.
    const fs::path dir = env_.program_config_dir() / "smart-rules";
    // Every file in the folder is overwritten with an unclosed brace, so the test need not know
    // which one holds the prune rules. The folder exists because the milestone rule was stored
    // above.
    for (const auto& entry : fs::directory_iterator(dir)) test::write_file(entry.path(), "{");
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(failure("branch_prune_get", {{"repo", path()}}).rfind("json error: ", 0), 0u);
    // The change that finds the damage fails even though it moves the file away, so the caller has
    // to send it again; the identical call below then succeeds.
    EXPECT_NE(failure("branch_prune_set", {{"repo", path()}, {"enabled", true}}).find("damaged rules file was moved aside"),
              std::string::npos);
    EXPECT_EQ(ok("branch_prune_set", {{"repo", path()}, {"enabled", true}})["enabled"], true);
}

TEST_F(SmartCommands, ATriggerRunsItsWorkflowThroughTheWorkflowEngine) {
    const fs::path out = base_ / "ran.txt";
    // ${status} is filled from the payload of the firing and ${repo} from the trigger's
    // repository. The C++ string leaves both as they are for the engine.
    const Json macro = ok("workflow_macro_save",
                          {{"req", {{"name", "Report"},
                                    {"steps", {{{"kind", "shell"}, {"label", "note"},
                                                {"body", "echo ${status} ${repo} > " + out.string()}}}}}}});
    // last_fired_epoch starts at 0, so a value above 0 at the end proves that the firing was
    // recorded.
    ok("workflow_triggers_upsert",
       {{"repo", path()},
        {"rule", {{"id", "ci"}, {"kind", "post_ci"}, {"params", Json::object()}, {"workflow_id", macro["id"]},
                  {"enabled", true}, {"last_fired_epoch", 0}}}});
    const Json fired = ok("workflow_triggers_fire", {{"repo", path()}, {"id", "ci"}, {"payload", {{"status", "failed"}}}});
    EXPECT_EQ(fired.dump(), Json({{"fired", true}, {"workflow_id", macro["id"]}, {"reason", "Report ran."}}).dump());
    // The file is read straight after the reply, so the run must be finished before the command
    // answers.
    EXPECT_EQ(read_file(out), "failed " + path() + "\n");
    EXPECT_GT(ok("workflow_triggers_list", {{"repo", path()}})[0]["last_fired_epoch"].get<std::int64_t>(), 0);
}

}  // namespace
}  // namespace qm::test
