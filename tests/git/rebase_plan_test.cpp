// Interactive rebase plans against `git rev-list`, and plans run through `git rebase
// --interactive` with the sequence editor: the history each action makes, stops on conflicts and
// "edit", and to-do lists that a plan's text cannot add lines to.
#include "git/rebase_plan.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/conflicts.hpp"
#include "git/editor_scripts.hpp"
#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"
#include "git_objects.hpp"
#include "work_tree_shape.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::oids;
using test::split_lines;
using test::TempDir;
using test::trimmed;

std::string invalid_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Invalid) << e.text();
        return e.text();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

// "main" with a base commit and five commits after it, each adding its own file c<N>.txt.
struct History {
    TempDir dir{"qm-rebase"};
    GitRepo repo{dir.path() / "repo"};
    std::string base;
    std::vector<std::string> commits;

    History() {
        base = repo.commit_file("base.txt", "base\n", "base");
        for (int i = 1; i <= 5; ++i) {
            std::string n = std::to_string(i);
            commits.push_back(repo.commit_file("c" + n + ".txt", n + "\n", "c" + n + "\n\nbody of c" + n));
        }
    }
    std::string path() const { return repo.path().string(); }
    std::vector<std::string> rev_list(const std::string& range) const {
        return split_lines(repo.git({"rev-list", "--reverse", "--topo-order", range}));
    }
    std::vector<std::string> subjects_since_base() const {
        return split_lines(repo.git({"log", "--reverse", "--format=%s", base + "..HEAD"}));
    }
    std::string message_of(const std::string& rev) const {
        std::string raw = repo.git({"cat-file", "commit", rev});
        return raw.substr(raw.find("\n\n") + 2);
    }
};

class RebasePlan : public ::testing::Test {
protected:
    History h;
};

TEST_F(RebasePlan, PlanIsTheCommitsGitWouldReplay) {
    auto plan = build_rebase_plan(h.path(), h.base);
    EXPECT_EQ(oids(plan), h.rev_list(h.base + "..HEAD"));
    ASSERT_EQ(plan.size(), 5u);
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].action, "pick");
        EXPECT_EQ(plan[i].short_oid, plan[i].oid.substr(0, 8));
        EXPECT_EQ(plan[i].summary, "c" + std::to_string(i + 1));
        EXPECT_EQ(plan[i].body, h.message_of(plan[i].oid));
    }
}

TEST_F(RebasePlan, PlanFollowsGitOnDivergedAndMergedHistories) {
    const GitRepo& repo = h.repo;
    // A side branch from c2 with two commits, merged into main, then one more commit.
    repo.git({"checkout", "-q", "-b", "side", h.commits[1]});
    repo.commit_file("s1.txt", "s1\n", "s1");
    repo.commit_file("s2.txt", "s2\n", "s2");
    repo.git({"checkout", "-q", "main"});
    repo.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
    repo.commit_file("after.txt", "after\n", "after");
    // A base that is no ancestor of HEAD: a branch from c1 with a commit of its own.
    repo.git({"branch", "elsewhere", h.commits[0]});
    repo.git({"checkout", "-q", "elsewhere"});
    repo.commit_file("e.txt", "e\n", "elsewhere");
    repo.git({"checkout", "-q", "main"});

    for (const std::string& base : {std::string("elsewhere"), h.commits[2], std::string("side"), h.base}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(oids(build_rebase_plan(h.path(), base)), h.rev_list(base + "..HEAD"));
    }
}

// Under rebase.autoSquash the plan is the to-do list git's own interactive rebase writes: each
// "fixup! " and "squash! " commit moved after the commit it names and folded into it, the rest
// left in their order.
TEST(RebasePlanAutosquash, FixupsAndSquashesLandWhereGitsListPutsThem) {
    const struct {
        std::string name;
        std::vector<std::string> subjects;  // committed in this order after the base, one file each
    } cases[] = {
        {"a fixup by subject", {"one", "two", "fixup! one"}},
        {"a squash by subject", {"one", "two", "squash! one"}},
        {"two fixups of one commit, in the order made", {"one", "two", "fixup! one", "squash! one", "three"}},
        {"a fixup of a fixup", {"one", "two", "fixup! fixup! one"}},
        {"a fixup naming the start of a subject", {"one long subject", "two", "fixup! one long"}},
        {"a fixup naming a commit by revision", {"one", "two", "fixup! HEAD~2"}},
        {"a fixup naming nothing in the list", {"one", "fixup! nowhere", "two"}},
        {"a subject over two lines", {"one\nmore of it\n\nbody", "two", "fixup! one more of it"}},
        {"a fixup whose target comes later by subject stays", {"fixup! two", "one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-rebase-autosquash");
        GitRepo repo(dir.path() / "repo");
        const std::string base = repo.commit_file("base.txt", "base\n", "base");
        for (std::size_t i = 0; i < c.subjects.size(); ++i)
            repo.commit_file("f" + std::to_string(i), std::to_string(i) + "\n", c.subjects[i]);
        repo.git({"config", "rebase.autoSquash", "true"});

        // git's own list: copied out by the sequence editor, which then empties it so nothing runs.
        const fs::path listed = dir.path() / "listed";
        test::ScopedVar editor("GIT_SEQUENCE_EDITOR",
                               "f() { grep -v '^#' \"$1\" | grep . > '" + listed.string() + "'; : > \"$1\"; }; f");
        test::in(repo.path(), {"-c", "core.abbrev=no", "rebase", "-i", base});
        std::vector<std::string> git_steps;
        for (const std::string& line : split_lines(test::read_file(listed))) {
            const std::size_t space = line.find(' ');
            const std::size_t id_end = line.find(' ', space + 1);
            git_steps.push_back(line.substr(0, space) + " " + line.substr(space + 1, id_end - space - 1));
        }
        ASSERT_EQ(trimmed(repo.git({"rev-parse", "HEAD"})), trimmed(repo.git({"rev-parse", "main"})));

        std::vector<std::string> ours;
        for (const RebaseStep& step : build_rebase_plan(repo.path().string(), base)) ours.push_back(step.action + " " + step.oid);
        EXPECT_EQ(ours, git_steps);
    }
}

// An "amend! " commit is git's "fixup -C", which a plan cannot say: it stays a pick where it
// stands, so its message is never folded in as another action would fold it.
TEST(RebasePlanAutosquash, AnAmendStaysAPickWhereItStands) {
    TempDir dir("qm-rebase-autosquash");
    GitRepo repo(dir.path() / "repo");
    const std::string base = repo.commit_file("base.txt", "base\n", "base");
    repo.commit_file("a", "a\n", "one");
    repo.commit_file("b", "b\n", "two");
    repo.commit_file("c", "c\n", "amend! one\n\nnew words");
    repo.git({"config", "rebase.autoSquash", "true"});
    std::vector<std::string> ours;
    for (const RebaseStep& step : build_rebase_plan(repo.path().string(), base)) ours.push_back(step.action + " " + step.summary);
    EXPECT_EQ(ours, (std::vector<std::string>{"pick one", "pick two", "pick amend! one"}));
}

// A plan run as git's interactive rebase runs with the user's settings: under rebase.updateRefs
// the branches pointing into the rebased range move with it, as git's own list moves them.
TEST(RebasePlanSettings, ARunLeavesWhatGitsInteractiveRebaseLeaves) {
    const struct {
        std::string name;
        std::function<void(const GitRepo&)> prepare;
        std::function<void(std::vector<RebaseStep>&)> edit;
    } cases[] = {
        {"rebase.updateRefs with a branch inside the range", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "mid", "HEAD~1"});
         }, [](std::vector<RebaseStep>&) {}},
        {"rebase.updateRefs with a branch inside the range and a reword", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "mid", "HEAD~1"});
         }, [](std::vector<RebaseStep>& plan) { plan[0].action = "reword"; plan[0].body = "new words\n"; }},
        {"rebase.updateRefs with a branch inside the range and a step dropped", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "mid", "HEAD~1"});
         }, [](std::vector<RebaseStep>& plan) { plan[0].action = "drop"; }},
        {"rebase.updateRefs with branches at the tip and the base", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "tip", "HEAD"});
             r.git({"branch", "low", "HEAD~2"});
         }, [](std::vector<RebaseStep>&) {}},
        {"rebase.updateRefs with two branches at one commit", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "mid-a", "HEAD~1"});
             r.git({"branch", "mid-b", "HEAD~1"});
         }, [](std::vector<RebaseStep>&) {}},
        // git writes a comment for a branch another work tree has checked out, and leaves it.
        {"rebase.updateRefs with a branch checked out in another work tree", [](const GitRepo& r) {
             r.git({"config", "rebase.updateRefs", "true"});
             r.git({"branch", "mid", "HEAD~1"});
             r.git({"branch", "elsewhere", "HEAD~1"});
             r.git({"worktree", "add", "-q", (r.path().parent_path() / "wt").string(), "elsewhere"});
         }, [](std::vector<RebaseStep>&) {}},
        {"rebase.updateRefs off with a branch inside the range", [](const GitRepo& r) {
             r.git({"branch", "mid", "HEAD~1"});
         }, [](std::vector<RebaseStep>&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("qm-rebase-settings");
        const test::ScopedVar author_date("GIT_AUTHOR_DATE", "@1700000000 +0000");
        const test::ScopedVar committer_date("GIT_COMMITTER_DATE", "@1700000100 +0000");
        GitRepo repo(dir.path() / "ours");
        repo.commit_file("base.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "up"});
        repo.commit_file("up.txt", "up\n", "up");
        repo.git({"checkout", "-q", "main"});
        for (int i = 1; i <= 3; ++i) repo.commit_file("c" + std::to_string(i), "x\n", "c" + std::to_string(i));
        c.prepare(repo);
        const fs::path theirs = dir.path() / "git";
        test::copy_tree(repo.path(), theirs);

        std::vector<RebaseStep> plan = build_rebase_plan(repo.path().string(), "up");
        c.edit(plan);
        // git's own rebase of the same plan: its list (the update-ref lines it adds kept) with
        // the plan's actions, and the plan's message for a reword.
        // the plan's own list comments a dropped step out.
        const std::string action = plan[0].action == "drop" ? "# drop" : plan[0].action;
        std::string sed = "s/^pick " + plan[0].oid.substr(0, 7) + "/" + action + " " + plan[0].oid.substr(0, 7) + "/";
        test::ScopedVar sequence("GIT_SEQUENCE_EDITOR", "sed -i '" + sed + "'");
        test::write_file(dir.path() / "message", plan[0].body);
        test::ScopedVar editor("GIT_EDITOR", "f() { case \"$1\" in *COMMIT_EDITMSG) cp '" + (dir.path() / "message").string() +
                                                  "' \"$1\";; esac; }; f");
        const auto git = test::in(theirs, {"rebase", "-i", "up"});
        GitOutput out = run_interactive_rebase(repo.path().string(), "up", plan);
        EXPECT_EQ(out.exit_code.value_or(-1), git.exit_code) << out.stderr << " | git: " << git.err;
        EXPECT_EQ(out.stderr, git.err);
        for (const std::vector<std::string> args :
             {std::vector<std::string>{"for-each-ref", "--format=%(refname) %(objectname)"},
              {"log", "--format=%H %P %s", "--all"}, {"status", "--porcelain=v2", "--branch"},
              {"reflog", "--format=%gs", "-n8"}, {"ls-files", "-s"}})
            EXPECT_EQ(test::in(repo.path(), args).out, test::in(theirs, args).out) << args[0];
    }
}

TEST_F(RebasePlan, BadBasesAreRefused) {
    const std::string nowhere = (h.dir.path() / "missing").string();
    EXPECT_EQ(invalid_text([&] { build_rebase_plan(nowhere, "  \t"); }), "invalid argument: base revspec is empty");
    EXPECT_TRUE(invalid_text([&] { build_rebase_plan(h.path(), "nope"); })
                    .starts_with("invalid argument: cannot resolve base 'nope': "));
    EXPECT_TRUE(invalid_text([&] { build_rebase_plan(h.path(), "HEAD^{tree}"); })
                    .starts_with("invalid argument: base 'HEAD^{tree}' is not a commit: "));
    EXPECT_EQ(invalid_text([&] { build_rebase_plan(h.path(), "HEAD"); }),
              "invalid argument: no commits between 'HEAD' and HEAD; nothing to rebase");
}

TEST(RebasePlanEdges, UnbornHeadAndInvalidMessages) {
    TempDir dir{"qm-rebase-edge"};
    GitRepo repo{dir.path() / "repo"};
    std::string first = repo.commit_file("a.txt", "a\n", "first");
    // A commit whose message is not UTF-8, made by hand.
    std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
    auto made = test::run_command({"git", "-c", "i18n.commitEncoding=ISO-8859-1", "commit-tree", tree, "-p", first},
                                  repo.path(), "bad \xff\xfe message\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    repo.git({"update-ref", "refs/heads/main", trimmed(made.out)});
    auto plan = build_rebase_plan(repo.path().string(), first);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].summary, "");
    EXPECT_EQ(plan[0].body, "");

    repo.git({"checkout", "-q", "--orphan", "empty"});
    try {
        build_rebase_plan(repo.path().string(), first);
        ADD_FAILURE() << "unborn HEAD gave a plan";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Other);
        EXPECT_TRUE(e.text().starts_with("cannot resolve HEAD: ")) << e.text();
    }
}

RebaseStep step(const std::string& action, const std::string& oid, const std::string& summary = "s") {
    return RebaseStep{oid, oid.substr(0, 8), action, summary, summary};
}

TEST(RebaseTodo, ActionsIdsAndLineBreaks) {
    const std::string a(40, 'a'), b(40, 'b');
    EXPECT_EQ(rebase_todo_text({step("pick", a, "one"), step("drop", b, "two")}),
              "pick " + a + " one\n# drop " + b + " two\n");
    EXPECT_EQ(rebase_todo_text({step("reword", a, "x\nexec touch PWNED\r\nbreak")}),
              "reword " + a + " x exec touch PWNED  break\n");
    EXPECT_EQ(rebase_todo_text({step("fixup", std::string(64, 'C'))}), "fixup " + std::string(64, 'C') + " s\n");

    const struct {
        std::vector<RebaseStep> plan;
        std::string text;
    } refused[] = {
        {{step("Pick", a)}, "invalid argument: invalid rebase action: 'Pick'"},
        {{step("exec", a)}, "invalid argument: invalid rebase action: 'exec'"},
        {{step("pick", a), step("break", b)}, "invalid argument: invalid rebase action: 'break'"},
        {{step("pick", "HEAD")}, "invalid argument: invalid commit id in the rebase plan: 'HEAD'"},
        {{step("pick", a.substr(0, 8))}, "invalid argument: invalid commit id in the rebase plan: 'aaaaaaaa'"},
        {{step("pick", std::string(39, 'a') + "g")},
         "invalid argument: invalid commit id in the rebase plan: '" + std::string(39, 'a') + "g'"},
        {{step("pick", a + "\nexec true")},
         "invalid argument: invalid commit id in the rebase plan: '" + a + " exec true'"},
        {{step("drop", a), step("drop", b)},
         "invalid argument: every step in the plan is set to 'drop'; refusing to run an empty rebase"},
    };
    for (const auto& c : refused) EXPECT_EQ(invalid_text([&] { rebase_todo_text(c.plan); }), c.text);
}

TEST_F(RebasePlan, RunReplaysEveryActionWithoutAnEditor) {
    // An editor that fails would end the rebase: the run must never call one.
    h.repo.git({"config", "core.editor", "false"});
    h.repo.git({"config", "sequence.editor", "false"});
    auto plan = build_rebase_plan(h.path(), h.base);
    plan[1].action = "squash";
    plan[2].action = "fixup";
    plan[3].action = "drop";
    plan[4].action = "reword";

    GitOutput out = run_interactive_rebase(h.path(), h.base, plan);
    ASSERT_EQ(out.exit_code, 0) << out.stderr;
    EXPECT_EQ(out.command, "git rebase --interactive " + h.base);
    EXPECT_EQ(h.subjects_since_base(), (std::vector<std::string>{"c1", "c5"}));
    const std::string squashed = h.message_of("HEAD~1");
    EXPECT_NE(squashed.find("body of c1"), std::string::npos);
    EXPECT_NE(squashed.find("c2"), std::string::npos);
    EXPECT_EQ(squashed.find("c3"), std::string::npos);  // a fixup's message is dropped
    EXPECT_EQ(h.message_of("HEAD"), h.message_of(h.commits[4]));
    EXPECT_EQ(split_lines(h.repo.git({"ls-tree", "--name-only", "HEAD"})),
              (std::vector<std::string>{"base.txt", "c1.txt", "c2.txt", "c3.txt", "c5.txt"}));
    EXPECT_EQ(repo_merge_state(h.path()), MergeState{});

    const std::string todo = test::read_file(h.repo.path() / ".git" / kRebasePlanFile);
    auto todo_lines = split_lines(todo);
    ASSERT_EQ(todo_lines.size(), 5u);
    EXPECT_EQ(todo_lines[3], "# drop " + h.commits[3] + " c4");
}

// Each reword takes the message its step gives, cleaned as git cleans what its editor wrote,
// whether the program's writer carries the plan out or hands it to git (a commit.cleanup of the
// user's own, which keeps a note's line too); git with an editor writing the same messages in turn is
// the oracle. A reword given no message keeps its commit's own.
TEST_F(RebasePlan, RewordsTakeThePlansMessagesAsGitsEditorWouldGiveThem) {
    const std::string first = "first anew\n\n\nits body   \n# a note\n";
    const std::string third = "third anew\n";
    for (const std::string config : {"", "commit.cleanup=strip", "commit.cleanup=whitespace"}) {
        SCOPED_TRACE(config);
        TempDir dir("qm-rebase-reword");
        GitRepo repo(dir.path() / "ours");
        const std::string base = repo.commit_file("base.txt", "base\n", "base");
        std::vector<std::string> ids;
        for (int i = 1; i <= 4; ++i) {
            const std::string n = std::to_string(i);
            ids.push_back(repo.commit_file("c" + n + ".txt", n + "\n", "c" + n + "\n\nbody of c" + n));
        }
        if (!config.empty()) {
            const std::size_t eq = config.find('=');
            repo.git({"config", config.substr(0, eq), config.substr(eq + 1)});
        }
        const fs::path theirs = dir.path() / "git";
        test::copy_tree(repo.path(), theirs);

        // HEAD is the first reword's parent (git amends it in place); the last reword is given
        // no message.
        auto plan = build_rebase_plan(repo.path().string(), base);
        plan[0].action = "reword", plan[0].body = first;
        plan[1].action = "drop";
        plan[2].action = "reword", plan[2].body = third;
        plan[3].action = "reword";
        plan[3].body.clear();

        test::write_file(dir.path() / "todo", "reword " + ids[0] + " c1\n# drop " + ids[1] + " c2\nreword " + ids[2] +
                                                  " c3\nreword " + ids[3] + " c4\n");
        test::write_file(dir.path() / "m1", first);
        test::write_file(dir.path() / "m2", third);
        test::write_file(dir.path() / "editor",
                         "#!/bin/sh\nd=" + dir.path().string() +
                             "\nn=$(($(cat \"$d/count\" 2>/dev/null || echo 0) + 1))\necho $n > \"$d/count\"\n"
                             "if [ -f \"$d/m$n\" ]; then cp \"$d/m$n\" \"$1\"; fi\n");
        fs::permissions(dir.path() / "editor", fs::perms::owner_all);
        const GitRepo git_copy(theirs);
        git_copy.git({"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "-c",
                      "core.editor=" + (dir.path() / "editor").string(), "rebase", "-i", base});
        EXPECT_EQ(test::read_file(dir.path() / "count"), "3\n");

        // A link planted where the messages are written is replaced, never written through.
        fs::create_directory(dir.path() / "outside");
        fs::create_directory_symlink(dir.path() / "outside", repo.path() / ".git" / kRewordMessagesFolder);

        GitOutput out = run_interactive_rebase(repo.path().string(), base, plan);
        ASSERT_EQ(out.exit_code, 0) << out.stderr;
        EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
        const std::vector<std::string> log{"log", "--format=%B%x00", base + "..HEAD"};
        EXPECT_EQ(repo.git(log), git_copy.git(log));
        EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~2"}), git_copy.git({"log", "-1", "--format=%B", "HEAD~2"}));
        if (config.empty()) EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), "third anew\n\n");
        EXPECT_EQ(repo.git({"rev-parse", "HEAD^{tree}"}), git_copy.git({"rev-parse", "HEAD^{tree}"}));
        EXPECT_EQ(repo_merge_state(repo.path().string()), MergeState{});
        // No folder of messages left behind (the writer leaves the planted link alone).
        EXPECT_FALSE(fs::is_directory(fs::symlink_status(repo.path() / ".git" / kRewordMessagesFolder)));
    }
}

// Under a core.commentChar of the user's own git reads a "#" line of the to-do as no comment but
// a line it cannot read, and stops at once: a dropped step there is git's own drop line, and the
// plan lands as git lands the same plan given by its editor.
TEST_F(RebasePlan, ADroppedStepLandsUnderACommentCharOfTheUsersOwn) {
    for (const std::string comment_char : {";", "#"}) {
        SCOPED_TRACE(comment_char);
        TempDir dir("qm-rebase-drop");
        GitRepo repo(dir.path() / "ours");
        const std::string base = repo.commit_file("base.txt", "base\n", "base");
        std::vector<std::string> ids;
        for (int i = 1; i <= 3; ++i) ids.push_back(repo.commit_file("c" + std::to_string(i) + ".txt", "x\n", "c" + std::to_string(i)));
        repo.git({"config", "core.commentChar", comment_char});
        const fs::path theirs = dir.path() / "git";
        test::copy_tree(repo.path(), theirs);

        auto plan = build_rebase_plan(repo.path().string(), base);
        plan[1].action = "drop";
        test::write_file(dir.path() / "todo", "pick " + ids[0] + " c1\ndrop " + ids[1] + " c2\npick " + ids[2] + " c3\n");
        const GitRepo git_copy(theirs);
        git_copy.git({"-c", "sequence.editor=cp " + (dir.path() / "todo").string(), "rebase", "-i", base});

        GitOutput out = run_interactive_rebase(repo.path().string(), base, plan);
        ASSERT_EQ(out.exit_code, 0) << out.stderr;
        const std::vector<std::string> log{"log", "--format=%s %T", base + "..HEAD"};
        EXPECT_EQ(repo.git(log), git_copy.git(log));
        EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}), "c3\nc1\n");
        EXPECT_EQ(repo_merge_state(repo.path().string()), MergeState{});
    }
}

TEST_F(RebasePlan, SummaryTextCannotAddStepsToTheList) {
    auto plan = build_rebase_plan(h.path(), h.commits[3]);  // c5 alone
    plan[0].summary = "c5\nexec touch PWNED\nbreak";
    GitOutput out = run_interactive_rebase(h.path(), h.commits[3], plan);
    EXPECT_EQ(out.exit_code, 0) << out.stderr;
    EXPECT_FALSE(fs::exists(h.repo.path() / "PWNED"));
    EXPECT_EQ(split_lines(test::read_file(h.repo.path() / ".git" / kRebasePlanFile)).size(), 1u);
    EXPECT_EQ(repo_merge_state(h.path()), MergeState{});
}

TEST_F(RebasePlan, RefusalsComeBeforeAnythingIsWritten) {
    auto plan = build_rebase_plan(h.path(), h.base);
    std::vector<RebaseStep> all_dropped = plan;
    for (auto& s : all_dropped) s.action = "drop";
    const struct {
        std::string base;
        std::vector<RebaseStep> plan;
        std::string text;
    } cases[] = {
        {"  ", {}, "invalid argument: base revspec is empty"},
        {"-x", plan, "invalid argument: the base cannot start with -"},
        {"--exec=touch PWNED", plan, "invalid argument: the base cannot start with -"},
        {h.base, {}, "invalid argument: rebase plan is empty"},
        {h.base, all_dropped, "invalid argument: every step in the plan is set to 'drop'; refusing to run an empty rebase"},
    };
    const std::string head = trimmed(h.repo.git({"rev-parse", "HEAD"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(invalid_text([&] { run_interactive_rebase(h.path(), c.base, c.plan); }), c.text);
    }
    EXPECT_FALSE(fs::exists(h.repo.path() / ".git" / kRebasePlanFile));
    EXPECT_FALSE(fs::exists(h.repo.path() / "PWNED"));
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), head);
}

// A plan left to git's own rebase (a pre-rebase hook stands) that sets local changes aside
// (rebase.autoStash) brings them back at its end by git's stash apply, whose status would wait
// for ever on a named pipe at the HEAD of an untracked folder's `.git`, after the branch moved:
// refused naming the pipe before git starts, nothing written.
// git's own rebase (a pre-rebase hook stands) looks the base's name up in every place a reference
// may stand and would wait for ever on a named pipe at one of them: refused naming it before git
// starts, the pipe never opened, nothing moved.
TEST(RebasePlanPipes, AGitRebaseWhoseBaseNameMeetsAPipeIsRefusedBeforeItStarts) {
    for (const char* place : {"refs/tags/start", "refs/remotes/start/HEAD"}) {
        SCOPED_TRACE(place);
        History h;
        auto plan = build_rebase_plan(h.path(), h.base);
        std::swap(plan[3], plan[4]);
        h.repo.git({"branch", "start", h.base});
        const fs::path hook = h.repo.path() / ".git/hooks/pre-rebase";
        std::ofstream(hook) << "#!/bin/sh\nexit 0\n";
        fs::permissions(hook, fs::perms::owner_all);
        fs::create_directories((h.repo.path() / ".git" / place).parent_path());
        const fs::path pipe = test::make_fifo(h.repo.path() / ".git" / place);
        const std::string head = trimmed(h.repo.git({"rev-parse", "HEAD"}));
        test::PipeWatch watch(pipe);
        std::string said = "(not refused)";
        try {
            (void)run_interactive_rebase(h.path(), "start", plan);
        } catch (const AppError& e) {
            said = e.text();
        }
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git rebase would wait on it"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), head);
        EXPECT_FALSE(fs::exists(h.repo.path() / ".git/rebase-merge"));
    }
}

TEST_F(RebasePlan, AGitRebaseWhoseApplyWouldWaitOnAPipeIsRefusedBeforeItStarts) {
    auto plan = build_rebase_plan(h.path(), h.base);
    std::swap(plan[3], plan[4]);
    h.repo.git({"config", "rebase.autoStash", "true"});
    const fs::path hook = h.repo.path() / ".git/hooks/pre-rebase";
    std::ofstream(hook) << "#!/bin/sh\nexit 0\n";
    fs::permissions(hook, fs::perms::owner_all);
    h.repo.write("c1.txt", "changed\n");
    fs::create_directories(h.repo.path() / "n/.git/objects");
    fs::create_directories(h.repo.path() / "n/.git/refs");
    const fs::path pipe = test::make_fifo(h.repo.path() / "n/.git/HEAD");
    const std::string head = trimmed(h.repo.git({"rev-parse", "HEAD"}));
    test::PipeWatch watch(pipe);
    std::string said = "(not refused)";
    try {
        (void)run_interactive_rebase(h.path(), h.base, plan);
    } catch (const AppError& e) {
        said = e.text();
    }
    EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git rebase looks into the untracked "
                                        "folder n "),
              std::string::npos)
        << said;
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), head);
    EXPECT_EQ(test::read_file(h.repo.path() / "c1.txt"), "changed\n");
    EXPECT_FALSE(fs::exists(h.repo.path() / ".git/rebase-merge"));
}

// c1 and c2 both change f.txt; picking c2 before c1 stops on a conflict.
struct ConflictingHistory {
    TempDir dir{"qm-rebase-stop"};
    GitRepo repo{dir.path() / "repo"};
    std::string base, c1, c2;
    ConflictingHistory() {
        base = repo.commit_file("f.txt", "a\n", "base");
        c1 = repo.commit_file("f.txt", "b\n", "to b");
        c2 = repo.commit_file("f.txt", "c\n", "to c");
    }
    std::string path() const { return repo.path().string(); }
    std::vector<RebaseStep> swapped() const {
        auto plan = build_rebase_plan(path(), base);
        std::swap(plan[0], plan[1]);
        return plan;
    }
};

TEST(RebaseStops, ConflictStopsThenContinueFinishes) {
    ConflictingHistory h;
    GitOutput out = run_interactive_rebase(h.path(), h.base, h.swapped());
    EXPECT_NE(out.exit_code, 0);
    MergeState state = repo_merge_state(h.path());
    EXPECT_TRUE(state.rebasing);
    EXPECT_EQ(state.remaining_conflicts, 1u);
    ASSERT_EQ(list_conflict_files(h.path()).size(), 1u);
    EXPECT_EQ(list_conflict_files(h.path())[0].merge_kind, MergeKind::rebase);

    resolve_conflict_with_content(h.path(), "f.txt", "c\n");
    GitOutput cont = run_git(h.path(), {"rebase", "--continue"});
    // c1 ("to b") now conflicts in turn; take it too.
    while (repo_merge_state(h.path()).rebasing) {
        ASSERT_NE(cont.exit_code, 0) << cont.stderr;
        resolve_conflict_with_content(h.path(), "f.txt", "b\n");
        cont = run_git(h.path(), {"rebase", "--continue"});
    }
    EXPECT_EQ(cont.exit_code, 0) << cont.stderr;
    // git leaves REBASE_HEAD behind after such a rebase; it is over all the same.
    EXPECT_TRUE(fs::exists(h.repo.path() / ".git/REBASE_HEAD"));
    EXPECT_EQ(repo_merge_state(h.path()), MergeState{});
    EXPECT_EQ(split_lines(h.repo.git({"log", "--reverse", "--format=%s", h.base + "..HEAD"})),
              (std::vector<std::string>{"to c", "to b"}));
    EXPECT_EQ(test::read_file(h.repo.path() / "f.txt"), "b\n");
}

// A reword after a stop keeps the plan's message for the continue, whether the program's writer
// stopped or git did (a commit.cleanup of the user's own): git's continue gives it the message, as
// git does when its editor writes the same message for that commit alone.
TEST(RebaseStops, ARewordAfterAStopTakesThePlansMessageOnTheContinue) {
    const std::string message = "b anew\n\n\nwhy   \n# a note\n";
    for (const std::string config : {"", "commit.cleanup=strip"}) {
        SCOPED_TRACE(config);
        ConflictingHistory h;
        if (!config.empty()) h.repo.git({"config", "commit.cleanup", "strip"});
        const fs::path theirs = h.dir.path() / "git";
        test::copy_tree(h.repo.path(), theirs);
        const GitRepo git_copy(theirs);
        test::write_file(h.dir.path() / "message", message);
        test::write_file(h.dir.path() / "editor", "#!/bin/sh\nif grep -q '^to b' \"$1\"; then cp " +
                                                      (h.dir.path() / "message").string() + " \"$1\"; fi\n");
        fs::permissions(h.dir.path() / "editor", fs::perms::owner_all);
        test::write_file(h.dir.path() / "todo", "pick " + h.c2 + " to c\nreword " + h.c1 + " to b\n");

        auto plan = h.swapped();
        plan[1].action = "reword";
        plan[1].body = message;
        EXPECT_NE(run_interactive_rebase(h.path(), h.base, plan).exit_code, 0);
        const std::string editor = "core.editor=" + (h.dir.path() / "editor").string();
        const auto theirs_run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"-c", editor});
            return test::in(theirs, args);
        };
        EXPECT_NE(theirs_run({"-c", "sequence.editor=cp " + (h.dir.path() / "todo").string(), "rebase", "-i", h.base})
                      .exit_code,
                  0);
        // Each stop resolved alike in both: c's content, then b's.
        for (const char* content : {"c\n", "b\n"}) {
            ASSERT_TRUE(repo_merge_state(h.path()).rebasing);
            resolve_conflict_with_content(h.path(), "f.txt", content);
            const GitOutput ours = run_git(h.path(), {"rebase", "--continue"}, rebase_carry_on_options(h.path()));
            test::write_file(theirs / "f.txt", content);
            git_copy.git({"-c", "core.hooksPath=/dev/null", "add", "f.txt"});
            const auto git = theirs_run({"rebase", "--continue"});
            EXPECT_EQ(ours.exit_code, git.exit_code) << ours.stderr << git.err;
        }
        EXPECT_EQ(repo_merge_state(h.path()), MergeState{});
        const std::vector<std::string> log{"log", "--format=%B%x00", h.base + "..HEAD"};
        EXPECT_EQ(h.repo.git(log), git_copy.git(log));
        EXPECT_EQ(h.repo.git({"log", "-1", "--format=%B"}), "b anew\n\nwhy\n\n");
    }
}

TEST(RebaseStops, AbortRestoresTheBranch) {
    ConflictingHistory h;
    EXPECT_NE(run_interactive_rebase(h.path(), h.base, h.swapped()).exit_code, 0);
    ASSERT_TRUE(repo_merge_state(h.path()).rebasing);
    GitOutput abort = run_git(h.path(), {"rebase", "--abort"});
    EXPECT_EQ(abort.exit_code, 0) << abort.stderr;
    EXPECT_EQ(repo_merge_state(h.path()), MergeState{});
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), h.c2);
}

TEST(RebaseStops, EditStopsWithoutConflicts) {
    ConflictingHistory h;
    auto plan = build_rebase_plan(h.path(), h.base);
    plan[0].action = "edit";
    GitOutput out = run_interactive_rebase(h.path(), h.base, plan);
    EXPECT_EQ(out.exit_code, 0) << out.stderr;
    MergeState state = repo_merge_state(h.path());
    EXPECT_TRUE(state.rebasing);
    EXPECT_EQ(state.remaining_conflicts, 0u);
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), h.c1);
    EXPECT_EQ(run_git(h.path(), {"rebase", "--continue"}).exit_code, 0);
    EXPECT_EQ(repo_merge_state(h.path()), MergeState{});
    EXPECT_EQ(trimmed(h.repo.git({"rev-parse", "HEAD"})), h.c2);
}

}  // namespace
}  // namespace qm::git
