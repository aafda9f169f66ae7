#include "features/discovery/find_repos.hpp"

#include "core/records/record.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::discovery::find_repos;
using qm::test::GitRepo;

namespace {

// root/
//   alpha/            repository (holds a repository of its own in sub/inner)
//   nest/Beta/        repository, depth 2
//   nest/deep/gamma/  repository, depth 3
//   wt/               linked work tree of alpha (".git" is a file), depth 1
//   .github/gh/       repository, depth 2 (".github" is walked)
//   .venv/hidden/     repository in a hidden folder (never walked)
//   node_modules/nm/  repository in a dependency folder (never walked)
//   link -> alpha     the same repository again through a symbolic link
class FindReposTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(dir_.path());
        GitRepo alpha(root_ / "alpha");
        alpha.commit_file("README", "a", "first");
        GitRepo(root_ / "alpha/sub/inner");
        GitRepo(root_ / "nest/Beta");
        GitRepo(root_ / "nest/deep/gamma");
        GitRepo(root_ / ".github/gh");
        GitRepo(root_ / ".venv/hidden");
        GitRepo(root_ / "node_modules/nm");
        alpha.git({"worktree", "add", "-q", (root_ / "wt").string()});
        fs::create_directory_symlink(root_ / "alpha", root_ / "link");
    }

    std::vector<std::string> names(const std::vector<qm::discovery::DiscoveredRepo>& found) {
        std::vector<std::string> out;
        for (const auto& r : found) out.push_back(r.name);
        return out;
    }

    std::string p(const std::string& rel) { return (root_ / rel).string(); }

    qm::test::TempDir dir_{"qm-discovery"};
    fs::path root_;
};

}  // namespace

TEST_F(FindReposTest, WalksRootsDownToTheDepth) {
    struct Case {
        std::uint32_t depth;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"alpha", "wt"}},
        {2, {"alpha", "Beta", "gh", "wt"}},
        {3, {"alpha", "Beta", "gamma", "gh", "wt"}},
        {9, {"alpha", "Beta", "gamma", "gh", "wt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(find_repos({root_.string()}, {}, c.depth)), c.names) << "depth " << c.depth;
    }
}

TEST_F(FindReposTest, RecordsCarryCanonicalPathNameAndParent) {
    auto found = find_repos({root_.string()}, {}, 2);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].path, p("nest/Beta"));
    EXPECT_EQ(found[1].name, "Beta");
    EXPECT_EQ(found[1].parent, p("nest"));
    // alpha is reached directly and through "link": listed once, under its real path.
    EXPECT_EQ(found[0].path, p("alpha"));
}

TEST_F(FindReposTest, RootThatIsARepositoryYieldsOnlyItself) {
    EXPECT_EQ(names(find_repos({p("alpha")}, {}, 5)), std::vector<std::string>{"alpha"});
}

TEST_F(FindReposTest, ExtraPaths) {
    // A repository is taken even at depth 0; a plain folder is walked with the same limit.
    EXPECT_EQ(names(find_repos({}, {p("nest/deep/gamma")}, 0)), std::vector<std::string>{"gamma"});
    EXPECT_EQ(names(find_repos({}, {p("nest")}, 1)), std::vector<std::string>{"Beta"});
    // Reached through the root, an extra path and a link: still one record.
    auto found = find_repos({root_.string()}, {p("alpha"), p("link"), p("alpha/")}, 1);
    EXPECT_EQ(names(found), (std::vector<std::string>{"alpha", "wt"}));
}

TEST_F(FindReposTest, MissingPathsYieldNothing) {
    EXPECT_TRUE(find_repos({p("absent")}, {p("also-absent")}, 3).empty());
    EXPECT_TRUE(find_repos({}, {}, 3).empty());
}

namespace {

std::vector<std::string> names_of(const std::vector<qm::discovery::DiscoveredRepo>& found) {
    std::vector<std::string> out;
    for (const auto& r : found) out.push_back(r.name);
    return out;
}

// A folder whose ".git" is a plain folder: enough for discovery, cheaper than `git init`.
void fake_repo(const fs::path& p) { fs::create_directories(p / ".git"); }

}  // namespace

TEST(FindRepos, ARepositoryIsRecordedWholeAndABareOneIsNotFound) {
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    GitRepo(root / "outer");
    GitRepo(root / "outer/inner");
    GitRepo(root / "bare.git", /*bare=*/true);
    EXPECT_EQ(names_of(find_repos({(root / "outer").string()}, {}, 5)), std::vector<std::string>{"outer"});
    EXPECT_EQ(names_of(find_repos({root.string()}, {}, 5)), std::vector<std::string>{"outer"});
}

TEST(FindRepos, OnlyDependencyBuildAndHiddenFoldersAreSkipped) {
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    for (const char* skipped : {"node_modules", "target", "vendor", "dist", "build", "tmp", "venv", "__pycache__",
                                "bower_components", ".venv", ".cache"})
        fake_repo(root / skipped / "hidden");
    for (const char* walked : {".github", "Build", "Node_Modules", "targets"}) fake_repo(root / walked / walked);
    EXPECT_EQ(names_of(find_repos({root.string()}, {}, 3)),
              (std::vector<std::string>{".github", "Build", "Node_Modules", "targets"}));
}

TEST(FindRepos, GitEntryMayBeAFileOrALinkThatLeadsSomewhere) {
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "file");
    qm::test::write_file(root / "file/.git", "gitdir: /elsewhere\n");
    fs::create_directories(root / "target-git");
    fs::create_directories(root / "linked");
    fs::create_directory_symlink(root / "target-git", root / "linked/.git");
    fs::create_directories(root / "dangling");
    fs::create_directory_symlink(root / "nowhere", root / "dangling/.git");
    EXPECT_EQ(names_of(find_repos({root.string()}, {}, 1)), (std::vector<std::string>{"file", "linked"}));
}

TEST(FindRepos, LinkLoopsEndAndEveryRepositoryIsListedOnce) {
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    fake_repo(root / "real/repo");
    // Two links back to the root: a walk that followed them blindly would visit 2^60 folders.
    fs::create_directory_symlink(root, root / "a");
    fs::create_directory_symlink(root, root / "b");
    fs::create_directory_symlink(root / "real", root / "real/again");
    auto found = find_repos({root.string(), (root / "a").string()}, {(root / "b/real/repo").string()}, 60);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, (root / "real/repo").string());
    EXPECT_EQ(found[0].parent, (root / "real").string());
}

TEST(FindRepos, AFolderReachedAgainAtASmallerDepthIsWalkedAgain) {
    // Whichever of the long road and the link the file system lists first, the repository that
    // only the link brings within the depth limit is found.
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    fs::create_directory_symlink(root / "a/b/c", root / "z-link");  // the link made first
    fake_repo(root / "a/b/c/first");
    fake_repo(root / "m/n/o/second");
    fs::create_directory_symlink(root / "m/n/o", root / "0-link");  // the link made last
    EXPECT_EQ(names_of(find_repos({root.string()}, {}, 3)), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(names_of(find_repos({root.string()}, {}, 1)), std::vector<std::string>{});
}

TEST(FindRepos, SortsByUnicodeLowerCaseKeepingTheFoundOrderOfEqualNames) {
    qm::test::TempDir dir("qm-discovery");
    const fs::path root = fs::canonical(dir.path());
    const std::vector<std::string> made = {"x/Same", "y/same", "\xC3\x89t\xC3\xA9", "eta", "Zed"};
    for (const auto& m : made) fake_repo(root / m);
    std::vector<std::string> extras;
    for (const auto& m : made) extras.push_back((root / m).string());
    // "été" sorts after "zed": the lower-cased names compare as UTF-8 bytes.
    EXPECT_EQ(names_of(find_repos({}, extras, 0)),
              (std::vector<std::string>{"eta", "Same", "same", "Zed", "\xC3\x89t\xC3\xA9"}));
    std::reverse(extras.begin(), extras.end());
    EXPECT_EQ(names_of(find_repos({}, extras, 0)),
              (std::vector<std::string>{"eta", "same", "Same", "Zed", "\xC3\x89t\xC3\xA9"}));
}

TEST(FindRepos, RecordsTakeNameAndParentFromThePathText) {
    struct Case {
        std::string path, name, parent;
    } cases[] = {
        {"/", "?", ""},
        {"/srv", "srv", "/"},
        {"/srv/code/app", "app", "/srv/code"},
        {"/srv/code/app/", "app", "/srv/code"},
        {"rel/app", "app", "rel"},
        {"/srv/caf\xE9", "caf\xEF\xBF\xBD", "/srv"},
    };
    for (const auto& c : cases) {
        auto r = qm::discovery::discovered_repo(c.path);
        EXPECT_EQ(r.name, c.name) << c.path;
        EXPECT_EQ(r.parent, c.parent) << c.path;
    }
    EXPECT_EQ(qm::discovery::discovered_repo("/srv/caf\xE9").path, "/srv/caf\xEF\xBF\xBD");
    EXPECT_EQ(qm::records::to_json(qm::discovery::discovered_repo("/srv/app")),
              R"({"path":"/srv/app","name":"app","parent":"/srv"})");
}
