// The workbench operations that change a repository, against real git: a rebase plan applied
// (dropped, squashed, stopped by a conflict), plans and names that must never reach git, a tag
// placed by dragging, a cherry-pick and a merge, each with the exact answer the window shows.
#include "features/insights/workbench/git_ops.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "temp_env.hpp"
#include "work_tree_shape.hpp"

namespace qm::insights::workbench {
namespace {
namespace fs = std::filesystem;

// Runs the workbench's rebase, tag, cherry-pick and merge operations on throwaway repositories and
// reads the result back with real git. A History gives most tests the same three commits to start
// from. Two kinds of failure are kept apart: bad arguments, and pipes that git would hang on, are
// thrown as AppError, while failures of the operation itself come back as a GitOpResult with ok
// false. After a refusal the tests also check that HEAD, local edits and plan files are as they
// should be.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string head(const test::GitRepo& repo) { return trimmed(repo.git({"rev-parse", "HEAD"})); }
// The count needs no trimming, since stoi stops at the newline.
int commit_count(const test::GitRepo& repo) { return std::stoi(repo.git({"rev-list", "--count", "HEAD"})); }

// Plan files this program left behind, in the Git folder or the temporary folder.
std::vector<fs::path> plan_files(const test::GitRepo& repo) {
    std::vector<fs::path> found;
    // Direct entries of both folders are looked at, not subfolders, so git's own state in
    // .git/rebase-merge does not count as a plan left behind.
    for (const fs::path& dir : {repo.path() / ".git", fs::temp_directory_path()})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("qvx-visual-rebase-todo")) found.push_back(entry.path());
    return found;
}

// Three commits in a repository of its own, each adding a different file, so they can be dropped,
// swapped or folded without a conflict. env must stay declared before repo, whose path is made
// from it.
struct History {
    test::TempEnv env;
    test::GitRepo repo{env.root() / "r"};
    std::string base, c1, c2;
    History() {
        base = repo.commit_file("base.txt", "base\n", "base");
        c1 = repo.commit_file("one.txt", "1\n", "one");
        c2 = repo.commit_file("two.txt", "2\n", "two");
    }
};

TEST(RebaseApply, DropAndPickLeavesOneCommitFewerAndNoPlanFile) {
    History h;
    // A plan lists the oldest step first and may name a commit by a short id, here seven
    // characters.
    GitOpResult r = rebase_apply({h.repo.path().string(), h.base, {{"drop", h.c1}, {"pick", h.c2.substr(0, 7)}}});
    EXPECT_TRUE(r.ok) << r.stderr;
    EXPECT_EQ(r.command, "git rebase -i " + h.base);
    // Three commits less the dropped one; base itself is not part of the plan.
    EXPECT_EQ(commit_count(h.repo), 2);
    EXPECT_EQ(trimmed(h.repo.git({"log", "--format=%s", "-1"})), "two");
    EXPECT_FALSE(fs::exists(h.repo.path() / "one.txt"));
    EXPECT_TRUE(plan_files(h.repo).empty());
}

TEST(RebaseApply, ReorderedAndSquashedPlansAreCarriedOutAsWritten) {
    History h;
    const std::string c3 = h.repo.commit_file("three.txt", "3\n", "three");
    GitOpResult r = rebase_apply(
        {h.repo.path().string(), h.base, {{"pick", h.c2}, {"pick", c3}, {"fixup", h.c1}}});
    ASSERT_TRUE(r.ok) << r.stderr;
    // The log shows the newest first. A fixup step throws its own message away, so "one" appears
    // nowhere although its file is kept.
    EXPECT_EQ(h.repo.git({"log", "--format=%s", h.base + "..HEAD"}), "three\ntwo\n");
    EXPECT_TRUE(fs::exists(h.repo.path() / "one.txt"));  // folded into "three"

    History s;
    r = rebase_apply({s.repo.path().string(), s.base, {{"pick", s.c1}, {"squash", s.c2}}});
    ASSERT_TRUE(r.ok) << r.stderr;
    EXPECT_EQ(commit_count(s.repo), 2);
    // A squash joins both messages without waiting for an editor. The last newline is added by git
    // log.
    EXPECT_EQ(s.repo.git({"log", "--format=%B", "-1"}), "one\n\ntwo\n\n");
}

TEST(RebaseApply, RefusedPlansRunNothing) {
    History h;
    const std::string p = h.repo.path().string();
    // This file would appear if text from a request were ever run as a command, through the base
    // as --exec or through a newline in a commit id.
    const fs::path marker = h.env.root() / "F";
    const std::string touch = "touch " + marker.string();
    // text is just the start of the expected message, because some messages go on with a path or
    // an id. Actions are case-sensitive, an id of three digits is refused, and so is a full one
    // with a digit too many. A base such as "<id>~0" is accepted, and there the unknown id 0000000
    // covers neither of the two commits in the range.
    struct Case {
        RebaseApplyReq req;
        const char* text;
    } cases[] = {
        {{p, " \t", {{"pick", h.c1}}}, "base ref is empty"},
        {{p, "--exec=" + touch, {{"pick", h.c1}, {"pick", h.c2}}}, "base must not start with \"-\""},
        {{p, h.base, {}}, "no entries to apply"},
        {{p, h.base, {{"pick", h.c1}, {"Pick", h.c2}}}, "unknown rebase action: Pick"},
        {{p, h.base, {{"pick", h.c1}, {"pick", "Y\nexec " + touch}}},
         "invalid commit id in the rebase plan: 'Y\nexec touch "},
        {{p, h.base, {{"pick", h.c1}, {"pick", "abc"}}}, "invalid commit id in the rebase plan: 'abc'"},
        {{p, h.base, {{"pick", h.c1}, {"pick", h.c2 + "0"}}}, "invalid commit id in the rebase plan: '"},
        {{p, h.base, {{"pick", h.c2}}}, "the plan leaves out 1 commit(s) of the range; mark them drop"},
        {{p, h.base + "~0", {{"pick", "0000000"}}}, "the plan leaves out 2 commit(s) of the range; mark them drop"},
    };
    // Taken once for all cases: they share one repository, and each must leave it as it was.
    const std::string before = head(h.repo);
    for (const Case& c : cases) {
        try {
            rebase_apply(c.req);
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid);
            // rfind with position 0 can match just at the start, so this is a prefix test.
            EXPECT_EQ(e.text().rfind(std::string("invalid argument: ") + c.text, 0), 0u) << e.text();
        }
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(head(h.repo), before);
        EXPECT_TRUE(plan_files(h.repo).empty());
    }
}

TEST(RebaseApply, GitsOwnFailuresAreAnsweredNotThrown) {
    History h;
    const std::string before = head(h.repo);
    // Only comment lines: git refuses a plan without a step.
    GitOpResult none = rebase_apply({h.repo.path().string(), h.base, {{"drop", h.c1}, {"drop", h.c2}}});
    EXPECT_FALSE(none.ok);
    // The refused plan leaves this repository unchanged, which lets the edit step below use it
    // again.
    EXPECT_EQ(head(h.repo), before);

    // Two commits changing the same line, swapped: the first replayed step conflicts.
    History c;
    const std::string a = c.repo.commit_file("same.txt", "a\n", "a");
    const std::string b = c.repo.commit_file("same.txt", "b\n", "b");
    // The first step replays b onto c2, where same.txt does not exist yet because a creates it, so
    // git cannot apply the change.
    GitOpResult conflict =
        rebase_apply({c.repo.path().string(), c.c2, {{"pick", b}, {"pick", a}}});
    EXPECT_FALSE(conflict.ok);
    // Both streams are searched, so the check does not depend on which one git writes the conflict
    // to.
    EXPECT_NE((conflict.stdout + conflict.stderr).find("CONFLICT"), std::string::npos);
    // The plan file is gone even while the rebase is still stopped halfway.
    EXPECT_TRUE(plan_files(c.repo).empty());
    c.repo.git({"rebase", "--abort"});

    GitOpResult edit = rebase_apply({h.repo.path().string(), h.base, {{"edit", h.c1}, {"pick", h.c2}}});
    EXPECT_TRUE(edit.ok);  // stopped for editing, which git reports as success
    // ok therefore does not mean finished: this folder shows that the rebase is still under way.
    EXPECT_TRUE(fs::exists(h.repo.path() / ".git" / "rebase-merge"));
    EXPECT_TRUE(plan_files(h.repo).empty());
}

// A plan left to git's own rebase (a pre-rebase hook stands) that sets local changes aside
// (rebase.autoStash) would wait for ever, after the branch moved, on a named pipe at the HEAD of
// an untracked folder's `.git` as git's apply of them shows the status: refused before git starts.
TEST(RebaseApply, AGitRebaseWhoseApplyWouldWaitOnAPipeIsRefusedBeforeItStarts) {
    History h;
    h.repo.git({"config", "rebase.autoStash", "true"});
    const fs::path hook = h.repo.path() / ".git/hooks/pre-rebase";
    std::ofstream(hook) << "#!/bin/sh\nexit 0\n";
    // Git ignores a hook that is not executable, and then no pre-rebase hook would stand.
    fs::permissions(hook, fs::perms::owner_all);
    // An edit to a tracked file, so that autostash has something to set aside.
    h.repo.write("one.txt", "changed\n");
    // With objects, refs and a HEAD, the folder n looks like a repository of its own, which is why
    // git would go on to read its HEAD.
    fs::create_directories(h.repo.path() / "n/.git/objects");
    fs::create_directories(h.repo.path() / "n/.git/refs");
    const fs::path pipe = test::make_fifo(h.repo.path() / "n/.git/HEAD");
    const std::string before = head(h.repo);
    // The watch has to stand before the call, or an early opening of the pipe would be missed.
    test::PipeWatch watch(pipe);
    // Stays as it is if nothing is thrown, so the check below fails with a readable text.
    std::string said = "(not refused)";
    try {
        (void)rebase_apply({h.repo.path().string(), h.base, {{"pick", h.c2}, {"pick", h.c1}}});
    } catch (const AppError& e) {
        said = e.text();
    }
    EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git rebase looks into"), std::string::npos)
        << said;
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    EXPECT_EQ(head(h.repo), before);
    // The local edit is still in place, so nothing was set aside before the refusal.
    EXPECT_EQ(test::read_file(h.repo.path() / "one.txt"), "changed\n");
    EXPECT_TRUE(plan_files(h.repo).empty());
}

// git's own rebase (a pre-rebase hook stands) looks the base's name up in every place a reference
// may stand and would wait for ever on a named pipe at one of them: refused naming it before git
// starts, the pipe never opened, nothing moved.
TEST(RebaseApply, AGitRebaseWhoseBaseNameMeetsAPipeIsRefusedBeforeItStarts) {
    // Git tries refs/tags before refs/heads, and refs/remotes/<name>/HEAD after it. One pipe thus
    // comes before the real branch in the lookup and one after, and both must be found.
    for (const char* place : {"refs/tags/start", "refs/remotes/start/HEAD"}) {
        SCOPED_TRACE(place);
        // A new repository for each place, so that the first pipe cannot cause the second refusal.
        History h;
        // The name does belong to a branch, so the refusal comes from the pipe and not from an
        // unknown base.
        h.repo.git({"branch", "start", h.base});
        const fs::path hook = h.repo.path() / ".git/hooks/pre-rebase";
        std::ofstream(hook) << "#!/bin/sh\nexit 0\n";
        fs::permissions(hook, fs::perms::owner_all);
        fs::create_directories((h.repo.path() / ".git" / place).parent_path());
        const fs::path pipe = test::make_fifo(h.repo.path() / ".git" / place);
        const std::string before = head(h.repo);
        test::PipeWatch watch(pipe);
        std::string said = "(not refused)";
        try {
            (void)rebase_apply({h.repo.path().string(), "start", {{"pick", h.c2}, {"pick", h.c1}}});
        } catch (const AppError& e) {
            said = e.text();
        }
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git rebase would wait on it"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        EXPECT_EQ(head(h.repo), before);
        EXPECT_TRUE(plan_files(h.repo).empty());
    }
}

TEST(TagOid, AnswersEveryOutcomeAsAGitOpResult) {
    History h;
    const std::string p = h.repo.path().string();
    // Without the annotated flag the message is dropped and a lightweight tag is made.
    GitOpResult light = tag_oid({p, h.c1, "v1", "ignored", std::nullopt, std::nullopt});
    EXPECT_TRUE(light.ok);
    EXPECT_EQ(light.stdout, "tagged " + h.c1 + " as v1");
    EXPECT_EQ(light.stderr, "");
    // The two spaces are expected: the options of an annotated tag would stand between them.
    EXPECT_EQ(light.command, "git tag  v1 " + h.c1);
    EXPECT_EQ(h.repo.git({"tag", "-l"}), "v1\n");
    // A lightweight tag points straight at the commit, an annotated one at a tag object of its
    // own, so the object's type tells which was made.
    EXPECT_EQ(h.repo.git({"cat-file", "-t", "v1"}), "commit\n");

    GitOpResult annotated = tag_oid({p, h.c2, "v2", "Second", true, std::nullopt});
    EXPECT_TRUE(annotated.ok);
    // The command shown has a placeholder where the message would be.
    EXPECT_EQ(annotated.command, "git tag -a -m <msg> v2 " + h.c2);
    EXPECT_EQ(h.repo.git({"cat-file", "-t", "v2"}), "tag\n");

    // A missing message is answered in the result, unlike the blank name and oid at the end of
    // this test, which throw.
    GitOpResult no_message = tag_oid({p, h.c2, "v3", std::nullopt, true, std::nullopt});
    EXPECT_FALSE(no_message.ok);
    EXPECT_EQ(no_message.stderr, "invalid argument: annotated tag requires a non-empty message");
    EXPECT_EQ(no_message.command, "git tag v3 " + h.c2);

    EXPECT_FALSE(tag_oid({p, h.c2, "v1", std::nullopt, false, false}).ok);  // taken, no force
    EXPECT_TRUE(tag_oid({p, h.c2, "v1", std::nullopt, false, true}).ok);
    // The forced tag has moved from c1 to c2.
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "v1"})), h.c2);

    const std::string missing = (h.env.root() / "nothing").string();
    GitOpResult gone = tag_oid({missing, "HEAD", "v9", std::nullopt, false, false});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.stderr, "repo not found at " + missing);

    // The tuple gives the name before the oid, while the request takes the oid first.
    for (auto [name, oid, text] : {std::tuple{" ", "HEAD", "tag name is empty"}, {"v", "\t", "oid is empty"}}) {
        try {
            tag_oid({p, oid, name, std::nullopt, false, false});
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), std::string("invalid argument: ") + text);
        }
    }
}

TEST(CherryPickOid, CopiesACommitOrAnswersGitsConflict) {
    History h;
    const std::string p = h.repo.path().string();
    // The side branch starts at base, so neither c1 nor c2 is part of it yet and both can be
    // copied.
    h.repo.git({"switch", "-q", "-c", "side", h.base});
    GitOpResult picked = cherry_pick_oid(p, h.c1, false);
    EXPECT_TRUE(picked.ok) << picked.stderr;
    EXPECT_EQ(picked.command, "git cherry-pick " + h.c1);
    EXPECT_EQ(trimmed(h.repo.git({"log", "--format=%s", "-1"})), "one");

    // The last argument asks for the change without a commit, which is git's -n.
    GitOpResult staged = cherry_pick_oid(p, h.c2, true);
    EXPECT_TRUE(staged.ok);
    EXPECT_EQ(staged.command, "git cherry-pick -n " + h.c2);
    EXPECT_EQ(trimmed(h.repo.git({"log", "--format=%s", "-1"})), "one");  // staged, not committed
    // Commits the staged change, so that the steps below start from a clean index.
    h.repo.git({"commit", "-q", "-m", "two again"});

    const std::string theirs = h.repo.commit_file("base.txt", "side\n", "side change");
    h.repo.git({"switch", "-q", "main"});
    // Both branches now change the one line of base.txt differently, which makes the pick
    // conflict.
    h.repo.commit_file("base.txt", "main\n", "main change");
    GitOpResult conflict = cherry_pick_oid(p, theirs, false);
    EXPECT_FALSE(conflict.ok);
    EXPECT_EQ(conflict.command, "git cherry-pick " + theirs);
    EXPECT_NE(conflict.stderr.find("could not apply"), std::string::npos) << conflict.stderr;
    // Ends the pick left open by the conflict.
    h.repo.git({"cherry-pick", "--abort"});

    for (auto [oid, text] : {std::pair{" ", "oid is empty"}, {"--exec=x", "oid must not start with \"-\""}}) {
        try {
            cherry_pick_oid(p, oid, false);
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), std::string("invalid argument: ") + text);
        }
    }
}

TEST(CherryPickOid, WhatStandsInTheWayRefusesInGitsWordsBeforeAnythingIsWritten) {
    History h;
    const std::string p = h.repo.path().string();
    h.repo.git({"switch", "-q", "-c", "side", h.base});
    const std::string before = trimmed(h.repo.git({"rev-parse", "HEAD"}));
    // c1 adds one.txt, so this untracked file stands exactly where the pick would write.
    h.repo.write("one.txt", "mine\n");
    GitOpResult untracked = cherry_pick_oid(p, h.c1, false);
    EXPECT_FALSE(untracked.ok);
    EXPECT_EQ(untracked.stderr,
              "error: The following untracked working tree files would be overwritten by merge:\n\tone.txt\n"
              "Please move or remove them before you merge.\nAborting\nfatal: cherry-pick failed\n");
    EXPECT_EQ(test::read_file(h.repo.path() / "one.txt"), "mine\n");
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), before);

    // Cleared away, so that the next refusal can come from the staged change alone.
    fs::remove(h.repo.path() / "one.txt");
    // c1 does not touch base.txt. The pick is refused all the same, because the index differs from
    // HEAD.
    h.repo.write("base.txt", "staged\n");
    h.repo.git({"add", "base.txt"});
    GitOpResult staged = cherry_pick_oid(p, h.c1, false);
    EXPECT_FALSE(staged.ok);
    EXPECT_EQ(staged.stderr,
              "error: your local changes would be overwritten by cherry-pick.\n"
              "hint: commit your changes or stash them to proceed.\nfatal: cherry-pick failed\n");
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), before);
}

TEST(MergeBranch, MergesIntoTheChosenBranchOrAnswersTheFailedSwitch) {
    History h;
    const std::string p = h.repo.path().string();
    // c1 is already part of main, so merging feature later has nothing to do.
    h.repo.git({"branch", "feature", h.c1});
    h.repo.git({"switch", "-q", "-c", "topic", h.base});
    h.repo.commit_file("topic.txt", "t\n", "topic");

    // The merges land through the work tree's writer: git is never asked to merge by name.
    test::MergeWatch watch;
    // HEAD is on topic here, so the call has to switch to main before it merges.
    GitOpResult merged = merge_branch(p, "topic", std::string("main"), true);
    EXPECT_TRUE(merged.ok) << merged.stderr;
    EXPECT_EQ(merged.command, "git merge --no-ff topic");
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
    // %p lists the parents with a space between them, so a space means a real merge commit with
    // two.
    EXPECT_EQ(trimmed(h.repo.git({"log", "--format=%p", "-1"})).find(' ') != std::string::npos, true);

    // Already on main, a blank into-branch merges into the current branch.
    GitOpResult current = merge_branch(p, "feature", std::string(" "), false);
    EXPECT_TRUE(current.ok);
    EXPECT_EQ(current.command, "git merge feature");
    EXPECT_EQ(current.stdout, "Already up to date.\n");
    EXPECT_EQ(watch.calls(), "");

    const std::string before = head(h.repo);
    GitOpResult no_switch = merge_branch(p, "topic", std::string("nowhere"), false);
    EXPECT_FALSE(no_switch.ok);
    // The command names the step that failed: the switch, since the merge was not reached.
    EXPECT_EQ(no_switch.command, "git switch nowhere");
    EXPECT_EQ(head(h.repo), before);

    // A local edit the switch would overwrite refuses it in `git switch`'s words; nothing moves.
    h.repo.git({"switch", "-q", "topic"});
    // Both branches have a topic.txt with different content, so switching would have to overwrite
    // the edit made next.
    h.repo.git({"switch", "-q", "-c", "other", h.base});
    h.repo.commit_file("topic.txt", "other\n", "other's topic file");
    h.repo.write("topic.txt", "edited\n");
    // Git's refusal changes nothing, so the call below meets the same state and its message can be
    // compared word for word.
    const std::string git_says = h.repo.git_result({"switch", "topic"}).err;
    GitOpResult blocked = merge_branch(p, "feature", std::string("topic"), false);
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.stderr, git_says);
    EXPECT_EQ(blocked.command, "git switch topic");
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "--abbrev-ref", "HEAD"})), "other");
    EXPECT_EQ(test::read_file(h.repo.path() / "topic.txt"), "edited\n");

    struct Case {
        std::string from;
        std::optional<std::string> into;
        const char* text;
    } cases[] = {
        {"\n", std::nullopt, "from_branch is empty"},
        {"--exec=x", std::nullopt, "fromBranch must not start with \"-\""},
        {"topic", "-b", "intoBranch must not start with \"-\""},
    };
    for (const Case& c : cases) {
        try {
            merge_branch(p, c.from, c.into, false);
            ADD_FAILURE() << c.text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), std::string("invalid argument: ") + c.text);
        }
    }
}

// Into a branch only a remote has: made as `git switch` makes it (at the remote's branch, set to
// follow it, with git's reflog entries) and merged into, git never asked to switch or merge; with
// an edit in the way the switch is refused in git's words and nothing is made, as with git. An
// identical copy where git itself switches and merges is the oracle.
TEST(MergeBranch, IntoABranchOnlyARemoteHasIsMadeAsGitSwitchMakesIt) {
    // The merge commits of both copies the same, whatever second each is made in.
    const test::ScopedVar author_date("GIT_AUTHOR_DATE", "2026-06-01T12:00:00Z");
    const test::ScopedVar committer_date("GIT_COMMITTER_DATE", "2026-06-01T12:00:00Z");
    for (const bool edit_in_the_way : {false, true}) {
        SCOPED_TRACE(edit_in_the_way ? "an edit in the way" : "clean");
        test::TempEnv env;
        test::GitRepo origin(env.root() / "origin");
        origin.commit_file("f", "base\n", "base");
        origin.git({"switch", "-q", "-c", "release"});
        origin.commit_file("f", "release\n", "release work");
        // Back on main, so that the clone checks out main and knows release just as a remote
        // branch.
        origin.git({"switch", "-q", "main"});
        const fs::path ours_path = env.root() / "ours", theirs_path = env.root() / "theirs";
        test::run_command({"git", "clone", "-q", origin.path().string(), ours_path.string()});
        // theirs names a folder that is filled by copy_tree further down; no command can run in it
        // before that.
        const test::GitRepo ours(ours_path, test::GitRepo::Existing{}), theirs(theirs_path, test::GitRepo::Existing{});
        // Set before the copy, so both repositories commit under the same name and their merge
        // commits can get equal ids.
        ours.git({"config", "user.name", "Test"});
        ours.git({"config", "user.email", "test@example.com"});
        ours.git({"switch", "-q", "-c", "feature"});
        ours.commit_file("g", "g\n", "feature work");
        ours.git({"switch", "-q", "main"});
        // release has other content in f, so this edit is what makes the switch refuse.
        if (edit_in_the_way) ours.write("f", "edited\n");
        test::copy_tree(ours_path, theirs_path);

        const test::CommandResult git_switched = theirs.git_result({"switch", "release"});
        // When git refuses the switch the copy stays as it is, and ours must then look the same.
        if (git_switched.exit_code == 0) theirs.git({"merge", "-q", "feature"});
        // The watch starts after git's own switch and merge in the copy, which would otherwise be
        // counted.
        test::MergeWatch watch("switch|merge|checkout");
        const GitOpResult merged = merge_branch(ours_path.string(), "feature", std::string("release"), false);
        EXPECT_EQ(watch.calls(), "");
        EXPECT_EQ(merged.ok, git_switched.exit_code == 0) << merged.stderr;
        if (edit_in_the_way) EXPECT_EQ(merged.stderr, git_switched.err);
        // Compared are the branches with their upstreams, the branch settings, HEAD's reflog, the
        // last commits with their parents and the state of the work tree.
        for (const std::vector<std::string>& look : std::vector<std::vector<std::string>>{
                 {"for-each-ref", "--format=%(refname) %(upstream:short)", "refs/heads"},
                 {"config", "--get-regexp", "^branch\\."},
                 {"reflog", "--format=%gs", "HEAD"},
                 {"log", "--format=%s %p", "-3"},
                 {"status", "--porcelain=v2", "--branch"}}) {
            SCOPED_TRACE(look[0]);
            EXPECT_EQ(ours.git_result(look).out, theirs.git_result(look).out);
        }
        // With the edit in the way neither copy has a local release branch, so both outputs are
        // empty and still agree.
        EXPECT_EQ(ours.git_result({"reflog", "--format=%gs", "release"}).out, theirs.git_result({"reflog", "--format=%gs", "release"}).out);
    }
}

}  // namespace
}  // namespace qm::insights::workbench
