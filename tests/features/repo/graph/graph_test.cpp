// Graph pages of repositories made by git, checked against what git says about the same history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "features/repo/graph/graph.hpp"
#include "core/error/app_error.hpp"
#include "fast_history.hpp"
#include "git/libgit2.hpp"
#include "graph_fixture.hpp"

namespace qm::repo {
namespace {
using test::GitRepo;
using test::GraphRepo;
using test::TempDir;
using test::TempEnv;

// The commits git lists from the same starting points.
std::set<std::string> git_walk(const GitRepo& repo, bool all) {
    // Both modes start at HEAD. With `all` set, local and remote-tracking branches join in, but no
    // tag option is passed, so a commit only a tag reaches stays out of the set.
    std::vector<std::string> args{"rev-list", "HEAD"};
    if (all) args.insert(args.end(), {"--branches", "--remotes"});
    return test::line_set(repo.git(args));
}

// Every commit's fields as `git log` prints them.
std::map<std::string, git::CommitInfo> git_commits(const GitRepo& repo) {
    std::map<std::string, git::CommitInfo> commits;
    // `--all` starts from every reference, so one map serves the HEAD walk as well as the walk
    // over all branches. Fields are split at the unit separator 0x1f because a subject or a name
    // may hold spaces.
    for (const auto& line : test::split_lines(repo.git({"log", "--all", "--format=%H%x1f%s%x1f%an%x1f%ae%x1f%ct%x1f%P"}))) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, '\x1f');) f.push_back(part);
        // A root commit's line ends right after the last separator, and getline then yields five
        // parts instead of six. The padding gives it an empty parent field, so that f[5] below
        // exists and parses to no parents.
        f.resize(6);
        git::CommitInfo c{f[0], f[0].substr(0, 8), f[1], f[2], f[3], std::stoll(f[4]), {}};
        std::istringstream parents(f[5]);
        for (std::string p; parents >> p;) c.parents.push_back(p);
        commits[c.oid] = c;
    }
    return commits;
}

TEST(GraphPage, WalksExactlyTheCommitsGitListsFromHeadOrEveryBranch) {
    GraphRepo fx;
    const auto commits = git_commits(fx.repo());
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all" : "HEAD");
        CommitGraphPage page = test::whole_graph(fx.path(), all);
        auto ids = test::row_oids(page.rows);
        std::set<std::string> unique(ids.begin(), ids.end());
        // The set drops duplicates, so equal sizes mean no id was repeated. The comparison with
        // git on the next line could not show that, as it looks at the set alone.
        EXPECT_EQ(unique.size(), ids.size()) << "a commit came twice";
        EXPECT_EQ(unique, git_walk(fx.repo(), all));
        EXPECT_FALSE(unique.contains(fx.tag_only)) << "tags are not starting points";
        EXPECT_FALSE(page.has_more);
        EXPECT_EQ(page.head_oid, fx.head());
        EXPECT_TRUE(page.has_remote);
        // The cast compares just the commit part of a row, without its drawing. `at` throws for an
        // id git did not print, which fails the test instead of comparing with an empty commit.
        for (const auto& row : page.rows) EXPECT_EQ(static_cast<const git::CommitInfo&>(row), commits.at(row.oid));
    }
}

// Follows every line that leaves a row downwards: it must pass the rows between untouched and
// end in the dot of the parent it was drawn for. A commit has a line coming in exactly when one
// of its children is drawn above it.
void expect_lines_reach_their_parents(const std::vector<GraphRow>& rows) {
    // Parents are named by id while lines are followed by row number, so the positions must all be
    // known before the first row is checked.
    std::map<std::string, std::size_t> row_of;
    for (std::size_t i = 0; i < rows.size(); ++i) row_of[rows[i].oid] = i;
    std::set<std::string> has_child_above;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const GraphRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.summary);
        // At this point the set holds the parents of the rows above and nothing else, because a
        // row's own parents are added further down. Filling the set in advance would hide a parent
        // drawn above its child.
        EXPECT_EQ(row.incoming, has_child_above.contains(row.oid));
        ASSERT_EQ(row.edges.size(), row.parents.size());
        // The line to the first parent goes on in the commit's own lane. A root has neither edges
        // nor parents, so both sides are then nullopt and edges[0] is not touched.
        EXPECT_EQ(row.edges.empty() ? std::nullopt : std::optional(row.edges[0]),
                  row.parents.empty() ? std::nullopt : std::optional(row.lane));
        for (std::size_t p = 0; p < row.parents.size(); ++p) {
            const std::string& parent = row.parents[p];
            has_child_above.insert(parent);
            ASSERT_TRUE(row_of.contains(parent)) << "parent outside the walk";
            const std::size_t below = row_of[parent];
            ASSERT_GT(below, i) << "a parent above its child";
            const std::uint32_t slot = row.edges[p];
            // Only rows strictly between child and parent count. For a child in row 2 and its
            // parent in row 5, rows 3 and 4 must list the slot; for neighbouring rows the loop
            // does not run.
            for (std::size_t j = i + 1; j < below; ++j) {
                const auto& pass = rows[j].pass_through;
                EXPECT_TRUE(std::find(pass.begin(), pass.end(), slot) != pass.end())
                    << "the line in slot " << slot << " to " << parent << " breaks at row " << j;
            }
            const auto& joins = rows[below].joins;
            // A line arrives either in the parent's own lane or in a slot that joins it. With two
            // children drawn in lanes 0 and 1 and the parent in lane 0, the second child's line is
            // found in `joins`.
            EXPECT_TRUE(rows[below].lane == slot || std::find(joins.begin(), joins.end(), slot) != joins.end())
                << "the line in slot " << slot << " misses its parent";
        }
    }
}

TEST(GraphPage, ParentsComeBelowChildrenAndEveryLineReachesItsParent) {
    GraphRepo fx;
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all" : "HEAD");
        CommitGraphPage page = test::whole_graph(fx.path(), all);
        expect_lines_reach_their_parents(page.rows);
        EXPECT_TRUE(page.lanes.empty()) << "every line of a whole history ends in a root";
    }
    // The three-parent merge keeps its own slot for the first parent and two more for the others.
    CommitGraphPage page = test::whole_graph(fx.path(), false);
    auto m2 = std::find_if(page.rows.begin(), page.rows.end(), [](const GraphRow& r) { return r.summary == "m2"; });
    ASSERT_NE(m2, page.rows.end());
    EXPECT_EQ(m2->edges.size(), 3u);
    // Two parents sharing a slot would still give three edges; the set shrinks below three in that
    // case.
    EXPECT_EQ(std::set<std::uint32_t>(m2->edges.begin(), m2->edges.end()).size(), 3u);
}

TEST(GraphPage, PagingWithTheReturnedLanesGivesTheRowsAndLanesOfOneLargerPage) {
    GraphRepo fx;
    for (bool all : {false, true}) {
        const CommitGraphPage whole = test::whole_graph(fx.path(), all);
        for (std::uint32_t size : {1u, 2u, 3u, 5u, 7u}) {
            SCOPED_TRACE(std::string(all ? "all" : "HEAD") + ", pages of " + std::to_string(size));
            std::vector<GraphRow> rows;
            // The lanes start empty for each page size and are then carried from page to page.
            // They are the only drawing state handed over between calls.
            LaneList lanes;
            bool more = true;
            while (more) {
                // The next page starts right after the rows collected so far. With 7 rows in hand
                // the skip is 7, whatever the page size.
                const auto skip = static_cast<std::uint32_t>(rows.size());
                CommitGraphPage page = build_commit_graph_page(fx.path(), all, skip, size, lanes);
                ASSERT_LE(page.rows.size(), size);
                rows.insert(rows.end(), page.rows.begin(), page.rows.end());
                // The lanes after this page are the lanes after the same rows of one page.
                CommitGraphPage prefix = build_commit_graph_page(fx.path(), all, 0, static_cast<std::uint32_t>(rows.size()), {});
                EXPECT_EQ(page.lanes, prefix.lanes) << "after " << rows.size() << " rows";
                EXPECT_EQ(page.has_more, rows.size() < whole.rows.size());
                lanes = page.lanes;
                more = page.has_more;
                // Ends the test as soon as the pages have handed out more rows than the whole walk
                // has, rather than asking for further ones.
                ASSERT_LE(rows.size(), whole.rows.size());
            }
            // Comparing the JSON text covers the order of the rows and every field that is
            // written, lanes and edges included, not just the ids.
            EXPECT_EQ(records::to_json(rows), records::to_json(whole.rows));
            EXPECT_EQ(lanes, whole.lanes);
        }
    }
}

TEST(GraphPage, UnpushedMarksAreTheCommitsGitFindsOnHeadAndOnNoRemote) {
    GraphRepo fx;
    // Each call walks the repository anew, so the same lambda shows the state after every checkout
    // and push below. It walks all branches, so rows HEAD does not reach are present and must come
    // out unmarked.
    auto unpushed_rows = [&] {
        std::set<std::string> ids;
        for (const auto& row : test::whole_graph(fx.path(), true).rows) {
            if (row.unpushed) ids.insert(row.oid);
        }
        return ids;
    };
    auto git_unpushed = [&] { return test::line_set(fx.repo().git({"rev-list", "HEAD", "--not", "--remotes"})); };
    // The fixed count keeps the comparison with git from passing on two empty sets.
    EXPECT_EQ(unpushed_rows().size(), 2u);
    EXPECT_EQ(unpushed_rows(), git_unpushed());

    // Detached on a commit of the unmerged topic branch: its commits count, main's no longer do.
    fx.checkout("topic/x");
    fx.repo().git({"checkout", "-q", "--detach"});
    EXPECT_EQ(unpushed_rows(), git_unpushed());
    EXPECT_EQ(unpushed_rows().size(), 2u);

    fx.checkout("main");
    // A push also moves the local refs/remotes/origin/main to the pushed commit. Everything HEAD
    // reaches is then on a remote, and no mark is left.
    fx.repo().git({"push", "-q", "origin", "main"});
    EXPECT_TRUE(unpushed_rows().empty());
}

// A page from HEAD of a repository with git's commit-graph file reads the remote-tracking branches
// from their files (and from what an earlier read knew of them): one rewritten in place, as a
// program other than git may write it, moves the marks at once.
TEST(GraphPage, UnpushedMarksFollowARemoteBranchRewrittenInPlace) {
    GraphRepo fx;
    fx.repo().git({"commit-graph", "write", "--reachable"});
    const std::filesystem::path file = fx.repo().path() / ".git/refs/remotes/origin/main";
    // The reference has to be a loose file here. Were it kept in packed-refs alone, the writes
    // below would create a new file instead of rewriting an existing one.
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const std::string pushed = test::first_line(fx.repo().git({"rev-parse", "origin/main"}));
    auto unpushed_rows = [&] {
        std::set<std::string> ids;
        for (const auto& row : test::whole_graph(fx.path(), false).rows) {
            if (row.unpushed) ids.insert(row.oid);
        }
        return ids;
    };
    auto git_unpushed = [&] { return test::line_set(fx.repo().git({"rev-list", "HEAD", "--not", "--remotes"})); };
    EXPECT_EQ(unpushed_rows(), git_unpushed());
    EXPECT_EQ(unpushed_rows().size(), 2u);
    // The branch is set to HEAD, where nothing is unpushed, then to another commit, and last back
    // to where it began. That final step is why the count after the loop is 2 again.
    for (const std::string& target : {fx.head(), fx.c1, pushed}) {
        SCOPED_TRACE(target);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next walk. Each target is 40 digits and a newline, so the file's size does
        // not give the change away.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << target << "\n";
        EXPECT_EQ(unpushed_rows(), git_unpushed());
    }
    EXPECT_EQ(unpushed_rows().size(), 2u);
}

// A linked work tree keeps its remote-tracking branches in the main repository's Git folder.
TEST(GraphPage, UnpushedMarksOfALinkedWorkTree) {
    GraphRepo fx;
    const std::filesystem::path tree = fx.repo().path().parent_path() / "linked";
    fx.repo().git({"worktree", "add", "-q", "--detach", tree.string(), "topic/x"});
    std::set<std::string> marked;
    for (const auto& row : test::whole_graph(tree.string(), false).rows) {
        if (row.unpushed) marked.insert(row.oid);
    }
    // Git runs inside the linked tree, because HEAD there is the tree's own detached commit and
    // not the main repository's branch.
    EXPECT_EQ(marked, test::line_set(test::run_command({"git", "rev-list", "HEAD", "--not", "--remotes"}, tree).out));
    EXPECT_EQ(marked.size(), 2u);
}

// The commits of a long page are read on several threads; one whose text only the library reads
// (a committer time of more digits than a plain reading takes) is read by it, in its place.
TEST(GraphPage, ALongPageReadsEveryCommitAsTheLibraryDoes) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    std::vector<test::FakeCommit> history;
    for (int i = 0; i < 120; ++i) history.push_back({1'600'000'000 + i * 60, "Ann", {"M a.txt " + std::to_string(i)}, "c" + std::to_string(i)});
    test::fast_history(repo, history);
    // The odd commit and those after it all reuse this tree, so only commit objects have to be
    // made.
    const std::string tree = test::first_line(repo.git({"rev-parse", "HEAD^{tree}"}));
    std::string tip = test::first_line(repo.git({"rev-parse", "HEAD"}));
    const std::string odd_text = "tree " + tree + "\nparent " + tip +
                                 "\nauthor Ann <a@example.com> 1600009000 +0000\ncommitter Ann <a@example.com> 1234567890123456 +0000\n\nodd\n";
    const std::filesystem::path odd_file = dir.path() / "odd.txt";
    // Binary mode keeps the newlines as they are, and the stream is closed before git reads the
    // file. The text is hashed byte for byte.
    std::ofstream(odd_file, std::ios::binary) << odd_text;
    // `--literally` stores the object without git's usual format checks and `-w` writes it to the
    // repository; the printed id becomes the parent of the next commit.
    const std::string odd = test::first_line(repo.git({"hash-object", "-t", "commit", "-w", "--literally", odd_file.string()}));
    tip = odd;
    // commit-tree creates a commit without moving any branch. The chain is therefore unreachable
    // until update-ref sets main to its last commit, and this has to come before the repack.
    for (int i = 0; i < 60; ++i) tip = test::first_line(repo.git({"commit-tree", tree, "-p", tip, "-m", "after " + std::to_string(i)}));
    repo.git({"update-ref", "refs/heads/main", tip});
    repo.git({"repack", "-adq"});

    const CommitGraphPage page = test::whole_graph(repo.path().string(), false);
    // 120 commits from the fast import, the odd one and 60 after it make 181.
    ASSERT_EQ(page.rows.size(), 181u);
    git::Repository opened = git::open_repo(repo.path().string());
    bool odd_seen = false;
    for (const GraphRow& row : page.rows) {
        git_oid id;
        ASSERT_EQ(git_oid_fromstr(&id, row.oid.c_str()), 0);
        git::Commit commit;
        ASSERT_EQ(git_commit_lookup(git::out(commit), opened.get(), &id), 0);
        EXPECT_EQ(static_cast<const git::CommitInfo&>(row), git::commit_info(commit.get())) << row.oid;
        odd_seen = odd_seen || row.oid == odd;
    }
    // Shows that the odd commit really was among the rows compared, so the loop did test the case
    // it was written for.
    EXPECT_TRUE(odd_seen);
}

TEST(GraphPage, WithoutRemoteTrackingBranchesNothingIsUnpushed) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.commit_file("a", "1", "one");
    repo.commit_file("a", "2", "two");
    repo.git({"remote", "add", "origin", (dir.path() / "nowhere.git").string()});  // configured, never fetched
    CommitGraphPage page = test::whole_graph(repo.path().string(), true);
    ASSERT_EQ(page.rows.size(), 2u);
    // Only existing remote-tracking references count, not a configured remote. `rev-list HEAD
    // --not --remotes` would list both commits here, yet neither row may be marked.
    EXPECT_FALSE(page.has_remote);
    for (const auto& row : page.rows) EXPECT_FALSE(row.unpushed);
}

// A straight history of `count` commits made with git fast-import.
void linear_history(const GitRepo& repo, int count) {
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        std::string message = "c" + std::to_string(i);
        // The number after `data` is the message's length in bytes, and fast-import reads exactly
        // that many: "c12" is announced as 3. Times rise by one second per commit, so the newest
        // comes first without ties.
        stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter T <t@example.com> " +
                  std::to_string(1'600'000'000 + i) + " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
        if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
        stream += "\n";
    }
    auto r = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST(GraphPage, LimitSkipAndHasMore) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    // One commit more than the largest page, so a full first page still has something left over.
    linear_history(repo, 2001);
    const std::string path = repo.path().string();
    // Row `skip` of this history is commit 2001 - skip: a skip of 1999 begins at "c2", and with a
    // limit of 1 the root "c1" remains, so has_more is true.
    const struct {
        std::uint32_t skip, limit;
        std::size_t rows;
        bool has_more;
        std::string first;
    } cases[] = {
        {0, 0, 1, true, "c2001"},           // a limit of 0 still gives one row
        {0, 5000, 2000, true, "c2001"},     // never more than 2000 rows
        {0, 4294967295u, 2000, true, "c2001"},
        {0, 2000, 2000, true, "c2001"},     // one commit left over
        {1, 2000, 2000, false, "c2000"},    // exactly skip + limit commits
        {1999, 2, 2, false, "c2"},
        {1999, 1, 1, true, "c2"},
        {2000, 1, 1, false, "c1"},
        {2001, 1, 0, false, ""},
        {4294967295u, 4294967295u, 0, false, ""},  // skip + limit beyond the largest position
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.skip) + " + " + std::to_string(c.limit));
        CommitGraphPage page = build_commit_graph_page(path, false, c.skip, c.limit, {});
        ASSERT_EQ(page.rows.size(), c.rows);
        EXPECT_EQ(page.has_more, c.has_more);
        if (c.rows > 0) {
            EXPECT_EQ(page.rows.front().summary, c.first);
        }
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            EXPECT_EQ(page.rows[i].lane, 0u);
            // Each page is asked for with an empty lane list, so nothing waits for its first
            // commit, even in the middle of the history. The later rows each follow their child.
            EXPECT_EQ(page.rows[i].incoming, i > 0);
        }
    }
    // Past the end the lanes come back as given, ids in lower case and anything else free.
    const std::string tip = test::first_line(repo.git({"rev-parse", "HEAD"}));
    std::string upper = tip;
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The skip lies beyond the 2001 commits, so no row changes the lanes. The first and last slot
    // end up waiting for the same commit, and both are kept.
    CommitGraphPage past = build_commit_graph_page(path, false, 5000, 10, {upper, std::nullopt, "HEAD", tip});
    EXPECT_TRUE(past.rows.empty());
    EXPECT_EQ(past.lanes, (LaneList{tip, std::nullopt, std::nullopt, tip}));
}

TEST(GraphPage, UnbornHeadWalksOnlyTheBranchesWhenAllIsSet) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.commit_file("a", "1", "one");
    repo.commit_file("a", "2", "two");
    // HEAD now names a branch without any commit, while main still holds the two made above.
    repo.git({"checkout", "-q", "--orphan", "fresh"});

    CommitGraphPage head_only = test::whole_graph(repo.path().string(), false);
    EXPECT_TRUE(head_only.rows.empty());
    EXPECT_FALSE(head_only.has_more);
    EXPECT_EQ(head_only.head_oid, std::nullopt);
    EXPECT_TRUE(head_only.lanes.empty());

    CommitGraphPage all = test::whole_graph(repo.path().string(), true);
    auto ids = test::row_oids(all.rows);
    // Git is asked for the branches alone, since `rev-list HEAD` fails while HEAD has no commit;
    // git_walk cannot be used here for that reason.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), test::line_set(repo.git({"rev-list", "--branches"})));
    EXPECT_EQ(all.head_oid, std::nullopt);
}

TEST(GraphPage, NoRepositoryAtThePath) {
    TempDir dir;
    try {
        build_commit_graph_page(dir.path().string(), false, 0, 10, {});
        // Reached only when the call returns normally. An exception of another type is not caught
        // below and fails the test through the framework.
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
        EXPECT_EQ(e.text(), "repo not found at " + dir.path().string());
    }
}

}  // namespace
}  // namespace qm::repo
