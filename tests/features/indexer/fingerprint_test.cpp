#include "features/indexer/fingerprint.hpp"

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::indexer {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;

std::int64_t mtime_secs(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim.tv_sec;
}

class Fingerprint : public ::testing::Test {
protected:
    test::TempDir dir_{"qm-fingerprint"};
    test::TempEnv env_;
};

TEST_F(Fingerprint, ReadsTheGitFolderTimesAndStaysPutWhileNothingHappens) {
    GitRepo repo(dir_.path() / "r");
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_file("src/b.txt", "two\n", "second");
    repo.write("build/out.o", "x");  // untracked folders are looked at too
    repo.write("src/gen/out.o", "x");
    const fs::path git = repo.path() / ".git";

    GitFingerprint fp = git_fingerprint(repo.path().string());
    EXPECT_EQ(fp.head_secs, mtime_secs(git / "HEAD"));
    EXPECT_EQ(fp.index_secs, mtime_secs(git / "index"));
    EXPECT_GE(fp.refs_secs, mtime_secs(git / "refs"));
    EXPECT_NE(fp.stat_digest, 0u);
    EXPECT_LT(fp.stat_digest, std::uint64_t{1} << 53);  // read exactly by any JSON reader

    EXPECT_EQ(git_fingerprint(repo.path().string()), fp);
}

// Every kind of change a user makes to a repository must move its fingerprint, also within the
// same second as the fingerprint before it. Each case starts from a repository with two commits on
// "main", a branch "other" and "feature/x" at the second, a remote "origin" that has been fetched
// once, packed refs, an untracked file, untracked folders (at the top and beside tracked files)
// and an empty folder.
struct ChangeCase {
    const char* name;
    std::function<void(const GitRepo& repo, const GitRepo& upstream)> change;
};

class FingerprintChange : public Fingerprint, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FingerprintChange, IsNoticed) {
    GitRepo upstream(dir_.path() / "upstream");
    upstream.commit_file("u.txt", "u\n", "upstream first");
    GitRepo repo(dir_.path() / "r");
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_file("src/lib.c", "int x;\n", "lib");
    repo.git({"branch", "other"});
    repo.git({"branch", "feature/x"});
    repo.git({"remote", "add", "origin", upstream.path().string()});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"pack-refs", "--all"});
    repo.write("notes.txt", "untracked\n");
    repo.write("scratch/a.txt", "untracked folder\n");
    repo.write("src/gen/out.o", "untracked folder beside tracked files\n");
    fs::create_directories(repo.path() / "empty");

    GitFingerprint before = git_fingerprint(repo.path().string());
    GetParam().change(repo, upstream);
    EXPECT_NE(git_fingerprint(repo.path().string()), before) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintChange,
    ::testing::Values(
        ChangeCase{"commit", [](const GitRepo& r, const GitRepo&) { r.commit_file("b.txt", "two\n", "second"); }},
        ChangeCase{"empty commit",
                   [](const GitRepo& r, const GitRepo&) { r.git({"commit", "-q", "--allow-empty", "-m", "e"}); }},
        ChangeCase{"fetch of new commits",
                   [](const GitRepo& r, const GitRepo& u) {
                       u.commit_file("u2.txt", "u2\n", "upstream second");
                       r.git({"fetch", "-q", "origin"});
                   }},
        ChangeCase{"fetch of nothing new", [](const GitRepo& r, const GitRepo&) { r.git({"fetch", "-q", "origin"}); }},
        ChangeCase{"checkout of a branch", [](const GitRepo& r, const GitRepo&) { r.git({"checkout", "-q", "other"}); }},
        ChangeCase{"new branch", [](const GitRepo& r, const GitRepo&) { r.git({"branch", "third"}); }},
        ChangeCase{"packed branch moved",
                   [](const GitRepo& r, const GitRepo&) {
                       r.git({"update-ref", "refs/heads/feature/x", "refs/remotes/origin/main"});
                   }},
        // The branch lives only in packed-refs: deleting it rewrites that file and nothing else.
        ChangeCase{"packed branch deleted", [](const GitRepo& r, const GitRepo&) { r.git({"branch", "-q", "-D", "other"}); }},
        // Another tool moving a packed branch rewrites packed-refs in place of the loose refs.
        ChangeCase{"packed-refs rewritten",
                   [](const GitRepo& r, const GitRepo&) {
                       const fs::path packed = r.path() / ".git/packed-refs";
                       std::string text = test::read_file(packed);
                       const std::string head = r.git({"rev-parse", "HEAD"}).substr(0, 40);
                       const std::string theirs = r.git({"rev-parse", "origin/main"}).substr(0, 40);
                       const std::size_t at = text.find(head + " refs/heads/other");
                       ASSERT_NE(at, std::string::npos) << text;
                       text.replace(at, 40, theirs);
                       std::ofstream(packed, std::ios::in | std::ios::out | std::ios::binary) << text;
                   }},
        ChangeCase{"edit of a tracked file, same size", [](const GitRepo& r, const GitRepo&) { r.write("a.txt", "two\n"); }},
        ChangeCase{"tracked file deleted", [](const GitRepo& r, const GitRepo&) { fs::remove(r.path() / "a.txt"); }},
        ChangeCase{"new untracked file", [](const GitRepo& r, const GitRepo&) { r.write("new.txt", "x"); }},
        ChangeCase{"new file in a new folder", [](const GitRepo& r, const GitRepo&) { r.write("fresh/deep/n.txt", "x"); }},
        ChangeCase{"untracked file deleted", [](const GitRepo& r, const GitRepo&) { fs::remove(r.path() / "notes.txt"); }},
        ChangeCase{"edit of a tracked file in a subfolder",
                   [](const GitRepo& r, const GitRepo&) { r.write("src/lib.c", "int y;\n"); }},
        ChangeCase{"tracked file in a subfolder deleted",
                   [](const GitRepo& r, const GitRepo&) { fs::remove(r.path() / "src/lib.c"); }},
        // The folder was made (and read as clean) before the file arrived, so no tracked folder's
        // time moves with the file.
        ChangeCase{"first file in an empty folder made earlier",
                   [](const GitRepo& r, const GitRepo&) { test::write_file(r.path() / "empty/first.txt", "x"); }},
        ChangeCase{"new file in an untracked folder",
                   [](const GitRepo& r, const GitRepo&) { test::write_file(r.path() / "scratch/b.txt", "x"); }},
        ChangeCase{"new file in an untracked folder inside a tracked one",
                   [](const GitRepo& r, const GitRepo&) { test::write_file(r.path() / "src/gen/b.o", "x"); }},
        ChangeCase{"file staged", [](const GitRepo& r, const GitRepo&) {
                       r.write("a.txt", "staged\n");
                       r.git({"add", "a.txt"});
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(Fingerprint, LinkedWorktreeReadsItsOwnGitFolderThroughARelativePointer) {
    GitRepo main(dir_.path() / "main");
    main.commit_file("a.txt", "one\n", "first");
    main.git({"worktree", "add", "-q", "-b", "x", (dir_.path() / "x").string()});
    // The pointer as a relative path, the way a moved or hand-made checkout may hold it.
    test::write_file(dir_.path() / "x" / ".git", "gitdir: ../main/.git/worktrees/x\n");
    const fs::path wt_git = main.path() / ".git/worktrees/x";

    const std::string x = (dir_.path() / "x").string();
    GitFingerprint fp = git_fingerprint(x);
    EXPECT_EQ(fp.head_secs, mtime_secs(wt_git / "HEAD"));
    EXPECT_EQ(fp.index_secs, mtime_secs(wt_git / "index"));
    EXPECT_NE(fp.refs_secs, 0);  // the shared refs, through commondir

    // A commit in the linked checkout moves its HEAD's branch in the shared refs.
    GitRepo(dir_.path() / "x").commit_file("b.txt", "two\n", "in x");
    EXPECT_NE(git_fingerprint(x), fp);
    // A commit in the main checkout moves shared refs, which the linked one sees too.
    fp = git_fingerprint(x);
    main.commit_file("c.txt", "three\n", "in main");
    EXPECT_NE(git_fingerprint(x), fp);
}

TEST_F(Fingerprint, FolderWithoutGitDataIsUnknownAndABareRepositoryIsItsOwnGitFolder) {
    fs::create_directories(dir_.path() / "plain");
    test::write_file(dir_.path() / "plain/readme", "x");
    EXPECT_TRUE(git_fingerprint((dir_.path() / "plain").string()).unknown());
    EXPECT_TRUE(git_fingerprint((dir_.path() / "missing").string()).unknown());

    // A .git file without a gitdir line: the folder itself is looked at.
    fs::create_directories(dir_.path() / "odd");
    test::write_file(dir_.path() / "odd/.git", "nothing here\n");
    GitFingerprint odd = git_fingerprint((dir_.path() / "odd").string());
    EXPECT_EQ(odd.head_secs, 0);
    EXPECT_EQ(odd.index_secs, 0);
    EXPECT_EQ(odd.refs_secs, 0);

    GitRepo bare(dir_.path() / "bare.git", /*bare=*/true);
    GitFingerprint fp = git_fingerprint(bare.path().string());
    EXPECT_EQ(fp.head_secs, mtime_secs(bare.path() / "HEAD"));
    EXPECT_EQ(fp.index_secs, 0);
    EXPECT_NE(fp.refs_secs, 0);
}

}  // namespace
}  // namespace qm::indexer
