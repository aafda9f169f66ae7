// The rebase, continue/abort, merge-state and conflict commands through the dispatcher: the
// JSON the front end receives, the refusals it sees, and a stopped operation steered to its end.
#include <gtest/gtest.h>

#include "core/platform/process.hpp"
#include "git/runner.hpp"
#include "fifo_guard.hpp"
#include "git_env.hpp"
#include "command_call.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::failure;
using test::GitRepo;
using test::keys_of;
using test::Ordered;
using test::result;
using test::TempDir;
using test::trimmed;

// "main" changes f.txt one way, "other" another way; merging stops on f.txt.
struct Stopped {
    TempDir dir{"qm-merge-cmd"};
    GitRepo repo{dir.path() / "repo"};
    std::string base;
    Stopped() {
        base = repo.commit_file("f.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.commit_file("f.txt", "theirs\n", "theirs");
        repo.git({"checkout", "-q", "main"});
        repo.commit_file("f.txt", "ours\n", "ours");
    }
    std::string path() const { return repo.path().string(); }
    void merge() const { EXPECT_NE(repo.git_result({"merge", "--no-edit", "other"}).exit_code, 0); }
};

const std::vector<std::string> kGitOutputKeys{"stdout", "stderr", "exit_code", "command"};

TEST(MergeCommands, StateAndConflictsAsTheFrontEndReadsThem) {
    Stopped s;
    EXPECT_EQ(result("merge_state", {{"path", s.path()}}).dump(),
              R"({"merging":false,"rebasing":false,"cherry_picking":false,"reverting":false,"bisecting":false,"remaining_conflicts":0})");
    EXPECT_EQ(result("conflict_files", {{"path", s.path()}}).dump(), "[]");

    s.merge();
    EXPECT_EQ(result("merge_state", {{"path", s.path()}}).dump(),
              R"({"merging":true,"rebasing":false,"cherry_picking":false,"reverting":false,"bisecting":false,"remaining_conflicts":1})");
    auto stage = [&](int n) { return trimmed(s.repo.git({"rev-parse", ":" + std::to_string(n) + ":f.txt"})); };
    Ordered files = result("conflict_files", {{"path", s.path()}});
    EXPECT_EQ(files.dump(), R"([{"path":"f.txt","stages":{"base_oid":")" + stage(1) + R"(","ours_oid":")" + stage(2) +
                                R"(","theirs_oid":")" + stage(3) + R"("},"merge_kind":"merge"}])");

    Ordered versions = result("conflict_versions", {{"path", s.path()}, {"file", "f.txt"}});
    EXPECT_EQ(keys_of(versions), (std::vector<std::string>{"base", "ours", "theirs", "working", "binary"}));
    EXPECT_EQ(versions["base"], "base\n");
    EXPECT_EQ(versions["ours"], "ours\n");
    EXPECT_EQ(versions["theirs"], "theirs\n");
    EXPECT_EQ(versions["binary"], false);
    EXPECT_EQ(result("conflict_versions", {{"path", s.path()}, {"file", "missing.txt"}}).dump(),
              R"({"base":null,"ours":null,"theirs":null,"working":null,"binary":false})");
}

TEST(MergeCommands, ResolveThenContinueConcludesTheMerge) {
    Stopped s;
    s.merge();
    EXPECT_EQ(failure("conflict_resolve_with", {{"path", s.path()}, {"file", "f.txt"}, {"source", "mine"}}),
              "invalid argument: unknown conflict source: mine");
    EXPECT_TRUE(failure("conflict_resolve_with", {{"path", s.path()}, {"file", ".git/config"}, {"source", "ours"}})
                    .starts_with("invalid argument: "));

    EXPECT_TRUE(result("conflict_resolve_with", {{"path", s.path()}, {"file", "f.txt"}, {"source", "theirs"}}).is_null());
    EXPECT_EQ(result("conflict_files", {{"path", s.path()}}).dump(), "[]");
    EXPECT_EQ(test::read_file(s.repo.path() / "f.txt"), "theirs\n");

    Ordered out = result("continue_op", {{"path", s.path()}, {"op", "merge"}});
    EXPECT_EQ(keys_of(out), kGitOutputKeys);
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_EQ(out["command"], "git merge --continue");
    EXPECT_EQ(result("merge_state", {{"path", s.path()}})["merging"], false);
    EXPECT_EQ(trimmed(s.repo.git({"rev-list", "--count", "--merges", "HEAD"})), "1");

    EXPECT_TRUE(result("conflict_resolve_with_content", {{"path", s.path()}, {"file", "notes/empty.txt"}, {"content", ""}})
                    .is_null());
    EXPECT_EQ(s.repo.git({"diff", "--cached", "--name-only"}), "notes/empty.txt\n");
}

// A cherry-pick's stop, resolved in the conflict view and continued, is committed through the
// program (git was not asked to cherry-pick or commit), with the picked commit's author and
// subject and the reflog entry git's own continue writes.
TEST(MergeCommands, ResolveThenContinueConcludesACherryPick) {
    Stopped s;
    EXPECT_EQ(s.repo.git_result({"cherry-pick", "other"}).exit_code, 1);
    EXPECT_EQ(result("merge_state", {{"path", s.path()}})["cherry_picking"], true);
    EXPECT_TRUE(result("conflict_resolve_with", {{"path", s.path()}, {"file", "f.txt"}, {"source", "theirs"}}).is_null());

    test::MergeWatch watch("cherry-pick|revert|commit");
    Ordered out = result("continue_op", {{"path", s.path()}, {"op", "cherry-pick"}});
    EXPECT_EQ(watch.calls(), "");
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_EQ(out["command"], "git cherry-pick --continue");
    EXPECT_EQ(result("merge_state", {{"path", s.path()}})["cherry_picking"], false);
    EXPECT_EQ(s.repo.git({"log", "-1", "--format=%s|%an|%ad", "--date=raw"}),
              s.repo.git({"log", "-1", "--format=%s|%an|%ad", "--date=raw", "other"}));
    EXPECT_EQ(s.repo.git({"reflog", "-1", "--format=%gs"}), "commit (cherry-pick): theirs\n");
    EXPECT_EQ(s.repo.git({"status", "--porcelain"}), "");
}

TEST(MergeCommands, AbortAndUnknownOps) {
    Stopped s;
    const struct {
        std::string name, op, text;
    } refused[] = {
        {"continue_op", "bisect", "invalid argument: cannot continue: unknown op 'bisect'"},
        {"abort_op", "Merge", "invalid argument: cannot abort: unknown op 'Merge'"},
        {"abort_op", "--help", "invalid argument: cannot abort: unknown op '--help'"},
    };
    for (const auto& c : refused) EXPECT_EQ(failure(c.name, {{"path", s.path()}, {"op", c.op}}), c.text);

    // Nothing to abort: git's refusal is the answer, not an error.
    Ordered none = result("abort_op", {{"path", s.path()}, {"op", "merge"}});
    EXPECT_NE(none["exit_code"], 0);

    s.merge();
    test::MergeWatch watch;  // the abort puts the files back through the work tree's writer
    Ordered aborted = result("abort_op", {{"path", s.path()}, {"op", "merge"}});
    EXPECT_EQ(aborted["exit_code"], 0) << aborted.dump();
    EXPECT_EQ(aborted["command"], "git merge --abort");
    EXPECT_EQ(watch.calls(), "");
    EXPECT_FALSE(fs::exists(s.repo.path() / ".git/MERGE_HEAD"));
    EXPECT_EQ(s.repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(result("merge_state", {{"path", s.path()}})["merging"], false);
    EXPECT_EQ(test::read_file(s.repo.path() / "f.txt"), "ours\n");
}

// A stopped merge's, pick's, revert's or rebase's state is git's to read as its continue (or the
// commit that concludes a merge) runs: a named pipe planted there holds git for ever. Each row is
// run on two identical copies of the stop, resolved and staged: by git's own `git <op>
// --continue` (or `commit -m`), which tells whether git opens the pipe, and by the command the
// window sends, which must refuse exactly those runs naming the pipe and carry on the others.
TEST(MergeCommands, AContinueNeverWaitsOnAPipeInTheStoppedState) {
    struct Row {
        const char* op;  // what stopped: merge, cherry-pick, revert or rebase
        const char* place;  // under .git
        bool waits;  // what git does, checked again on each run
        bool writes = false;  // git opens the pipe to write, not to read
        bool commit = false;  // the commit that concludes a merge, in place of its continue
    };
    const Row rows[] = {
        {"merge", "MERGE_HEAD", true},
        {"merge", "MERGE_MSG", true},
        {"merge", "MERGE_MODE", true},
        {"merge", "SQUASH_MSG", true},
        {"merge", "COMMIT_EDITMSG", true, true},
        {"merge", "sequencer/todo", true},
        {"merge", "AUTO_MERGE", false},
        {.op = "merge", .place = "MERGE_MODE", .waits = true, .commit = true},
        {.op = "merge", .place = "COMMIT_EDITMSG", .waits = true, .writes = true, .commit = true},
        {.op = "merge", .place = "MERGE_MSG", .waits = false, .commit = true},
        {"cherry-pick", "CHERRY_PICK_HEAD", true},
        {"cherry-pick", "MERGE_MSG", true},
        {"cherry-pick", "sequencer/todo", true},
        {"cherry-pick", "sequencer/opts", true},
        {"cherry-pick", "sequencer/head", false},
        {"revert", "REVERT_HEAD", true},
        {"revert", "sequencer/todo", true},
        {"revert", "sequencer/abort-safety", true, true},
        {"rebase", "rebase-merge/message", true},
        {"rebase", "rebase-merge/author-script", true},
        {"rebase", "sequencer/todo", true},
        {"rebase", "rebase-merge/interactive", false},
    };
    // main and clash change b.txt apart; clash adds c.txt after, main edits b.txt again (a
    // rebase's main adds d.txt).
    const auto plant = [](const fs::path& top, const Row& row) {
        GitRepo repo(top);
        repo.commit_file("b.txt", "b\n", "first");
        repo.git({"checkout", "-q", "-b", "clash"});
        repo.commit_file("b.txt", "clash\n", "clash");
        repo.commit_file("c.txt", "c\n", "c");
        repo.git({"checkout", "-q", "main"});
        const std::string op = row.op;
        repo.commit_file("b.txt", "mine\n", "mine");
        // A rebase's second step goes in cleanly, so that git's own continue writes no state
        // file of a stop after the row's.
        repo.commit_file(op == "rebase" ? "d.txt" : "b.txt", "mine2\n", "mine2");
        std::vector<std::string> stop{"merge", "clash"};
        if (op == "cherry-pick") stop = {"cherry-pick", "clash~1", "clash"};
        if (op == "revert") stop = {"revert", "--no-edit", "HEAD~1", "HEAD~0"};
        if (op == "rebase") stop = {"rebase", "--merge", "clash"};
        if (repo.git_result(stop).exit_code == 0) throw std::runtime_error("the stop did not stop");
        repo.write("b.txt", "both\n");
        repo.git({"add", "b.txt"});
        const fs::path pipe = top / ".git" / row.place;
        fs::create_directories(pipe.parent_path());
        fs::remove(pipe);
        return test::make_fifo(pipe);
    };
    for (const Row& row : rows) {
        const std::vector<std::string> args = row.commit ? std::vector<std::string>{"commit", "-q", "-m", "x"}
                                                         : std::vector<std::string>{row.op, "--continue"};
        SCOPED_TRACE(std::string(row.place) + ": git " + args[0] + " " + args[1]);
        TempDir dir("qm-stop-pipe");
        {
            const fs::path pipe = plant(dir.path() / "git", row);
            std::optional<test::PipeWatch> reads;
            std::optional<test::PipeWriteWatch> writes;
            if (row.writes) writes.emplace(pipe);
            else reads.emplace(pipe);
            process::Command cmd;
            cmd.program = "git";
            cmd.args = args;
            cmd.env = git::git_run_env((dir.path() / "git").string());
            cmd.cwd = dir.path() / "git";
            ASSERT_TRUE(process::run(cmd));
            EXPECT_EQ(reads ? reads->opened() : writes->opened(), row.waits) << "git's own run";
        }
        const fs::path top = dir.path() / "r";
        const fs::path pipe = plant(top, row);
        const test::Wire answer = test::without_hanging({pipe}, [&] {
            return row.commit ? test::call("repo_commit", {{"path", top.string()}, {"message", "x"}})
                              : test::call("continue_op", {{"path", top.string()}, {"op", row.op}});
        });
        if (row.waits) {
            EXPECT_FALSE(answer.ok) << answer.text;
            EXPECT_NE(answer.text.find(pipe.string() + " is not a regular file but a named pipe"), std::string::npos)
                << answer.text;
        } else {
            EXPECT_TRUE(answer.ok) << answer.text;
        }
    }
}

TEST(RebaseCommands, ContinueCarriesOnAStoppedRebaseThroughTheWriter) {
    Stopped s;
    s.repo.git({"checkout", "-q", "other"});
    EXPECT_EQ(s.repo.git_result({"rebase", "main"}).exit_code, 1);
    test::write_file(s.repo.path() / "f.txt", "both\n");
    s.repo.git({"add", "f.txt"});
    test::MergeWatch watch;  // the rebase is carried on without git's rebase
    Ordered out = result("continue_op", {{"path", s.path()}, {"op", "rebase"}});
    EXPECT_EQ(watch.calls(), "");
    EXPECT_EQ(keys_of(out), kGitOutputKeys);
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_EQ(out["command"], "git rebase --continue");
    EXPECT_FALSE(fs::exists(s.repo.path() / ".git/rebase-merge"));
    EXPECT_EQ(trimmed(s.repo.git({"symbolic-ref", "HEAD"})), "refs/heads/other");
    EXPECT_EQ(s.repo.git({"log", "--format=%s", "-3"}), "theirs\nours\nbase\n");
    EXPECT_EQ(s.repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(test::read_file(s.repo.path() / "f.txt"), "both\n");
}

TEST(RebaseCommands, AbortOpGoesBackThroughTheWriter) {
    Stopped s;
    s.repo.git({"checkout", "-q", "other"});
    const std::string head = trimmed(s.repo.git({"rev-parse", "HEAD"}));
    EXPECT_EQ(s.repo.git_result({"rebase", "main"}).exit_code, 1);
    test::MergeWatch watch;  // the files go back without git's rebase
    Ordered out = result("abort_op", {{"path", s.path()}, {"op", "rebase"}});
    EXPECT_EQ(watch.calls(), "");
    EXPECT_EQ(out["exit_code"], 0) << out.dump();
    EXPECT_EQ(out["command"], "git rebase --abort");
    EXPECT_FALSE(fs::exists(s.repo.path() / ".git/rebase-merge"));
    EXPECT_EQ(trimmed(s.repo.git({"symbolic-ref", "HEAD"})), "refs/heads/other");
    EXPECT_EQ(trimmed(s.repo.git({"rev-parse", "HEAD"})), head);
    EXPECT_EQ(s.repo.git({"status", "--porcelain"}), "");
}

TEST(RebaseCommands, PlanRunAndAbort) {
    Stopped s;
    s.repo.git({"checkout", "-q", "other"});
    s.repo.commit_file("g.txt", "g\n", "add g");

    Ordered plan = result("interactive_rebase_plan", {{"path", s.path()}, {"base", s.base}});
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(keys_of(plan[0]), (std::vector<std::string>{"oid", "short_oid", "action", "summary", "body"}));
    EXPECT_EQ(plan[0]["summary"], "theirs");
    EXPECT_EQ(plan[1]["body"], "add g\n");

    // Onto main, f.txt clashes: the run stops, merge_state tells, and the abort restores.
    const std::string head = trimmed(s.repo.git({"rev-parse", "HEAD"}));
    Ordered onto_main = result("interactive_rebase_plan", {{"path", s.path()}, {"base", "main"}});
    Ordered stopped = result("interactive_rebase_run",
                             {{"path", s.path()}, {"base", "main"}, {"plan", Json::parse(onto_main.dump())}});
    EXPECT_NE(stopped["exit_code"], 0);
    Ordered state = result("merge_state", {{"path", s.path()}});
    EXPECT_EQ(state["rebasing"], true);
    EXPECT_EQ(state["remaining_conflicts"], 1);
    EXPECT_EQ(result("conflict_files", {{"path", s.path()}})[0]["merge_kind"], "rebase");
    Ordered aborted = result("interactive_rebase_abort", {{"path", s.path()}});
    EXPECT_EQ(aborted["exit_code"], 0) << aborted.dump();
    EXPECT_EQ(aborted["command"], "git rebase --abort");
    EXPECT_EQ(trimmed(s.repo.git({"rev-parse", "HEAD"})), head);
    EXPECT_EQ(result("merge_state", {{"path", s.path()}})["rebasing"], false);

    // The plan comes back in the array form too; drop the first, keep the second.
    Json steps = Json::array();
    auto text = [&](const char* key) { return plan[0][key].get<std::string>(); };
    steps.push_back(Json::array({text("oid"), text("short_oid"), "drop", text("summary"), text("body")}));
    steps.push_back(Json::parse(plan[1].dump()));
    Ordered run = result("interactive_rebase_run", {{"path", s.path()}, {"base", s.base}, {"plan", steps}});
    EXPECT_EQ(keys_of(run), kGitOutputKeys);
    EXPECT_EQ(run["exit_code"], 0) << run.dump();
    EXPECT_EQ(run["command"], "git rebase --interactive " + s.base);
    EXPECT_EQ(s.repo.git({"log", "--format=%s", s.base + "..HEAD"}), "add g\n");
    EXPECT_EQ(test::read_file(s.repo.path() / "f.txt"), "base\n");

    // A plan element without `body` is an argument error before anything else is looked at.
    Json partial = Json::parse(plan[1].dump());
    partial.erase("body");
    EXPECT_TRUE(failure("interactive_rebase_run", {{"path", s.path()}, {"base", "  "}, {"plan", Json::array({partial})}})
                    .starts_with("invalid args `plan` for command `interactive_rebase_run`: "));
    EXPECT_EQ(failure("interactive_rebase_run", {{"path", s.path()}, {"base", " "}, {"plan", Json::array()}}),
              "invalid argument: base revspec is empty");
    EXPECT_EQ(failure("interactive_rebase_plan", {{"path", s.path()}, {"base", "HEAD"}}),
              "invalid argument: no commits between 'HEAD' and HEAD; nothing to rebase");
}

}  // namespace
}  // namespace qm::repo::commands
