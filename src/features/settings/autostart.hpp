#pragma once
// The XDG autostart entry that starts the program in the tray at sign-in: where it lives, the
// exact text written there, and how an existing entry is judged. Failures are plain texts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::settings {

// "quillmoor.desktop" in the "autostart" folder of the OS configuration folder; checks and
// creates nothing. Fails with "The XDG config directory is unavailable.".
std::expected<std::filesystem::path, std::string> autostart_entry_path();

// False when a line, trimmed, is exactly "X-GNOME-Autostart-enabled=false" or "Hidden=true"
// (case-sensitive, in any group); every other entry is enabled.
bool autostart_entry_enabled(std::string_view text);

// $APPIMAGE when it is an absolute path naming an existing regular file, else the running
// program's own path; fails with the system's error text when that cannot be read.
std::expected<std::filesystem::path, std::string> autostart_exec_path();

// The complete entry text for `program`, its path quoted for the Exec key. Fails with "The
// application path is not valid UTF-8." or "The application path contains a control character.".
std::expected<std::string, std::string> write_autostart_entry(const std::filesystem::path& program);

// The two steps of the autostart switch and its report, on the entry's real file:
// enabling writes the entry through a "quillmoor.partial" sibling and one rename; disabling
// removes the file (a missing one is fine); the status of a missing entry is false. Failures are
// the texts above or the system's error text.
std::expected<void, std::string> autostart_set_enabled(bool enabled);
std::expected<bool, std::string> autostart_status_read();

}  // namespace qm::settings
