// The workbench's read-only history views over real repositories: the proposed rebase plan, the
// time lapse against git's own counts, and the 3D layout as the window receives it.
#include "features/insights/workbench/history_views.hpp"

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::insights::workbench {
namespace {

// Runs the history views on throwaway git repositories and compares the results with ids, counts
// and dates the tests can work out themselves. Commits are made at pinned times, so orderings and
// time steps come out the same on each run, and the ids returned while building a history are what
// the later expectations are written in. Refusals are compared as text, by turning the thrown
// error into a string. In each test the repository is also read before its first commit, so the
// order of set-up and checks matters.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// A commit at a fixed time (author and committer alike) by the given author.
std::string commit_at(const test::GitRepo& repo, std::int64_t ts, const std::string& author, const std::string& file) {
    // The timestamp goes into the content so that writing the same file again still leaves
    // something to commit; without it, a second commit to f0 would be empty and git would refuse
    // it.
    repo.write(file, file + std::to_string(ts) + "\n");
    repo.git({"add", file});
    const std::string date = "GIT_AUTHOR_DATE=@" + std::to_string(ts) + " +0000";
    const std::string cdate = "GIT_COMMITTER_DATE=@" + std::to_string(ts) + " +0000";
    auto r = test::run_command({"env", date, cdate, "git", "commit", "-q", "--author", author + " <a@x>", "-m",
                                "at " + std::to_string(ts)},
                               repo.path());
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return trimmed(repo.git({"rev-parse", "HEAD"}));
}

// Turns the outcome of a call into one comparable string: the message for an Invalid error, a
// marked message for another kind, "no error" for a normal return. Exceptions that are not
// AppError pass through and fail the test.
std::string invalid_text(auto fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.kind() == ErrorKind::Invalid ? e.text() : "other: " + e.text();
    }
    return "no error";
}

TEST(RebasePlanProposal, ListsTheRangeOldestFirst) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    // With no commit yet, even HEAD cannot be resolved as a base. rfind with position 0 is a
    // starts-with test, so the wording after the prefix may vary.
    EXPECT_EQ(invalid_text([&] { propose_rebase_plan(repo.path().string(), "HEAD"); }).rfind("invalid argument: cannot resolve base 'HEAD': ", 0), 0u);
    const std::string a = commit_at(repo, 1'700'000'000, "Ann", "a");
    EXPECT_EQ(invalid_text([&] { propose_rebase_plan(repo.path().string(), "nope"); }).rfind("invalid argument: cannot resolve base 'nope': ", 0), 0u);
    const std::string b = commit_at(repo, 1'700'000'100, "Bob", "b");
    repo.git({"switch", "-q", "-c", "side", a});
    // Created after b but dated between a and b (0, 50 and 100 seconds), so ordering by creation
    // and ordering by date give different lists.
    const std::string s = commit_at(repo, 1'700'000'050, "Cy", "s");
    repo.git({"switch", "-q", "main"});
    auto r = test::run_command({"env", "GIT_COMMITTER_DATE=@1700000200 +0000", "git", "merge", "-q", "--no-ff", "-m", "merge", "side"}, repo.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string m = trimmed(repo.git({"rev-parse", "HEAD"}));

    RebaseTodo todo = propose_rebase_plan(repo.path().string(), a);
    EXPECT_EQ(todo.base, a);
    std::vector<std::string> oids;
    for (const auto& e : todo.entries) oids.push_back(e.oid);
    // Oldest first by commit time across both branches: s at 50, b at 100, the merge at 200. The
    // base a itself is left out, and the merge is listed like the others.
    EXPECT_EQ(oids, (std::vector<std::string>{s, b, m}));
    EXPECT_EQ(todo.entries[0].action, "pick");
    EXPECT_EQ(todo.entries[0].short_oid, s.substr(0, 7));
    EXPECT_EQ(todo.entries[0].author, "Cy");
    EXPECT_EQ(todo.entries[2].message, "merge");

    EXPECT_TRUE(propose_rebase_plan(repo.path().string(), "HEAD").entries.empty());
    // HEAD~1 is the merge's first parent, b, which also reaches a; that leaves s and the merge.
    EXPECT_EQ(propose_rebase_plan(repo.path().string(), "HEAD~1").entries.size(), 2u);  // b lies on HEAD~1
    // A tree id resolves to an object, so it is not refused as a base, but it has no ancestors to
    // exclude: a, s, b and the merge all remain.
    const std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
    EXPECT_EQ(propose_rebase_plan(repo.path().string(), tree).entries.size(), 4u);  // hides nothing

    test::GitRepo empty(env.root() / "e");
    empty.commit_file("x", "x", "x");
    // HEAD now names a branch without commits while main still resolves, so the base passes and
    // the error about HEAD is the one reached.
    empty.git({"checkout", "-q", "--orphan", "unborn"});
    EXPECT_EQ(invalid_text([&] { propose_rebase_plan(empty.path().string(), "main"); }).rfind("invalid argument: no HEAD: ", 0), 0u);
}

TEST(TimeLapse, FramesCountCommitsAndAuthorsAsGitDoes) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    EXPECT_TRUE(commit_time_lapse(repo.path().string(), 30).frames.empty());
    const std::int64_t t0 = 1'600'000'000;
    const char* authors[] = {"Ann", "Bob", "Ann", "Cy", "Bob", "Ann", "Ann", "Dee", "Ann", "Bob", "Ann", "Cy"};
    // Twelve commits three days apart span 33 days. The names cycle through f0 to f3, so the final
    // tree holds four files.
    for (int i = 0; i < 12; ++i) commit_at(repo, t0 + i * 86'400 * 3, authors[i], "f" + std::to_string(i % 4));

    TimeLapse lapse = commit_time_lapse(repo.path().string(), 7);
    EXPECT_EQ(lapse.first_commit_ts, t0);
    EXPECT_EQ(lapse.last_commit_ts, t0 + 11 * 86'400 * 3);
    ASSERT_EQ(lapse.frames.size(), 7u);
    for (const TimeLapseFrame& f : lapse.frames) {
        // git counts commits dated at or before the given second, so a commit falling exactly on a
        // frame's time belongs to that frame.
        const std::string count =
            repo.git({"rev-list", "--count", "--before=@" + std::to_string(f.ts), "HEAD"});
        EXPECT_EQ(f.commits_to_date, std::stoul(count)) << f.ts;
        // Four even in the first frame, when only f0 and f1 had been committed: the figure is that
        // of the final tree, not of the frame's moment.
        EXPECT_EQ(f.files_in_tree, 4u);
    }
    EXPECT_EQ(lapse.frames.back().ts, lapse.last_commit_ts);
    EXPECT_EQ(lapse.frames.back().commits_to_date, 12u);
    EXPECT_EQ(lapse.frames.back().authors_seen, 4u);
    // The first frame lies one step after the first commit, not on it: 33 days / 7 is about 4.7
    // days after 13 September 2020, 12:26 UTC, which is the 18th.
    EXPECT_EQ(lapse.frames.front().date, "2020-09-18");

    test::GitRepo one(env.root() / "one");
    commit_at(one, t0, "Ann", "x");
    TimeLapse single = commit_time_lapse(one.path().string(), 3);
    ASSERT_EQ(single.frames.size(), 3u);
    EXPECT_EQ(single.frames[0].ts, t0);
    // A lone commit has no span, yet the frames end one second later, as if the span were 1: 1/3
    // of a second rounds down to t0, 3/3 gives t0 + 1.
    EXPECT_EQ(single.frames[2].ts, t0 + 1);
    EXPECT_EQ(single.frames[0].commits_to_date, 1u);
}

TEST(CommitGraph3d, LaysCommitsOutByAuthorAndPosition) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    EXPECT_EQ(records::to_json(commit_graph_3d(repo.path().string(), 10)),
              R"({"nodes":[],"edges":[],"lane_count":0,"author_lanes":[]})");
    const std::string a = commit_at(repo, 1'700'000'000, "Ann", "a");
    repo.git({"switch", "-q", "-c", "side"});
    const std::string s = commit_at(repo, 1'700'000'010, "Bob", "s");
    repo.git({"switch", "-q", "main"});
    const std::string b = commit_at(repo, 1'700'000'020, "Ann", "b");
    // Both dates are pinned, so the "when" expected below holds whichever of them is used.
    auto r = test::run_command({"env", "GIT_AUTHOR_DATE=@1700000030 +0000", "GIT_COMMITTER_DATE=@1700000030 +0000",
                                "git", "merge", "-q", "--no-ff", "-m", "merge", "side"}, repo.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string m = trimmed(repo.git({"rev-parse", "HEAD"}));

    CommitGraph3d g = commit_graph_3d(repo.path().string(), 120);
    ASSERT_EQ(g.nodes.size(), 4u);
    // The merge is the configured identity's; lanes in order of first appearance.
    EXPECT_EQ(g.author_lanes, (std::vector<std::string>{"Test User", "Ann", "Bob"}));
    EXPECT_EQ(g.lane_count, 3u);
    // Checked as text because 0.0 and -0.0 compare equal as numbers and differ only when written
    // out.
    const std::string json = records::to_json(g);
    // The merge at the top: y 0 (never -0), lifted to 0.8, two merge edges.
    EXPECT_NE(json.find(R"("when":1700000030,"x":0.0,"y":0.0,"z":0.8,"lane":0})"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("y":-0.6,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("y":-1.2,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("x":1.4,"y":-0.6,)"), std::string::npos) << json;
    // s is the third node in the third lane: x = 2 * 1.4, y = -2 * 0.6, and no lift since it is
    // not a merge.
    EXPECT_NE(json.find(R"("x":2.8,"y":-1.2,"z":0.0,"lane":2)"), std::string::npos) << json;
    EXPECT_EQ(g.nodes[0].oid, m);
    ASSERT_GE(g.edges.size(), 2u);
    EXPECT_EQ(g.edges[0].from, m);
    // Edges follow the node order and, within a merge, the parent order: the branch merged into
    // comes before the one merged in.
    EXPECT_EQ(g.edges[0].to, b);
    EXPECT_TRUE(g.edges[0].is_merge && g.edges[1].is_merge);
    EXPECT_EQ(g.edges[1].to, s);
    EXPECT_FALSE(g.edges[2].is_merge);
    EXPECT_EQ(g.edges.size(), 4u);  // merge 2, b 1, s 1, the root none

    CommitGraph3d top = commit_graph_3d(repo.path().string(), 1);
    ASSERT_EQ(top.nodes.size(), 1u);
    EXPECT_EQ(top.edges.size(), 2u);  // its parents' ids, though they are not among the nodes
    // A limit of 0 means no nodes, not no limit.
    EXPECT_TRUE(commit_graph_3d(repo.path().string(), 0).nodes.empty());
    (void)a;
}

}  // namespace
}  // namespace qm::insights::workbench
