/*
 * Checks that a folder is a repository and runs Git in it, turning failures into what each caller
 * needs. Running a command and writing a key report failures as AppError, reading a key answers
 * nothing, and removing a key swallows them. The configuration functions do not check the folder
 * themselves.
 */
#include "features/advanced/maintenance/repo_git.hpp"

#include <sys/stat.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::advanced {

void require_git_folder(const std::string& repo) {
    struct stat st {};
    const std::string dot_git = repo + (repo.ends_with('/') ? ".git" : "/.git");
    // An empty path would otherwise test "/.git" at the root of the file system.
    if (repo.empty() || ::stat(dot_git.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        throw AppError::repo_not_found(repo);
}

git::GitOutput run_repo_git(const std::string& repo, const std::vector<std::string>& args) {
    try {
        return git::run_git(repo, args);
    } catch (const AppError& e) {
        // Only the Io kind is reworded; any other AppError goes on with its own kind.
        if (e.kind() == ErrorKind::Io) throw AppError::other("git spawn failed: " + e.payload());
        throw;
    }
}

namespace {

// The trimmed standard output of `git config <args>`; nothing when Git fails or prints blanks.
std::optional<std::string> config_value(const std::string& repo, const std::vector<std::string>& args) {
    // An unset key makes Git exit with a nonzero status, so it gives the same answer as a failure
    // to start.
    try {
        git::GitOutput out = git::run_git(repo, args);
        if (out.exit_code != 0) return std::nullopt;
        std::string_view value = utf8::trim_white_space(out.stdout);
        if (value.empty()) return std::nullopt;
        return std::string(value);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> git_config_local_get(const std::string& repo, const std::string& key) {
    return config_value(repo, {"config", "--local", key});
}

// Without "--local", Git looks through all its configuration levels and the most specific one
// wins.
std::optional<std::string> git_config_effective_get(const std::string& repo, const std::string& key) {
    return config_value(repo, {"config", key});
}

void git_config_local_set(const std::string& repo, const std::string& key, const std::string& value) {
    git::GitOutput out;
    try {
        // The "--" ends the options, so a value such as "-1" is stored and not read as a flag.
        out = git::run_git(repo, {"config", "--local", "--", key, value});
    } catch (const AppError& e) {
        throw AppError::other("git config write failed: " + e.payload());
    }
    if (out.exit_code != 0) throw AppError::other("git config write failed: " + out.stderr);
}

// Catching everything matters here: an exception that left a noexcept function would end the
// process.
void git_config_local_unset(const std::string& repo, const std::string& key) noexcept {
    try {
        (void)git::run_git(repo, {"config", "--local", "--unset", "--", key});
    } catch (...) {
    }
}

}  // namespace qm::advanced
