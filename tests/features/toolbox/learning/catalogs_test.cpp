// The course's fixed catalogs as the window gets them: their entries and identifiers in order,
// the texts that carry quotes and backquotes, and the choice of today's tip and challenge at the
// turn of the UTC day.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.hpp"
#include "core/records/record.hpp"
#include "features/toolbox/learning/catalogs.hpp"

namespace qm::toolbox {
namespace {

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
}

using Ids = std::vector<std::string>;

TEST(LearningCatalogs, EveryCatalogHoldsItsEntriesInOrder) {
    struct Case {
        const char* catalog;
        Ids got;
        Ids want;
    } cases[] = {
        {"tips", ids_of(builtin_tip_bank()),
         {"tip-w9-1", "tip-w9-2", "tip-w9-3", "tip-w9-4", "tip-w9-5", "tip-w9-6", "tip-w9-7"}},
        {"daily challenges", ids_of(builtin_daily_challenges()),
         {"dc-amend", "dc-bisect", "dc-stash-list", "dc-reflog-restore"}},
        {"puzzles", ids_of(builtin_puzzles()), {"puz-rename-and-add", "puz-squash-three"}},
        {"rebase scenarios", ids_of(builtin_rebase_scenarios()),
         {"rs-simple-conflict", "rs-rename-conflict", "rs-three-way-merge"}},
        {"learning paths", ids_of(builtin_learning_paths()), {"lp-beginner", "lp-advanced"}},
        {"assessments", ids_of(builtin_assessments()), {"as-rebase", "as-stash"}},
        {"concept guides", ids_of(builtin_concept_guides()),
         {"guide-rebase", "guide-cherry-pick", "guide-submodules", "guide-lfs"}},
        {"community challenges", ids_of(community_challenges([] { return std::int64_t{0}; })),
         {"cc-fastest-resolve", "cc-bisect-speed"}},
        {"achievements", ids_of(builtin_achievements()),
         {"ach-w9-tutorial", "ach-w9-puzzle", "ach-w9-mentor", "ach-w9-bugbash"}},
        {"sandbox topics", ids_of(builtin_sandbox_topics()), {"force-push-lab", "lost-commit-recovery", "hooks-demo"}},
        {"tutorial steps", ids_of(builtin_tutorial_steps()),
         {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.catalog;
}

TEST(LearningCatalogs, RowsAreWrittenWithTheirTextsAndKeysInOrder) {
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {records::to_json(builtin_tip_bank()[0]),
         R"({"id":"tip-w9-1","title":"Use `git switch` not `git checkout`","body":"checkout is overloaded (branches, files, refs). switch is branch-only and safer.","category":"navigation"})"},
        {records::to_json(builtin_tip_bank()[3]),
         R"({"id":"tip-w9-4","title":"Stale branches age out","body":"Branches not touched in 60 days are tagged 'stale'. QVX offers to archive them.","category":"cleanup"})"},
        {records::to_json(builtin_tip_bank()[6]),
         R"({"id":"tip-w9-7","title":"Configure git pull.rebase","body":"`git config --global pull.rebase merges` keeps history clean without rewriting merge commits.","category":"config"})"},
        {records::to_json(builtin_daily_challenges()[2]),
         R"({"id":"dc-stash-list","title":"Inspect every stash","objective":"List all stashes and show the second-most-recent.","hint":"git stash list; git stash show -p stash@{1}","xp_reward":25})"},
        {records::to_json(builtin_daily_challenges()[3]),
         R"({"id":"dc-reflog-restore","title":"Restore from reflog","objective":"Recover a branch you accidentally deleted using the reflog.","hint":"git reflog; git branch <name> <sha>","xp_reward":75})"},
        {records::to_json(builtin_puzzles()[1]),
         R"({"id":"puz-squash-three","title":"Squash three commits","description":"Take 3 WIP commits and squash them into one with a single subject line.","target_log_summary":"one commit on top of base, message starts with feat:","starting_state":"Branch wip has three commits: WIP 1, WIP 2, WIP 3."})"},
        {records::to_json(builtin_rebase_scenarios()[1]),
         R"({"id":"rs-rename-conflict","title":"Rename + edit","difficulty":"medium","setup_steps":["main renames foo.txt to bar.txt","feature edits foo.txt content","Rebase feature on main"],"expected_outcome":"Apply edits to bar.txt, abandon foo.txt path."})"},
        {records::to_json(builtin_learning_paths()[1]),
         R"({"id":"lp-advanced","title":"Advanced: rewriting history","level":"advanced","steps":[{"id":"s1","title":"Cherry-pick","kind":"guide","ref_id":"guide-cherry-pick"},{"id":"s2","title":"Force-push lab","kind":"puzzle","ref_id":"force-push-lab"}]})"},
        {records::to_json(builtin_assessments()[0]),
         R"({"id":"as-rebase","title":"Rebase basics","topic":"rebase","questions":[{"id":"q1","prompt":"What does git rebase do?","answers":["Re-applies your commits on top of another base.","Merges two branches.","Deletes commits."],"correct_index":0},{"id":"q2","prompt":"Which is safest on a shared branch?","answers":["merge","rebase","force-push"],"correct_index":0}]})"},
        {records::to_json(builtin_concept_guides()[2]),
         R"({"id":"guide-submodules","title":"Submodules, explained","category":"structure","body_markdown":"Submodules embed one repo inside another at a pinned SHA. They are powerful but tricky: pulling does not auto-update them; you have to run `git submodule update --init --recursive`. Prefer monorepos or git subtree where possible."})"},
        {records::to_json(community_challenges([] { return std::int64_t{1000}; })),
         R"([{"id":"cc-fastest-resolve","title":"Fastest 5-file conflict resolve","leaderboard":[{"handle":"you","score_seconds":0}],"deadline_ts":604801000},{"id":"cc-bisect-speed","title":"Bisect a 100-commit history","leaderboard":[],"deadline_ts":1209601000}])"},
        {records::to_json(builtin_achievements()[1]),
         R"({"id":"ach-w9-puzzle","title":"Time traveler","description":"Solved a recreate-this-commit puzzle.","xp":75,"icon":"rotate-ccw"})"},
        {records::to_json(builtin_sandbox_topics()[2]),
         R"({"id":"hooks-demo","title":"Git hooks demo","description":"Install a pre-commit hook and watch it block bad commits.","steps":["Install a pre-commit hook that rejects 'WIP'.","Try to commit a message containing WIP.","Confirm the hook fires and the commit is rejected.","Uninstall the hook and commit again."]})"},
        {records::to_json(builtin_tutorial_steps()[4]),
         R"({"id":"t5","title":"Write a commit message","body":"Good messages explain why, not what. Try `fix: ...` so it parses as Conventional Commits.","action_hint":"type a message","category":"commit"})"},
        {records::to_json(builtin_tutorial_steps()[9]),
         R"({"id":"t10","title":"Open the cheat-sheet","body":"Hold ? for the cheat-sheet. Press Ctrl+K for the command palette.","action_hint":"press ?","category":"help"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    for (const auto& a : builtin_assessments())
        for (const auto& q : a.questions) {
            EXPECT_EQ(q.correct_index, 0u) << a.id << " " << q.id;
            EXPECT_EQ(q.answers.size(), 3u);
        }
    for (const auto& t : builtin_sandbox_topics()) EXPECT_EQ(t.steps.size(), 4u) << t.id;
}

TEST(LearningCatalogs, TodaysTipAndChallengeMoveOnAtMidnightUtc) {
    EXPECT_EQ(utc_day_number(test::utc_ms(2024, 1, 1, 0, 0)), 19723);
    EXPECT_EQ(tip_of_the_day(19723).id, "tip-w9-5");
    EXPECT_EQ(daily_challenge_of_the_day(19723).id, "dc-reflog-restore");
    struct Case {
        std::int64_t before, after;
    } turns[] = {
        {test::utc_ms(2024, 1, 1, 23, 59, 59) + 999, test::utc_ms(2024, 1, 2, 0, 0, 0)},
        {test::utc_ms(2023, 12, 31, 23, 59, 59), test::utc_ms(2024, 1, 1, 0, 0, 0)},
        {-1, 0},
    };
    const auto tips = builtin_tip_bank();
    const auto pool = builtin_daily_challenges();
    auto row = [](const auto& list, const std::string& id) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id) return i;
        return list.size();
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.before);
        const std::int64_t day = utc_day_number(t.before);
        EXPECT_EQ(utc_day_number(t.after), day + 1);
        EXPECT_EQ(row(tips, tip_of_the_day(day + 1).id), (row(tips, tip_of_the_day(day).id) + 1) % 7);
        EXPECT_EQ(row(pool, daily_challenge_of_the_day(day + 1).id),
                  (row(pool, daily_challenge_of_the_day(day).id) + 1) % 4);
    }
    EXPECT_EQ(tip_of_the_day(0).id, "tip-w9-1");
    EXPECT_EQ(tip_of_the_day(-1).id, "tip-w9-7") << "days before 1970 stay in the bank";
}

TEST(LearningCatalogs, DeadlinesLieSevenAndFourteenDaysAheadOfEachReading) {
    std::int64_t now = test::utc_ms(2024, 3, 1, 12, 0);
    const auto rows = community_challenges([&] { return now++; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deadline_ts, test::utc_ms(2024, 3, 8, 12, 0));
    EXPECT_EQ(rows[1].deadline_ts, test::utc_ms(2024, 3, 15, 12, 0) + 1) << "the clock is read for each row";
    const auto later = community_challenges([] { return test::utc_ms(2024, 3, 1, 12, 1); });
    EXPECT_EQ(later[0].deadline_ts - rows[0].deadline_ts, 60'000);
}

}  // namespace
}  // namespace qm::toolbox
