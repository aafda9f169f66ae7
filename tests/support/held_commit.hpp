#pragma once
// A commit held by its pre-commit hook, for tests that end the program while it holds the
// repository's index: the hook tells when it has started, then waits, then leaves a mark that
// shows it went on. Real git builds the repository.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "process_state.hpp"
#include "temp_env.hpp"

namespace qm::test {

// The names git and this program make beside the index while they hold it.
inline std::vector<std::string> lock_files(const std::filesystem::path& git_dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(git_dir))
        if (entry.path().filename().string().starts_with("index.lock")) found.push_back(entry.path().filename().string());
    return found;
}

// A repository with a change staged and a pre-commit hook that tells it started (its process id
// in `started`), waits, and then leaves `after`: the commit holds the index until the hook ends.
// `hook_prologue` runs first (a trap, say).
struct HeldCommit {
    std::filesystem::path started, after;
    std::unique_ptr<GitRepo> repo;

    HeldCommit(const std::filesystem::path& root, const std::string& hook_prologue = "") {
        repo = std::make_unique<GitRepo>(root / "repo");
        started = root / "started";
        after = root / "after";
        repo->commit_file("f.txt", "one\n", "one");
        repo->write("f.txt", "one\ntwo\n");
        repo->git({"add", "f.txt"});
        const std::filesystem::path hook = repo->path() / ".git/hooks/pre-commit";
        write_file(hook, "#!/bin/sh\n" + hook_prologue + "\necho $$ > '" + started.string() + ".part'\nmv '" +
                             started.string() + ".part' '" + started.string() + "'\nsleep 3\necho done > '" +
                             after.string() + "'\n");
        ::chmod(hook.c_str(), 0755);
    }

    std::filesystem::path git_dir() const { return repo->path() / ".git"; }

    // The hook's process group once the hook has started; 0 when it did not start in time.
    pid_t hook_group() const {
        if (!eventually([&] { return std::filesystem::exists(started); })) return 0;
        return ::getpgid(static_cast<pid_t>(std::stol(read_file(started))));
    }

    // What must hold once the driver has ended: no lock left, the hook's group gone without its
    // last step, the commit not made, and git free to status and commit.
    void expect_free_after_ending(pid_t group) const {
        EXPECT_EQ(lock_files(git_dir()), std::vector<std::string>{});
        EXPECT_TRUE(eventually([&] { return !group_alive(group); })) << "the hook's process group still runs";
        EXPECT_FALSE(std::filesystem::exists(after)) << "the hook went on past the end";
        EXPECT_EQ(repo->git({"rev-list", "--count", "HEAD"}), "1\n");
        std::filesystem::remove(repo->path() / ".git/hooks/pre-commit");
        const CommandResult status = run_command({"git", "status", "--porcelain"}, repo->path());
        EXPECT_EQ(status.exit_code, 0) << status.err;
        EXPECT_EQ(status.out, "M  f.txt\n");
        const CommandResult commit = run_command({"git", "commit", "-q", "-m", "two"}, repo->path());
        EXPECT_EQ(commit.exit_code, 0) << commit.err;
    }
};

}  // namespace qm::test
