// File history, blame and search on a history of the benchmark's real shape, each compared with
// what git itself says of the same repository: with no commit-graph file, with one that keeps
// changed-path filters, and with one that does not. And the comparison of two commits on small
// histories made with chosen dates.
#include <algorithm>
#include <atomic>
#include <map>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "git/blame.hpp"
#include "git/commit_paths.hpp"
#include "git/commit_walk.hpp"
#include "git/history_index.hpp"
#include "git/libgit2.hpp"
#include "git/log.hpp"
#include "git/plain_log.hpp"
#include "git_blame.hpp"
#include "git_env.hpp"
#include "git_numstat.hpp"
#include "git_repo.hpp"
#include "real_history.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using test::split;
using test::log_records;
using test::TempDir;
using test::trimmed;

class RealHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir("qm-real-history");
        made_ = test::make_real_history(dir_->path() / "real", 600, 4000);
        repo_ = new GitRepo(dir_->path() / "real");
    }
    static void TearDownTestSuite() {
        delete repo_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(made_);
        // Each test starts without a commit-graph file.
        fs::remove(repo_->path() / ".git/objects/info/commit-graph");
    }

    static std::string path() { return repo_->path().string(); }

    // The ids `git log` lists with these arguments, in its order.
    static std::vector<std::string> git_ids(std::vector<std::string> args) {
        args.insert(args.begin(), {"log", "--format=%H"});
        return split(repo_->git(args), '\n');
    }

    // The file moved last, as (old path, new path, the commit that moved it).
    static std::tuple<std::string, std::string, std::string> last_move() {
        const auto lines = split(repo_->git({"log", "-1", "--format=%H", "--grep=^Move ", "--name-status", "-M"}), '\n');
        for (const auto& line : lines) {
            if (!line.starts_with("R")) continue;
            const auto fields = split(line, '\t');
            return {fields.at(1), fields.at(2), lines.at(0)};
        }
        ADD_FAILURE() << "no move in the history";
        return {};
    }

    // Files and folders of every kind the history has: busy and rare, moved, from a history of
    // its own, deep, and a folder.
    static std::vector<std::string> files() {
        const auto [old_path, new_path, moved] = last_move();
        std::vector<std::string> list{test::kRealBusyFile, test::kRealRareFile, old_path, new_path, "viewer/viewer-000.tcl",
                                      "builtin", "t/lib"};
        for (const std::string& f : split(repo_->git({"ls-files", "gui/lib", "Documentation/technical"}), '\n')) {
            list.push_back(f);
            if (list.size() >= 9) break;
        }
        return list;
    }

    void expect_histories_match_git(const std::string& how) {
        for (const std::string& file : files()) {
            for (std::uint32_t limit : {1u, 37u, 0u, 5000u}) {
                std::vector<std::string> ours;
                for (const auto& e : file_history_walk(path(), file, limit)) ours.push_back(e.commit.oid);
                const std::uint32_t n = limit == 0 ? kFileHistoryDefaultLimit : limit;
                EXPECT_EQ(ours, git_ids({"--full-history", "-n", std::to_string(n), "--", file}))
                    << file << " limit " << limit << ", " << how;
            }
        }
    }

    static inline TempDir* dir_ = nullptr;
    static inline GitRepo* repo_ = nullptr;
    static inline bool made_ = false;
};

TEST_F(RealHistory, FileHistoryListsWhatGitListsInItsOrder) {
    // The shape holds what it is for: merges bringing histories of their own, and commits dated
    // before their parents, so that the walk order is not simply by time.
    ASSERT_GT(git_ids({"--merges", "--grep=^Merge git://"}).size(), 2u);
    const auto times = split(repo_->git({"log", "--format=%ct"}), '\n');
    std::size_t backwards = 0;
    for (std::size_t i = 1; i < times.size(); ++i) backwards += std::stoll(times[i]) > std::stoll(times[i - 1]);
    ASSERT_GT(backwards, 3u);

    expect_histories_match_git("no commit-graph file");
    repo_->git({"commit-graph", "write", "--reachable", "--changed-paths"});
    expect_histories_match_git("a commit-graph file with changed-path filters");
    repo_->git({"commit-graph", "write", "--reachable", "--no-changed-paths"});
    expect_histories_match_git("a commit-graph file without filters");
}

// A commit-graph file written before the newest commits were made covers only part of the
// history: the walk takes the older commits from it, with their changed-path filters, and reads the
// newer ones themselves, and the filters of the one file are honoured as it records them.
TEST_F(RealHistory, FileHistoryWithACommitGraphOfPartOfTheHistory) {
    const std::string older = trimmed(repo_->git({"rev-parse", "HEAD~300"}));
    for (const char* paths : {"--changed-paths", "--no-changed-paths"}) {
        ASSERT_EQ(test::run_command({"git", "commit-graph", "write", "--stdin-commits", paths}, repo_->path(), older + "\n")
                      .exit_code,
                  0);
        const std::string covered = trimmed(repo_->git({"rev-list", "--count", older}));
        const std::string all = trimmed(repo_->git({"rev-list", "--count", "HEAD"}));
        ASSERT_LT(std::stoul(covered), std::stoul(all));
        expect_histories_match_git(std::string("a commit-graph file of part of the history, ") + paths);
    }
}

// A plain repository's file history is read from its files alone; the library reads the same
// history to the letter (commits, kinds, old paths, commit texts): the repository's files as
// they are, with a commit-graph file and its filters, and with a setting of the file that sends
// the read through the library (an empty alternates file does too).
TEST_F(RealHistory, FileHistoryFromTheFilesIsTheLibrarysHistory) {
    const auto [old_path, new_path, moved] = last_move();
    const fs::path alternates = repo_->path() / ".git/objects/info/alternates";
    auto through_library = [&](const std::string& file, std::uint32_t limit) {
        test::write_file(alternates, "");
        std::vector<FileHistoryEntry> entries = file_history_walk(path(), file, limit);
        fs::remove(alternates);
        return entries;
    };
    for (const char* how : {"no commit-graph file", "a commit-graph file with filters", "readChangedPaths off"}) {
        if (std::string_view(how) == "a commit-graph file with filters") {
            repo_->git({"commit-graph", "write", "--reachable", "--changed-paths"});
        }
        if (std::string_view(how) == "readChangedPaths off") repo_->git({"config", "commitGraph.readChangedPaths", "false"});
        // Which way the history is read.
        const std::optional<PlainRepository> plain = plain_repository(path());
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain_settings_mention(*plain, "commitgraph"), std::string_view(how) == "readChangedPaths off");
        for (const std::string& file : {std::string(test::kRealBusyFile), std::string(test::kRealRareFile), new_path,
                                        old_path}) {
            const std::vector<FileHistoryEntry> plain = file_history_walk(path(), file, 400);
            EXPECT_FALSE(plain.empty()) << file;
            EXPECT_EQ(plain, through_library(file, 400)) << file << ", " << how;
        }
        if (std::string_view(how) == "readChangedPaths off") {
            expect_histories_match_git(how);
            repo_->git({"config", "--unset", "commitGraph.readChangedPaths"});
        }
    }
}

// What each entry says: a merge only adds a file its other side lacked (no search for where it
// came from), a commit of its own that moved the file says from where, and the rest changed it.
TEST_F(RealHistory, ChangeKindsAtMergesAndMoves) {
    // The file's blob at each of the revisions ("" where one lacks it), asked of one git.
    auto blobs = [&](const std::vector<std::string>& revs, const std::string& file) {
        std::string asked;
        for (const std::string& rev : revs) asked += rev + ":" + file + "\n";
        const auto run = test::run_command({"git", "cat-file", "--batch-check=%(objectname)"}, repo_->path(), asked);
        std::map<std::string, std::string> at;
        const auto lines = split(run.out, '\n');
        for (std::size_t i = 0; i < revs.size() && i < lines.size(); ++i)
            at[revs[i]] = lines[i].ends_with(" missing") ? "" : lines[i];
        return at;
    };
    for (const std::string& file : {std::string(test::kRealBusyFile), std::string("viewer/viewer-000.tcl")}) {
        std::size_t added_at_merges = 0;
        const auto entries = file_history_walk(path(), file, 300);
        std::vector<std::string> revs;
        for (const FileHistoryEntry& e : entries) {
            if (e.commit.parents.size() < 2) continue;
            revs.push_back(e.commit.oid);
            revs.insert(revs.end(), e.commit.parents.begin(), e.commit.parents.end());
        }
        const auto blob = blobs(revs, file);
        for (const FileHistoryEntry& e : entries) {
            EXPECT_FALSE(e.old_path) << e.commit.oid;
            if (e.commit.parents.size() < 2) continue;
            // The first parent that differs at the path tells the kind.
            const std::string now = blob.at(e.commit.oid);
            for (const std::string& p : e.commit.parents) {
                const std::string then = blob.at(p);
                if (then == now) continue;
                const ChangeKind want = then.empty() ? ChangeKind::added : now.empty() ? ChangeKind::deleted : ChangeKind::modified;
                EXPECT_EQ(e.change_kind, want) << file << " at " << e.commit.oid;
                added_at_merges += want == ChangeKind::added;
                break;
            }
        }
        EXPECT_GT(added_at_merges, 0u) << file;
    }

    const auto [old_path, new_path, moved] = last_move();
    for (const auto& [file, kind, from] : {std::tuple{new_path, ChangeKind::renamed, old_path},
                                           std::tuple{old_path, ChangeKind::renamed, old_path}}) {
        bool seen = false;
        for (const FileHistoryEntry& e : file_history_walk(path(), file, 0)) {
            if (e.commit.oid != moved) continue;
            seen = true;
            EXPECT_EQ(e.change_kind, kind) << file;
            EXPECT_EQ(e.old_path, from) << file;
        }
        EXPECT_TRUE(seen) << file;
    }
}

// The blame of the busy and the rare file, the file moved last (its lines reach back past the
// move), and a file of the history merged in on its own, each compared with git's.
void expect_blames_match_git(const std::string& repo, const GitRepo& git, const std::string& how,
                             const std::string& moved_file) {
    for (const std::string& file : {std::string(test::kRealBusyFile), std::string(test::kRealRareFile), moved_file,
                                    std::string("viewer/viewer-000.tcl")}) {
        const auto want = test::git_origins(git, "HEAD", file);
        EXPECT_EQ(blame_origins(repo, file, "HEAD"), want) << file << ", " << how;
        EXPECT_GT(want.size(), 3u) << file;
    }
}

TEST_F(RealHistory, BlameMatchesGit) {
    const auto [old_path, new_path, moved] = last_move();
    expect_blames_match_git(path(), *repo_, "no commit-graph file", new_path);
    repo_->git({"commit-graph", "write", "--reachable", "--changed-paths"});
    expect_blames_match_git(path(), *repo_, "a commit-graph file with changed-path filters", new_path);
    // The moved file's blame names its old path for lines from before the move.
    const auto origins = blame_origins(path(), new_path, "HEAD");
    EXPECT_TRUE(std::ranges::any_of(origins, [&](const BlameOrigin& o) { return o.path == old_path; })) << new_path;
}

// With a commit-graph file of the older part of the history the walk meets commits outside the
// file first and the file's commits through their parents; with one that lists commits of
// another history only (a branch since deleted), none of the walk's.
TEST_F(RealHistory, BlameWithACommitGraphOfPartOfTheHistory) {
    const auto [old_path, new_path, moved] = last_move();
    const std::string older = trimmed(repo_->git({"rev-parse", "HEAD~300"}));
    for (const char* paths : {"--changed-paths", "--no-changed-paths"}) {
        ASSERT_EQ(test::run_command({"git", "commit-graph", "write", "--stdin-commits", paths}, repo_->path(), older + "\n")
                      .exit_code,
                  0);
        expect_blames_match_git(path(), *repo_, std::string("a commit-graph file of part of the history, ") + paths,
                                new_path);
    }
    const std::string root = trimmed(repo_->git({"commit-tree", "-m", "elsewhere", "4b825dc642cb6eb9a060e54bf8d69288fbee4904"}));
    ASSERT_EQ(test::run_command({"git", "commit-graph", "write", "--stdin-commits", "--changed-paths"}, repo_->path(),
                                root + "\n")
                  .exit_code,
              0);
    expect_blames_match_git(path(), *repo_, "a commit-graph file of another history", new_path);
}

// The log read from the repository's files is the one read through the library (which an empty
// alternates file makes the reader take), over merges and commits dated before their parents.
TEST_F(RealHistory, LogFromTheFilesIsTheLibrarysLog) {
    const fs::path alternates = repo_->path() / ".git/objects/info/alternates";
    for (const bool graph : {false, true}) {
        if (graph) repo_->git({"commit-graph", "write", "--reachable"});
        const std::optional<std::vector<CommitInfo>> plain = plain_commit_log(path(), 3000);
        ASSERT_TRUE(plain);
        test::write_file(alternates, "");
        EXPECT_EQ(*plain, repo_commit_log(path(), 3000)) << (graph ? "commit-graph" : "no commit-graph");
        fs::remove(alternates);
    }
}

// How far two branches have gone apart, as `git rev-list --left-right --count` says, for branches
// that share much or little, with and without a commit-graph file.
TEST_F(RealHistory, AheadAndBehindCountAsGitDoes) {
    auto id = [&](const std::string& rev) {
        git_oid oid;
        git_oid_fromstr(&oid, trimmed(repo_->git({"rev-parse", rev})).c_str());
        return oid;
    };
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"main", "origin/main"}, {"next", "main"}, {"maint", "main"}, {"origin/next", "maint"}, {"main", "main"}};
    for (const char* how : {"no commit-graph file", "a commit-graph file"}) {
        Repository repo = open_repo(path());
        for (const auto& [a, b] : pairs) {
            const auto counts = split(trimmed(repo_->git({"rev-list", "--left-right", "--count", a + "..." + b})), '\t');
            const auto [ahead, behind] = ahead_behind(repo.get(), id(a), id(b));
            EXPECT_EQ(ahead, std::stoul(counts.at(0))) << a << "..." << b << ", " << how;
            EXPECT_EQ(behind, std::stoul(counts.at(1))) << a << "..." << b << ", " << how;
        }
        repo_->git({"commit-graph", "write", "--reachable"});
    }
}

// A history made commit by commit with `git commit-tree`, each dated through GIT_COMMITTER_DATE
// and GIT_AUTHOR_DATE. `shape` lists the commits oldest first as "name<parent,parent@seconds"
// (no "<" for a root; "@" moves the date from one shared second, which every commit without it
// has); "x*4<p@s" is a line of four, x1 on p up to x4. Each commit gets a branch of its name.
void make_dated_history(const GitRepo& repo, const std::string& shape) {
    constexpr long kSecond = 1700000000;
    const std::string tree = trimmed(test::run_command({"git", "mktree"}, repo.path(), "").out);
    std::map<std::string, std::string> ids;
    auto commit = [&](const std::string& name, const std::vector<std::string>& parents, long offset) {
        const std::string date = "GIT_COMMITTER_DATE=" + std::to_string(kSecond + offset) + " +0000";
        std::vector<std::string> argv{"env", date, "GIT_AUTHOR_" + date.substr(std::string("GIT_COMMITTER_").size()),
                                      "git", "commit-tree", tree, "-m", name};
        for (const std::string& p : parents) argv.insert(argv.end(), {"-p", ids.at(p)});
        const test::CommandResult made = test::run_command(argv, repo.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        ids[name] = trimmed(made.out);
        repo.git({"branch", "-f", name, ids[name]});
    };
    for (std::string item : split(shape, ' ')) {
        if (item.empty()) continue;
        long offset = 0;
        if (const auto at = item.find('@'); at != std::string::npos) {
            offset = std::stol(item.substr(at + 1));
            item.resize(at);
        }
        std::vector<std::string> parents;
        if (const auto lt = item.find('<'); lt != std::string::npos) {
            parents = split(item.substr(lt + 1), ',');
            item.resize(lt);
        }
        if (const auto star = item.find('*'); star != std::string::npos) {
            const std::string prefix = item.substr(0, star);
            const int count = std::stoi(item.substr(star + 1));
            for (int i = 1; i <= count; ++i) {
                commit(prefix + std::to_string(i), i == 1 ? parents : std::vector{prefix + std::to_string(i - 1)}, offset);
            }
        } else {
            commit(item, parents, offset);
        }
    }
}

// Ahead and behind, the merge bases, the best of them, the commits of one side in git log's order
// and whether one side has the other, as git says them, for every pair of tips of histories
// whose commits share a second (as those a script or a quick rebase makes) or whose clocks were
// wrong, with merges and criss-cross merges. Among equal times the walk's order and its stop
// decide what it has seen of the shared history.
TEST(MadeHistories, TwoSidesCompareAsGitComparesThem) {
    struct Row {
        const char* what;
        const char* shape;
        std::vector<std::string> tips;
    };
    const std::vector<Row> rows = {
        {"one line, then one commit here and four upstream", "r m*12<r a1<m12 b*4<m12", {"a1", "b4", "m12"}},
        {"one line, then two here and four upstream", "r m*12<r a*2<m12 b*4<m12", {"a2", "b4", "r"}},
        {"one side has all of the other", "r m*6<r a*3<m6", {"a3", "m6", "m2"}},
        {"a side merged in, then both go on", "r m*4<r a*2<m4 b*2<m4 j<a2,b2 x*3<j y*2<b2", {"x3", "y2", "b2"}},
        {"a merge inside the shared history", "r l*3<r s*5<r j<l3,s5 k*4<j a*2<k4 b*3<k4", {"a2", "b3", "l3"}},
        {"criss-cross merges", "r m*3<r a1<m3 b1<m3 a2<a1,b1 b2<b1,a1 p*2<a2 q*3<b2", {"p2", "q3", "a2", "b2"}},
        {"criss-cross merges, wrong clocks",
         "r m*3<r@-500 a1<m3@-50 b1<m3@40 a2<a1,b1@-100 b2<b1,a1@200 p*2<a2@300 q*3<b2@-300",
         {"p2", "q3", "a2", "b2"}},
        {"criss-cross merges twice over", "r m*2<r a1<m2 b1<m2 a2<a1,b1 b2<b1,a1 a3<a2,b2 b3<b2,a2 p<a3 q*2<b3",
         {"p", "q2", "a3"}},
        {"an octopus merge", "r m*3<r a*2<m3 b*2<m3 c*2<m3 o<a2,b2,c2 x<o", {"x", "b2", "c1"}},
        {"histories that share nothing, then one merge", "r a*3<r s b*4<s j<a3,b4", {"a3", "b4", "j"}},
        {"a side dated an hour before its fork point", "r m*5<r a*3<m5@-3600 b*2<m5", {"a3", "b2"}},
        {"the shared history dated after the tips", "r@7200 m*5<r@7200 a*2<m5 b*2<m5", {"a2", "b2"}},
        {"one shared commit dated ahead", "r m*2<r m3<m2@3600 n*3<m3 a*2<n3 b*3<n3", {"a2", "b3"}},
        {"a shared commit dated before its parent, many more below the fork",
         "r m1<r@-100 k*6<r@-50 m2<m1,k6 a*2<m2 b1<r@100 b2<b1,m2", {"a2", "b2"}},
        {"a shared commit dated an hour before its parent, which one side reached another way",
         "r x<r@3600 y<x s<y@-3600 b<s p<x a<b,p", {"a", "b"}},
        {"seconds apart on one side, the same second on the other",
         "r m*4<r a1<m4@1 a2<a1@2 a3<a2@3 b*3<m4", {"a3", "b3"}},
    };
    auto id = [](const GitRepo& repo, const std::string& rev) {
        git_oid oid;
        git_oid_fromstr(&oid, trimmed(repo.git({"rev-parse", rev})).c_str());
        return oid;
    };
    TempDir dir("qm-made-histories");
    int made = 0;
    for (const Row& row : rows) {
        GitRepo repo(dir.path() / std::to_string(made++));
        make_dated_history(repo, row.shape);
        if (::testing::Test::HasFatalFailure()) return;
        for (const char* how : {"no commit-graph file", "a commit-graph file"}) {
            Repository library = open_repo(repo.path().string());
            for (const std::string& a : row.tips) {
                for (const std::string& b : row.tips) {
                    const std::string where = std::string(row.what) + ": " + a + " against " + b + ", " + how;
                    const auto counts = split(trimmed(repo.git({"rev-list", "--left-right", "--count", a + "..." + b})), '\t');
                    const std::pair<std::size_t, std::size_t> git_counts{std::stoul(counts.at(0)), std::stoul(counts.at(1))};
                    EXPECT_EQ(ahead_behind(library.get(), id(repo, a), id(repo, b)), git_counts) << where;

                    CommitWalk walk(library.get(), {});
                    const TwoSidedReach reach(walk, id(repo, a), id(repo, b));
                    auto hex = [&](std::uint32_t n) { return oid_hex(&walk[n].id); };
                    std::vector<std::string> bases;
                    for (std::uint32_t n : reach.merge_bases()) bases.push_back(hex(n));
                    std::vector<std::string> git_bases = split(trimmed(repo.git_result({"merge-base", "--all", a, b}).out), '\n');
                    std::sort(bases.begin(), bases.end());
                    std::sort(git_bases.begin(), git_bases.end());
                    EXPECT_EQ(bases, git_bases) << where;
                    const std::optional<std::uint32_t> best = reach.best_base();
                    EXPECT_EQ(best ? hex(*best) : "", trimmed(repo.git_result({"merge-base", a, b}).out)) << where;

                    std::vector<std::string> only;
                    for (std::uint32_t n : reach.one_only_in_order()) only.push_back(hex(n));
                    EXPECT_EQ(only, split(trimmed(repo.git({"rev-list", b + ".." + a})), '\n')) << where;
                    EXPECT_EQ(reach.one_reaches_two(), repo.git_result({"merge-base", "--is-ancestor", b, a}).exit_code == 0)
                        << where;
                }
            }
            repo.git({"commit-graph", "write", "--reachable"});
        }
    }
}

// The history index's line counts of every commit but the merges, file by file, as git counts
// them on the same history (moves are a deletion and an addition).
TEST_F(RealHistory, LineCountsEqualGitNumstat) {
    const test::HistoryCounts expected = test::git_numstat(*repo_);
    const HistoryReader reader = HistoryReader::open(path());
    std::size_t compared = 0;
    for (const std::string& oid : git_ids({"--no-merges", "HEAD"})) {
        test::LineCounts ours;
        for (const auto& f : reader.line_counts(reader.tree_changes(oid))) ours[f.path] = {f.additions, f.deletions};
        EXPECT_EQ(ours, expected.at(oid)) << oid;
        ++compared;
    }
    EXPECT_GT(compared, 1000u);
}

// The same on a real-shaped history that goes on with the texts that make a line diff hard.
TEST(RealHistoryHardTexts, LineCountsEqualGitNumstat) {
    TempDir dir("qm-real-hard");
    ASSERT_TRUE(test::make_real_history(dir.path() / "real", 300, 800, 3));
    const GitRepo repo(dir.path() / "real");
    test::add_hard_text_commits(repo, 120);
    const test::HistoryCounts expected = test::git_numstat(repo);
    const HistoryReader reader = HistoryReader::open(repo.path().string());
    std::size_t hard = 0;
    for (const std::string& oid : split(repo.git({"log", "--format=%H", "--no-merges", "HEAD"}), '\n')) {
        test::LineCounts ours;
        for (const auto& f : reader.line_counts(reader.tree_changes(oid))) ours[f.path] = {f.additions, f.deletions};
        EXPECT_EQ(ours, expected.at(oid)) << oid;
        for (const auto& [file, counts] : ours) hard += file.starts_with("hard/");
    }
    EXPECT_GT(hard, 200u);
}

// What a search should find, worked out from git's own account of every commit: its message,
// author and the paths it changed against its first parent, in git's walk order.
struct GitCommitFacts {
    std::string id, name, email, message;
    std::vector<std::string> paths;
};

std::vector<GitCommitFacts> git_facts(const GitRepo& repo, bool all_branches) {
    std::vector<std::string> from{"HEAD"};
    if (all_branches) from = {"HEAD", "--branches", "--remotes"};
    std::vector<std::string> args{"log", "--format=%H%x1f%an%x1f%ae%x1f%B%x1e"};
    args.insert(args.end(), from.begin(), from.end());
    std::vector<GitCommitFacts> facts;
    for (const auto& f : log_records(repo.git(args), 4)) facts.push_back({f[0], f[1], f[2], f[3], {}});
    std::vector<std::string> diff{"log", "--format=@%H", "--name-only", "--no-renames", "--diff-merges=first-parent"};
    diff.insert(diff.end(), from.begin(), from.end());
    std::map<std::string, std::vector<std::string>> paths;
    std::vector<std::string>* into = nullptr;
    for (const std::string& line : split(repo.git(diff), '\n')) {
        if (line.starts_with("@")) into = &paths[line.substr(1)];
        else if (!line.empty() && into) into->push_back(line);
    }
    for (auto& c : facts) c.paths = paths[c.id];
    return facts;
}

bool facts_match(const GitCommitFacts& c, LogSearchMode mode, const std::string& q) {
    auto in = [&](const std::string& text) { return utf8::ascii_lower(text).find(q) != std::string::npos; };
    const bool message = in(c.message);
    const bool author = in(c.name) || in(c.email);
    const bool oid = c.id.starts_with(q);
    const bool path = std::any_of(c.paths.begin(), c.paths.end(), in);
    switch (mode) {
        case LogSearchMode::message: return message;
        case LogSearchMode::author: return author;
        case LogSearchMode::file: return path;
        case LogSearchMode::oid: return oid;
        case LogSearchMode::all: return message || author || oid || path;
    }
    return false;
}

TEST_F(RealHistory, SearchFindsWhatGitSaysInEveryModeFromHeadOrEveryBranch) {
    for (bool all : {false, true}) {
        const std::vector<GitCommitFacts> facts = git_facts(*repo_, all);
        ASSERT_GT(facts.size(), 1000u);
        const std::string some_id = facts[facts.size() / 3].id.substr(0, 6);
        const std::vector<std::pair<std::string, std::string>> queries = {
            {"message", "refactor"}, {"author", "MARSH"},  {"file", "viewer-00"},  {"file", "moved-"},
            {"oid", some_id},        {"all", "quill"},     {"all", "speed up"},    {"all", "no such text"},
            {"all", "lib/"},         {"path", "GUI"},
        };
        for (const auto& [mode_text, query] : queries) {
            for (std::uint32_t limit : {7u, 0u}) {
                const LogSearchMode mode = log_search_mode(mode_text);
                const std::string q = utf8::ascii_lower(query);
                const std::uint32_t cap = limit == 0 ? kLogSearchDefaultLimit : limit;
                std::vector<std::string> want;
                std::uint32_t scanned = 0;
                for (const auto& c : facts) {
                    ++scanned;
                    if (facts_match(c, mode, q)) want.push_back(c.id);
                    if (want.size() == cap) break;
                }
                LogSearchControl control;
                control.all_branches = all;
                const LogSearchResult r = search_commit_log(path(), query, mode_text, limit, control);
                std::vector<std::string> got;
                for (const auto& c : r.commits) got.push_back(c.oid);
                const std::string what = mode_text + " \"" + query + "\" limit " + std::to_string(limit) + (all ? ", all" : "");
                EXPECT_EQ(got, want) << what;
                EXPECT_EQ(r.scanned, scanned) << what;
                EXPECT_EQ(r.truncated, want.size() == cap) << what;
                EXPECT_EQ(r.matched, got.size()) << what;
            }
        }
    }
}

// The paths each commit changed are kept after a first search: later searches read them instead
// of the trees and find the same commits, from HEAD or every branch, and so does a search after
// the kept file was damaged (it is replaced).
TEST_F(RealHistory, KeptPathsGiveWhatComparingTreesGives) {
    Repository repo = open_repo(path());
    const std::filesystem::path file = *commit_paths_file(repo.get());
    auto ids = [&](const std::string& query, const std::string& mode, bool all) {
        LogSearchControl control;
        control.all_branches = all;
        std::vector<std::string> got;
        for (const auto& c : search_commit_log(path(), query, mode, 0, control).commits) got.push_back(c.oid);
        return got;
    };
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"all", "viewer-00"}, {"file", "moved-"}, {"all", "lib/"}, {"file", "gui"}, {"all", "no such text"}};
    for (bool all : {false, true}) {
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> cold;
        for (const auto& q : queries) {
            std::filesystem::remove(file);
            cold[q] = ids(q.second, q.first, all);
        }
        // The last cold search went through the whole history and kept every commit's paths.
        const std::size_t total = git_ids(all ? std::vector<std::string>{"HEAD", "--branches", "--remotes"}
                                              : std::vector<std::string>{"HEAD"}).size();
        EXPECT_EQ(CommitPaths::load_file(file).size(), total);
        for (const auto& q : queries) EXPECT_EQ(ids(q.second, q.first, all), cold[q]) << q.second << (all ? ", all" : "");
        // Damaged: cut short, then garbage.
        const std::string whole = *files::read_file(file);
        for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("not a list")}) {
            { std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged; }
            EXPECT_EQ(CommitPaths::load_file(file).size(), 0u);
            const auto some = std::make_pair(std::string("all"), std::string("viewer-00"));
            const auto none = std::make_pair(std::string("all"), std::string("no such text"));
            EXPECT_EQ(ids(some.second, some.first, all), cold[some]);
            EXPECT_EQ(ids(none.second, none.first, all), cold[none]);
            EXPECT_EQ(CommitPaths::load_file(file).size(), total);
        }
    }
}

// A long search tells how far it got, and stops when told to, with what it found so far.
TEST_F(RealHistory, SearchReportsProgressAndStops) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
    std::atomic<bool> stop{false};
    LogSearchControl control;
    control.all_branches = true;
    control.progress = [&](std::uint32_t scanned, std::uint32_t matched) {
        reports.emplace_back(scanned, matched);
        stop = true;
    };
    control.stop = &stop;
    const std::size_t total = git_ids({"HEAD", "--branches", "--remotes"}).size();
    ASSERT_GT(total, 2 * std::size_t{kLogSearchProgressStep});
    const LogSearchResult r = search_commit_log(path(), "no such text", "all", 0, control);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GE(reports[0].first, kLogSearchProgressStep);
    EXPECT_EQ(reports[0].second, 0u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.scanned, reports[0].first);
    EXPECT_LT(r.scanned, total);
    EXPECT_TRUE(r.commits.empty());

    // Not stopped, the same search goes to the end, reporting on the way.
    reports.clear();
    control.progress = [&](std::uint32_t scanned, std::uint32_t matched) { reports.emplace_back(scanned, matched); };
    stop = false;
    const LogSearchResult whole = search_commit_log(path(), "no such text", "all", 0, control);
    EXPECT_FALSE(whole.truncated);
    EXPECT_EQ(whole.scanned, total);
    EXPECT_GE(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

// A first search stopped half way keeps the paths of the commits it compared, in a file the next
// search reads: that one finds what a search without the file finds, and keeps the rest.
TEST_F(RealHistory, StoppedFirstSearchLeavesAUsableKeptFile) {
    Repository repo = open_repo(path());
    const std::filesystem::path file = *commit_paths_file(repo.get());
    auto ids = [&](const std::string& query) {
        LogSearchControl control;
        control.all_branches = true;
        std::vector<std::string> got;
        for (const auto& c : search_commit_log(path(), query, "all", 0, control).commits) got.push_back(c.oid);
        return got;
    };
    std::filesystem::remove(file);
    const std::vector<std::string> fresh = ids("viewer-00");
    const std::size_t total = git_ids({"HEAD", "--branches", "--remotes"}).size();

    std::filesystem::remove(file);
    std::atomic<bool> stop{false};
    LogSearchControl control;
    control.all_branches = true;
    control.stop = &stop;
    control.progress = [&](std::uint32_t, std::uint32_t) { stop = true; };
    const LogSearchResult stopped = search_commit_log(path(), "no such text", "all", 0, control);
    ASSERT_TRUE(stopped.truncated);
    const std::size_t kept = CommitPaths::load_file(file).size();
    EXPECT_GE(kept, stopped.scanned);
    EXPECT_LT(kept, total);

    EXPECT_EQ(ids("viewer-00"), fresh);
    EXPECT_EQ(CommitPaths::load_file(file).size(), total);
}

}  // namespace
}  // namespace qm::git
