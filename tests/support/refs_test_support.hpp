#pragma once
// Small helpers shared by the tests of branches, stashes and tags (the engine's and the
// commands'), on top of the text and error helpers.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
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

// A hook `name` in `folder` of `repo`'s Git folder ("hooks", or another core.hooksPath is then
// set to) that appends its name, its arguments and what it reads (a reference-transaction
// hook's lines) to "ran" beside the work tree: git's runs and the program's, on identical
// copies, compare byte for byte.
inline void logging_hook(const GitRepo& repo, const std::string& folder, const std::string& name) {
    if (folder != "hooks") repo.git({"config", "core.hooksPath", ".git/" + folder});
    const std::filesystem::path file = repo.path() / ".git" / folder / name;
    write_file(file, "#!/bin/sh\n{ echo \"$0 $*\"; case \"$0\" in *reference-transaction) cat ;; esac; } >> ../ran\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// What the hooks logging_hook makes wrote beside the work tree `work`.
inline std::string hooks_ran(const std::filesystem::path& work) {
    const std::filesystem::path log = work.parent_path() / "ran";
    return std::filesystem::exists(log) ? read_file(log) : std::string("no hook ran");
}

}  // namespace qm::test
