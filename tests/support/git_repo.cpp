/*
 * Runs commands for test fixtures and builds Git repositories with them. Most GitRepo steps go
 * through git(), which throws on failure and relies on git_result() to wait out a busy index; that
 * in turn uses run_command(). import_commits() calls run_command() directly, and settle_folders()
 * changes folder times without running git.
 */
#include "git_repo.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/platform/process.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace fs = std::filesystem;

// A non-zero exit is a normal result here, left for the caller to judge. It throws only when argv
// is empty or the runner itself reports an error.
CommandResult run_command(const std::vector<std::string>& argv, const fs::path& cwd, const std::string& stdin_text) {
    if (argv.empty()) throw std::runtime_error("run_command: no program given");
    process::Command command;
    command.program = argv[0];
    command.args.assign(argv.begin() + 1, argv.end());
    if (!cwd.empty()) command.cwd = cwd;
    // Always a pipe: an empty text closes the child's standard input at once.
    command.input = stdin_text;
    auto ran = process::run(command);
    if (!ran) {
        const char* what = ran.error().stage == process::Error::Stage::Start ? "cannot start " : "lost track of ";
        throw std::runtime_error(what + argv[0] + ": " + std::strerror(ran.error().code));
    }
    CommandResult r;
    r.out = std::move(ran->out);
    r.err = std::move(ran->err);
    // A signal counts as the shell would report it.
    r.exit_code = ran->exit_code ? *ran->exit_code : 128 + ran->signal.value_or(0);
    return r;
}

GitRepo::GitRepo(fs::path path, bool bare) : path_(std::move(path)) {
    // The folder must exist first, since git runs with it as its working folder.
    fs::create_directories(path_);
    std::vector<std::string> init{"init", "-q", "-b", "main"};
    if (bare) init.push_back("--bare");
    git(init);
    // Set in the repository itself, so commits work without a user-wide identity and never wait
    // for a signing key.
    if (!bare) {
        git({"config", "user.name", "Test User"});
        git({"config", "user.email", "test@example.com"});
        git({"config", "commit.gpgsign", "false"});
    }
}

CommandResult GitRepo::git_result(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    // A program under test may hold the index lock for a moment (staging, a commit, libgit2's
    // own index write); git then stops before changing anything, so the step is tried again as
    // a user would.
    for (int attempt = 0;; ++attempt) {
        auto r = run_command(argv, path_);
        // Both signs are needed, so other failures return at once. Attempts 0 to 50 make 51 runs
        // with 50 pauses, about five seconds of waiting at most.
        if (r.exit_code != 128 || r.err.find("index.lock") == std::string::npos || attempt == 50) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string GitRepo::git(const std::vector<std::string>& args) const {
    auto r = git_result(args);
    if (r.exit_code != 0) {
        std::string line;
        for (const auto& a : args) line += " " + a;
        throw std::runtime_error("git" + line + " failed: " + r.err);
    }
    return r.out;
}

void GitRepo::write(const std::string& rel, const std::string& content) const { write_file(path_ / rel, content); }

// Content equal to what is already committed leaves nothing to commit, so git() throws. Anything
// staged earlier goes into the same commit.
std::string GitRepo::commit_file(const std::string& rel, const std::string& content, const std::string& message) const {
    write(rel, content);
    // The "--" keeps a name that starts with a dash from being read as an option.
    git({"add", "--", rel});
    git({"commit", "-q", "-m", message});
    auto head = git({"rev-parse", "HEAD"});
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.pop_back();
    return head;
}

void GitRepo::settle_folders() const {
    // UTIME_OMIT leaves the access time alone; only the modification time moves. The root is set
    // separately because the iterator does not yield it.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
    for (auto it = std::filesystem::recursive_directory_iterator(path_); it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        // is_directory() follows links, so links are ruled out; otherwise the target's time would
        // change.
        if (it->is_directory() && !it->is_symlink()) ::utimensat(AT_FDCWD, it->path().c_str(), times, 0);
    }
}

void GitRepo::import_commits(int count) const {
    std::string stream;
    for (int i = 0; i < count; ++i) {
        // Commit 0 has 200 letters and a newline ("data 201"), commit 1 has one more ("data 202").
        // fast-import reads exactly that many bytes, so the sizes must match the text.
        const std::string text = std::string(200 + i, 'x') + "\n";
        const std::string message = "c" + std::to_string(i) + "\n";
        stream += "commit refs/heads/main\ncommitter Tess <t@example.com> " + std::to_string(1700000000 + i) +
                  " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "M 100644 inline n.txt\ndata " +
                  std::to_string(text.size()) + "\n" + text + "\n";
    }
    const CommandResult r = run_command({"git", "fast-import", "--quiet"}, path_, stream);
    if (r.exit_code != 0) throw std::runtime_error("git fast-import failed: " + r.err);
}

}  // namespace qm::test
