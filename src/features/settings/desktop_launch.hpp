#pragma once
// Starting desktop programs that outlive the call: a terminal in a repository's folder and the
// file manager on a folder. They are started with argument lists (never a shell line) and not
// waited for; a thread collects each one when it ends. A terminal that ends at once with a
// failure has not opened, and says so.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::settings {

// Starts `program` (looked up on PATH) with `args`. The errno of the failed start otherwise.
std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args);

// The terminals tried, in order, each told the folder its own way.
const std::vector<std::string>& terminal_candidates();

// Opens a terminal in `folder`. Throws AppError Invalid "not a directory: {}" when `folder` is not
// an existing folder, AppError Other "No terminal could be started. Install one of
// x-terminal-emulator, gnome-terminal, konsole or xterm." when none of the candidates is
// installed, and AppError Other "No terminal opened: {}." naming each one found and how it
// failed (for example "xterm ended at once with exit code 1: ...") when none stayed open.
void open_terminal_in(const std::string& folder);

// Opens the file manager on the folder that holds `file` inside the repository `repo` (the
// repository's own parent for an empty `file` or "."). Throws the errors of the repository path
// resolution, or AppError Io when "xdg-open" cannot be started.
void reveal_in_file_manager(const std::string& repo, const std::string& file);

}  // namespace qm::settings
