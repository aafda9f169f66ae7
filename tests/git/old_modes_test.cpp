// Trees with the regular-file modes old versions of git wrote (100664, 100600, 100640), made with
// `git mktree`: every reader takes them for the files git takes them for.
#include <gtest/gtest.h>

#include "git/blame.hpp"
#include "git/log.hpp"
#include "git/tree_lookup.hpp"
#include "git_blame.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "shallow_history.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
using test::GitRepo;
using test::TempDir;
using test::trimmed;

TEST(OldModes, CanonicalModeIsGitsReading) {
    struct Case {
        std::uint32_t stored;
        git_filemode_t read;
    };
    for (const Case& c : {Case{0100644, GIT_FILEMODE_BLOB}, Case{0100664, GIT_FILEMODE_BLOB}, Case{0100600, GIT_FILEMODE_BLOB},
                          Case{0100640, GIT_FILEMODE_BLOB}, Case{0100755, GIT_FILEMODE_BLOB_EXECUTABLE},
                          Case{0100775, GIT_FILEMODE_BLOB_EXECUTABLE}, Case{0120000, GIT_FILEMODE_LINK},
                          Case{0160000, GIT_FILEMODE_COMMIT}, Case{040000, GIT_FILEMODE_TREE}}) {
        EXPECT_EQ(canonical_mode(c.stored), c.read) << std::oct << c.stored;
    }
}

class OldModesHistory : public ::testing::Test {
protected:
    void SetUp() override {
        // Three commits whose trees git's mktree writes as given: group.txt as 100664 (then its
        // second line changed, still 100664), private.txt as 100600 and notes.txt as 100640; then
        // the same contents with today's 100644 (a change of stored mode only, which git does not
        // count); then an ordinary commit changing group.txt's third line.
        auto blob = [&](const std::string& text) { return trimmed(run({"git", "hash-object", "-w", "--stdin"}, text)); };
        auto tree = [&](const std::string& group_mode, const std::string& group) {
            const std::string listing = group_mode + " blob " + blob(group) + "\tgroup.txt\n" + "100600 blob " +
                                        blob("secret\n") + "\tprivate.txt\n" + "100640 blob " + blob("notes\n") +
                                        "\tnotes.txt\n" + "100755 blob " + blob("#!/bin/sh\n") + "\trun.sh\n";
            return trimmed(run({"git", "mktree"}, listing));
        };
        std::string parent;
        auto commit = [&](const std::string& tree_id, const std::string& message) {
            std::vector<std::string> args{"git", "commit-tree", "-m", message, tree_id};
            if (!parent.empty()) args.insert(args.end(), {"-p", parent});
            parent = trimmed(run(args, ""));
            return parent;
        };
        first_ = commit(tree("100664", "one\ntwo\nthree\n"), "old modes");
        second_ = commit(tree("100664", "one\nTWO\nthree\n"), "second line, old mode");
        renewed_ = commit(tree("100644", "one\nTWO\nthree\n"), "today's mode");
        repo_.git({"update-ref", "refs/heads/main", renewed_});
        repo_.git({"reset", "-q", "--hard", "main"});
        repo_.commit_file("group.txt", "one\nTWO\nTHREE\n", "third line");
    }

    std::string run(const std::vector<std::string>& argv, const std::string& input) {
        const auto r = test::run_command(argv, repo_.path(), input);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }

    TempDir dir_{"qm-old-modes"};
    GitRepo repo_{dir_.path() / "repo"};
    std::string first_, second_, renewed_;
};

TEST_F(OldModesHistory, BlameFileHistoryAndChangesMatchGit) {
    const std::string path = repo_.path().string();
    // Blame at each revision, the old-mode ones included, as git blames.
    for (const std::string& rev : {first_, second_, renewed_, std::string("HEAD")}) {
        for (const char* file : {"group.txt", "private.txt", "notes.txt"}) {
            EXPECT_EQ(blame_origins(path, file, rev), test::git_origins(repo_, rev, file)) << rev << " " << file;
        }
    }
    // The file's history: a change of stored mode alone is none.
    std::vector<std::string> history;
    for (const auto& e : file_history_walk(path, "group.txt", 0)) history.push_back(e.commit.oid);
    EXPECT_EQ(test::first_difference(history, test::split(trimmed(repo_.git({"log", "--full-history", "--format=%H", "--",
                                                                                 "group.txt"})),
                                                           '\n')),
              "");
}

TEST_F(OldModesHistory, StoredTreesCompareByTheModesGitReads) {
    Repository repo = open_repo(repo_.path().string());
    StoredObjects objects(repo.get());
    auto tree_of = [&](const std::string& rev) {
        git_oid id;
        EXPECT_TRUE(parse_oid_hex(trimmed(repo_.git({"rev-parse", rev + "^{tree}"})), id));
        return id;
    };
    const git_oid a = tree_of(second_), b = tree_of(renewed_), c = tree_of(first_);
    std::vector<std::string> changed;
    auto each = [&](std::string_view p, const TreeSide& old_side, const TreeSide&) {
        changed.emplace_back(p);
        EXPECT_TRUE(old_side.mode == GIT_FILEMODE_BLOB || old_side.mode == GIT_FILEMODE_BLOB_EXECUTABLE) << p;
        return true;
    };
    EXPECT_TRUE(compare_stored_trees(objects, &a, &b, each));
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(trimmed(repo_.git({"diff-tree", "-r", "--name-only", second_, renewed_})), "");
    EXPECT_TRUE(compare_stored_trees(objects, &c, &a, each));
    EXPECT_EQ(changed, std::vector<std::string>{"group.txt"});
    // One path's entry in a tree, as the walks look it up.
    TreePathLookup lookup(objects, "group.txt");
    const TreePathEntry entry = lookup.at(c);
    EXPECT_TRUE(entry.is_blob());
    EXPECT_EQ(entry.mode, GIT_FILEMODE_BLOB);
}

}  // namespace
}  // namespace qm::git
