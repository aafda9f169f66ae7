/*
 * Builds the course's tables in memory and picks one tip and one challenge for a given day. The
 * tables are made anew on each call, so a caller owns its copy and may change it freely. For the
 * daily choice a caller turns a time into a day number with utc_day_number and passes that on;
 * row_of then folds the number into the table's size. Because rows are chosen by position, the
 * order and length of the tip and challenge tables decide what a day shows. Some rows name rows of
 * other tables by id, and nothing here checks that such an id exists.
 */
#include "features/toolbox/learning/catalogs.hpp"

#include <utility>

namespace qm::toolbox {

namespace {

// One day of 24 * 60 * 60 * 1000 milliseconds, the unit of the community deadlines.
constexpr std::int64_t kDayMs = 86'400'000;

// Whole-number modulo that stays in [0, size) for days before 1970 too.
std::size_t row_of(std::int64_t day_number, std::size_t size) {
    // The size is made signed first: mixed with an unsigned size, a negative day number would be
    // converted to a huge positive one before the modulo.
    const auto n = static_cast<std::int64_t>(size);
    // In C++ the remainder takes the sign of the dividend, so one modulo is not enough. With size
    // 7, day -1 gives -1, then 6, and stays 6; day 8 gives 1, then 8, and the second modulo brings
    // it back to 1. The size must not be zero.
    return static_cast<std::size_t>(((day_number % n) + n) % n);
}

}  // namespace

// Seven rows, so a tip comes round again every seven days. Adding, removing or moving a row
// changes which tip a given day gets.
std::vector<DailyTip> builtin_tip_bank() {
    return {
        {"tip-w9-1", "Use `git switch` not `git checkout`",
         "checkout is overloaded (branches, files, refs). switch is branch-only and safer.", "navigation"},
        {"tip-w9-2", "Force with lease, not force",
         "`--force-with-lease` refuses to overwrite work you have not seen. Always prefer it.", "safety"},
        {"tip-w9-3", "Set git rebase autostash",
         "`git config --global rebase.autoStash true` so rebases stash and pop for you.", "config"},
        {"tip-w9-4", "Stale branches age out",
         "Branches not touched in 60 days are tagged 'stale'. QVX offers to archive them.", "cleanup"},
        {"tip-w9-5", "Tag releases with `v` prefix",
         "Many tools (auto-release, changelogs) expect tag names like `v1.2.3`.", "releases"},
        {"tip-w9-6", "Watch out for case-only renames",
         "macOS/Windows file systems are case-insensitive. Use `git mv A a` for case renames.", "gotchas"},
        {"tip-w9-7", "Configure git pull.rebase",
         "`git config --global pull.rebase merges` keeps history clean without rewriting merge commits.", "config"},
    };
}

// Four rows, chosen by position like the tips, but with a cycle of four days; tip and challenge
// together repeat after 28 days. The hints are text for the reader, and parts such as <sha> are
// left for the user to fill in.
std::vector<DailyChallenge> builtin_daily_challenges() {
    return {
        {"dc-amend", "Amend without losing", "Amend a commit message without touching the staged changes.",
         "git commit --amend -m 'new message'", 25},
        {"dc-bisect", "Bisect to the bad commit", "Find the commit that broke a test using git bisect.",
         "git bisect start; git bisect bad; git bisect good <sha>", 50},
        {"dc-stash-list", "Inspect every stash", "List all stashes and show the second-most-recent.",
         "git stash list; git stash show -p stash@{1}", 25},
        {"dc-reflog-restore", "Restore from reflog", "Recover a branch you accidentally deleted using the reflog.",
         "git reflog; git branch <name> <sha>", 75},
    };
}

// Start and target are described in prose only; no repository is prepared from them and no result
// is compared with them here.
std::vector<Puzzle> builtin_puzzles() {
    return {
        {"puz-rename-and-add", "Rename + add", "Recreate a commit that renames foo.txt to bar.txt and adds a line.",
         "rename foo.txt -> bar.txt; +1 line", "Working tree has foo.txt with two lines."},
        {"puz-squash-three", "Squash three commits",
         "Take 3 WIP commits and squash them into one with a single subject line.",
         "one commit on top of base, message starts with feat:", "Branch wip has three commits: WIP 1, WIP 2, WIP 3."},
    };
}

std::vector<RebaseScenario> builtin_rebase_scenarios() {
    return {
        {"rs-simple-conflict", "Simple line conflict", "easy",
         {"main edits line 1 of README", "feature edits line 1 of README", "Rebase feature on main"},
         "Pick one side, continue rebase, end with one branch."},
        {"rs-rename-conflict", "Rename + edit", "medium",
         {"main renames foo.txt to bar.txt", "feature edits foo.txt content", "Rebase feature on main"},
         "Apply edits to bar.txt, abandon foo.txt path."},
        {"rs-three-way-merge", "Three-way overlap", "hard",
         {"main edits lines 1-3 of README", "feature edits lines 1-3 of README", "Rebase feature on main"},
         "Manually merge to combine both intentions."},
    };
}

// Step ids start again at s1 in each path, so a step is identified only together with its path id,
// which is how learning_path_mark stores progress. The beginner path refers to t1 in the tour,
// guide-rebase in the guides and as-rebase in the assessments; renaming one of those rows means
// changing the ref_id here too.
std::vector<LearningPath> builtin_learning_paths() {
    return {
        {"lp-beginner",
         "Beginner: from zero to commit",
         "beginner",
         {{"s1", "Tour", "tutorial", "t1"},
          {"s2", "Concept: rebase", "guide", "guide-rebase"},
          {"s3", "Rebase assessment", "assessment", "as-rebase"}}},
        {"lp-advanced",
         "Advanced: rewriting history",
         "advanced",
         {{"s1", "Cherry-pick", "guide", "guide-cherry-pick"}, {"s2", "Force-push lab", "puzzle", "force-push-lab"}}},
    };
}

// The right answer stands first in each question, hence the index 0. Whoever reorders the answers
// has to move the index with them. Question ids repeat between assessments: q1 occurs in both.
std::vector<Assessment> builtin_assessments() {
    return {
        {"as-rebase",
         "Rebase basics",
         "rebase",
         {{"q1",
           "What does git rebase do?",
           {"Re-applies your commits on top of another base.", "Merges two branches.", "Deletes commits."},
           0},
          {"q2", "Which is safest on a shared branch?", {"merge", "rebase", "force-push"}, 0}}},
        {"as-stash",
         "Stash basics",
         "stash",
         {{"q1",
           "Where do stashes live?",
           {"In a parallel ref stack inside your repo.", "On the remote.", "In a hidden branch."},
           0}}},
    };
}

// Neighbouring string literals are joined with nothing in between, so a piece that ends in
// mid-sentence needs its trailing space, or two words run together.
std::vector<ConceptGuide> builtin_concept_guides() {
    return {
        {"guide-rebase", "Rebase, demystified", "history",
         "Rebase replays your commits on top of another base. Use it to keep history linear. Avoid it on shared "
         "branches; force-push surprises break teammates. Prefer `git pull --rebase` over plain pull on feature "
         "branches."},
        {"guide-cherry-pick", "Cherry-pick: copy a commit", "history",
         "`git cherry-pick <sha>` applies the change a single commit made onto your current branch. Great for "
         "back-porting a fix from main to a release branch."},
        {"guide-submodules", "Submodules, explained", "structure",
         "Submodules embed one repo inside another at a pinned SHA. They are powerful but tricky: pulling does not "
         "auto-update them; you have to run `git submodule update --init --recursive`. Prefer monorepos or git "
         "subtree where possible."},
        {"guide-lfs", "Git LFS for big files", "storage",
         "LFS stores binaries outside the regular git pack files, replacing them with pointer files. Use it for any "
         "file over a few MB that you cannot avoid checking in. Always set up LFS BEFORE you commit the binary."},
    };
}

// The conditions, such as at least 3 bugs, are wording only; this table neither tests them nor
// grants the points.
std::vector<EducationAchievement> builtin_achievements() {
    return {
        {"ach-w9-tutorial", "Tour completed", "Finished the interactive tutorial.", 100, "compass"},
        {"ach-w9-puzzle", "Time traveler", "Solved a recreate-this-commit puzzle.", 75, "rotate-ccw"},
        {"ach-w9-mentor", "Mentee", "Received and applied a mentor hint.", 50, "users"},
        {"ach-w9-bugbash", "Bug hunter", "Found and fixed at least 3 bugs in bug-bash mode.", 200, "bug"},
    };
}

// The id force-push-lab is also the ref_id of a step in the advanced learning path, so the two
// have to change together.
std::vector<SandboxTopic> builtin_sandbox_topics() {
    return {
        {"force-push-lab",
         "Force push lab",
         "Safely practice force-with-lease in a throwaway repo.",
         {"Commit twice on a feature branch.", "Amend the second commit.", "Push with force-with-lease.",
          "Inspect the reflog to see the rewritten history."}},
        {"lost-commit-recovery",
         "Lost commit recovery",
         "Recover commits after a hard reset using git reflog.",
         {"Commit some work.", "Run a hard reset to drop it.", "Run git reflog and find the SHA.",
          "Cherry-pick or branch from that SHA to recover."}},
        {"hooks-demo",
         "Git hooks demo",
         "Install a pre-commit hook and watch it block bad commits.",
         {"Install a pre-commit hook that rejects 'WIP'.", "Try to commit a message containing WIP.",
          "Confirm the hook fires and the commit is rejected.", "Uninstall the hook and commit again."}},
    };
}

// The texts are taken by value and moved into the record, so temporaries are not copied again. All
// five have the same type: swapped arguments would compile without complaint.
TutorialStep tutorial_step_new(std::string id, std::string title, std::string body, std::string action_hint,
                               std::string category) {
    return {std::move(id), std::move(title), std::move(body), std::move(action_hint), std::move(category)};
}

// The order of the rows is the order of the tour. Sorting by id as text would break it, since t10
// would come before t2.
std::vector<TutorialStep> builtin_tutorial_steps() {
    return {
        tutorial_step_new("t1", "Welcome",
                          "Let's tour Quillmoor in 5 minutes. Each step shows you a verb and lets you try it on a "
                          "sandbox repo.",
                          "click Next", "intro"),
        tutorial_step_new("t2", "Open the dashboard",
                          "The dashboard shows every repo we discovered. Pin one with the star.", "press *",
                          "navigation"),
        tutorial_step_new("t3", "Run a fetch",
                          "Fetch downloads the latest refs without changing your work. We always fetch before "
                          "pulling.",
                          "click Fetch", "fetch"),
        tutorial_step_new("t4", "Stage a change",
                          "Edit any file in the sandbox and stage the change. Stage means: tell git to include this "
                          "in the next commit.",
                          "click + in the Changes pane", "commit"),
        tutorial_step_new("t5", "Write a commit message",
                          "Good messages explain why, not what. Try `fix: ...` so it parses as Conventional Commits.",
                          "type a message", "commit"),
        tutorial_step_new("t6", "Commit",
                          "Commit records the staged changes locally. Push will send them to your remote later.",
                          "press Ctrl+Enter", "commit"),
        tutorial_step_new("t7", "Branch off",
                          "Branches let you work on something risky without losing main. Make a feature branch from "
                          "here.",
                          "Branches > New", "branch"),
        tutorial_step_new("t8", "Resolve a conflict",
                          "Open the conflict sandbox. We will show both sides side by side and you pick lines or "
                          "write your own.",
                          "Sandbox > Conflict", "conflict"),
        tutorial_step_new("t9", "Stash",
                          "Stash hides your uncommitted work. Useful when you need to jump to another branch fast.",
                          "press s", "stash"),
        tutorial_step_new("t10", "Open the cheat-sheet",
                          "Hold ? for the cheat-sheet. Press Ctrl+K for the command palette.", "press ?", "help"),
    };
}

// The function passed in supplies the clock, so a fixed one gives repeatable deadlines. It must
// hold a target: calling an empty std::function throws std::bad_function_call.
std::vector<CommunityChallenge> community_challenges(const std::function<std::int64_t()>& now_ms) {
    std::vector<CommunityChallenge> out;
    // This row starts with a single entry, "you" at 0 seconds, while the next has an empty
    // leaderboard. The deadline lies 604,800,000 milliseconds after the clock's reading.
    out.push_back({"cc-fastest-resolve", "Fastest 5-file conflict resolve", {{"you", 0}}, now_ms() + 7 * kDayMs});
    out.push_back({"cc-bisect-speed", "Bisect a 100-commit history", {}, now_ms() + 14 * kDayMs});
    return out;
}

// Plain division rounds towards zero, which would put the last day of 1969 and the first of 1970
// both on day 0. Negative times are therefore negated, rounded up and negated back: -1 ms becomes
// second -1, -1000 ms also -1, and -1001 ms becomes -2.
std::int64_t utc_day_number(std::int64_t unix_ms) {
    // Whole seconds first, then whole days, both rounded towards the past.
    const std::int64_t seconds = unix_ms >= 0 ? unix_ms / 1000 : -((-unix_ms + 999) / 1000);
    // The same rounding for days: second 86399 is day 0 and 86400 is day 1, while -1 and -86400
    // are both day -1 and -86401 is day -2.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

DailyTip tip_of_the_day(std::int64_t day_number) {
    auto bank = builtin_tip_bank();
    // Day 20000 leaves remainder 1 with seven tips, so the second row is returned. The bank is a
    // local copy, so moving the row out harms nothing.
    return std::move(bank[row_of(day_number, bank.size())]);
}

DailyChallenge daily_challenge_of_the_day(std::int64_t day_number) {
    auto pool = builtin_daily_challenges();
    // Day 20000 divides evenly by four, which gives the first challenge.
    return std::move(pool[row_of(day_number, pool.size())]);
}

}  // namespace qm::toolbox
