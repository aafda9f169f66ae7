// A repository's own folders on PATH, as its hooks see them through repo_commit (run by the headless
// driver, so with the program's start-up as it is): kept where the user trusts the repository,
// dropped where not. A project with its own bin/ on PATH, and a dotfiles repository at the home
// folder with ~/.local/bin on PATH; `git commit` run by hand is the reference.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/platform/process.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void executable(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    test::write_file(file, text);
    ::chmod(file.c_str(), 0755);
}

// A repository at `root` whose pre-commit hook runs `tool` found on PATH, which lives in `bin`
// (inside the repository) and leaves a mark when it runs.
struct HookedRepo {
    HookedRepo(const fs::path& root, const fs::path& bin, const std::string& tool) : repo(root), mark(root / "ran") {
        repo.commit_file("base.txt", "base\n", "base");
        executable(bin / tool, "#!/bin/sh\necho ran > '" + mark.string() + "'\n");
        executable(root / ".git" / "hooks" / "pre-commit", "#!/bin/sh\n" + tool + "\n");
        repo.git({"config", "core.excludesFile", "/dev/null"});
        test::write_file(root / ".git" / "info" / "exclude", "ran\n.local/\nbin/\n.config/\n.cache/\n");
    }
    // repo_commit of one new staged file: the driver's exit status and its answer.
    test::Invoked<Json> commit(const std::string& name) {
        repo.write(name, "x\n");
        repo.git({"add", name});
        return test::invoke("repo_commit", Json{{"path", repo.path().string()}, {"message", name}});
    }
    test::GitRepo repo;
    fs::path mark;
};

TEST(CommitHooks, ToolsInsideARepositoryStayOnPathForItsHooksOnlyWhereTheUserTrustsIt) {
    test::TempEnv env;
    const fs::path root = fs::canonical(env.root()) / "proj";
    HookedRepo project(root, root / "bin", "ptool");
    env.set("PATH", (root / "bin").string() + ":" + process::search_path());

    // Not trusted: the repository's own folder is no folder of the hook's PATH.
    const auto refused = project.commit("one.txt");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.value.get<std::string>().find("ptool: not found"), std::string::npos) << refused.value;
    EXPECT_FALSE(fs::exists(project.mark));

    // Trusted: the hook finds its tool, as `git commit` does.
    const auto trust = test::invoke("ide_set_read_write_trust", Json{{"repoPath", root.string()}, {"trusted", true}});
    ASSERT_EQ(trust.exit_code, 0) << trust.value;
    const auto made = project.commit("two.txt");
    EXPECT_EQ(made.exit_code, 0) << made.value;
    EXPECT_TRUE(fs::exists(project.mark));
    fs::remove(project.mark);
    project.repo.write("three.txt", "x\n");
    project.repo.git({"add", "three.txt"});
    const auto by_hand = test::run_command({"git", "-C", root.string(), "commit", "-q", "-m", "three"});
    EXPECT_EQ(by_hand.exit_code, 0) << by_hand.err;
    EXPECT_TRUE(fs::exists(project.mark));
}

TEST(CommitHooks, ADotfilesRepositoryAtHomeKeepsTheUsersToolsForItsHooks) {
    test::TempEnv env;
    const fs::path home = fs::canonical(env.home());
    HookedRepo dotfiles(home, home / ".local" / "bin", "mytool");
    env.set("PATH", (home / ".local" / "bin").string() + ":" + process::search_path());
    const auto trust = test::invoke("ide_set_read_write_trust", Json{{"repoPath", home.string()}, {"trusted", true}});
    ASSERT_EQ(trust.exit_code, 0) << trust.value;
    const auto made = dotfiles.commit("dot.txt");
    EXPECT_EQ(made.exit_code, 0) << made.value;
    EXPECT_TRUE(fs::exists(dotfiles.mark));
}

}  // namespace
}  // namespace qm
