#pragma once
// Opening a terminal emulator in a folder. Each terminal is told the folder in its own way (its
// option for the working folder where it has one) and also starts in it, since xterm and others
// have no such option and refuse one they do not know. A terminal that ends at once with a
// failure (a bad option, no display) has not opened: that is reported with what it printed,
// never taken for a terminal the user now sees.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::terminal {

// How long a terminal has to fail before it counts as opened.
inline constexpr std::chrono::milliseconds kFailWindow{1500};

// A terminal that was found but did not open.
struct Failure {
    std::string name;    // as tried, e.g. "xterm"
    std::string reason;  // e.g. "ended at once with exit code 1: xterm: Xt error: Can't open display"
};

// The arguments that make the terminal `name` (its file name) open in `folder`; none for a
// terminal that only starts where it is started.
std::vector<std::string> folder_arguments(const std::string& name, const std::string& folder);

// The terminal a name on PATH stands for: "x-terminal-emulator" (or any link) is followed to the
// program it names, a Debian ".wrapper" taken off; other names as they are.
std::string resolved_name(const std::string& name, const std::filesystem::path& found);

// Tries `candidates` in order, each looked up on the PATH its child gets (see
// process::child_search_path): the first that is still running after kFailWindow, or that ended
// in it with exit code 0 (a client that handed the window to its server), has opened; its name
// comes back. Otherwise the failures of the ones found and started, in order; empty when none of
// them is installed.
std::expected<std::string, std::vector<Failure>> open_in(const std::filesystem::path& folder,
                                                         const std::vector<std::string>& candidates);

// The failures as one sentence: "xterm ended at once with exit code 1: ..." joined by "; ".
std::string failure_text(const std::vector<Failure>& failures);

}  // namespace qm::terminal
