// Shallow clones made by git itself (`clone --depth` over file://, then `fetch --deepen` and
// `--unshallow`): every reader of history answers what git answers there, field by field, and
// reads the longer history once more of it is fetched. The same readers in a clone whose commits
// `git replace` replaced.
#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/blame.hpp"
#include "git/commit_walk.hpp"
#include "git/graph_walk.hpp"
#include "git/history_samples.hpp"
#include "git/log.hpp"
#include "git/merge_preview.hpp"
#include "git/shallow.hpp"
#include "git/status.hpp"
#include "git_blame.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "shallow_history.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;
using test::GitView;

std::string with_parents(const CommitInfo& c) {
    std::string s = c.oid;
    for (const auto& p : c.parents) s += " " + p;
    return s;
}

class Shallow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source_dir_ = new TempDir("qm-shallow");
        source_ = new GitRepo(source_dir_->path() / "source");
        test::make_history(*source_);
    }
    static void TearDownTestSuite() {
        delete source_;
        delete source_dir_;
    }

    GitRepo clone(int depth) { return GitRepo(test::shallow_clone(*source_, dir_.path(), depth)); }

    // Every history read of the program against git's, in the clone as it is now.
    void expect_reads_match_git(const GitRepo& repo, const std::string& how) {
        SCOPED_TRACE(how);
        const GitView git{repo};
        const std::string path = repo.path().string();
        const std::set<std::string> cut = git.shallow();

        // The status says whether the history is cut.
        EXPECT_EQ(repo_status_summary(path).shallow, cut.empty() ? std::nullopt : std::optional<bool>(true));

        // The log: every commit with its parents, a commit at the cut without any.
        std::vector<std::string> ours;
        for (const CommitInfo& c : repo_commit_log(path, 100000)) ours.push_back(with_parents(c));
        EXPECT_EQ(test::first_difference(ours, git.log({})), "");

        // The graph, from HEAD and from every branch: git's --date-order, each commit's parents,
        // and where history is cut.
        for (bool all : {false, true}) {
            const GraphWalkPage page = walk_graph_page(path, all, 0, 100000);
            std::vector<std::string> rows;
            std::set<std::string> marked;
            for (const WalkedCommit& w : page.commits) {
                rows.push_back(with_parents(w.commit));
                if (w.shallow) marked.insert(w.commit.oid);
            }
            std::vector<std::string> args{"--date-order", "HEAD"};
            if (all) args.insert(args.end(), {"--branches", "--remotes"});
            EXPECT_EQ(test::first_difference(rows, git.log(args)), "") << "all " << all;
            std::set<std::string> listed;
            for (const auto& r : rows) listed.insert(r.substr(0, 40));
            std::set<std::string> expected_marks;
            for (const auto& id : cut)
                if (listed.contains(id)) expected_marks.insert(id);
            EXPECT_EQ(marked, expected_marks) << "all " << all;
            EXPECT_FALSE(page.has_more);
        }

        // A file's history, as `git log --full-history` lists it.
        for (const char* file : {"busy.txt", "side.txt", "f3.txt"}) {
            std::vector<std::string> history;
            for (const auto& e : file_history_walk(path, file, 100000)) history.push_back(e.commit.oid);
            std::vector<std::string> expected;
            for (const auto& l : git.lines({"log", "--full-history", "--format=%H", "--", file})) expected.push_back(l);
            EXPECT_EQ(test::first_difference(history, expected), "") << file;
        }

        // Blame gives each line to the commit git gives it to (the cut's commit for lines older
        // than the history fetched).
        EXPECT_EQ(blame_origins(path, "busy.txt", std::nullopt), test::git_origins(repo, "HEAD", "busy.txt"));

    }

    TempDir dir_{"qm-shallow-clone"};
    static inline TempDir* source_dir_ = nullptr;
    static inline GitRepo* source_ = nullptr;
};

TEST_F(Shallow, EveryHistoryReadMatchesGitAtEachDepth) {
    for (int depth : {1, 50}) {
        GitRepo repo = clone(depth);
        const std::string path = repo.path().string();
        ASSERT_FALSE(ShallowCommits::read((repo.path() / ".git").string()).empty());
        expect_reads_match_git(repo, fmt::format("depth {}", depth));

        // Deeper, then whole: the same process reads the longer history each time (nothing kept
        // from the shorter one), and what reports over the history are kept by changes with it.
        const std::string shallow_key = head_history_key(path);
        repo.git({"fetch", "-q", "--deepen=30"});
        expect_reads_match_git(repo, fmt::format("depth {} deepened by 30", depth));
        const std::string deeper_key = head_history_key(path);
        repo.git({"fetch", "-q", "--unshallow"});
        ASSERT_FALSE(fs::exists(repo.path() / ".git/shallow"));
        expect_reads_match_git(repo, fmt::format("depth {} unshallowed", depth));
        EXPECT_EQ(head_history_key(path), head_commit_hex(path));
        EXPECT_NE(shallow_key, deeper_key);
        EXPECT_NE(deeper_key, head_history_key(path));
        EXPECT_TRUE(shallow_key.starts_with(head_commit_hex(path)));
    }
}

// Replacement objects (`git replace`): every reader of history reads a replaced commit as git
// does, its id kept and the replacement's parents, tree and message read in its place, git's own
// commit file written before the replacement not read; and the originals again where git is told
// not to use them.
TEST_F(Shallow, ReplacedCommitsAreReadAsTheirReplacements) {
    const fs::path at = dir_.path() / "full";
    ASSERT_EQ(test::run_command({"git", "clone", "-q", "file://" + source_->path().string(), at.string()}).exit_code, 0);
    GitRepo repo(at);
    repo.git({"commit-graph", "write", "--reachable", "--changed-paths"});
    const GitView view{repo};
    auto id_of = [&](const std::string& subject) { return view.lines({"log", "--format=%H", "--grep=^" + subject + "$", "main"}).at(0); };
    // A graft onto an older commit (history skips forty steps there), and a commit of an older tree
    // and another message.
    repo.git({"replace", "--graft", id_of("step 70"), id_of("step 30")});
    const std::string other = trimmed(repo.git({"commit-tree", id_of("step 12") + "^{tree}", "-p", id_of("step 99"), "-m",
                                                "step 100, replaced"}));
    repo.git({"replace", id_of("step 100"), other});
    ASSERT_EQ(view.lines({"log", "-1", "--format=%s", id_of("step 101") + "^"}).at(0), "step 100, replaced");
    expect_reads_match_git(repo, "replaced");
    // Packed, the references replace as well.
    repo.git({"pack-refs", "--all"});
    expect_reads_match_git(repo, "replaced, references packed");
    {
        test::ScopedVar off("GIT_NO_REPLACE_OBJECTS", "1");
        expect_reads_match_git(repo, "GIT_NO_REPLACE_OBJECTS");
    }
    repo.git({"config", "core.useReplaceRefs", "false"});
    expect_reads_match_git(repo, "core.useReplaceRefs false");
}

// git takes a line's first 40 characters for the id and reads no further; a line that does not
// start with an id stops its every reader of history, and the program's too, with git's words.
TEST_F(Shallow, ListLinesAreReadAsGitReadsThem) {
    GitRepo repo = clone(50);
    const std::string path = repo.path().string();
    const std::vector<std::string> history = GitView{repo}.lines({"rev-list", "--first-parent", "HEAD"});
    ASSERT_GT(history.size(), 8u);
    std::string list;
    for (const std::string& id : GitView{repo}.shallow()) list += id + " kept by a script\n";
    list += history[4] + "\r\n" + history[7] + "\tsecond cut, no newline";
    test::write_file(repo.path() / ".git/shallow", list);
    expect_reads_match_git(repo, "ids with text after them");
    ASSERT_LT(repo.git({"rev-list", "HEAD"}).size(), 41 * 9u);

    const struct {
        const char* line;
        const char* said;
    } refused[] = {{"nothex\n", "bad shallow line: nothex"}, {"\n", "bad shallow line: "},
                   {"  " "0123456789012345678901234567890123456789\n", "bad shallow line:   0123456789012345678901234567890123456789"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        test::write_file(repo.path() / ".git/shallow", list + "\n" + r.line);
        const test::CommandResult git = repo.git_result({"log", "--format=%H"});
        EXPECT_EQ(git.exit_code, 128);
        EXPECT_EQ(trimmed(git.err), trimmed(std::string("fatal: ") + r.said));
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { (void)repo_commit_log(path, 100); },
                 [&] { (void)walk_graph_page(path, true, 0, 100); },
                 [&] { (void)file_history_walk(path, "busy.txt", 100); },
                 [&] { (void)blame_origins(path, "busy.txt", std::nullopt); },
             }) {
            try {
                read();
                ADD_FAILURE() << "read past a refused line";
            } catch (const AppError& e) {
                EXPECT_EQ(e.text(), std::string("git error: ") + r.said);
            }
        }
    }
}

TEST_F(Shallow, CountsAheadBehindAndRangesStopAtTheCut) {
    GitRepo repo = clone(3);
    const std::string path = repo.path().string();
    // A commit of one's own on top, and origin/main moved back to the cut, so that both sides
    // reach the cut.
    repo.commit_file("mine.txt", "mine\n", "mine");
    const std::string cut = *GitView{repo}.shallow().begin();
    repo.git({"update-ref", "refs/remotes/origin/main", cut});
    const RepoStatus status = repo_status_summary(path);
    const auto counts = split(trimmed(repo.git({"rev-list", "--left-right", "--count", "HEAD...origin/main"})), '\t');
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(status.ahead, std::stoul(counts[0]));
    EXPECT_EQ(status.behind, std::stoul(counts[1]));

    // The range a rebase onto the cut would replay, oldest first, as git lists it.
    const RebaseRange range = rebase_range(path, cut, 100);
    std::vector<std::string> replayed;
    for (const auto& c : range.commits) replayed.push_back(c.oid);
    std::vector<std::string> expected = GitView{repo}.lines({"rev-list", "--topo-order", "--reverse", cut + "..HEAD"});
    EXPECT_EQ(replayed, expected);

    // A merge tried from a branch made at the cut: both histories stop there.
    repo.git({"branch", "other", cut});
    GitRepo other = GitRepo(repo.path());
    other.git({"switch", "-q", "other"});
    other.commit_file("theirs.txt", "theirs\n", "theirs");
    other.git({"switch", "-q", "main"});
    const MergeTrial trial = trial_merge_into_head(path, "other");
    const auto both = split(trimmed(repo.git({"rev-list", "--left-right", "--count", "HEAD...other"})), '\t');
    EXPECT_EQ(trial.ahead, std::stoul(both[0]));
    EXPECT_EQ(trial.behind, std::stoul(both[1]));
    EXPECT_TRUE(trial.conflicts.empty());
}

}  // namespace
}  // namespace qm::git
