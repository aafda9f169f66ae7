/*
 * Builds a small real directory tree of folders, files, links and a FIFO, and checks how walk_tree
 * and walk_regular_files go through it. SetUp lays out the same tree before each test, so the
 * expected counts and depths follow from it. The helpers trace and files_of turn the visitor
 * callbacks into lists of paths relative to the root, which the tests then search, sort or count.
 * No test relies on the order of siblings.
 */
#include "core/platform/walk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "temp_env.hpp"

namespace qm::walk {
namespace {
namespace fs = std::filesystem;

struct Seen {
    std::string rel;
    Kind kind;
    int depth;
};

// The walk's entries below the root as relative paths, and its failures.
struct Trace {
    std::vector<Seen> entries;
    std::vector<std::string> failures;
};

// Cuts base.size() + 1 characters off each path, the root and one separator, so root must come
// without a trailing slash. The root entry at depth 0 is not recorded, yet decide still sees it
// and can prune or stop there.
Trace trace(const fs::path& root, Options options, const std::function<Visit(const Entry&)>& decide = {}) {
    Trace t;
    const std::string base = root.string();
    walk_tree(
        base, options,
        [&](const Entry& e) {
            if (e.depth > 0) t.entries.push_back({e.path.substr(base.size() + 1), e.kind, e.depth});
            return decide ? decide(e) : Visit::Continue;
        },
        [&](const Failure& f) {
            // A failure on the root itself becomes an empty string. Without the size test, substr
            // would start past the end of the path and throw.
            t.failures.push_back(f.path.size() > base.size() ? f.path.substr(base.size() + 1) : "");
            return Visit::Continue;
        });
    return t;
}

std::vector<std::string> rels(const Trace& t) {
    std::vector<std::string> out;
    for (const auto& s : t.entries) out.push_back(s.rel);
    return out;
}

class WalkTest : public ::testing::Test {
protected:
    // Below the root this makes six folders, three regular files, two links and a FIFO: the twelve
    // entries the first test counts. Anything added here changes that count, and a new regular
    // file also changes the file lists and the number of opened files.
    void SetUp() override {
        root_ = fs::canonical(dir_.path());
        fs::create_directories(root_ / "a/b/c/d");
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before a walk starts.
        std::ofstream(root_ / "a/one.txt") << "1";
        std::ofstream(root_ / "a/b/c/d/deep.txt") << "d";
        fs::create_directories(root_ / "skip/me");
        std::ofstream(root_ / "skip/me/x.txt") << "x";
        // The link's target lies in a second temporary folder, outside the root. A walk that
        // followed linked-dir would therefore show outside.txt, a name found nowhere else.
        fs::create_directories(dir2_.path() / "target");
        std::ofstream(dir2_.path() / "target/outside.txt") << "o";
        fs::create_symlink(dir2_.path() / "target", root_ / "linked-dir");
        fs::create_symlink(root_ / "a/one.txt", root_ / "linked-file");
        ::mkfifo((root_ / "fifo").c_str(), 0600);
    }
    test::TempDir dir_, dir2_;
    fs::path root_;
};

TEST_F(WalkTest, ReportsFoldersBeforeTheirContentsAndNeverFollowsLinks) {
    Trace t = trace(root_, {});
    auto seen = rels(t);
    // A name that was not reported gets the index seen.size(), past every real entry.
    auto at = [&](const std::string& rel) { return std::find(seen.begin(), seen.end(), rel) - seen.begin(); };
    ASSERT_EQ(seen.size(), 12u) << ::testing::PrintToString(seen);
    EXPECT_LT(at("a"), at("a/one.txt"));
    EXPECT_LT(at("a/b/c"), at("a/b/c/d/deep.txt"));
    EXPECT_TRUE(t.failures.empty());
    for (const auto& s : t.entries) {
        if (s.rel == "linked-dir" || s.rel == "linked-file") {
            EXPECT_EQ(s.kind, Kind::Symlink) << s.rel;
        }
        if (s.rel == "fifo") {
            EXPECT_EQ(s.kind, Kind::Other);
        }
        if (s.rel == "a/b/c/d/deep.txt") {
            EXPECT_EQ(s.depth, 5);
        }
        EXPECT_EQ(s.rel.find("outside"), std::string::npos) << s.rel;
    }
}

TEST_F(WalkTest, DepthLimitPruneAndStop) {
    // Depth counts path components below the root: a/b/c/d is at 4 and deep.txt at 5. A folder at
    // the limit is still reported, but its contents are not.
    auto shallow = rels(trace(root_, {.max_depth = 4}));
    EXPECT_NE(std::find(shallow.begin(), shallow.end(), "a/b/c/d"), shallow.end());
    EXPECT_EQ(std::find(shallow.begin(), shallow.end(), "a/b/c/d/deep.txt"), shallow.end());

    auto pruned = rels(trace(root_, {}, [](const Entry& e) {
        return e.kind == Kind::Directory && e.name == "skip" ? Visit::Prune : Visit::Continue;
    }));
    // Pruning holds back what is inside the folder, while the folder itself has already been
    // reported.
    EXPECT_NE(std::find(pruned.begin(), pruned.end(), "skip"), pruned.end());
    EXPECT_EQ(std::find(pruned.begin(), pruned.end(), "skip/me"), pruned.end());

    int visited = 0;
    // The count includes the root, so the third call is the second entry below it. After Stop the
    // visitor is not called again and walk_tree returns false.
    bool finished = walk_tree(
        root_.string(), {}, [&](const Entry&) { return ++visited == 3 ? Visit::Stop : Visit::Continue; },
        [](const Failure&) { return Visit::Continue; });
    EXPECT_FALSE(finished);
    EXPECT_EQ(visited, 3);
}

TEST_F(WalkTest, UnreadableFoldersAreFailuresAndTheWalkGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    fs::permissions(root_ / "skip", fs::perms::none);
    Trace t = trace(root_, {});
    // The permissions come back before the checks, so the folder can be entered again whatever the
    // outcome.
    fs::permissions(root_ / "skip", fs::perms::owner_all);
    EXPECT_EQ(t.failures, std::vector<std::string>{"skip"});
    auto seen = rels(t);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "a/b/c/d/deep.txt"), seen.end());
}

TEST_F(WalkTest, AMissingRootIsOneFailure) {
    Trace t = trace(root_ / "missing", {});
    EXPECT_TRUE(t.entries.empty());
    EXPECT_EQ(t.failures.size(), 1u);
}

// The files walk_regular_files hands over, relative to the root, in walk order.
std::vector<std::string> files_of(const fs::path& root, const FileWalk& walk, bool* left = nullptr,
                                  std::size_t stop_after = 0) {
    std::vector<std::string> out;
    const std::string base = root.string();
    bool l = walk_regular_files(base, walk, [&](const Entry& e) {
        out.emplace_back(relative_path(base, e));
        // A stop_after of 0 means no limit. Otherwise the visitor stops on the call that fills the
        // list, so that last file is still part of the result.
        return stop_after != 0 && out.size() == stop_after ? FileStep::stop : FileStep::go_on;
    });
    if (left) *left = l;
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(WalkTest, RegularFilesWithDepthSkippedNamesSkippedFoldersAndABudget) {
    using V = std::vector<std::string>;
    EXPECT_EQ(sorted(files_of(root_, {})), (V{"a/b/c/d/deep.txt", "a/one.txt", "skip/me/x.txt"}));
    // Only a/one.txt is at depth 2; skip/me/x.txt is at 3 and deep.txt at 5.
    EXPECT_EQ(sorted(files_of(root_, {.max_depth = 2})), (V{"a/one.txt"}));
    // The names match folders and files alike: "skip" removes a whole subtree, "one.txt" a single
    // file.
    const std::string_view skipped[] = {"skip", "one.txt"};
    EXPECT_EQ(files_of(root_, {.skipped_names = skipped}), (V{"a/b/c/d/deep.txt"}));
    // A skipped folder's files neither show nor use up the budget.
    for (int i = 0; i < 5; ++i) std::ofstream(root_ / "skip/me" / ("more" + std::to_string(i))) << i;
    // Starts as true so that the false expected below must come from the walk.
    bool left = true;
    auto kept = files_of(root_, {.skip_folder = [](const Entry& e) { return e.name == "skip"; }, .max_files = 2}, &left);
    EXPECT_EQ(sorted(kept), (V{"a/b/c/d/deep.txt", "a/one.txt"}));
    EXPECT_FALSE(left) << "nothing but the skipped folder was left";
    // Without skip_folder there are eight regular files, the three from SetUp and five more, so a
    // budget of two leaves some over.
    kept = files_of(root_, {.max_files = 2}, &left);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_TRUE(left);
    // Stopped by the visitor: told whether anything was left.
    kept = files_of(root_, {}, &left, 1);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(left);
    // A root that is a file (through a link) is handed over itself, and can be read.
    const std::string link = (root_ / "linked-file").string();
    std::string text;
    walk_regular_files(link, {}, [&](const Entry& e) {
        int fd = open_for_reading(e);
        EXPECT_GE(fd, 0);
        char c = 0;
        if (fd >= 0 && ::read(fd, &c, 1) == 1) text += c;
        if (fd >= 0) ::close(fd);
        return FileStep::go_on;
    });
    EXPECT_EQ(text, "1");
}

TEST_F(WalkTest, AFileReadDuringTheWalkIsNeverALinkOrAFifo) {
    int opened = 0;
    walk_tree(
        root_.string(), {},
        [&](const Entry& e) {
            if (e.depth == 0) return Visit::Continue;
            // Opening a FIFO for reading in the ordinary way blocks until a writer appears, and
            // none does here, so a plain open would hang the test.
            const int fd = open_for_reading(e);
            if (e.kind != Kind::File) {
                EXPECT_LT(fd, 0) << e.path;
            } else {
                EXPECT_GE(fd, 0) << e.path;
                ++opened;
            }
            if (fd >= 0) ::close(fd);
            return Visit::Continue;
        },
        [](const Failure&) { return Visit::Continue; });
    // The three regular files of SetUp. The count shows that the File branch really ran.
    EXPECT_EQ(opened, 3);
}

}  // namespace
}  // namespace qm::walk
