// Revisions in every spelling git reads, resolved as `git rev-parse --verify` resolves them, in
// repositories git builds; and what a reader given one shows.
#include "git/revision.hpp"

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/blame.hpp"
#include "git/diff.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;

// What the resolver names for `revision`: the id, or "error: " and its words.
std::string resolved(const std::string& path, const std::string& revision) {
    Repository repo = open_repo(path);
    Object object;
    if (const int rc = resolve_revision(out(object), repo.get(), revision.c_str()); rc != 0)
        return "error: " + last_error_message(rc);
    return oid_hex(git_object_id(object.get()));
}

std::string git_names(const GitRepo& repo, const std::string& revision) {
    const test::CommandResult run = repo.git_result({"rev-parse", "--verify", "--quiet", "--end-of-options", revision});
    return run.exit_code == 0 ? trimmed(run.out) : "error";
}

class Revisions : public ::testing::Test {
protected:
    void SetUp() override {
        // A history of several commits, HEAD's reflog longer than the branch's (switches between
        // branches leave entries in HEAD's alone), an upstream and a push target.
        GitRepo origin(dir_.path() / "origin.git", true);
        for (int i = 1; i <= 6; ++i) repo_.commit_file("f.txt", fmt::format("{}\n", i), fmt::format("step {} text", i));
        repo_.git({"branch", "side", "HEAD~2"});
        for (int i = 0; i < 3; ++i) {
            repo_.git({"switch", "-q", "side"});
            repo_.git({"switch", "-q", "main"});
        }
        repo_.git({"remote", "add", "origin", origin.path().string()});
        repo_.git({"push", "-q", "-u", "origin", "main"});
        repo_.git({"config", "push.default", "current"});
        repo_.commit_file("f.txt", "7\n", "step 7 text");
        repo_.write("f.txt", "staged\n");
        repo_.git({"add", "f.txt"});
    }
    std::string path() const { return repo_.path().string(); }

    TempDir dir_{"qm-revisions"};
    GitRepo repo_{dir_.path() / "repo"};
};

TEST_F(Revisions, EverySpellingResolvesAsGitResolvesIt) {
    ASSERT_NE(git_names(repo_, "HEAD@{5}"), git_names(repo_, "main@{5}"));
    for (const std::string revision : {"HEAD", "@", "@~2", "@^", "@{1}", "HEAD@{5}", "main@{2}", "@{upstream}", "@{u}",
                                   "main@{push}", "@{push}", ":/step 3", ":/^step [2]", ":f.txt", ":0:f.txt", "HEAD:f.txt",
                                   "side", "HEAD^{tree}", "HEAD~1^{commit}", "main@{0}", "HEAD@{1}"}) {
        SCOPED_TRACE(revision);
        const std::string git = git_names(repo_, revision);
        ASSERT_NE(git, "error");
        EXPECT_EQ(resolved(path(), revision), git);
    }
    // What git refuses stays refused, in words that name it; an option is never read as one.
    for (const std::string revision : {"nowhere", ":/no such words", "HEAD@{99}", ":missing.txt", "side@{push}x"}) {
        SCOPED_TRACE(revision);
        EXPECT_EQ(git_names(repo_, revision), "error");
        EXPECT_TRUE(resolved(path(), revision).starts_with("error: ")) << resolved(path(), revision);
    }
    EXPECT_EQ(resolved(path(), "--all"), "error: a revision must not start with \"-\": --all");
}

// A short id that names a commit and other objects is ambiguous until its type decides, as git
// takes it: "abcd^{commit}" names the one commit among them.
TEST_F(Revisions, ATypeDecidesAnAmbiguousShortId) {
    std::string stream;
    for (int i = 0; i < 4000; ++i) stream += fmt::format("blob\ndata {}\nfiller {}\n\n", 8 + std::to_string(i).size(), i);
    for (int i = 0; i < 256; ++i)
        stream += fmt::format("commit refs/heads/many\ncommitter Dev <dev@example.com> {} +0000\ndata 4\nc{:03}\n\n",
                              1'700'000'000 + i, i % 1000);
    ASSERT_EQ(test::run_command({"git", "fast-import", "--quiet"}, repo_.path(), stream).exit_code, 0);
    std::map<std::string, std::pair<int, int>> by_prefix;  // commits, others
    for (const std::string& line : split(trimmed(repo_.git({"cat-file", "--batch-all-objects", "--batch-check"})), '\n')) {
        auto& [commits, others] = by_prefix[line.substr(0, 4)];
        (line.find(" commit ") != std::string::npos ? commits : others) += 1;
    }
    int tried = 0;
    for (const auto& [prefix, counts] : by_prefix) {
        if (counts.first != 1 || counts.second == 0) continue;
        SCOPED_TRACE(prefix);
        ASSERT_EQ(git_names(repo_, prefix), "error");  // ambiguous alone
        const std::string git = git_names(repo_, prefix + "^{commit}");
        ASSERT_NE(git, "error");
        EXPECT_EQ(resolved(path(), prefix + "^{commit}"), git);
        if (++tried == 3) break;
    }
    EXPECT_GT(tried, 0);
}

// The readers that take a revision show what git shows for one the library cannot read.
TEST_F(Revisions, ReadersTakeThemAsGitDoes) {
    for (const std::string revision : {"@~1", "HEAD@{5}", "@{push}", ":/step 2"}) {
        SCOPED_TRACE(revision);
        const std::string id = git_names(repo_, revision);  // ":/text:path" reads as one message search
        ASSERT_NE(id, "error");
        EXPECT_EQ(read_file_at_revision(path(), "f.txt", revision), repo_.git({"show", id + ":f.txt"}));
        std::string ours;
        for (const BlameLine& line : blame_file(path(), "f.txt", revision)) ours += line.commit_oid.substr(0, 40) + "\n";
        std::string theirs;
        for (const std::string& l : split(trimmed(repo_.git({"blame", "-l", "-s", id, "--", "f.txt"})), '\n'))
            theirs += l.substr(0, 40) + "\n";
        EXPECT_EQ(ours, theirs);
    }
}

}  // namespace
}  // namespace qm::git
