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
#include "long_history.hpp"
#include "temp_env.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::HelperScope;
using test::LongHistory;
using test::TempEnv;
using test::calls_of;
using test::make_history;
using test::noting_helper;

TEST(GraphHelper, AFirstPageOfALongHistoryComesFromTheHelperAsTheWalkHereMakesIt) {
    LongHistory h(1500);
    auto& [env, repo, path, calls] = h;

    for (const bool all : {false, true}) {
        // Each round has to start from a history not yet walked: the round before leaves a saved
        // commit file behind, and with it the helper would not be asked.
        git::forget_graph_walks(true);
        // The reference pages are made before the helper is set, so the walk runs in this process.
        // The second page continues from the lanes the first one ended with.
        const CommitGraphPage here = build_commit_graph_page(path, all, 0, 200, {});
        const CommitGraphPage next_here = build_commit_graph_page(path, all, 200, 300, here.lanes);
        ASSERT_EQ(here.rows.size(), 200u);
        // Forgets the two walks just made; without this the page below could be answered here, and
        // the helper would go untested. The assertion that follows guards this condition.
        git::forget_graph_walks(true);
        ASSERT_TRUE(git::graph_walk_reads_whole_history(path));

        HelperScope helper(noting_helper(env, calls));
        // Clears the notes of the earlier round, so the one line expected below stands for one
        // start of the helper.
        fs::remove(calls);
        EXPECT_EQ(build_commit_graph_page(path, all, 0, 200, {}), here) << all;
        EXPECT_EQ(calls_of(calls), std::string(kGraphPageJob) + "\n");
        // The helper saved the commit file: the next page is walked here, from that file.
        EXPECT_FALSE(git::graph_walk_reads_whole_history(path));
        EXPECT_EQ(build_commit_graph_page(path, all, 200, 300, here.lanes), next_here) << all;
        // Still the same single line, so the second page did not start the helper.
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
    // One check for both repositories: an empty record means that neither page started the helper.
    EXPECT_EQ(calls_of(calls), "");
}

TEST(GraphHelper, TheHelpersFailureIsThePagesFailure) {
    LongHistory h(300);
    auto& [env, repo, path, calls] = h;
    // Sets the silence allowed to 400 ms, the figure quoted in the expected texts, so that a
    // helper sleeping for an hour is ended soon.
    env.set("QVX_TEST_HELPER_STALL_MS", "400");
    // Each body goes into the helper's script. Ending with status 0 is no success by itself:
    // without a complete answer the page fails. An empty text marks the case whose JSON is cut
    // off, which is checked by its prefix alone.
    const struct {
        std::string body;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {R"(echo 'failed {"kind":"git","text":"cannot read commit 1234","kept":[]}'; exit 1)" "\n", ErrorKind::Git,
         "git error: cannot read commit 1234"},
        {"echo alive\nexec sleep 3600\n", ErrorKind::Other,
         "the graph walk stopped answering: it said nothing for 400 ms and was ended"},
        {"export QVX_TEST_HELPER_JOB=stuck\n", ErrorKind::Other,
         "the graph walk stopped answering: it said nothing for 400 ms and was ended"},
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
    // A helper that does not exist gives an Io error, apart from the Other of one that started and
    // then went silent or died.
    HelperScope missing(env.root() / "no-such-helper");
    EXPECT_EQ(test::app_error_of([&] { build_commit_graph_page(path, false, 0, 200, {}); }).kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace qm::repo
