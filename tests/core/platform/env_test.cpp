#include "core/platform/env.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "offline_scope.hpp"
#include "text.hpp"

namespace qm::env {
namespace {

// git is the oracle of what ties a run to its repository: every variable git itself drops on
// entering another repository goes, with the `git -c` pairs and a rebase's cherry-pick help;
// what the user set that names no repository stays as it was.
TEST(Env, ForgettingTheInheritedRepositoryDropsWhatGitDropsAndKeepsTheUsersOwn) {
    const test::CommandResult listed = test::run_command({"git", "rev-parse", "--local-env-vars"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::vector<std::string> dropped = test::split(test::trimmed(listed.out), '\n');
    ASSERT_GE(dropped.size(), 10u);
    for (const char* extra : {"GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0", "GIT_CONFIG_KEY_12", "GIT_CHERRY_PICK_HELP"})
        dropped.emplace_back(extra);
    const std::vector<std::pair<std::string, std::string>> kept{
        {"GIT_SSH_COMMAND", "ssh -i key"},
        {"GIT_AUTHOR_NAME", "Ada"},
        {"GIT_COMMITTER_EMAIL", "ada@example.com"},
        {"GIT_ASKPASS", "/usr/bin/askpass"},
        {"GIT_CONFIG_GLOBAL", "/tmp/gitconfig"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CEILING_DIRECTORIES", "/home"},
        {"https_proxy", "http://127.0.0.1:3128"},
        // Near-misses of dropped names.
        {"GIT_DIRECTORY", "x"},
        {"GIT_CONFIG_KEYS", "x"},
    };
    std::vector<std::unique_ptr<test::ScopedVar>> vars;
    for (const std::string& name : dropped) vars.push_back(std::make_unique<test::ScopedVar>(name, "/other/.git"));
    for (const auto& [name, value] : kept) vars.push_back(std::make_unique<test::ScopedVar>(name, value));

    forget_inherited_repository();

    for (const std::string& name : dropped) EXPECT_EQ(get(name.c_str()), std::nullopt) << name;
    for (const auto& [name, value] : kept) EXPECT_EQ(get(name.c_str()), value) << name;
}

}  // namespace
}  // namespace qm::env
