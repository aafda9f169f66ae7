// The status, file list, log and history commands end to end: through the dispatcher, on
// repositories made by git, answered as the front end receives them.
#include "features/repo/status/commands/status_commands.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "git_env.hpp"
#include "command_call.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "git/file_status.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::call;
using test::failure;
using test::GitRepo;
using test::keys_of;
using test::Ordered;
using test::result;
using test::TempDir;
using test::trimmed;
using test::Wire;

using Waiter = test::WireWaiter;
std::shared_ptr<Waiter> start(const std::string& name, Json args) { return test::start_call<Ordered>(name, std::move(args)); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

const std::vector<std::string> kCommitKeys = {"oid",          "short_oid", "summary", "author_name",
                                              "author_email", "timestamp", "parents"};

class StatusCommands : public ::testing::Test {
protected:
    TempDir dir_{"qm-status-cmd"};
};

TEST_F(StatusCommands, ArgumentErrorsComeBeforeAnythingIsOpened) {
    // The path names no repository: only the argument can be what the answer is about.
    const std::string nowhere = (dir_.path() / "nowhere").string();
    auto bad_limit = [](const std::string& name, const std::string& reason) {
        return "invalid args `limit` for command `" + name + "`: " + reason;
    };
    const struct {
        std::string name;
        Json args;
        std::string text;
    } cases[] = {
        {"repo_status", Json::object(),
         "invalid args `path` for command `repo_status`: command repo_status missing required key path"},
        {"repo_files", {{"path", 5}}, "invalid args `path` for command `repo_files`: invalid type: integer `5`, expected a string"},
        {"repo_log", {{"path", nowhere}},
         "invalid args `limit` for command `repo_log`: command repo_log missing required key limit"},
        {"repo_log", {{"path", nowhere}, {"limit", nullptr}}, bad_limit("repo_log", "invalid type: null, expected u32")},
        {"repo_log", {{"path", nowhere}, {"limit", -1}}, bad_limit("repo_log", "invalid value: integer `-1`, expected u32")},
        {"repo_log", {{"path", nowhere}, {"limit", 2.5}}, bad_limit("repo_log", "invalid type: floating point `2.5`, expected u32")},
        {"repo_log", {{"path", nowhere}, {"limit", Json::parse("5.0")}}, bad_limit("repo_log", "invalid type: floating point `5.0`, expected u32")},
        {"repo_log", {{"path", nowhere}, {"limit", 4294967296LL}},
         bad_limit("repo_log", "invalid value: integer `4294967296`, expected u32")},
        {"repo_log", {{"path", nowhere}, {"limit", "3"}}, bad_limit("repo_log", "invalid type: string \"3\", expected u32")},
        // Arguments are read in their declared order: the first missing one is named.
        {"repo_log_search", {{"path", nowhere}, {"limit", 0}},
         "invalid args `query` for command `repo_log_search`: command repo_log_search missing required key query"},
        {"repo_log_search", {{"path", nowhere}, {"query", "x"}, {"limit", 0}},
         "invalid args `mode` for command `repo_log_search`: command repo_log_search missing required key mode"},
        {"repo_log_search", {{"path", nowhere}, {"query", "x"}, {"mode", "all"}},
         "invalid args `limit` for command `repo_log_search`: command repo_log_search missing required key limit"},
        {"file_history", {{"path", nowhere}, {"limit", 3}},
         "invalid args `file` for command `file_history`: command file_history missing required key file"},
        {"file_history", {{"path", nowhere}, {"file", "a"}, {"limit", -1}},
         bad_limit("file_history", "invalid value: integer `-1`, expected u32")},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.name, c.args), c.text) << c.name << " " << c.args.dump();
}

TEST_F(StatusCommands, RepoStatusAgreesWithGitStatus) {
    GitRepo lib(dir_.path() / "lib");
    lib.commit_file("lib.txt", "1\n", "lib");
    GitRepo repo(dir_.path() / "work");
    repo.commit_file(".gitignore", "*.log\n", "ignore logs");
    repo.commit_file("edit.txt", "one\n", "edit");
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "mod"});
    repo.git({"commit", "-q", "-m", "add mod"});
    repo.git({"remote", "add", "origin", "https://user:secret@forge.example.com/team/work.git"});
    repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    repo.git({"branch", "-u", "origin/main"});
    std::string upstream_only = trimmed(repo.git({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "theirs"}));
    repo.git({"update-ref", "refs/remotes/origin/main", upstream_only});
    repo.commit_file("mine.txt", "m\n", "mine");
    repo.write("edit.txt", "staged\n");
    repo.git({"add", "edit.txt"});
    repo.write("edit.txt", "edited again\n");
    repo.write("mod/lib.txt", "changed inside the submodule\n");
    for (const char* f : {"new/a.txt", "new/b.txt", "stray.txt", "debug.log"}) repo.write(f, f);

    const Ordered s = result("repo_status", {{"path", repo.path().string()}});
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"path", "name", "branch", "detached", "ahead", "behind", "upstream",
                                                    "dirty", "last_commit", "remotes", "stashes", "last_fetched"}));
    EXPECT_EQ(keys_of(s["dirty"]), (std::vector<std::string>{"staged", "unstaged", "untracked", "conflicted"}));
    EXPECT_EQ(keys_of(s["last_commit"]), kCommitKeys);

    // git's view: branch headers, then one line per entry (untracked folders collapsed).
    std::string head, upstream, ab;
    unsigned staged = 0, unstaged = 0, untracked = 0, conflicted = 0;
    std::string text = repo.git({"status", "--porcelain=v2", "--branch", "-z"});
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        std::string r = text.substr(start, end - start);
        start = end + 1;
        if (r.starts_with("# branch.head ")) head = r.substr(14);
        if (r.starts_with("# branch.upstream ")) upstream = r.substr(18);
        if (r.starts_with("# branch.ab ")) ab = r.substr(12);
        if (r.starts_with("1 ") || r.starts_with("2 ")) {
            staged += r[2] != '.';
            unstaged += r[3] != '.';
            if (r[0] == '2') start = text.find('\0', start) + 1;  // the old path
        }
        untracked += r.starts_with("? ");
        conflicted += r.starts_with("u ");
    }
    EXPECT_EQ(s["branch"], head);
    EXPECT_EQ(s["upstream"], upstream);
    EXPECT_EQ(fmt::format("+{} -{}", s["ahead"].get<int>(), s["behind"].get<int>()), ab);
    EXPECT_EQ(s["dirty"], Ordered({{"staged", staged}, {"unstaged", unstaged}, {"untracked", untracked},
                                   {"conflicted", conflicted}}));
    EXPECT_EQ(s["dirty"], Ordered::parse(R"({"staged":1,"unstaged":2,"untracked":2,"conflicted":0})"));
    EXPECT_EQ(s["last_commit"]["oid"], trimmed(repo.git({"rev-parse", "HEAD"})));
    EXPECT_EQ(s["last_commit"]["summary"], "mine");
    EXPECT_EQ(s["remotes"], Ordered::parse(R"([{"name":"origin","url":"https://forge.example.com/team/work.git",)"
                                           R"("host":"forge.example.com"}])"));
    EXPECT_EQ(s["name"], "work");
    EXPECT_EQ(s["detached"], false);
}

TEST_F(StatusCommands, AnUnbornRepositoryAnswersWithNulls) {
    GitRepo repo(dir_.path() / "fresh");
    repo.write("first.txt", "x\n");
    repo.git({"add", "first.txt"});
    repo.write("later.txt", "y\n");
    const std::string path = repo.path().string();

    Wire w = call("repo_status", {{"path", path}});
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.text, R"({"path":")" + path + R"(","name":"fresh","branch":"main","detached":false,"ahead":0,)"
                      R"("behind":0,"upstream":null,"dirty":{"staged":1,"unstaged":0,"untracked":1,"conflicted":0},)"
                      R"("last_commit":null,"remotes":[],"stashes":0,"last_fetched":null})");
    EXPECT_EQ(call("repo_log", {{"path", path}, {"limit", 10}}).text, "[]");
    EXPECT_EQ(call("file_history", {{"path", path}, {"file", "first.txt"}}).text, "[]");
    EXPECT_EQ(result("repo_log_search", {{"path", path}, {"query", "x"}, {"mode", ""}, {"limit", 0}})["scanned"], 0);
}

TEST_F(StatusCommands, ASubfolderIsNoRepositoryAndThePathIsNotShown) {
    GitRepo repo(dir_.path() / "repo");
    repo.commit_file("sub/a.txt", "a\n", "first");
    const std::string sub = (repo.path() / "sub").string();
    const std::string want = sanitize_user_error("repo not found at " + sub);
    EXPECT_EQ(want.find(sub), std::string::npos) << want;
    EXPECT_EQ(want.find(dir_.path().string()), std::string::npos) << want;
    const std::pair<std::string, Json> calls[] = {
        {"repo_status", {{"path", sub}}},
        {"repo_files", {{"path", sub}}},
        {"repo_log", {{"path", sub}, {"limit", 5}}},
        {"repo_log_search", {{"path", sub}, {"query", "a"}, {"mode", "all"}, {"limit", 5}}},
        {"file_history", {{"path", sub}, {"file", "a.txt"}}},
    };
    for (const auto& [name, args] : calls) EXPECT_EQ(failure(name, args), want) << name;
}

TEST_F(StatusCommands, RepoFilesAnswersTheFourGroups) {
    GitRepo repo(dir_.path() / "files");
    repo.commit_file("keep.txt", "a line long enough for rename detection\nand another one\n", "base");
    const std::string path = repo.path().string();
    EXPECT_EQ(call("repo_files", {{"path", path}}).text, R"({"staged":[],"unstaged":[],"untracked":[],"conflicted":[]})");

    repo.git({"mv", "keep.txt", "kept.txt"});
    repo.write("kept.txt", "a line long enough for rename detection\nand another one\nedited\n");
    repo.write("a/b.txt", "b\n");
    Wire w = call("repo_files", {{"path", path}});
    ASSERT_TRUE(w.ok) << w.text;
    EXPECT_EQ(w.text, R"({"staged":[{"path":"kept.txt","status_code":"RM","staged":true,"unstaged":true,)"
                      R"("is_new":false,"is_deleted":false,"is_renamed":true,"is_conflicted":false,"old_path":"keep.txt"}],)"
                      R"("unstaged":[{"path":"kept.txt","status_code":"RM","staged":true,"unstaged":true,)"
                      R"("is_new":false,"is_deleted":false,"is_renamed":true,"is_conflicted":false,"old_path":"keep.txt"}],)"
                      R"("untracked":[{"path":"a/b.txt","status_code":" ?","staged":false,"unstaged":false,)"
                      R"("is_new":true,"is_deleted":false,"is_renamed":false,"is_conflicted":false,"old_path":null}],)"
                      R"("conflicted":[]})");
    // git agrees on both entries.
    EXPECT_EQ(lines(repo.git({"status", "--porcelain=v1", "--untracked-files=all"})),
              (std::vector<std::string>{"RM keep.txt -> kept.txt", "?? a/b.txt"}));
}

TEST_F(StatusCommands, ManyStatusCallsAtOnceAllAnswer) {
    GitRepo repo(dir_.path() / "busy");
    repo.commit_file("a.txt", "a\n", "first");
    std::vector<std::shared_ptr<Waiter>> waiting;
    for (int i = 0; i < 12; ++i) waiting.push_back(start("repo_status", {{"path", repo.path().string()}}));
    for (auto& w : waiting) {
        Wire answer = w->wait();
        EXPECT_TRUE(answer.ok) << answer.text;
        EXPECT_EQ(answer.value()["branch"], "main");
    }
}

}  // namespace
}  // namespace qm::repo::commands
