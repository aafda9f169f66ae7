// The stage, unstage, discard, ignore and commit commands end to end: through the dispatcher, on
// repositories made by git, answered as the front end receives them; commits noted among the
// recent actions of the workspace store.
#include "features/repo/stage/commands/stage_commands.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "git_env.hpp"
#include "dispatch_call.hpp"
#include "features/workspace/recent_action.hpp"
#include "git_repo.hpp"
#include "log_capture.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/store.hpp"
#include "text.hpp"
#include "clock.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::chomp;
using test::clock_ms;
using test::GitRepo;
using test::read_file;
using test::TempDir;
using workspace::RecentAction;

using Wire = test::BasicWire<Json>;
Wire call(const std::string& name, Json args) { return test::dispatch_call(name, std::move(args)); }
std::string failure(const std::string& name, Json args) { return test::call_failure(name, std::move(args)); }

std::vector<RecentAction> recent_actions() {
    auto access = workspace::lock_workspace_store();
    return access.store.recent_actions;
}

// The recording job runs beside the command; wait until the list shows what it should.
std::vector<RecentAction> wait_for_actions(const std::function<bool(const std::vector<RecentAction>&)>& done) {
    for (int i = 0; i < 6000; ++i) {
        auto list = recent_actions();
        if (done(list)) return list;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the recent action never arrived";
    return recent_actions();
}

std::vector<RecentAction> commits_of(const std::vector<RecentAction>& list, const std::string& repo) {
    std::vector<RecentAction> out;
    for (const auto& a : list)
        if (a.op == "commit" && a.repo == repo) out.push_back(a);
    return out;
}

class StageCommands : public ::testing::Test {
protected:
    StageCommands() : repo_(dir_.path() / "work") {
        repo_.git({"config", "user.name", "Repo Person"});
        repo_.git({"config", "user.email", "repo.person@example.org"});
        repo_.commit_file("tracked.txt", "base\n", "base");
    }
    std::string path() const { return repo_.path().string(); }
    std::string head() const { return chomp(repo_.git({"rev-parse", "HEAD"})); }
    void hook(const std::string& name, const std::string& body) const {
        auto file = repo_.path() / ".git/hooks" / name;
        test::write_file(file, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
    }

    TempDir dir_{"qm-stage-cmd"};
    GitRepo repo_;
};

TEST_F(StageCommands, IndexCommandsAnswerNullAndChangeWhatGitSees) {
    repo_.write("tracked.txt", "changed\n");
    repo_.write("a*.txt", "star\n");
    repo_.write("ab.txt", "neighbour\n");

    Wire staged = call("repo_stage", {{"path", path()}, {"files", {"tracked.txt", "a*.txt"}}});
    ASSERT_TRUE(staged.ok) << staged.text;
    EXPECT_EQ(staged.text, "null");
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "a*.txt\ntracked.txt\n");

    Wire unstaged = call("repo_unstage", {{"path", path()}, {"files", {"a*.txt"}}});
    ASSERT_TRUE(unstaged.ok) << unstaged.text;
    EXPECT_EQ(unstaged.text, "null");
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "tracked.txt\n");

    repo_.write("tracked.txt", "edited after staging\n");
    Wire discarded = call("repo_discard", {{"path", path()}, {"files", {"tracked.txt"}}});
    ASSERT_TRUE(discarded.ok) << discarded.text;
    EXPECT_EQ(discarded.text, "null");
    EXPECT_EQ(read_file(repo_.path() / "tracked.txt"), "changed\n");

    Wire added = call("repo_add_to_gitignore", {{"path", path()}, {"file", "a*.txt"}});
    ASSERT_TRUE(added.ok) << added.text;
    EXPECT_EQ(added.text, "true");
    Wire again = call("repo_add_to_gitignore", {{"path", path()}, {"file", "a*.txt"}});
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(again.text, "false");
    EXPECT_EQ(read_file(repo_.path() / ".gitignore"), "/a\\*.txt\n");
    EXPECT_EQ(repo_.git_result({"check-ignore", "-q", "a*.txt"}).exit_code, 0);
    EXPECT_EQ(repo_.git_result({"check-ignore", "-q", "ab.txt"}).exit_code, 1);
}

TEST_F(StageCommands, FailuresAnswerTheErrorText) {
    const std::string nowhere = (dir_.path() / "nowhere").string();
    const struct {
        std::string name;
        Json args;
        std::string text;
    } cases[] = {
        {"repo_stage", {{"path", path()}, {"files", {"tracked.txt", "missing.txt"}}},
         "invalid argument: cannot stage 'missing.txt': file does not exist and is not tracked"},
        {"repo_stage", {{"path", path()}},
         "invalid args `files` for command `repo_stage`: command repo_stage missing required key files"},
        {"repo_unstage", {{"path", path()}, {"files", "tracked.txt"}},
         "invalid args `files` for command `repo_unstage`: invalid type: string \"tracked.txt\", expected a sequence"},
        {"repo_discard", {{"files", Json::array()}},
         "invalid args `path` for command `repo_discard`: command repo_discard missing required key path"},
        {"repo_add_to_gitignore", {{"path", path()}, {"file", "../up"}},
         "invalid argument: file must be a repository-relative path"},
        {"repo_commit", {{"path", path()}},
         "invalid args `message` for command `repo_commit`: command repo_commit missing required key message"},
    };
    repo_.write("tracked.txt", "changed\n");
    for (const auto& c : cases) EXPECT_EQ(failure(c.name, c.args), c.text) << c.name << " " << c.args.dump();
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "") << "nothing was staged";
    EXPECT_EQ(failure("repo_stage", {{"path", nowhere}, {"files", {"a"}}}), "repo not found at") << "the path is sanitised away";
}

// A committed link to the Git folder ("g -> .git") must not carry the repository's own files into
// the index, and so into the next commit: staging "g/config" is refused as git refuses it.
TEST_F(StageCommands, StagingThroughALinkIntoTheGitFolderIsRefused) {
    repo_.git({"config", "remote.origin.url", "https://user:secret-token@example.org/r.git"});
    fs::create_symlink(".git", repo_.path() / "g");
    repo_.git({"add", "g"});
    repo_.git({"commit", "-q", "-m", "a link"});
    EXPECT_EQ(failure("repo_stage", {{"path", path()}, {"files", {"g/config"}}}),
              "invalid argument: cannot stage 'g/config': it is beyond a symbolic link (g)");
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "");
    EXPECT_FALSE(call("repo_commit", {{"path", path()}, {"message", "sneak"}}).ok);
    EXPECT_EQ(repo_.git({"ls-tree", "-r", "--name-only", "HEAD"}), "g\ntracked.txt\n");
}

TEST_F(StageCommands, CommitMakesTheCommitAndNotesIt) {
    repo_.write("tracked.txt", "changed\n");
    repo_.git({"add", "tracked.txt"});
    const std::string message = "  Fix: the parser  \t\n\nBody line one\n# not a comment\n  indented";
    const std::int64_t before = clock_ms();
    Wire done = call("repo_commit", {{"path", path()}, {"message", message}});
    ASSERT_TRUE(done.ok) << done.text;
    const std::int64_t after = clock_ms();

    EXPECT_EQ(Json::parse(done.text), Json(head()));
    EXPECT_EQ(chomp(repo_.git({"log", "-1", "--format=%B"})),
              "  Fix: the parser\n\nBody line one\n# not a comment\n  indented")
        << "committed whole; git's own clean-up of -m messages only drops trailing blanks";
    EXPECT_EQ(chomp(repo_.git({"log", "-1", "--format=%an <%ae>|%cn <%ce>"})),
              "Repo Person <repo.person@example.org>|Repo Person <repo.person@example.org>");
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "");

    auto list = wait_for_actions([&](const auto& l) { return !commits_of(l, path()).empty(); });
    auto mine = commits_of(list, path());
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].detail, "Fix: the parser");
    EXPECT_GE(mine[0].ts, before);
    EXPECT_LE(mine[0].ts, after);
    EXPECT_EQ(list.back(), mine[0]);

    // The same first line again, nothing else in between: still one entry, with the later time.
    repo_.commit_file("other.txt", "o\n", "unrelated, made by git itself");
    repo_.write("tracked.txt", "changed again\n");
    repo_.git({"add", "tracked.txt"});
    Wire second = call("repo_commit", {{"path", path()}, {"message", "Fix: the parser\nanother body"}});
    ASSERT_TRUE(second.ok) << second.text;
    list = wait_for_actions([&](const auto& l) {
        auto c = commits_of(l, path());
        return !c.empty() && c.back().ts != mine[0].ts;
    });
    auto now = commits_of(list, path());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].detail, "Fix: the parser");

    // The file holds it too.
    auto saved = nlohmann::ordered_json::parse(read_file(test::ProcessEnv::env().config_home() / "quillmoor/workspace.json"));
    EXPECT_EQ(saved["recent_actions"].back().dump(),
              nlohmann::ordered_json({{"ts", now[0].ts}, {"op", "commit"}, {"repo", path()}, {"detail", "Fix: the parser"}})
                  .dump());
}

TEST_F(StageCommands, RefusedCommitsAreNotNoted) {
    const std::string first_head = head();
    hook("commit-msg", "touch .git/commit-msg-ran\n");
    const struct {
        std::string name;
        std::function<void()> prepare;
        std::string message;
        std::string text;
    } cases[] = {
        {"blank message", [&] { repo_.write("tracked.txt", "x\n"); repo_.git({"add", "tracked.txt"}); }, " \n\t ",
         "invalid argument: commit message is empty"},
        {"nothing staged", [&] { repo_.git({"reset", "-q"}); }, "nothing",
         "Git did not make the commit: On branch main Changes not staged for commit:…"},
        {"hook refuses",
         [&] {
             repo_.git({"add", "tracked.txt"});
             hook("pre-commit", "echo 'lint failed: tabs' >&2\nexit 1\n");
         },
         "refused by the hook", "Git did not make the commit: lint failed: tabs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        std::string text = failure("repo_commit", {{"path", path()}, {"message", c.message}});
        if (c.text.ends_with("…")) {
            EXPECT_EQ(text.rfind(c.text.substr(0, c.text.size() - std::string("…").size()), 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(head(), first_head);
    }
    EXPECT_FALSE(fs::exists(repo_.path() / ".git/commit-msg-ran"));

    // Hooks that let the commit through run as git runs them.
    hook("pre-commit", "exit 0\n");
    hook("commit-msg", "printf '\\nReviewed-by: hook\\n' >> \"$1\"\n");
    Wire done = call("repo_commit", {{"path", path()}, {"message", "Accepted"}});
    ASSERT_TRUE(done.ok) << done.text;
    EXPECT_EQ(Json::parse(done.text), Json(head()));
    EXPECT_EQ(chomp(repo_.git({"log", "-1", "--format=%B"})), "Accepted\n\nReviewed-by: hook");

    auto list = wait_for_actions([&](const auto& l) { return !commits_of(l, path()).empty(); });
    auto mine = commits_of(list, path());
    ASSERT_EQ(mine.size(), 1u) << "only the commit that was made";
    EXPECT_EQ(mine[0].detail, "Accepted");
}

TEST(RecentActionJob, AFailedSaveIsOnlyLogged) {
    test::LogCapture logs;
    const fs::path store = test::ProcessEnv::env().config_home() / "quillmoor/workspace.json";
    {
        auto access = workspace::lock_workspace_store();  // loaded before the file is blocked
    }
    fs::remove(store);
    fs::create_directories(store);
    workspace::record_recent_action_async("switch", "/some/repo", "main").get();
    fs::remove(store);
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("a recent action was not saved: io error: ", 0), 0u) << warnings[0];
}

TEST(CommitSummary, IsTheTrimmedFirstLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"one line", "one line"},
        {"  padded \t\nbody", "padded"},
        {"\nsecond", ""},
        {"crlf\r\nbody", "crlf"},
        {"\u00a0unicode blank\u3000\nx", "unicode blank"},
    };
    for (const auto& [message, summary] : cases) EXPECT_EQ(commit_summary(message), summary) << message;
}

}  // namespace
}  // namespace qm::repo::commands
