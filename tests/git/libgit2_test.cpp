// Opening a repository: what the user is told when libgit2 finds none, and when it refuses one
// because another user owns it; and the library's settings.
#include "git/libgit2.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "git/status.hpp"
#include "git_repo.hpp"
#include "silent_server.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string open_error(const std::string& path) {
    try {
        open_repo(path);
    } catch (const AppError& e) {
        return e.text();
    }
    return "opened";
}

// Repositories that belong to another user: only root can hand a folder to someone else, so the
// fixture needs it.
class ForeignOwner : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository to another user";
        ensure_libgit2();
        // libgit2 reads the safe.directory list from the global configuration in this HOME.
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, env_.home().c_str());
        fs::create_directories(env_.home());
    }
    void TearDown() override {
        if (::geteuid() == 0) git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, nullptr);
    }
    std::string given_away(const std::string& name, bool bare = false) {
        fs::path path = env_.root() / name;
        test::GitRepo repo(path, bare);
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
        if (::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << path;
        return path.string();
    }
    void safe_directories(const std::string& lines) { test::write_file(env_.home() / ".gitconfig", lines); }

    test::TempEnv env_;
};

TEST_F(ForeignOwner, TheRefusalSaysWhyAndHowToAllowIt) {
    const std::string work = given_away("work");
    const std::string bare = given_away("bare.git", true);
    auto refusal = [](const std::string& path) {
        return "git error: Git refuses to open " + path +
               " because the folder belongs to another user. If you trust it, add it to Git's safe "
               "directories: git config --global --add safe.directory " + path;
    };
    // No safe.directory at all, and one that names another folder: both refuse.
    for (const std::string config : {"", "[safe]\n\tdirectory = /somewhere/else\n"}) {
        SCOPED_TRACE(config);
        safe_directories(config);
        EXPECT_EQ(open_error(work), refusal(work));
        EXPECT_EQ(open_error(bare), refusal(bare));
    }
    // The check stays as the user configured it: a folder they allowed opens.
    safe_directories("[safe]\n\tdirectory = " + work + "\n");
    EXPECT_EQ(open_error(work), "opened");
    EXPECT_EQ(open_error(bare), refusal(bare));
}

TEST_F(ForeignOwner, AForeignFolderWithoutARepositoryIsStillNotFound) {
    fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    ASSERT_EQ(::chown(plain.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(open_error(plain.string()), "repo not found at " + plain.string());
    EXPECT_EQ(open_error((env_.root() / "missing").string()), "repo not found at " + (env_.root() / "missing").string());
}

// The tree of a folder with a few hundred entries is larger than the library keeps by default;
// a second look-up of it must come from the cache (the same object), not be parsed again.
TEST(LibrarySettings, LargeTreesStayInTheObjectCache) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "wide");
    for (int i = 0; i < 300; ++i) repo.write("a-rather-long-file-name-" + std::to_string(i) + ".txt", "x\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "wide"});

    Repository handle = open_repo(repo.path().string());
    git_oid id;
    ASSERT_EQ(git_oid_fromstr(&id, repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, GIT_OID_HEXSZ).c_str()), 0);
    Tree first, second;
    ASSERT_EQ(git_tree_lookup(out(first), handle.get(), &id), 0);
    ASSERT_EQ(git_tree_entrycount(first.get()), 300u);
    ASSERT_GT(std::stoul(repo.git({"cat-file", "-s", "HEAD^{tree}"})), 4096u);
    ASSERT_EQ(git_tree_lookup(out(second), handle.get(), &id), 0);
    EXPECT_EQ(first.get(), second.get());
}

// A read costs no loading of network libraries: libgit2 is part of the program, and neither its
// SSH, Kerberos and TLS libraries nor the shared libgit2 itself is mapped after a status.
TEST(LibraryStart, AStatusMapsNoNetworkLibrary) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "work");
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("b.txt", "new\n");
    const RepoStatus status = repo_status_summary(repo.path().string());
    EXPECT_EQ(status.dirty.untracked, 1u);

    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<std::string> mapped;
    while (std::getline(maps, line)) {
        for (const char* library : {"libgit2.so", "libssh2.so", "libgssapi_krb5.so", "libmbedtls.so", "libhttp_parser.so"})
            if (line.find(library) != std::string::npos) mapped.push_back(line);
    }
    EXPECT_TRUE(mapped.empty()) << mapped.front();
}

// libgit2's SSH and TLS transports are not there: asked to reach a server over SSH or HTTPS, it
// answers an error instead of reaching into a missing library or an unset TLS configuration.
TEST(LibraryStart, SshAndHttpsRemotesAreErrorsNotCrashes) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "work");
    repo.commit_file("a.txt", "a\n", "first");
    test::SilentServer server;
    Repository handle = open_repo(repo.path().string());
    const std::pair<std::string, std::string> cases[] = {
        {"ssh://git@", "failed to initialize SSH session"},
        {"https://", "TLS connections are made by the git executable, not by libgit2 here"},
    };
    for (const auto& [scheme, message] : cases) {
        SCOPED_TRACE(scheme);
        const std::string url = scheme + "127.0.0.1:" + std::to_string(server.port()) + "/repo.git";
        Remote remote;
        ASSERT_EQ(git_remote_create_anonymous(out(remote), handle.get(), url.c_str()), 0);
        EXPECT_LT(git_remote_connect(remote.get(), GIT_DIRECTION_FETCH, nullptr, nullptr, nullptr), 0);
        const git_error* error = git_error_last();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error->message), message);
        git_error_clear();
    }
}

}  // namespace
}  // namespace qm::git

namespace qm::git {
namespace {

// A revision can name any kind of object: one that names a commit where a tree is used (a name
// cut short, a peel left out) is no tree, and is never read as one.
TEST(ObjectTypes, AnObjectIsUsedOnlyAsTheTypeItIs) {
    test::TempDir dir("qm-object-types");
    test::GitRepo work(dir.path() / "r");
    const std::string commit_id = work.commit_file("a.txt", "a\n", "first");
    Repository repo = open_repo(work.path().string());
    Object commit, tree;
    ASSERT_EQ(git_revparse_single(out(commit), repo.get(), "HEAD"), 0);
    ASSERT_EQ(git_revparse_single(out(tree), repo.get(), "HEAD^{tree}"), 0);

    EXPECT_EQ(object_as<git_tree>(commit.get()), nullptr);
    EXPECT_EQ(object_as<git_blob>(commit.get()), nullptr);
    EXPECT_NE(object_as<git_commit>(commit.get()), nullptr);
    EXPECT_NE(object_as<git_tree>(tree.get()), nullptr);
    EXPECT_EQ(object_as<git_tree>(nullptr), nullptr);
    try {
        (void)require_as<git_tree>(commit.get());
        ADD_FAILURE() << "a commit was taken for a tree";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "git error: object " + commit_id + " is a commit, not a tree");
    }
    Tree taken = take_as<Tree>(tree);
    EXPECT_TRUE(taken);
    EXPECT_FALSE(tree) << "the tree went over to its own handle";
    EXPECT_THROW((void)take_as<Tree>(commit), AppError);
    EXPECT_TRUE(commit) << "a refused object stays where it was";
}

}  // namespace
}  // namespace qm::git
