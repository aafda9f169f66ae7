// The graph's walk order against git's `--date-order`, on histories full of equal commit times,
// with and without git's commit-graph file, and the kept walks that make later pages slices.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "core/config/paths.hpp"
#include "features/repo/graph/graph.hpp"
#include "git/commit_graph_file.hpp"
#include "git/commit_walk.hpp"
#include "git/graph_walk.hpp"
#include "git/libgit2.hpp"
#include "files.hpp"
#include "graph_fixture.hpp"
#include "text.hpp"

namespace qm::repo {
namespace {
using test::GitRepo;
using test::TempDir;
using test::TempEnv;

// A history of `count` commits over a few branches made with git fast-import: most commits
// extend one branch, one in eight merges another branch's tip into it, one in forty merges two
// (three parents); commit times go up by one every `per_second` commits, so many are equal.
// Branches "main" (HEAD), "b1".."b{branches-1}"; "refs/remotes/origin/main" and
// "refs/remotes/origin/b1" at older commits of theirs.
void make_history(const GitRepo& repo, int count, int branches, std::uint32_t seed, int per_second = 3) {
    std::uint32_t state = seed;
    auto next = [&](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    auto branch_name = [](int b) { return b == 0 ? std::string("main") : "b" + std::to_string(b); };
    std::vector<int> tip(static_cast<std::size_t>(branches), 0);  // marks; 0 = not made yet
    std::vector<int> behind(2, 0);
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        const int b = i <= branches ? i - 1 : static_cast<int>(next(static_cast<std::uint32_t>(branches)));
        std::vector<int> parents;
        if (tip[b]) parents.push_back(tip[b]);
        else if (i > 1) parents.push_back(static_cast<int>(next(static_cast<std::uint32_t>(i - 1))) + 1);
        const std::uint32_t roll = next(40);
        for (int extra = roll == 0 ? 2 : roll % 5 == 0 ? 1 : 0; extra > 0; --extra) {
            const int other = tip[next(static_cast<std::uint32_t>(branches))];
            if (other && std::find(parents.begin(), parents.end(), other) == parents.end()) parents.push_back(other);
        }
        const std::string message = "c" + std::to_string(i);
        stream += "commit refs/heads/" + branch_name(b) + "\nmark :" + std::to_string(i) +
                  "\ncommitter T <t@example.com> " + std::to_string(1'600'000'000 + i / per_second) +
                  " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
        for (std::size_t p = 0; p < parents.size(); ++p) {
            stream += (p == 0 ? "from :" : "merge :") + std::to_string(parents[p]) + "\n";
        }
        stream += "\n";
        tip[b] = i;
        if (b < 2 && next(3) == 0) behind[b] = i;
    }
    for (int b = 0; b < 2; ++b) {
        if (behind[b]) stream += "reset refs/remotes/origin/" + branch_name(b) + "\nfrom :" + std::to_string(behind[b]) + "\n\n";
    }
    auto r = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
}

// Git's own order, read without its commit-graph file (whose walk gives the same order).
std::vector<std::string> git_order(const GitRepo& repo, bool all) {
    std::vector<std::string> args{"-c", "core.commitGraph=false", "rev-list", "--date-order", "HEAD"};
    if (all) args.insert(args.end(), {"--branches", "--remotes"});
    return test::split_lines(repo.git(args));
}

// The whole walk, page by page, as the rows' ids.
std::vector<std::string> our_order(const std::string& path, bool all) {
    std::vector<std::string> ids;
    for (;;) {
        git::GraphWalkPage page = git::walk_graph_page(path, all, ids.size(), kMaxPageRows);
        for (const auto& c : page.commits) ids.push_back(c.commit.oid);
        if (!page.has_more) return ids;
    }
}

std::set<std::string> git_unpushed(const GitRepo& repo) {
    return test::line_set(repo.git({"rev-list", "HEAD", "--not", "--remotes"}));
}

std::set<std::string> our_unpushed(const std::string& path) {
    std::set<std::string> ids;
    for (std::uint64_t skip = 0;;) {
        git::GraphWalkPage page = git::walk_graph_page(path, true, skip, kMaxPageRows);
        for (const auto& c : page.commits) {
            if (c.unpushed) ids.insert(c.commit.oid);
        }
        skip += page.commits.size();
        if (!page.has_more) return ids;
    }
}

std::filesystem::path graph_file(const GitRepo& repo) { return repo.path() / ".git/objects/info/commit-graph"; }

TEST(GraphWalkOrder, IsGitsDateOrderWithEqualTimesWithAndWithoutACommitGraphFile) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    make_history(repo, 700, 5, 7);
    const std::string path = repo.path().string();

    auto expect_git_order = [&](const std::string& what) {
        for (bool all : {false, true}) {
            SCOPED_TRACE(what + (all ? ", all" : ", HEAD"));
            git::forget_graph_walks();
            EXPECT_EQ(our_order(path, all), git_order(repo, all));
        }
        EXPECT_EQ(our_unpushed(path), git_unpushed(repo)) << what;
    };
    expect_git_order("objects only");

    // Octopus merges go through the file's table of extra parents. Git's files keep corrected
    // commit dates as generation numbers; an older git's, or one told so, only levels.
    repo.git({"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"});
    ASSERT_TRUE(std::filesystem::exists(graph_file(repo)));
    expect_git_order("commit-graph file of levels");
    repo.git({"commit-graph", "write", "--reachable"});
    expect_git_order("commit-graph file of corrected dates");

    // Commits made after the file was written are read as objects, their parents from the file.
    repo.git({"checkout", "-q", "--detach", "main"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "after the file"});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge after", "b2"});
    expect_git_order("stale commit-graph file");

    // A damaged file is passed over: the walk reads the objects instead.
    const std::string whole = test::read_file(graph_file(repo));
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"wrong signature", "XGPH" + whole.substr(4)},
        {"chunk beyond the end", whole.substr(0, 8) + std::string(12, '\xff') + whole.substr(20)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : damaged) {
        std::filesystem::permissions(graph_file(repo), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::ofstream(graph_file(repo), std::ios::binary | std::ios::trunc) << bytes;
        expect_git_order(what);
    }
}

bool has_chunk(const GitRepo& repo, const std::string& id) { return test::read_file(graph_file(repo)).find(id) != std::string::npos; }

// Commit times that go backwards by far more than 68 years: a commit's corrected date (its
// generation number) then lies so far above its own time that the file keeps it in its table of
// large offsets. And a walk kept in memory across a new commit-graph file whose generation numbers
// are of the other kind: levels are small numbers, corrected dates are times.
TEST(GraphWalkOrder, FollowsGitWithCorrectedDatesFarAboveCommitTimesAndAcrossAFileOfTheOtherKind) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    std::string stream;
    auto commit = [&](int mark, const std::string& branch, std::int64_t time, std::vector<int> parents) {
        const std::string message = "c" + std::to_string(mark);
        stream += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) + "\ncommitter T <t@example.com> " +
                  std::to_string(time) + " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
        for (std::size_t p = 0; p < parents.size(); ++p) stream += (p == 0 ? "from :" : "merge :") + std::to_string(parents[p]) + "\n";
        stream += "\n";
    };
    commit(1, "main", 1'600'000'000, {});
    commit(2, "main", 4'200'000'000, {1});  // far in the future
    for (int i = 3; i <= 40; ++i) commit(i, i % 3 ? "main" : "side", 1'000 + i * 100 + (i % 4 == 0 ? -250 : 0), {i == 3 ? 2 : i - 1 - (i % 3 == 0)});
    commit(41, "main", 1'600'000'500, {40, 39});
    commit(42, "old", 1'500'000'000, {1});  // a history the far future never reaches
    commit(43, "main", 1'600'000'600, {41, 42});
    stream += "reset refs/remotes/origin/main\nfrom :20\n\n";
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    repo.git({"symbolic-ref", "HEAD", "refs/heads/main"});
    const std::string path = repo.path().string();
    // Git's own `HEAD --not --remotes` stops by commit times and is misled by times this far
    // apart; the two whole sets are not.
    auto unpushed = [&] {
        std::set<std::string> ids = test::line_set(repo.git({"rev-list", "HEAD"}));
        for (const std::string& id : test::line_set(repo.git({"rev-list", "--remotes"}))) ids.erase(id);
        return ids;
    };
    auto expect_git = [&](const std::string& what) {
        SCOPED_TRACE(what);
        for (bool all : {false, true}) EXPECT_EQ(our_order(path, all), git_order(repo, all));
        EXPECT_EQ(our_unpushed(path), unpushed());
    };

    // A remote-tracking branch at an annotated tag: the tag is read through the library.
    repo.git({"tag", "-a", "-m", "t", "tagged", "side"});
    repo.git({"update-ref", "refs/remotes/origin/tagged", "tagged"});
    repo.git({"commit-graph", "write", "--reachable"});
    ASSERT_TRUE(has_chunk(repo, "GDO2")) << "git keeps the large offsets apart";
    git::forget_graph_walks();
    expect_git("large offsets");

    // Kept walks made with corrected dates, then commits on top and a file of levels.
    repo.git({"checkout", "-q", "--detach", "main"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "on top"});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    repo.git({"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"});
    ASSERT_FALSE(has_chunk(repo, "GDA2"));
    expect_git("kept walk, file of levels");
    git::forget_graph_walks();
    expect_git("fresh walk, file of levels");

    // And back: kept walks of levels, then a file of corrected dates.
    repo.git({"merge", "-q", "--no-ff", "-m", "merge old", "old"});
    repo.git({"commit-graph", "write", "--reachable"});
    expect_git("kept walk, file of corrected dates");

    // The file the program writes for a repository without one keeps the same numbers: git
    // checks them, large offsets too, and the walk reads them as it reads git's.
    std::vector<git::GraphFileCommit> commits;
    std::vector<std::uint32_t> parents;
    std::map<std::string, std::uint32_t> index;
    std::vector<std::vector<std::string>> parent_ids;
    for (const std::string& line : test::split_lines(repo.git({"log", "--all", "--format=%H %T %ct %P"}))) {
        std::istringstream fields(line);
        std::string id, tree;
        git::GraphFileCommit c;
        fields >> id >> tree >> c.time;
        ASSERT_TRUE(git::parse_oid_hex(id, c.id) && git::parse_oid_hex(tree, c.tree));
        index[id] = static_cast<std::uint32_t>(commits.size());
        commits.push_back(c);
        parent_ids.emplace_back(std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>());
    }
    for (std::size_t c = 0; c < commits.size(); ++c) {
        commits[c].parent_from = static_cast<std::uint32_t>(parents.size());
        commits[c].parent_count = static_cast<std::uint32_t>(parent_ids[c].size());
        for (const std::string& p : parent_ids[c]) parents.push_back(index.at(p));
    }
    std::filesystem::permissions(graph_file(repo), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::ofstream(graph_file(repo), std::ios::binary | std::ios::trunc) << git::commit_graph_bytes(commits, parents);
    ASSERT_TRUE(has_chunk(repo, "GDO2"));
    auto verified = repo.git_result({"commit-graph", "verify"});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    git::forget_graph_walks();
    expect_git("the program's own file");
}

std::vector<std::filesystem::path> saved_files() {
    std::vector<std::filesystem::path> files;
    const auto dir = state::app_cache_dir() / "commit-graphs";
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    return files;
}

TEST(GraphWalkOrder, ARepositoryWithoutACommitGraphFileGetsOneInTheProgramsCacheThatGitAccepts) {
    TempEnv env;
    TempDir dir;
    GitRepo small(dir.path() / "small");
    make_history(small, 60, 2, 5);
    GitRepo repo(dir.path() / "r");
    make_history(repo, 1500, 4, 3);
    git::forget_graph_walks(true);

    EXPECT_EQ(our_order(small.path().string(), true), git_order(small, true));
    EXPECT_TRUE(saved_files().empty()) << "a short history is read quickly enough without";

    const std::string path = repo.path().string();
    EXPECT_EQ(our_order(path, true), git_order(repo, true));
    const auto files = saved_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(graph_file(repo))) << "the repository itself is never written";
    EXPECT_EQ(test::mode_of(files[0]), 0600u);

    // Git checks every id, tree, parent, time, generation and the checksum of the file.
    std::filesystem::copy_file(files[0], graph_file(repo));
    auto verified = repo.git_result({"commit-graph", "verify"});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    std::filesystem::remove(graph_file(repo));

    // A file saved by an older version, of levels only, is saved again with corrected dates.
    repo.git({"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"});
    std::filesystem::rename(graph_file(repo), files[0]);
    ASSERT_EQ(test::read_file(files[0]).find("GDA2"), std::string::npos);
    git::forget_graph_walks();
    EXPECT_EQ(our_order(path, false), git_order(repo, false));
    EXPECT_NE(test::read_file(files[0]).find("GDA2"), std::string::npos);
    EXPECT_EQ(saved_files().size(), 1u);

    // A fresh process reads the saved file, and the objects of commits made since.
    repo.git({"checkout", "-q", "--detach", "main"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "after saving"});
    repo.git({"merge", "-q", "--no-ff", "-m", "merge after saving", "b3"});
    for (bool all : {false, true}) {
        git::forget_graph_walks();
        EXPECT_EQ(our_order(path, all), git_order(repo, all));
    }
    EXPECT_EQ(our_unpushed(path), git_unpushed(repo));

    // Walks by time take their bounds from the saved file as well, and hand out what they would
    // without it: in time order and in the library's own, over a window and over everything.
    git::Repository lib = git::open_repo(path);
    git_oid head;
    ASSERT_TRUE(git::parse_oid_hex(test::trimmed(repo.git({"rev-parse", "HEAD"})), head));
    const std::int64_t newest = std::stoll(test::trimmed(repo.git({"log", "-1", "--format=%ct", "HEAD"})));
    using Timed = std::vector<std::pair<std::string, std::int64_t>>;
    auto walks = [&] {
        std::vector<Timed> all;
        for (const auto order : {git::CommitOrder::by_time, git::CommitOrder::library_default}) {
            for (const auto since : {std::optional<std::int64_t>(), std::optional<std::int64_t>(newest - 3 * 3600)}) {
                Timed seen;
                EXPECT_TRUE(git::walk_commit_times(lib.get(), head, 5000, order, since, [&](const git_oid& id, std::int64_t time) {
                    seen.emplace_back(git::oid_hex(&id), time);
                    return true;
                }));
                all.push_back(std::move(seen));
            }
        }
        return all;
    };
    git::forget_graph_walks();
    const auto with_saved = walks();
    EXPECT_TRUE(git::CommitWalk(lib.get(), {}, git::CommitWalk::Unreadable::skip, {}, git::CommitWalk::Reads::commits_only,
                                git::CommitWalk::Graph::or_saved)
                    .has_time_bounds());
    EXPECT_FALSE(git::CommitWalk(lib.get(), {}).has_time_bounds()) << "other walks read as git does";
    git::forget_graph_walks(true);
    EXPECT_FALSE(git::CommitWalk(lib.get(), {}, git::CommitWalk::Unreadable::skip, {}, git::CommitWalk::Reads::commits_only,
                                 git::CommitWalk::Graph::or_saved)
                     .has_time_bounds());
    EXPECT_EQ(walks(), with_saved);
    ASSERT_GT(with_saved[0].size(), 1000u);
    EXPECT_LT(with_saved[1].size(), with_saved[0].size());
}

// A commit file keeps 34 bits of each commit's time. Past them (or before 1970) the time read back
// would not be the commit's: no file is saved, and every process walks such a history from its
// objects, in git's order.
TEST(GraphWalkOrder, NoCommitFileIsSavedForAHistoryWithATimeTheFileCannotKeep) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    make_history(repo, 1500, 4, 11);
    // Two tips past the file's range, the older one at HEAD: clamped alike, their order would be
    // the order the walk was given them in.
    const std::int64_t past = (std::int64_t{1} << 34) + 5;
    std::string stream;
    for (const auto& [branch, time] : {std::pair{"main", past}, std::pair{"b1", past + 5}}) {
        stream += std::string("commit refs/heads/") + branch + "\ncommitter T <t@example.com> " + std::to_string(time) +
                  " +0000\ndata 3\nfar\nfrom refs/heads/" + branch + "^0\n\n";
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    const std::string path = repo.path().string();
    git::forget_graph_walks(true);
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE(process == 0 ? "first process" : "later process");
        git::forget_graph_walks();
        EXPECT_EQ(our_order(path, true), git_order(repo, true));
        EXPECT_EQ(our_order(path, false), git_order(repo, false));
        EXPECT_TRUE(saved_files().empty());
    }
}

// Where a chunk of a commit-graph file's bytes starts.
std::size_t chunk_offset(const std::string& bytes, std::string_view id) {
    for (std::size_t row = 8; row + 12 <= bytes.size() && bytes.compare(row, 4, std::string(4, '\0')) != 0; row += 12) {
        if (bytes.compare(row, 4, id) != 0) continue;
        std::uint64_t at = 0;
        for (int i = 0; i < 8; ++i) at = at << 8 | static_cast<unsigned char>(bytes[row + 4 + i]);
        return static_cast<std::size_t>(at);
    }
    return std::string::npos;
}

// The first page, as its rows' ids.
std::vector<std::string> first_page(const std::string& path, bool all) {
    std::vector<std::string> ids;
    for (const auto& c : git::walk_graph_page(path, all, 0, 200).commits) ids.push_back(c.commit.oid);
    return ids;
}

// The program's commit file is trusted only as git checks such a file: one damaged anywhere (a
// flipped byte, parents shifted, cut short) fails its checksum and the page is walked as without
// it; and where replace references or grafts stand (git then reads no commit-graph file) even a
// file whose checksum holds is not taken.
TEST(GraphWalkOrder, TheSavedCommitFileIsTakenOnlyWhenItsChecksumHoldsAndNothingReplacesParents) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    make_history(repo, 1500, 4, 9);
    const std::string path = repo.path().string();
    git::forget_graph_walks(true);
    std::map<bool, std::vector<std::string>> expected;
    for (bool all : {false, true}) {
        const std::vector<std::string> order = git_order(repo, all);
        expected[all].assign(order.begin(), order.begin() + 200);
        EXPECT_EQ(first_page(path, all), expected[all]);
    }
    const auto files = saved_files();
    ASSERT_EQ(files.size(), 1u);
    const std::string good = test::read_file(files[0]);
    const std::size_t oids = chunk_offset(good, "OIDL"), commits = chunk_offset(good, "CDAT");
    ASSERT_NE(oids, std::string::npos);
    ASSERT_NE(commits, std::string::npos);
    const std::uint32_t count = 1500;

    auto flipped = [&](std::vector<std::size_t> at) {
        std::string bytes = good;
        for (std::size_t i : at) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        return bytes;
    };
    std::string shifted = good;  // every first parent one place on
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t field = commits + std::size_t{n} * 36 + 20;
        std::uint32_t parent = 0;
        for (int i = 0; i < 4; ++i) parent = parent << 8 | static_cast<unsigned char>(shifted[field + i]);
        if (parent >= count) continue;
        parent = (parent + 1) % count;
        for (int i = 0; i < 4; ++i) shifted[field + i] = static_cast<char>(parent >> (24 - 8 * i));
    }
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"an id", flipped({oids + 20 * 700 + 3})},
        {"a tree, a parent and a time", flipped({commits + 36 * 5 + 2, commits + 36 * 900 + 21, commits + 36 * 1499 + 33})},
        {"the checksum", flipped({good.size() - 1})},
        {"the chunk table", flipped({8 + 12 + 11})},
        {"every first parent shifted", shifted},
        {"cut short", good.substr(0, good.size() - 100)},
    };
    for (const auto& d : damaged) {
        for (bool all : {false, true}) {
            std::ofstream(files[0], std::ios::binary | std::ios::trunc) << d.bytes;
            git::forget_graph_walks();
            EXPECT_EQ(first_page(path, all), expected[all]) << d.what << (all ? ", all" : ", HEAD");
        }
    }

    // A file that holds together, its checksum too, but whose commit ten below HEAD lost its
    // parents: taken, it cuts the history short (that is what shows whether it was taken).
    const auto file = git::CommitGraphFile::open_file(files[0]);
    ASSERT_TRUE(file);
    git_oid cut;
    ASSERT_EQ(git_oid_fromstr(&cut, test::trimmed(repo.git({"rev-parse", "main~10"})).c_str()), 0);
    std::vector<git::GraphFileCommit> kept;
    std::vector<std::uint32_t> parents;
    for (std::uint32_t pos = 0; pos < file->size(); ++pos) {
        git::GraphFileCommit c{file->id_at(pos), {}, 0, static_cast<std::uint32_t>(parents.size()), 0};
        std::vector<std::uint32_t> of;
        ASSERT_TRUE(file->commit_at(pos, c.tree, c.time, of));
        if (git_oid_equal(&c.id, &cut)) of.clear();
        parents.insert(parents.end(), of.begin(), of.end());
        c.parent_count = static_cast<std::uint32_t>(of.size());
        kept.push_back(c);
    }
    const std::string misleading = git::commit_graph_bytes(kept, parents);
    auto with_misleading = [&] {
        std::ofstream(files[0], std::ios::binary | std::ios::trunc) << misleading;
        git::forget_graph_walks();
        return first_page(path, false);
    };
    EXPECT_NE(with_misleading(), expected[false]);

    // A replacement of that commit by one with its tree, parents and time, and then a graft of it
    // on its own parents: git's order stays, and the file is not taken.
    const std::string cut_hex = test::trimmed(repo.git({"rev-parse", "main~10"}));
    std::vector<std::string> replace_args{"commit-tree", cut_hex + "^{tree}", "-m", "replaced"};
    const std::vector<std::string> cut_parents = test::split_lines(repo.git({"rev-parse", cut_hex + "^@"}));
    for (const std::string& p : cut_parents) replace_args.insert(replace_args.end(), {"-p", p});
    const std::string date = test::trimmed(repo.git({"log", "-1", "--format=%cd", "--date=raw", cut_hex}));
    env.set("GIT_COMMITTER_DATE", date);
    const std::string replacement = test::trimmed(repo.git(replace_args));
    env.set("GIT_COMMITTER_DATE", std::nullopt);
    repo.git({"replace", cut_hex, replacement});
    EXPECT_EQ(test::split_lines(repo.git({"rev-list", "--date-order", "-200", "HEAD"})), expected[false]);
    EXPECT_EQ(with_misleading(), expected[false]) << "with a replace reference";
    repo.git({"replace", "-d", cut_hex});
    EXPECT_NE(with_misleading(), expected[false]);
    std::string graft = cut_hex;
    for (const std::string& p : cut_parents) graft += " " + p;
    test::write_file(repo.path() / ".git/info/grafts", graft + "\n");
    EXPECT_EQ(test::split_lines(repo.git({"rev-list", "--date-order", "-200", "HEAD"})), expected[false]);
    EXPECT_EQ(with_misleading(), expected[false]) << "with grafts";
}

TEST(GraphWalkOrder, AGraphPageAtADeepSkipIsTheSameSliceOfTheWholeWalkWarmOrCold) {
    TempEnv env;
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    make_history(repo, 4500, 4, 11);
    const std::string path = repo.path().string();
    for (bool all : {false, true}) {
        git::forget_graph_walks();
        const std::vector<std::string> whole = our_order(path, all);
        ASSERT_EQ(whole, git_order(repo, all));
        for (std::uint64_t skip : {std::uint64_t{1}, std::uint64_t{1999}, std::uint64_t{2000}, std::uint64_t{whole.size() - 1000},
                                   std::uint64_t{whole.size() - 1}, std::uint64_t{whole.size()}}) {
            for (bool cold : {false, true}) {
                SCOPED_TRACE(std::string(all ? "all" : "HEAD") + ", skip " + std::to_string(skip) + (cold ? ", cold" : ", warm"));
                if (cold) git::forget_graph_walks();
                git::GraphWalkPage page = git::walk_graph_page(path, all, skip, 1500);
                const std::size_t end = std::min<std::size_t>(whole.size(), skip + 1500);
                std::vector<std::string> ids;
                for (const auto& c : page.commits) ids.push_back(c.commit.oid);
                EXPECT_EQ(ids, std::vector<std::string>(whole.begin() + static_cast<std::ptrdiff_t>(skip), whole.begin() + static_cast<std::ptrdiff_t>(end)));
                EXPECT_EQ(page.has_more, end < whole.size());
            }
        }
    }
}

TEST(GraphWalkOrder, AMovedReferenceWalksAgain) {
    test::GraphRepo fx;
    const std::string path = fx.path();
    auto first_rows = [&](bool all) { return test::row_oids(build_commit_graph_page(path, all, 0, 3, {}).rows); };
    auto expect_git = [&](const std::string& what) {
        SCOPED_TRACE(what);
        for (bool all : {false, true}) EXPECT_EQ(test::row_oids(test::whole_graph(path, all).rows), git_order(fx.repo(), all));
        EXPECT_EQ(our_unpushed(path), git_unpushed(fx.repo()));
    };
    expect_git("kept walk");
    const std::string old_head = fx.head();

    fx.commit("a.txt", "7\n", "c7");  // a new commit on the checked-out branch
    EXPECT_EQ(first_rows(false).front(), fx.head());
    expect_git("new commit");

    fx.repo().git({"reset", "-q", "--hard", old_head});  // the branch moved back
    EXPECT_EQ(first_rows(false).front(), old_head);
    expect_git("branch moved back");

    fx.repo().git({"branch", "-D", "-q", "topic/x"});  // a start gone
    expect_git("branch deleted");

    fx.repo().git({"update-ref", "refs/remotes/origin/main", old_head});  // pushed, as a fetch would see it
    EXPECT_TRUE(our_unpushed(path).empty());
    expect_git("remote moved");

    fx.repo().git({"checkout", "-q", "--detach", "HEAD~2"});  // only HEAD moved
    expect_git("detached HEAD");
}

TEST(GraphWalkOrder, PagesOfManyRepositoriesFromSeveralThreadsAgreeWithGit) {
    TempEnv env;
    TempDir dir;
    // More repositories than are kept, so walks are dropped and made again while others read.
    std::vector<std::unique_ptr<GitRepo>> repos;
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < 11; ++i) {
        repos.push_back(std::make_unique<GitRepo>(dir.path() / ("r" + std::to_string(i))));
        make_history(*repos.back(), 150 + 40 * i, 3, static_cast<std::uint32_t>(i + 1));
        expected.push_back(git_order(*repos.back(), true));
    }
    git::forget_graph_walks();
    std::vector<std::string> failures(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < 40; ++round) {
                const std::size_t r = (t * 7 + round * 3) % repos.size();
                const std::uint64_t skip = (round * 37 + t) % expected[r].size();
                try {
                    git::GraphWalkPage page = git::walk_graph_page(repos[r]->path().string(), true, skip, 25);
                    for (std::size_t i = 0; i < page.commits.size(); ++i) {
                        if (page.commits[i].commit.oid != expected[r][skip + i]) {
                            failures[t] = "repository " + std::to_string(r) + " row " + std::to_string(skip + i);
                            return;
                        }
                    }
                } catch (const std::exception& e) {
                    failures[t] = e.what();
                    return;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace qm::repo
