#pragma once
// Builds real Git repositories for tests with the git executable.
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

struct CommandResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell) in a folder through the program's own runner
// (core/platform/process); captures both outputs. The exit code of a child a signal ended is
// 128 plus the signal; a program that cannot be started throws.
CommandResult run_command(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {},
                          const std::string& stdin_text = {});

class GitRepo {
public:
    // Runs `git init` (with branch "main") in path, with a fixed identity for commits.
    explicit GitRepo(std::filesystem::path path, bool bare = false);
    // A repository git already made there (a linked work tree, a clone): nothing is run.
    struct Existing {};
    GitRepo(std::filesystem::path path, Existing) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    // Runs git with the arguments inside the repository; throws when it fails.
    std::string git(const std::vector<std::string>& args) const;
    CommandResult git_result(const std::vector<std::string>& args) const;
    void write(const std::string& rel, const std::string& content) const;
    // Writes the file, stages it and commits it; returns the new commit id.
    std::string commit_file(const std::string& rel, const std::string& content, const std::string& message) const;

    // Makes a history of `count` commits on main, in a repository that has none yet, in one
    // `git fast-import` run (fast for long histories): each changes n.txt to a longer text.
    void import_commits(int count) const;

    // Sets every folder of the working tree (the Git folder aside) an hour back, so that none is
    // as new as the index a following git command writes: git's untracked cache then records
    // them as settled, as it does any folder not changed in the very instant of a status.
    void settle_folders() const;

private:
    std::filesystem::path path_;
};

}  // namespace qm::test
