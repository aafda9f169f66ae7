// The first page of a long history made by the history helper's process: the same page as the
// walk here makes, later pages here, and a failure of the helper reported as one.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/helper_process.hpp"
#include "error_text.hpp"
#include "features/repo/graph/graph.hpp"
#include "git/graph_walk.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::TempEnv;

// A history of `commits` commits (a side branch merged every 50) whose pack also holds `blobs`
// further objects, made by git fast-import: a long history as the helper's choice counts it.
void make_history(const GitRepo& repo, int commits, int blobs) {
    std::string s;
    for (int b = 0; b < blobs; ++b) s += fmt::format("blob\ndata {}\n{}\n", std::to_string(b).size(), b);
    for (int c = 1; c <= commits; ++c) {
        const std::string branch = c % 50 == 25 ? "side" : "main";
        s += fmt::format("commit refs/heads/{}\nmark :{}\ncommitter Ann <a@example.com> {} +0000\ndata 9\nchange {:02}\n",
                         branch, c, 1700000000 + c * 60, c % 100);
        if (c == 25) s += "from :24\n";
        if (branch == "main" && c % 50 == 0) s += fmt::format("merge :{}\n", c - 25);
        s += fmt::format("M 644 inline {}.txt\ndata {}\n{}\n", branch, std::to_string(c).size(), c);
    }
    const auto r = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), s);
    if (r.exit_code != 0) throw std::runtime_error("fast-import: " + r.err);
    repo.git({"reset", "-q", "--hard"});
}

// The helper built beside the program, behind a script that notes each start in `calls` and
// runs `body` first.
fs::path noting_helper(const TempEnv& env, const fs::path& calls, const std::string& body = {}) {
    const fs::path script = env.root() / "helper.sh";
    const fs::path real = test::build_dir() / "bin" / platform::kHistoryHelperName;
    test::write_file(script, fmt::format("#!/bin/sh\necho \"$1\" >> '{}'\n{}exec '{}' \"$@\"\n", calls.string(), body,
                                         real.string()));
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

struct HelperScope {
    explicit HelperScope(const fs::path& program) { platform::set_history_helper(program); }
    ~HelperScope() { platform::set_history_helper(std::nullopt); }
};

std::string calls_of(const fs::path& calls) { return fs::exists(calls) ? test::read_file(calls) : std::string(); }

// A long history of `commits` commits, and where the noting helper notes its starts.
struct LongHistory {
    explicit LongHistory(int commits) { make_history(repo, commits, 100'000); }
    TempEnv env;
    GitRepo repo{env.root() / "r"};
    const std::string path = repo.path().string();
    const fs::path calls = env.root() / "calls";
};

TEST(GraphHelper, AFirstPageOfALongHistoryComesFromTheHelperAsTheWalkHereMakesIt) {
    LongHistory h(1500);
    auto& [env, repo, path, calls] = h;

    for (const bool all : {false, true}) {
        git::forget_graph_walks(true);
        const CommitGraphPage here = build_commit_graph_page(path, all, 0, 200, {});
        const CommitGraphPage next_here = build_commit_graph_page(path, all, 200, 300, here.lanes);
        ASSERT_EQ(here.rows.size(), 200u);
        git::forget_graph_walks(true);
        ASSERT_TRUE(git::graph_walk_reads_whole_history(path));

        HelperScope helper(noting_helper(env, calls));
        fs::remove(calls);
        EXPECT_EQ(build_commit_graph_page(path, all, 0, 200, {}), here) << all;
        EXPECT_EQ(calls_of(calls), std::string(kGraphPageJob) + "\n");
        // The helper saved the commit file: the next page is walked here, from that file.
        EXPECT_FALSE(git::graph_walk_reads_whole_history(path));
        EXPECT_EQ(build_commit_graph_page(path, all, 200, 300, here.lanes), next_here) << all;
        EXPECT_EQ(calls_of(calls), std::string(kGraphPageJob) + "\n");
    }
}

TEST(GraphHelper, AShortHistoryOrOneWithACommitGraphFileStaysHere) {
    TempEnv env;
    const fs::path calls = env.root() / "calls";
    HelperScope helper(noting_helper(env, calls));
    GitRepo small(env.root() / "small");
    make_history(small, 300, 0);
    git::forget_graph_walks(true);
    EXPECT_EQ(build_commit_graph_page(small.path().string(), false, 0, 200, {}).rows.size(), 200u);

    GitRepo graphed(env.root() / "graphed");
    make_history(graphed, 300, 100'000);
    graphed.git({"commit-graph", "write", "--reachable"});
    EXPECT_EQ(build_commit_graph_page(graphed.path().string(), false, 0, 200, {}).rows.size(), 200u);
    EXPECT_EQ(calls_of(calls), "");
}

TEST(GraphHelper, TheHelpersFailureIsThePagesFailure) {
    LongHistory h(300);
    auto& [env, repo, path, calls] = h;
    const struct {
        std::string body;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {"echo 'failed 0 cannot read commit 1234'; exit 1\n", ErrorKind::Git, "git error: cannot read commit 1234"},
        {"kill -9 $$\n", ErrorKind::Other, "the graph walk stopped before it was done (it was ended by signal 9)"},
        {"exit 0\n", ErrorKind::Other, "the graph walk stopped before it was done (it ended with status 0)"},
        {"echo 'done {\"rows\":'; exit 0\n", ErrorKind::Other, ""},
    };
    for (const auto& c : cases) {
        git::forget_graph_walks(true);
        HelperScope helper(noting_helper(env, calls, c.body));
        const AppError e = test::app_error_of([&] { build_commit_graph_page(path, false, 0, 200, {}); });
        EXPECT_EQ(e.kind(), c.kind) << c.body << e.text();
        if (c.text.empty()) EXPECT_TRUE(e.text().starts_with("the graph walk answered what could not be read")) << e.text();
        else EXPECT_EQ(e.text(), c.text) << c.body;
    }
    HelperScope missing(env.root() / "no-such-helper");
    EXPECT_EQ(test::app_error_of([&] { build_commit_graph_page(path, false, 0, 200, {}); }).kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace qm::repo
