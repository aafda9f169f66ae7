// Scheduled pushes and the push after N commits against a real bare remote: the job list and its
// ids, the cron check, a push that goes through, one the gate refuses and one that fails, and
// the anchor that moves only after a successful push.
#include "features/automation/smart/pushes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/security/policy_set.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

class SmartPushes : public ::testing::Test {
protected:
    // The remote is bare because git by default refuses a push into the checked-out branch of an
    // ordinary repository. The first push creates `main` there, so `remote_main` has a ref to
    // read, and `-u` records it as the upstream.
    void SetUp() override {
        root_ = fs::canonical(env_.root());
        remote_ = std::make_unique<test::GitRepo>(root_ / "remote.git", true);
        work_ = std::make_unique<test::GitRepo>(root_ / "work");
        work_->commit_file("a.txt", "a", "first");
        work_->git({"remote", "add", "origin", remote_->path().string()});
        work_->git({"push", "-q", "-u", "origin", "main"});
    }
    std::string repo() const { return work_->path().string(); }
    // The output keeps its final newline while `head` is trimmed, so comparisons of the two add
    // "\n".
    std::string remote_main() const { return test::run_command({"git", "-C", remote_->path().string(), "rev-parse", "main"}).out; }
    std::string head() const { return test::trimmed(work_->git({"rev-parse", "HEAD"})); }
    void commits(int n) {
        // The counter runs on across calls, so each commit changes the file; repeated content
        // would leave git nothing to commit.
        for (int i = 0; i < n; ++i) work_->commit_file("a.txt", std::to_string(++made_), "more");
    }
    void read_only_policy(bool on = true) {
        // Starts from a default policy each time, so only the read-only flag is set here, and
        // passing false lifts it again.
        security::RepoPolicy policy;
        policy.read_only = on;
        security::update_repo_policy(repo(), policy);
    }

    // Comes before the repositories so that it is destroyed after them.
    test::TempEnv env_;
    fs::path root_;
    std::unique_ptr<test::GitRepo> remote_;
    std::unique_ptr<test::GitRepo> work_;
    int made_ = 0;
};

TEST_F(SmartPushes, JobsKeepTheirPlaceAndBlankIdsGetFreshOnes) {
    EXPECT_TRUE(cron_push_list().empty());
    EXPECT_EQ(test::error_of([&] { (void)cron_push_upsert({"x", repo(), "* * * *", true, 0, std::nullopt}); }),
              "invalid argument: expected 5 fields (minute hour dom month dow), got 4");
    // The cron text is checked before anything is saved, so a refused job leaves no file behind.
    EXPECT_FALSE(fs::exists(env_.program_config_dir() / "smart-rules" / "global.json"));
    // An id of spaces counts as blank, just like the empty one below, and each gets its own
    // generated id.
    const CronPushJob a = cron_push_upsert({"  ", repo(), "0 18 * * 1-5", true, 0, std::nullopt});
    // The repository path is not checked when a job is saved, so a job may name a folder that is
    // no repository.
    const CronPushJob b = cron_push_upsert({"", "/not/a/repo", "*/5 * * * *", false, 0, std::nullopt});
    EXPECT_TRUE(a.id.starts_with("cron-"));
    EXPECT_NE(a.id, b.id);
    CronPushJob again = a;
    again.cron = "0 9 * * *";
    // The id is already in the list, so the job is replaced where it stands: still two entries,
    // with the new time in first place.
    cron_push_upsert(again);
    const auto list = cron_push_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].cron, "0 9 * * *");
    EXPECT_FALSE(cron_push_delete("nope"));
    EXPECT_TRUE(cron_push_delete(b.id));
    EXPECT_EQ(cron_push_list().size(), 1u);
}

TEST_F(SmartPushes, ValidationLooksAtTheFirstFivePieces) {
    // Only the first five pieces are read, so a sixth is ignored, while three are reported by
    // their number. Text made only of blanks counts as empty.
    struct Case {
        const char* cron;
        bool valid;
        const char* error;
    } cases[] = {
        {"", false, "cron empty"},
        {" \t ", false, "cron empty"},
        {"* * *", false, "expected 5 fields (minute hour dom month dow), got 3"},
        {"61 * * * *", false, "value 61 out of range [0-59]"},
        {"*/10 * * * * extra", true, nullptr},
    };
    for (const auto& c : cases) {
        const CronPushValidation v = cron_push_validate(c.cron, 1'700'000'000'000);
        EXPECT_EQ(v.valid, c.valid) << c.cron;
        // `value_or` turns a missing error into an empty string, so a case that expects a message
        // fails instead of reading an empty optional.
        if (c.error) EXPECT_EQ(v.error.value_or(""), c.error) << c.cron;
        else EXPECT_FALSE(v.error);
        if (c.valid) {
            ASSERT_EQ(v.next_fires_ms.size(), 5u);
            // Every ten minutes means 10 × 60 × 1000 = 600,000 ms between fires. Comparing the
            // gaps avoids tying the test to particular clock times.
            for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(v.next_fires_ms[i] - v.next_fires_ms[i - 1], 600'000);
        } else {
            EXPECT_TRUE(v.next_fires_ms.empty());
        }
    }
}

TEST_F(SmartPushes, FiringPushesTheBranchAndRecordsHowItWent) {
    EXPECT_EQ(test::error_of([] { (void)fire_cron_push_job("nope"); }), "invalid argument: cron job not found: nope");
    const CronPushJob off = cron_push_upsert({"off", repo(), "* * * * *", false, 0, std::nullopt});
    const CronPushFireResult disabled = fire_cron_push_job(off.id);
    EXPECT_FALSE(disabled.fired);
    EXPECT_EQ(disabled.reason, "job disabled");
    // A disabled job is not counted as fired, so its last fire time stays at zero.
    EXPECT_EQ(cron_push_list()[0].last_fire_epoch, 0);

    commits(2);
    // Added after "off", so this job is entry 1 in the list.
    cron_push_upsert({"on", repo(), "* * * * *", true, 0, std::nullopt});
    const CronPushFireResult pushed = fire_cron_push_job("on");
    EXPECT_TRUE(pushed.fired) << pushed.reason << pushed.stderr;
    EXPECT_EQ(pushed.reason, "ok");
    EXPECT_EQ(remote_main(), head() + "\n");
    EXPECT_EQ(cron_push_list()[1].last_outcome, "ok");
    EXPECT_GT(cron_push_list()[1].last_fire_epoch, 0);

    // A push the gate refuses is a result with the gate's words.
    commits(1);
    read_only_policy();
    const CronPushFireResult refused = fire_cron_push_job("on");
    EXPECT_FALSE(refused.fired);
    EXPECT_EQ(refused.reason, "push blocked by security policy: Repo is marked read-only.");
    // The gate refuses before git has printed anything, so there is no output to pass on. The job
    // still records the outcome as "fail".
    EXPECT_EQ(refused.stdout, "");
    EXPECT_EQ(cron_push_list()[1].last_outcome, "fail");
    // The policy must be lifted here, or the next push would be stopped by the gate and never
    // reach git.
    read_only_policy(false);

    // The remote moved on: the push is refused by git, and its last line is the reason.
    test::GitRepo other(root_ / "other");
    // Fetching and resetting puts the new commit on top of the remote's tip, so this push is a
    // fast-forward and succeeds. The working repository still holds its own unpushed commit, so
    // the two histories have now diverged.
    other.git({"fetch", "-q", remote_->path().string(), "main"});
    other.git({"reset", "-q", "--hard", "FETCH_HEAD"});
    other.commit_file("b.txt", "b", "elsewhere");
    other.git({"push", "-q", remote_->path().string(), "HEAD:main"});
    const CronPushFireResult rejected = fire_cron_push_job("on");
    EXPECT_FALSE(rejected.fired);
    EXPECT_TRUE(rejected.reason.starts_with("the push did not finish: ")) << rejected.reason;
    // The reason stays on one line for display, while git's own report remains in the output.
    EXPECT_EQ(rejected.reason.find('\n'), std::string::npos);
    EXPECT_NE(rejected.stdout.find("[rejected]"), std::string::npos);
}

TEST_F(SmartPushes, TheCountRuleAnchorsAtHeadAndPushesAtItsThreshold) {
    EXPECT_EQ(count_push_get(repo()), (CountPushStatus{false, 0, std::nullopt, 0}));
    EXPECT_EQ(count_push_run(repo()).reason, "feature disabled");
    // A threshold of 0 is raised to 1, and switching on anchors the rule at the current HEAD, so
    // earlier commits are not counted.
    const CountPushStatus on = count_push_set(repo(), true, 0);
    EXPECT_EQ(on.threshold, 1u);
    EXPECT_EQ(on.anchor_commit, head());
    count_push_set(repo(), true, 3);
    EXPECT_EQ(read_repo_smart_rules(repo()).count_push_anchor_commit, head());  // kept

    commits(2);
    // Two commits since the anchor are below the threshold of 3, so nothing is pushed and the
    // result says how many there are.
    const CountPushRunResult below = count_push_run(repo());
    EXPECT_FALSE(below.pushed);
    EXPECT_EQ(below.reason, "only 2 commit(s) since last push");
    EXPECT_EQ(below.since_anchor, 2u);

    // The third commit reaches the threshold. The push succeeds, the anchor moves to HEAD, and the
    // count starts again from 0.
    commits(1);
    const CountPushRunResult pushed = count_push_run(repo());
    EXPECT_TRUE(pushed.pushed) << pushed.reason;
    EXPECT_EQ(pushed.new_anchor, head());
    EXPECT_EQ(remote_main(), head() + "\n");
    EXPECT_EQ(count_push_get(repo()).since_anchor, 0u);

    // A refusal of the gate is an error and leaves the anchor where it was.
    commits(3);
    read_only_policy();
    const auto anchor = read_repo_smart_rules(repo()).count_push_anchor_commit;
    // Unlike a fired cron job, which turns the same refusal into a result, this call throws it.
    EXPECT_EQ(test::error_of([&] { (void)count_push_run(repo()); }), "push blocked by security policy: Repo is marked read-only.");
    EXPECT_EQ(read_repo_smart_rules(repo()).count_push_anchor_commit, anchor);
}

TEST_F(SmartPushes, AnAnchorThatDoesNotResolveCountsNothing) {
    test::GitRepo empty(root_ / "empty");
    const CountPushStatus unborn = count_push_set(empty.path().string(), true, 1);
    EXPECT_FALSE(unborn.anchor_commit);  // HEAD did not resolve: no anchor made of its output
    // A well-formed id that names no object in the repository counts as 0 and raises no error.
    EXPECT_EQ(commits_since_anchor(repo(), std::string(40, 'f')), 0u);
    // Read by git as an option, `--all` would count the repository's one commit; a result of 0
    // shows that it was not.
    EXPECT_EQ(commits_since_anchor(repo(), std::string("--all")), 0u);
    EXPECT_EQ(commits_since_anchor(repo(), std::nullopt), 0u);
}

TEST_F(SmartPushes, ABranchThatReadsAsAnOptionIsNotPushed) {
    // Git refuses to make such a branch, but a ref written by other means can still be checked out.
    work_->git({"update-ref", "refs/heads/-x", "HEAD"});
    // Points HEAD at the odd branch directly, without a checkout.
    work_->git({"symbolic-ref", "HEAD", "refs/heads/-x"});
    cron_push_upsert({"dash", repo(), "* * * * *", true, 0, std::nullopt});
    // Passed to `git push` as it stands, a name like `-x` would be taken for an option. The
    // refusal comes back as the job's reason and is not thrown.
    EXPECT_EQ(fire_cron_push_job("dash").reason, "invalid argument: a branch whose name begins with \"-\" is not pushed");
    // A detached HEAD has no branch name to push, which is reported through the reason in the same
    // way.
    work_->git({"checkout", "-q", "--detach"});
    EXPECT_TRUE(fire_cron_push_job("dash").reason.find("not on a branch") != std::string::npos);
}

}  // namespace
}  // namespace qm::automation::smart
