#pragma once
// Small helpers shared by the tests of branches, stashes and tags (the engine's and the
// commands'), on top of the text and error helpers.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::test {

// `git` with extra environment variables (through env(1)).
inline std::string git_with_env(const GitRepo& repo, const std::vector<std::string>& env,
                                const std::vector<std::string>& args) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back("git");
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = run_command(argv, repo.path());
    if (r.exit_code != 0) ADD_FAILURE() << "git failed: " << r.err;
    return r.out;
}

inline std::string rev(const GitRepo& repo, const std::string& revision) { return trimmed(repo.git({"rev-parse", revision})); }

inline std::vector<std::string> stash_subjects(const GitRepo& repo) {
    return split(repo.git({"stash", "list", "--format=%gs"}), '\n');
}

}  // namespace qm::test
