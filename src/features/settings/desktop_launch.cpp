#include "features/settings/desktop_launch.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/error/app_error.hpp"
#include "features/repo/files/repo_files.hpp"

extern char** environ;

namespace qm::settings {
namespace fs = std::filesystem;

std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: the program neither shares our terminal nor ends with our group.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // glibc reports a failed exec (missing, not executable) as the result of posix_spawnp.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(rc);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

const std::vector<std::string>& terminal_candidates() {
    static const std::vector<std::string> names = {"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"};
    return names;
}

void open_terminal_in(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) throw AppError::invalid("not a directory: " + folder);
    // The absolute spelling: a relative folder that looks like an option can never reach a
    // terminal's argument parser as one.
    const std::string absolute = fs::canonical(folder, ec).string();
    if (ec) throw AppError::io_errno(ec.value());
    for (const auto& program : terminal_candidates()) {
        if (launch_detached(program, {"--working-directory", absolute})) return;
    }
    throw AppError::other(
        "No terminal could be started. Install one of x-terminal-emulator, gnome-terminal, konsole or xterm.");
}

void reveal_in_file_manager(const std::string& repo, const std::string& file) {
    fs::path resolved = repo_files::resolve_repo_relative_path(repo, file);
    fs::path folder = resolved.has_relative_path() ? resolved.parent_path() : resolved;
    if (folder.empty()) folder = resolved;
    if (auto started = launch_detached("xdg-open", {folder.string()}); !started)
        throw AppError::io_errno(started.error());
}

}  // namespace qm::settings
