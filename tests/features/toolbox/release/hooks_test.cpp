// Managed Git hooks in real repositories: the hook a real commit runs (and stops on), removed
// again; hooks the user wrote (by hand, as a link, not UTF-8, or the smart workflows' own) left
// byte for byte; names that would leave the hook folder refused before anything is touched; and
// a repository whose Git runs hooks from elsewhere.
#include <filesystem>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/automation/smart/lint.hpp"
#include "features/toolbox/release/hooks.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = std::make_unique<test::GitRepo>(env_.root() / "repo");
        root_ = repo_->path().string();
        hooks_ = repo_->path() / ".git/hooks";
        repo_->commit_file("a.txt", "a\n", "start");
    }
    test::CommandResult commit(const std::string& name) {
        repo_->write(name, name);
        repo_->git({"add", name});
        return repo_->git_result({"commit", "-q", "-m", "add " + name});
    }
    test::TempEnv env_;
    std::unique_ptr<test::GitRepo> repo_;
    std::string root_;
    fs::path hooks_;
};

TEST_F(Hooks, ARealCommitRunsTheHookAndPassesOnceItIsRemoved) {
    const ManagedHookStatus installed = managed_git_hook_install(root_, "pre-commit", "echo checking >&2\nexit 1");
    EXPECT_TRUE(installed.installed);
    EXPECT_TRUE(installed.managed);
    EXPECT_EQ(installed.content_preview, "#!/usr/bin/env bash\n# quillmoor managed hook\nset -e\necho checking >&2\nexit 1");
    EXPECT_EQ(test::expect_mode_of(hooks_ / "pre-commit"), 0755u);
    const auto refused = commit("b.txt");
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("checking"), std::string::npos) << refused.err;

    const ManagedHookStatus removed = managed_git_hook_uninstall(root_, "pre-commit");
    EXPECT_EQ(removed, (ManagedHookStatus{root_, "pre-commit", false, false, std::nullopt}));
    EXPECT_EQ(commit("b.txt").exit_code, 0);
    // Installing again over the managed hook replaces it; so does over the legacy marker.
    managed_git_hook_install(root_, "pre-commit", "true");
    managed_git_hook_install(root_, "pre-commit", "exit 0");
    test::write_file(hooks_ / "commit-msg", "#!/bin/sh\n# qvx-z9i-hook\nexit 1\n");
    EXPECT_TRUE(managed_hook_status(root_, "commit-msg").managed);
    EXPECT_EQ(managed_git_hook_install(root_, "commit-msg", "exit 0").content_preview->find("# quillmoor managed hook"), 20u);
    EXPECT_EQ(commit("c.txt").exit_code, 0);
}

TEST_F(Hooks, TheUsersHooksStayByteForByte) {
    const std::string hand = "#!/bin/sh\n# my own\nexit 0\n";
    test::write_file(hooks_ / "pre-push", hand);
    test::write_file(hooks_ / "binary", "#!/bin/sh\n# quillmoor managed hook\n\xff\n");
    test::write_file(env_.root() / "shared-hook", "#!/bin/sh\n# quillmoor managed hook\n");
    fs::create_symlink(env_.root() / "shared-hook", hooks_ / "post-commit");
    fs::create_directories(hooks_ / "folder-hook");
    automation::smart::install_managed_format_hook(root_, "pre-commit", "npx prettier --check .", false);
    const std::string smart_hook = test::read_file(hooks_ / "pre-commit");

    for (const char* hook : {"pre-push", "binary", "post-commit", "folder-hook", "pre-commit"}) {
        SCOPED_TRACE(hook);
        const ManagedHookStatus status = managed_hook_status(root_, hook);
        EXPECT_TRUE(status.installed);
        EXPECT_FALSE(status.managed);
        EXPECT_EQ(test::error_of([&] { managed_git_hook_install(root_, hook, "exit 1"); }),
                  std::string("invalid argument: ") + hook + " already exists and is user-authored; remove it first");
        EXPECT_FALSE(managed_git_hook_uninstall(root_, hook).managed);
    }
    EXPECT_EQ(test::read_file(hooks_ / "pre-push"), hand);
    EXPECT_EQ(managed_hook_status(root_, "binary").content_preview, "");
    EXPECT_EQ(managed_hook_status(root_, "folder-hook").content_preview, "");
    EXPECT_TRUE(fs::is_symlink(hooks_ / "post-commit"));
    EXPECT_EQ(test::read_file(hooks_ / "pre-commit"), smart_hook);
    // And the smart workflows take this hook for the user's as well.
    managed_git_hook_install(root_, "prepare-commit-msg", "true");
    EXPECT_THROW(automation::smart::install_managed_format_hook(root_, "prepare-commit-msg", "true", false), AppError);
    EXPECT_TRUE(managed_hook_status(root_, "prepare-commit-msg").managed);
}

TEST_F(Hooks, NamesLeavingTheHookFolderAreRefusedBeforeAnythingIsTouched) {
    const std::string config = test::read_file(repo_->path() / ".git/config");
    for (const char* hook : {"../config", "..", ".", "", "a/b", "a\\b"}) {
        SCOPED_TRACE(hook);
        for (auto* op : {+[](const std::string& r, const std::string& h) { managed_git_hook_install(r, h, "x"); },
                         +[](const std::string& r, const std::string& h) { managed_git_hook_uninstall(r, h); },
                         +[](const std::string& r, const std::string& h) { managed_hook_status(r, h); }})
            EXPECT_TRUE(test::error_of([&] { op(root_, hook); }).starts_with("invalid argument: "));
    }
    EXPECT_EQ(test::read_file(repo_->path() / ".git/config"), config);
}

TEST_F(Hooks, NoLinkOnTheWayAndNoHookGitWouldNotRun) {
    // A hooks folder that is a link leads elsewhere: nothing is written through it.
    const fs::path elsewhere = env_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(hooks_);
    fs::create_directory_symlink(elsewhere, hooks_);
    EXPECT_TRUE(test::error_of([&] { managed_git_hook_install(root_, "pre-commit", "x"); }).starts_with("invalid argument: "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(hooks_);

    repo_->git({"config", "core.hooksPath", ".githooks"});
    EXPECT_EQ(test::error_of([&] { managed_git_hook_install(root_, "pre-commit", "x"); }),
              "invalid argument: core.hooksPath is set; Git does not run hooks from .git/hooks");
    EXPECT_FALSE(fs::exists(hooks_ / "pre-commit"));
    repo_->git({"config", "--unset", "core.hooksPath"});

    // A folder that is no repository yet gets its hook folder.
    const fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    EXPECT_TRUE(managed_git_hook_install(plain.string(), "pre-commit", "true").managed);
    // A long hook shows its first 20 lines.
    std::string many;
    for (int i = 1; i <= 25; ++i) many += "echo " + std::to_string(i) + "\n";
    const auto status = managed_git_hook_install(root_, "post-merge", many);
    EXPECT_EQ(std::count(status.content_preview->begin(), status.content_preview->end(), '\n'), 19);
    EXPECT_TRUE(status.content_preview->ends_with("echo 17"));
}

// A linked work tree's ".git" is a file naming its own Git folder; Git runs the hooks of the common
// Git folder (the main work tree's), so that is where the hook goes, for both kinds of managed
// hook. Installing used to fail there with "io error: Not a directory".
TEST_F(Hooks, ALinkedWorkTreesHookGoesWhereGitRunsIt) {
    const fs::path wt = env_.root() / "wt";
    repo_->git({"worktree", "add", "-q", "-b", "side", wt.string()});
    const std::string tree = wt.string();
    // Where Git itself looks for the work tree's hook.
    const std::string git_path =
        test::run_command({"git", "rev-parse", "--path-format=absolute", "--git-path", "hooks/pre-commit"}, wt).out;
    EXPECT_EQ(fs::path(git_path.substr(0, git_path.find('\n'))), fs::canonical(hooks_) / "pre-commit");

    const ManagedHookStatus installed = managed_git_hook_install(tree, "pre-commit", "echo from-the-hook >&2\nexit 1");
    EXPECT_TRUE(installed.installed);
    EXPECT_TRUE(installed.managed);
    EXPECT_TRUE(fs::exists(hooks_ / "pre-commit"));
    EXPECT_TRUE(managed_hook_status(tree, "pre-commit").managed);
    test::write_file(wt / "w.txt", "w");
    test::run_command({"git", "add", "w.txt"}, wt);
    const test::CommandResult refused = test::run_command({"git", "commit", "-q", "-m", "w"}, wt);
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("from-the-hook"), std::string::npos) << refused.err;
    EXPECT_FALSE(managed_git_hook_uninstall(tree, "pre-commit").installed);
    EXPECT_FALSE(fs::exists(hooks_ / "pre-commit"));

    // The smart workflows' format hook goes to the same place.
    automation::smart::install_managed_format_hook(tree, "pre-push", "true", false);
    EXPECT_EQ(fs::canonical(automation::smart::git_hook_path(tree, "pre-push")), fs::canonical(hooks_ / "pre-push"));
    EXPECT_TRUE(fs::exists(hooks_ / "pre-push"));
    automation::smart::remove_managed_format_hook(tree, "pre-push");
    EXPECT_FALSE(fs::exists(hooks_ / "pre-push"));
}

// A hook, or the hook folder, that is a link leading out of the repository is never read through
// (its preview is empty; a link is never the program's own hook), a link staying inside is
// followed, a FIFO is never waited on, and while the hook folder trades places with a link to a
// private folder the private hook never shows.
TEST_F(Hooks, AHookIsReadOnlyWhereItLiesInTheRepository) {
    const fs::path outside = env_.root() / "outside";
    test::write_file(outside / "pre-push", std::string(test::kPrivateText) + "\n");
    repo_->write("scripts/pre-push", "#!/bin/sh\ninside\n");
    const struct {
        const char* what;
        fs::path at;         // where the link stands
        std::string target;  // its text
        std::optional<std::string> preview;
    } cases[] = {
        {"hook leading out", hooks_ / "pre-push", (outside / "pre-push").string(), ""},
        {"hook folder leading out", hooks_, outside.string(), ""},
        {"hook linked inside", hooks_ / "pre-push", "../../scripts/pre-push", "#!/bin/sh\ninside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(hooks_);
        fs::create_directories(hooks_);
        if (c.at == hooks_) fs::remove(hooks_);
        fs::create_symlink(c.target, c.at);
        const ManagedHookStatus status = managed_hook_status(root_, "pre-push");
        EXPECT_TRUE(status.installed);
        EXPECT_FALSE(status.managed);
        EXPECT_EQ(status.content_preview, c.preview);
    }
    fs::remove_all(hooks_);
    fs::create_directories(hooks_);
    const std::vector<fs::path> fifos = {test::make_fifo(hooks_ / "pre-push")};
    EXPECT_EQ(test::without_hanging(fifos, [&] { return managed_hook_status(root_, "pre-push"); }),
              (ManagedHookStatus{root_, "pre-push", true, false, ""}));
    fs::remove(hooks_ / "pre-push");

    const test::ReaderRace race = test::race_reader(hooks_, outside, [&] {
        return managed_hook_status(root_, "id_ed25519").content_preview.value_or("");
    });
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::toolbox
