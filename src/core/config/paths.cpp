/*
 * Builds the paths of the program's settings, data and cache from the OS base folders, and does
 * the best-effort file work around crashes, tracing and start-up. A path function throws when its
 * base folder cannot be resolved. The noexcept functions catch everything, since an exception
 * leaving one would end the process. No path is kept here between calls, except the marker path
 * that the panic hook captures when it is installed.
 */
#include "core/config/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::state {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoConfigDir = "could not resolve OS config dir";
constexpr const char* kNoDataDir = "could not resolve OS data dir";

// The spellings are compared exactly after trimming, so " on " enables tracing while "True" and
// "0" leave it off, as does an unset variable.
bool updater_trace_enabled() {
    auto value = env::get_utf8("QVX_UPDATER_TRACE");
    if (!value) return false;
    auto v = utf8::trim_white_space(*value);
    return v == "1" || v == "true" || v == "TRUE" || v == "yes" || v == "YES" || v == "on" || v == "ON";
}

// Creates or truncates; never creates a folder; every failure is ignored.
void create_empty_file(const std::string& path) noexcept {
    // O_CLOEXEC keeps the descriptor from leaking into a program another thread may start before
    // the close.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

}  // namespace

fs::path config_file_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other(kNoConfigDir);
    return *base / "quillmoor" / "config.toml";
}

fs::path crash_marker_path() { return config_file_path().replace_filename("last-run-panicked"); }

void install_panic_hook() {
    // Resolved once, now: a panic may come when resolving folders no longer can, and the signal
    // handler may only open and close a path it was given.
    std::optional<std::string> marker;
    try {
        // On failure the marker stays empty: the hook is still installed, but then only calls the
        // previous one.
        marker = crash_marker_path().string();
    } catch (...) {
    }
    if (marker) panic::arm_signal_marker(*marker);
    auto previous = panic::take_hook();
    // The lambda holds its own copy of the marker path, because it outlives this function. The
    // marker is written before the previous hook runs, in case that one does not return.
    panic::set_hook([previous = std::move(previous), marker](const panic::PanicInfo& info) {
        if (marker) create_empty_file(*marker);
        previous(info);
    });
}

// Unlike the installed hook, this resolves the path at the time of the call.
void write_crash_marker() noexcept {
    try {
        create_empty_file(crash_marker_path().string());
    } catch (...) {
    }
}

fs::path program_data_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other(kNoDataDir);
    return *base / "zorvharbor" / "quillmoor";
}

fs::path ai_data_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other("could not resolve OS local data dir");
    // Repeats the folders of program_data_dir() to keep its own error text, so a change to one
    // path must be made in both.
    fs::path dir = *base / "zorvharbor" / "quillmoor" / "ai";
    create_folder_if_absent(dir);
    return dir;
}

fs::path app_cache_dir() {
    fs::path dir = program_data_dir() / "cache";
    create_folder_all(dir);
    return dir;
}

fs::path sync_state_dir() {
    fs::path dir = program_data_dir() / "sync";
    // Whatever stands there already (even a file) is left for the callers to trip over.
    create_folder_if_absent(dir);
    return dir;
}

void updater_trace_log(std::string_view message) noexcept {
    try {
        // Tested first, so that with tracing off no folder or file is created.
        if (!updater_trace_enabled()) return;
        fs::path dir = program_data_dir();
        try {
            create_folder_all(dir);
        } catch (const AppError&) {
            return;
        }
        int fd = ::open((dir / "updater.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
        // A clock set before 1970 gives a negative count, which is written as 0 instead of
        // wrapping to a huge unsigned number. With 1500 ms, pid 42 and message "start" the line is
        // "[1500][pid=42] start".
        std::string line = fmt::format("[{}][pid={}] {}\n", ms < 0 ? std::uint64_t{0} : std::uint64_t(ms),
                                       ::getpid(), message);
        // One write call: an O_APPEND write lands whole after whatever other writers added.
        ssize_t ignored = ::write(fd, line.data(), line.size());
        (void)ignored;
        ::close(fd);
    } catch (...) {
    }
}

std::vector<fs::path> program_folders() { return {config_file_path().parent_path(), program_data_dir()}; }

void sweep_interrupted_saves() noexcept {
    try {
        std::size_t removed = 0;
        // Both folders are resolved before the first is swept, so a missing base folder means
        // nothing is removed.
        for (const fs::path& folder : program_folders()) removed += records::sweep_interrupted_saves(folder).size();
        if (removed > 0)
            log::logger("quillmoor_lib::state").info("removed {} temporary file(s) of saves an earlier run left unfinished",
                                                     removed);
    } catch (...) {
    }
}

}  // namespace qm::state
