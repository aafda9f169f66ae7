/*
 * Opens a terminal or the file manager on a folder and turns a failed start into an AppError.
 * open_terminal_in checks the folder, makes it absolute and leaves the choice among the candidates
 * to terminal::open_in. reveal_in_file_manager reduces a repository file to its folder and starts
 * xdg-open through launch_detached.
 */
#include "features/settings/desktop_launch.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/terminal.hpp"
#include "features/repo/files/repo_files.hpp"

namespace qm::settings {
namespace fs = std::filesystem;

std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args) {
    process::Command child;
    child.program = program;
    child.args = args;
    if (auto started = process::start_detached(child); !started) return std::unexpected(started.error().code);
    return {};
}

const std::vector<std::string>& terminal_candidates() {
    static const std::vector<std::string> names = {"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"};
    return names;
}

void open_terminal_in(const std::string& folder) {
    // With an error_code, a folder that cannot be examined counts as "not a directory" instead of
    // raising a filesystem exception.
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) throw AppError::invalid("not a directory: " + folder);
    // The absolute spelling: a relative folder that looks like an option can never reach a
    // terminal's argument parser as one.
    const fs::path absolute = fs::canonical(folder, ec);
    // The folder can vanish between the check above and this resolution.
    if (ec) throw AppError::io_errno(ec.value());
    auto opened = terminal::open_in(absolute, terminal_candidates());
    if (opened) return;
    if (opened.error().empty())
        throw AppError::other(
            "No terminal could be started. Install one of x-terminal-emulator, gnome-terminal, konsole or xterm.");
    throw AppError::other("No terminal opened: " + terminal::failure_text(opened.error()) + ".");
}

void reveal_in_file_manager(const std::string& repo, const std::string& file) {
    fs::path resolved = repo_files::resolve_repo_relative_path(repo, file);
    // "/r/src/a.c" gives "/r/src"; the root has nothing below it to strip and stays itself.
    fs::path folder = resolved.has_relative_path() ? resolved.parent_path() : resolved;
    // A single relative name has an empty parent, which would leave xdg-open without a folder.
    if (folder.empty()) folder = resolved;
    if (auto started = launch_detached("xdg-open", {folder.string()}); !started)
        throw AppError::io_errno(started.error());
}

}  // namespace qm::settings
