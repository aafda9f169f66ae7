// A repository's own rules on real repositories: milestone tags by commit count and by Friday,
// pruning of branches whose upstream is gone, pull on focus with its guards and the focus-change
// task's events, and the stale archive by commit date.
#include "features/automation/smart/repo_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "merge_watch.hpp"
#include "error_text.hpp"
#include "features/autocommit/runtime.hpp"
#include "features/autocommit/state.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "git_repo.hpp"
#include "manual_clock.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"
#include "text.hpp"
#include "upstream_repos.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

// The tests build their repositories below root_, so nothing outside the temporary environment is
// touched.
class RepoRules : public ::testing::Test {
protected:
    // Symbolic links in the temporary path are resolved once here, because the tests compare
    // repository paths as exact text.
    void SetUp() override { root_ = fs::canonical(env_.root()); }
    test::TempEnv env_;
    fs::path root_;
};

TEST_F(RepoRules, MilestoneTagsByCommitCountThenByFriday) {
    test::GitRepo repo(root_ / "r");
    // The content differs each time, since git makes no commit when nothing changed.
    for (int i = 0; i < 25; ++i) repo.commit_file("a.txt", std::to_string(i), "c");
    const std::string path = repo.path().string();
    // The fields are year, weekday with Monday as 1, and ISO week, so this is the Tuesday of week
    // 6 of 2026.
    const LocalDay tuesday{2026, 2, 6};
    MilestoneStatus s = milestone_status(path, tuesday);
    EXPECT_EQ(s.head_commit_count, 25u);
    EXPECT_EQ(s.reason, "no policy");
    EXPECT_FALSE(s.suggested_tag);

    // One milestone every 10 commits and one Friday every 2 weeks. With 25 commits the count
    // rounds down to the last multiple of 10 passed, so 20 is suggested, not 25 or 30.
    milestone_tag_set(path, 10, 2);
    s = milestone_status(path, tuesday);
    EXPECT_EQ(s.suggested_tag, "milestone-20");
    EXPECT_EQ(s.reason, "reached 20 commits");
    // The blanks around the name are trimmed before tagging, and leaving out the message gives the
    // default one checked below.
    const MilestoneTagResult made = apply_milestone_tag(path, "  milestone-20 ", std::nullopt);
    EXPECT_TRUE(made.tagged) << made.stderr;
    EXPECT_EQ(made.tag, "milestone-20");
    // For a lightweight tag this format would print the commit's subject, "c". The tag's own text
    // shows that an annotated tag was made.
    EXPECT_EQ(test::trimmed(repo.git({"tag", "-l", "--format=%(contents:subject)", "milestone-20"})), "Milestone milestone-20");
    EXPECT_GT(read_repo_smart_rules(path).milestone_last_tag_epoch, 0);

    // With the commit tag made, the Friday rule speaks on a Friday of a week the interval picks.
    struct Case {
        LocalDay day;
        // No value means that neither rule suggests a tag on that day.
        std::optional<std::string> tag;
    } fridays[] = {
        {{2026, 5, 6}, "friday-2026-w6"},
        {{2026, 5, 7}, std::nullopt},
        {{2026, 4, 6}, std::nullopt},
        {{2027, 5, 53}, std::nullopt},  // week 53 is odd
    };
    // There are still 25 commits and milestone-20 exists, so the commit rule stays silent in each
    // case. Week 6 divides by 2 and gives a tag, week 7 does not, and weekday 4 is a Thursday.
    for (const auto& c : fridays) EXPECT_EQ(milestone_status(path, c.day).suggested_tag, c.tag);
    EXPECT_EQ(milestone_status(path, {2026, 5, 6}).reason, "nth Friday (week 6)");
    // 1 January 2027 is a Friday of ISO week 53 of 2026.
    EXPECT_EQ(iso_week_of(2027, 1, 1), 53);

    // A name already in use comes back as an untagged result with the error text, whereas a blank
    // name or one with a leading dash throws before any tag is made. git would take the dash as
    // the start of an option.
    const MilestoneTagResult twice = apply_milestone_tag(path, "milestone-20", std::nullopt);
    EXPECT_FALSE(twice.tagged);
    EXPECT_NE(twice.stderr.find("already exists"), std::string::npos);
    EXPECT_EQ(test::error_of([&] { (void)apply_milestone_tag(path, "   ", std::nullopt); }), "invalid argument: tag required");
    EXPECT_EQ(test::error_of([&] { (void)apply_milestone_tag(path, "-d", std::nullopt); }),
              "invalid argument: a tag name must not begin with \"-\"");
}

TEST_F(RepoRules, PruningListsGoneUpstreamsAndTheTickSparesUnmerged) {
    test::UpstreamRepos up(root_ / "up");
    test::GitRepo work = up.clone(root_ / "work");
    const std::string path = work.path().string();
    for (const char* b : {"merged", "unmerged", "kept"}) {
        // Each branch starts at main, so "merged" and "kept" hold no commits of their own and only
        // "unmerged" has work that deleting it could lose.
        work.git({"checkout", "-q", "-b", b, "main"});
        if (std::string(b) == "unmerged") work.commit_file("u.txt", "u", "only here");
        // The -u records the upstream. Without it a branch could not later count as having lost
        // one.
        work.git({"push", "-q", "-u", "origin", b});
    }
    // git refuses to delete the branch that is checked out, so the clone goes back to main first.
    work.git({"checkout", "-q", "main"});
    // This branch never had an upstream, which differs from having one that is gone, so it must
    // not be listed.
    work.git({"branch", "-q", "local-only"});
    // The branches go away only on the remote. The test runs no pruning fetch in the clone, so the
    // listing has to learn of the deletion itself.
    for (const char* b : {"merged", "unmerged"}) up.remote().git({"branch", "-D", b});

    const auto candidates = branch_prune_candidates(path);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], (PruneCandidate{"merged", "origin/merged", true}));
    EXPECT_EQ(candidates[1].branch, "unmerged");
    // The automatic way deletes only the merged branch. The other must survive here, since the
    // next call deletes it by name.
    EXPECT_EQ(prune_gone_branches(path), std::vector<std::string>{"merged"});

    // Naming a branch deletes it even with unmerged commits. Names are handled in order and one
    // failure does not stop the rest: the second "unmerged" fails because the first already
    // removed it, and "-D" is treated as a name, not as an option.
    const PruneApplyResult applied = branch_prune_apply(path, {"unmerged", "nope", "-D", "unmerged"});
    EXPECT_EQ(applied.deleted, std::vector<std::string>{"unmerged"});
    EXPECT_EQ(applied.failed, (std::vector<std::string>{"nope", "-D", "unmerged"}));
    EXPECT_EQ(branch_prune_apply(path, {}), PruneApplyResult{});
    fs::create_directories(root_ / "not-a-repo");
    // A folder without a repository gives an empty list, not an error. Applying to a missing
    // folder hands the names back as failed.
    EXPECT_TRUE(branch_prune_candidates((root_ / "not-a-repo").string()).empty());
    EXPECT_EQ(branch_prune_apply((root_ / "missing").string(), {"a"}).failed, std::vector<std::string>{"a"});

    // The setting is still off although the calls above listed and deleted branches, so they do
    // not depend on it.
    EXPECT_FALSE(branch_prune_get(path).enabled);
    EXPECT_TRUE(branch_prune_set(path, true).enabled);
    EXPECT_TRUE(branch_prune_get(path).enabled);
}

TEST_F(RepoRules, PullOnFocusPullsOnlyCleanSwitchedOnRepositories) {
    test::UpstreamRepos up(root_ / "up");
    test::GitRepo work = up.clone(root_ / "work");
    const std::string path = work.path().string();
    EXPECT_EQ(focus_pull_repo(path).reason, "feature disabled");
    EXPECT_EQ(focus_pull_set(path, true), (FocusPullSetting{true, 0}));

    up.push_commits(1);
    work.write("untracked.txt", "x");  // untracked files alone do not stop it
    // The watch sits in an optional so that it can end right after the pull, before the test runs
    // git commands of its own.
    std::optional<test::MergeWatch> watch(std::in_place);  // the fast-forward is the writer's, not git's
    const FocusPullResult pulled = focus_pull_repo(path);
    EXPECT_EQ(watch->calls(), "");
    watch.reset();
    EXPECT_TRUE(pulled.ran) << pulled.stderr;
    EXPECT_TRUE(pulled.fast_forward);
    EXPECT_NE(pulled.stdout.find("Fast-forward"), std::string::npos);
    const std::int64_t stamped = focus_pull_get(path).last_run_epoch;
    EXPECT_GT(stamped, 0);

    // Unlike the untracked file above, a change to a tracked file stops the pull.
    work.write("a.txt", "changed");
    EXPECT_EQ(focus_pull_repo(path).reason, "working tree dirty");
    work.git({"checkout", "--", "a.txt"});
    // This call follows the first pull at once and still runs, so focus_pull_repo keeps no waiting
    // time of its own.
    EXPECT_EQ(focus_pull_repo(path).stdout.find("Already up to date") != std::string::npos, true);

    // A repository without a remote passes the guards and fails in the pull itself. The reason is
    // then a fixed sentence, and the details are in stderr.
    test::GitRepo plain(root_ / "plain");
    plain.commit_file("a.txt", "a", "c");
    focus_pull_set(plain.path().string(), true);
    const FocusPullResult no_upstream = focus_pull_repo(plain.path().string());
    EXPECT_FALSE(no_upstream.ran);
    EXPECT_EQ(no_upstream.reason, "the pull did not finish");
    EXPECT_FALSE(no_upstream.stderr.empty());

    // The setting is stored before the folder exists, so switching the rule on does not need a
    // repository there.
    focus_pull_set((root_ / "nothing").string(), true);
    fs::create_directories(root_ / "nothing");
    // An existing folder that is no repository is turned down with the same reason as a changed
    // tree.
    EXPECT_EQ(focus_pull_repo((root_ / "nothing").string()).reason, "working tree dirty");
}

TEST_F(RepoRules, AConflictedTreeIsNotPulled) {
    test::GitRepo repo(root_ / "c");
    // Both branches change the same line of a common base, so the merge has to stop with a
    // conflict.
    repo.commit_file("f.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("f.txt", "side\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f.txt", "main\n", "main");
    (void)repo.git_result({"merge", "side"});
    focus_pull_set(repo.path().string(), true);
    // A conflicted tree is also a dirty one, so this reason appears only if conflicts are checked
    // before changes.
    EXPECT_EQ(focus_pull_repo(repo.path().string()).reason, "unresolved conflicts");
}

TEST_F(RepoRules, TheFocusTaskPullsOncePerMinuteAndFetchesListedRepositories) {
    test::UpstreamRepos up(root_ / "up");
    test::GitRepo work = up.clone(root_ / "work");
    const std::string path = work.path().string();
    focus_pull_set(path, true);
    autocommit::update_autocommit_state([&](autocommit::AutoCommitWatchEntry& s) {
        // One entry is a real clone and the other a folder that does not exist, to show that a
        // missing one does not hold up the rest.
        s.focus_fetch = {path, (root_ / "gone").string()};
    });
    // The fetches are spaced by auto-commit's focus-fetch times and reported through its events.
    auto clock = std::make_shared<test::ManualClock>();
    auto runtime = std::make_shared<autocommit::AutoCommitRuntime>(clock);
    auto app = std::make_shared<test::RecordingApp>();
    runtime->app = app;
    up.push_commits(1);
    focus_pull_run_body(runtime, app, true);
    auto events = app->events();
    // The fetch reports first and the pull after it; code that reads the events by index relies on
    // this order.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "auto_fetch::result");
    EXPECT_EQ(events[0].second,
              (nlohmann::json{{"path", path}, {"name", "work"}, {"source", "focus"}, {"ok", true}}));
    EXPECT_EQ(events[1].first, "autocommit::rule_ran");
    EXPECT_EQ(events[1].second["message"], "Pulled new work when the app came back into focus.");
    // The folder that is gone got no event, but its time was taken all the same.
    EXPECT_EQ(runtime->focus_fetch_times.size(), 2u);

    // Within the minute (and the fetch's two) nothing happens again.
    app->clear();
    up.push_commits(1);
    clock->advance(std::chrono::seconds(30));
    focus_pull_run_body(runtime, app, true);
    EXPECT_TRUE(app->events().empty());
    // No event could also mean a silent pull. The differing commits show that the new one was
    // really left alone.
    EXPECT_NE(work.git({"rev-parse", "HEAD"}), up.remote().git({"rev-parse", "main"}));
    // Two minutes after the first fetch the repository is fetched again; losing the focus
    // fetches nothing.
    clock->advance(std::chrono::seconds(91));
    // The clock now stands at 30 + 91 = 121 seconds, just past the two minutes, so only the lost
    // focus holds the fetch back.
    focus_pull_run_body(runtime, app, false);
    EXPECT_TRUE(app->events().empty());
    focus_pull_run_body(runtime, app, true);
    // An upstream commit is still waiting, yet no pull is reported: moving the manual clock opens
    // the fetch's interval but not the pull's.
    EXPECT_EQ(app->event_names(), std::vector<std::string>{"auto_fetch::result"});
}

TEST_F(RepoRules, StaleRepositoriesByTheDateOfTheirLastCommit) {
    const std::int64_t now = epoch_now();
    // A negative age puts the commit in the future.
    auto repo_dated = [&](const std::string& name, std::int64_t age_seconds) {
        test::GitRepo r(root_ / name);
        // Only the committer date is set and the author date stays at the present, so the ages
        // expected below come from the committer date.
        env_.set("GIT_COMMITTER_DATE", std::to_string(now - age_seconds) + " +0000");
        r.commit_file("a.txt", name, "c");
        env_.set("GIT_COMMITTER_DATE", std::nullopt);
        return r.path().string();
    };
    const std::string old = repo_dated("old", 61 * 86400);
    // Ages are cut to whole days: 60 days and 30 seconds count as 60, which already reaches a
    // threshold of 60.
    const std::string edge = repo_dated("edge", 60 * 86400 + 30);
    const std::string fresh = repo_dated("fresh", 2 * 86400);
    const std::string future = repo_dated("future", -3 * 86400);
    test::GitRepo empty(root_ / "empty");
    for (const auto& p : {old, edge, fresh, future}) {
        RepoPolicyStore r;
        r.archive_stale_days = 60;
        save_repo_smart_rules(p, r);
    }
    // Seven paths give three rows in the order given. Two days is under the threshold, and a
    // future date, a repository without commits and a missing folder give no row. A path listed
    // twice is reported twice.
    const auto rows = stale_archive_scan({old, edge, fresh, future, empty.path().string(), (root_ / "none").string(), old});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (StaleRepo{old, 61, 60}));
    EXPECT_EQ(rows[1].repo, edge);
    EXPECT_EQ(rows[2], rows[0]);

    // Without a rules file the threshold is one day; archiving takes a repository out.
    const std::string unset = repo_dated("unset", 2 * 86400);
    // No rules were saved for this one, and two days is over the one-day threshold.
    EXPECT_EQ(stale_archive_scan({unset}).size(), 1u);
    // A threshold of 0 is raised to 1 when it is set.
    const StaleArchiveStatus archived = stale_archive_set(unset, 0, true);
    EXPECT_EQ(archived.stale_days, 1u);
    EXPECT_TRUE(archived.archived);
    EXPECT_EQ(archived.days_since_last_commit, 2);
    EXPECT_TRUE(stale_archive_scan({unset}).empty());
    // With neither rules nor commits the status shows a plain 0 for the threshold; the one-day
    // minimum is not applied here.
    EXPECT_EQ(stale_archive_status(empty.path().string()), (StaleArchiveStatus{0, false, 0, 0}));

    // One unreadable rules file makes the whole scan throw, so the row for the stale repository
    // listed before it is lost too.
    test::write_file(repo_smart_rules_path(fresh), "{");
    EXPECT_EQ(test::error_of([&] { (void)stale_archive_scan({old, fresh}); }).rfind("json error: ", 0), 0u);
}

}  // namespace
}  // namespace qm::automation::smart
