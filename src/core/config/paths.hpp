#pragma once
// Where the program's settings and data live, and the crash marker beside config.toml.
#include <filesystem>
#include <string_view>
#include <vector>

namespace qm::state {

// config.toml in the "quillmoor" folder of the user's configuration folder; creates nothing.
// Throws AppError Other "could not resolve OS config dir".
std::filesystem::path config_file_path();

// config_file_path() with the file name replaced by "last-run-panicked".
std::filesystem::path crash_marker_path();

// Takes the current panic hook and installs one that writes the crash marker first. The marker's
// path is resolved once, here, and also given to the fatal-signal handler (panic::arm_signal_marker).
void install_panic_hook();

// Creates the crash marker empty (truncating it); creates no folder; ignores every failure.
void write_crash_marker() noexcept;

// "zorvharbor/quillmoor" in the user's data folder; creates nothing.
// Throws AppError Other "could not resolve OS data dir".
std::filesystem::path program_data_dir();

// "ai" in the program's data folder, created with its parents when missing: the AI engine's
// files (its routing file is one the tamper check digests). Throws AppError Other "could not
// resolve OS local data dir", or Io.
std::filesystem::path ai_data_dir();

// The cache folder, created (with parents) on every call. Throws AppError.
std::filesystem::path app_cache_dir();

// The sync state folder, created only when nothing stands at its path. Throws AppError.
std::filesystem::path sync_state_dir();

// Appends "[ms][pid=N] message\n" to updater.log when QVX_UPDATER_TRACE turns tracing on;
// every failure is silent.
void updater_trace_log(std::string_view message) noexcept;

// The program's own folders, where its files are saved: config.toml's folder and the data folder
// (caches, queues and logs are inside it). Resolves only; creates nothing. Throws AppError Other
// when a base folder cannot be resolved.
std::vector<std::filesystem::path> program_folders();

// Removes from the program's folders (and two levels of their subfolders) the temporary files of
// saves that an earlier run did not finish (records::sweep_interrupted_saves), and logs how many
// went. Meant for start-up; every failure is silent.
void sweep_interrupted_saves() noexcept;

}  // namespace qm::state
