// Which folders a bridge client may name: a tracked repository (inside a configured root or
// extra path, within the depth, with its ".git"), found through links but never led out by one,
// and kept as the canonical path it resolved to; a new folder for a clone or init; a local
// clone source; and the folders too broad to add as repository folders.
#include "features/bridge/routes/confinement.hpp"

#include <gtest/gtest.h>

#include "core/config/app_config.hpp"
#include "features/ai/assist_request_records.hpp"
#include "features/bridge/body_records.hpp"
#include "features/repo/batch/batch_records.hpp"
#include "features/workspace/records.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;

class Confinement : public ::testing::Test {
protected:
    Confinement() {
        fs::create_directories(src_);
        fs::create_directories(outside_);
        track({src_.string()}, {}, 2);
    }
    void track(std::vector<std::string> roots, std::vector<std::string> extra, std::uint32_t depth) {
        state::AppConfig config;
        config.roots = std::move(roots);
        config.extra_paths = std::move(extra);
        config.max_depth = depth;
        state::write_config_file(config);
    }
    bool tracked(const std::string& path) { return resolve_tracked_repo_path(path).has_value(); }

    test::TempEnv env_;
    fs::path src_ = env_.home() / "src";
    fs::path outside_ = env_.root() / "outside";
};

TEST_F(Confinement, ARepositoryMustLieInAConfiguredFolderWithinTheDepth) {
    GitRepo app(src_ / "app"), team(src_ / "team" / "app"), deep(src_ / "a" / "b" / "app");
    GitRepo sibling(env_.home() / "src2" / "app"), out(outside_ / "repo");
    fs::create_directories(src_ / "plain");
    fs::create_symlink(out.path(), src_ / "link-out");
    fs::create_symlink(app.path(), src_ / "link-in");
    // A worktree's ".git" is a file.
    app.commit_file("a", "a\n", "first");
    app.git({"worktree", "add", "-q", (src_ / "wt").string(), "-b", "wt"});

    struct Row {
        std::string path;
        bool accepted;
    };
    const Row rows[] = {
        {(src_ / "app").string(), true},
        {(src_ / "team" / "app").string(), true},
        {(src_ / "a" / "b" / "app").string(), false},  // depth 3
        {(env_.home() / "src2" / "app").string(), false},
        {(src_ / "app").string() + "/", true},
        {(src_ / "team" / ".." / "app").string(), true},
        {(src_ / "link-in").string(), true},
        {(src_ / "link-out").string(), false},  // a link inside a root that leads out of it
        {(src_ / "plain").string(), false},     // no ".git"
        {(src_ / "wt").string(), true},
        {(src_ / "missing").string(), false},
        {"", false},
        {"/", false},
    };
    for (const Row& r : rows) EXPECT_EQ(tracked(r.path), r.accepted) << r.path;

    // The route works on where the text led, never on the text.
    auto through_link = resolve_tracked_repo_path((src_ / "link-in").string());
    ASSERT_TRUE(through_link);
    EXPECT_EQ(through_link->path, fs::canonical(app.path()).string());
    EXPECT_EQ(through_link->as_sent, (src_ / "link-in").string());

    // Every refusal is the same reply, naming nothing.
    auto refused = resolve_tracked_repo_path(out.path().string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (BridgeReply{403, {{"error", "That folder is not one of the repositories Quillmoor tracks."}, {"ok", false}}}));
}

TEST_F(Confinement, ExtraPathsCountAndABrokenConfigurationRefusesEverything) {
    GitRepo app(src_ / "app"), out(outside_ / "repo");
    EXPECT_FALSE(tracked(out.path().string()));
    track({src_.string(), (env_.root() / "gone").string()}, {out.path().string()}, 0);
    EXPECT_TRUE(tracked(out.path().string())) << "an extra path is itself at depth 0";
    EXPECT_FALSE(tracked(app.path().string())) << "depth 1 under a root with depth 0";

    test::write_file(env_.program_config_dir() / "config.toml", "roots = [\"unterminated");
    EXPECT_FALSE(tracked(out.path().string()));
    EXPECT_EQ(confine_repos({out.path().string()}).error().status, 403);
}

TEST_F(Confinement, ALinkSwappedAfterTheCheckDoesNotRedirectTheWork) {
    GitRepo app(src_ / "app"), out(outside_ / "secret");
    fs::create_symlink(app.path(), src_ / "current");
    auto repo = resolve_tracked_repo_path((src_ / "current").string());
    ASSERT_TRUE(repo);
    fs::remove(src_ / "current");
    fs::create_symlink(out.path(), src_ / "current");
    EXPECT_EQ(repo->path, fs::canonical(app.path()).string());
    EXPECT_FALSE(tracked((src_ / "current").string()));
}

TEST_F(Confinement, OneUntrackedRepositoryRefusesTheWholeBody) {
    GitRepo a(src_ / "a"), b(src_ / "b"), out(outside_ / "x");
    auto both = confine_repos({a.path().string(), b.path().string()});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->size(), 2u);
    EXPECT_FALSE(confine_repos({a.path().string(), out.path().string(), b.path().string()}));
}

TEST(BodyRepos, TheRepositoryKeysOfEveryKindOfBody) {
    EXPECT_EQ(body_repo_texts(StageBody{"/r/a", {"f1", "f2"}}), (std::vector<std::string>{"/r/a"}));
    EXPECT_EQ(body_repo_texts(repo_batch::RunBatchBody{repo_batch::BatchFetch{}, std::vector<std::string>{"/r/a", "/r/b"}}),
              (std::vector<std::string>{"/r/a", "/r/b"}));
    EXPECT_EQ(body_repo_texts(repo_batch::RunBatchBody{repo_batch::BatchFetch{}, std::nullopt}), std::vector<std::string>{});
    EXPECT_EQ(body_repo_texts(RegistryDetectBody{"/r/c"}), (std::vector<std::string>{"/r/c"}));
    EXPECT_EQ(body_repo_texts(AiRepoBody{"/r/d"}), (std::vector<std::string>{"/r/d"}));
    workspace::WorkspaceSaveReq ws;
    ws.included_repos = {"/r/e", "/r/f"};
    EXPECT_EQ(body_repo_texts(ws), (std::vector<std::string>{"/r/e", "/r/f"}));
    // A clone names no repository of the user's yet: its folder has a rule of its own.
    EXPECT_EQ(body_repo_texts(CloneBody{"https://h/x.git", "/r/new", std::nullopt, false}), std::vector<std::string>{});
}

TEST_F(Confinement, ANewFolderLiesInATrackedFolderAndIsMissingOrEmpty) {
    fs::create_directories(src_ / "empty");
    fs::create_directories(src_ / "full");
    test::write_file(src_ / "full" / "f", "x");
    fs::create_symlink(outside_, src_ / "to-outside");
    struct Row {
        std::string path;
        bool accepted;
    };
    const Row rows[] = {
        {(src_ / "new").string(), true},
        {(src_ / "new").string() + "/", true},
        {"src/relative", true},  // from the home folder
        {(src_ / "empty").string(), true},
        {(src_ / "full").string(), false},
        {(src_ / "to-outside").string(), false},               // a link, not a folder of its own
        {(src_ / "to-outside" / "new").string(), false},       // its parent resolves outside
        {(src_ / "missing" / "new").string(), false},          // no parent
        {(src_ / "new" / "..").string(), false},
        {(src_ / ".").string(), false},
        {(outside_ / "new").string(), false},
        {(src_ / "a" / "b").string(), false},  // the parent does not exist
    };
    for (const Row& r : rows) EXPECT_EQ(resolve_new_repo_folder(r.path).has_value(), r.accepted) << r.path;
    EXPECT_EQ(resolve_new_repo_folder("src/relative").value(), fs::canonical(src_) / "relative");
}

TEST_F(Confinement, ALocalCloneSourceMustBeTracked) {
    GitRepo app(src_ / "app"), out(outside_ / "secret");
    struct Row {
        std::string url;
        bool local;
        bool allowed;
    };
    const Row rows[] = {
        {"https://example.com/x.git", false, true},
        {"ssh://git@example.com/x.git", false, true},
        {"git@example.com:team/x.git", false, true},
        {app.path().string(), true, true},
        {"file://" + app.path().string(), true, true},
        {out.path().string(), true, false},
        {"file://" + out.path().string(), true, false},
        {"file://otherhost/x", true, false},
        {"./relative/path:with-colon", true, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(is_local_source(r.url), r.local) << r.url;
        EXPECT_EQ(confine_local_source(r.url).has_value(), r.allowed) << r.url;
    }
}

TEST_F(Confinement, TheRootTheHomeFolderAndItsAncestorsAreTooBroad) {
    EXPECT_TRUE(is_too_broad_folder("/"));
    EXPECT_TRUE(is_too_broad_folder(env_.home().string()));
    EXPECT_TRUE(is_too_broad_folder(env_.home().string() + "/"));
    EXPECT_TRUE(is_too_broad_folder(env_.home().parent_path().string()));
    EXPECT_FALSE(is_too_broad_folder(src_.string()));
    EXPECT_FALSE(is_too_broad_folder(outside_.string()));
}

}  // namespace
}  // namespace qm::bridge
