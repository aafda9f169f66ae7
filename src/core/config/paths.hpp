#pragma once
// Where the program's settings and data live, and the crash marker beside config.toml.
#include <filesystem>
#include <string_view>

namespace qm::state {

// config.toml in the "quillmoor" folder of the user's configuration folder; creates nothing.
// Throws AppError Other "could not resolve OS config dir".
std::filesystem::path config_file_path();

// config_file_path() with the file name replaced by "last-run-panicked".
std::filesystem::path crash_marker_path();

// Takes the current panic hook and installs one that writes the crash marker first.
void install_panic_hook();

// Creates the crash marker empty (truncating it); creates no folder; ignores every failure.
void write_crash_marker() noexcept;

// "zorvharbor/quillmoor" in the user's data folder; creates nothing.
// Throws AppError Other "could not resolve OS data dir".
std::filesystem::path program_data_dir();

// The cache folder, created (with parents) on every call. Throws AppError.
std::filesystem::path app_cache_dir();

// The sync state folder, created only when nothing stands at its path. Throws AppError.
std::filesystem::path sync_state_dir();

// Appends "[ms][pid=N] message\n" to updater.log when QVX_UPDATER_TRACE turns tracing on;
// every failure is silent.
void updater_trace_log(std::string_view message) noexcept;

}  // namespace qm::state
