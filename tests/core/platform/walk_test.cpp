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
    void SetUp() override {
        root_ = fs::canonical(dir_.path());
        fs::create_directories(root_ / "a/b/c/d");
        std::ofstream(root_ / "a/one.txt") << "1";
        std::ofstream(root_ / "a/b/c/d/deep.txt") << "d";
        fs::create_directories(root_ / "skip/me");
        std::ofstream(root_ / "skip/me/x.txt") << "x";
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
    auto shallow = rels(trace(root_, {.max_depth = 4}));
    EXPECT_NE(std::find(shallow.begin(), shallow.end(), "a/b/c/d"), shallow.end());
    EXPECT_EQ(std::find(shallow.begin(), shallow.end(), "a/b/c/d/deep.txt"), shallow.end());

    auto pruned = rels(trace(root_, {}, [](const Entry& e) {
        return e.kind == Kind::Directory && e.name == "skip" ? Visit::Prune : Visit::Continue;
    }));
    EXPECT_NE(std::find(pruned.begin(), pruned.end(), "skip"), pruned.end());
    EXPECT_EQ(std::find(pruned.begin(), pruned.end(), "skip/me"), pruned.end());

    int visited = 0;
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

}  // namespace
}  // namespace qm::walk
