#include "discovery/find_repos.hpp"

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
