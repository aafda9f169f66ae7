#pragma once
// Files the program owns: replacing a file in one step, JSON-lines logs, the one policy for
// loading a store file, the one way to set a damaged file aside, the lock that processes take
// around a load-change-save, and the clean-up of saves a crash interrupted.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/files.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"

namespace qm::records {

inline constexpr mode_t kPrivateFileMode = 0600;

// How far a replacement goes before it returns: to the disk (the file and then its folder
// flushed), or only renamed into place, as a text editor saves a user's file.
enum class Flush { to_disk, rename_only };

// Replaces the file at `path` with `content` in one step: a uniquely named temporary sibling in
// the same folder is written, flushed to disk (unless `flush` says otherwise), given exactly
// `mode`, renamed over `path`, and the folder is flushed. On failure the temporary file is
// removed, the old file is untouched, and AppError Io is thrown. The folder must exist.
void atomic_replace(const std::filesystem::path& path, std::string_view content, mode_t mode = kPrivateFileMode,
                    Flush flush = Flush::to_disk);
// The same with the content written by `write` into the temporary file's descriptor (for content
// too large to be built in memory first); `write` throws AppError Io when a write fails.
void atomic_replace_with(const std::filesystem::path& path, const std::function<void(int fd)>& write, mode_t mode,
                         Flush flush = Flush::to_disk);

// The whole file, or nullopt when it does not exist. Any other failure (permissions, a folder in
// its place, a read error) throws AppError Io: an unreadable store is never taken for a missing one.
std::optional<std::string> read_store_file(const std::filesystem::path& path);

// Appends `line` and a line feed with a single write() on an O_APPEND descriptor, so lines
// appended at the same time by several threads or processes never interleave. The file is
// created with `mode` when missing. Throws AppError Io.
void append_line(const std::filesystem::path& path, std::string_view line, mode_t mode = kPrivateFileMode);

template <class T>
void append_json_line(const std::filesystem::path& path, const T& record, mode_t mode = kPrivateFileMode) {
    append_line(path, to_json(record), mode);
}

// Records of a JSON-lines text: a trailing carriage return is dropped, blank lines are skipped,
// and a line that does not read as a T is skipped, so one damaged line never hides the others.
template <class T>
std::vector<T> read_json_lines_text(std::string_view text) {
    std::vector<T> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        try {
            out.push_back(from_json<T>(line));
        } catch (const ReadError&) {
        }
    }
    return out;
}

// The records of a JSON-lines file; none when the file does not exist. Throws AppError Io.
template <class T>
std::vector<T> read_json_lines(const std::filesystem::path& path) {
    auto text = read_store_file(path);
    if (!text) return {};
    return read_json_lines_text<T>(*text);
}

// The one way a damaged file is set aside: renamed beside itself to "<name>.invalid", or, when
// an earlier copy already has that name, to "<name>.invalid-<UTC time, 20250131T235959Z>" (with
// "-2", "-3", ... after it when that is taken too). An earlier copy is never replaced, so no
// damaged file the user may still want back is ever lost. Returns the new path; the caller says
// why in the log. Throws AppError Io when the file cannot be moved.
std::filesystem::path move_aside_invalid(const std::filesystem::path& path);

// move_aside_invalid() for a store file that failed to read, with one logged warning, so that the
// next save cannot overwrite what the user may want back. Throws AppError Io when the file
// cannot be moved.
void set_aside_invalid(const std::filesystem::path& path, const ReadError& why);

// What a save does first to the file it replaces: a file there that does not read (`read` throws
// ReadError on its text) is set aside with set_aside_invalid(), so the save never writes over what
// the user may want back. A missing file is fine; one that cannot be read at all throws AppError
// Io (the save then fails and the file stays). Call it holding the file's lock.
template <class Read>
void set_aside_unless_readable(const std::filesystem::path& path, Read&& read) {
    auto text = read_store_file(path);
    if (!text) return;
    try {
        (void)read(std::string_view(*text));
    } catch (const ReadError& e) {
        set_aside_invalid(path, e);
    }
}

// True when a copy of `path` set aside by move_aside_invalid() stands beside it.
bool has_set_aside_copy(const std::filesystem::path& path);

// "<name>.lock" beside a store file: the file every process locks around its load-change-save.
std::filesystem::path store_lock_path(const std::filesystem::path& path);

// Waits for the cross-process lock of the store file at `path` and holds it while the returned
// object lives (the folder must exist; the lock file stays). Holding it from reading the file to
// writing it means no other process's save can come in between and be undone. Not re-entrant:
// never take it again while holding it. Throws AppError Io when the lock cannot be taken.
files::FileLock lock_store_file(const std::filesystem::path& path);

// The process id in a name atomic_replace() gives its temporary siblings
// (".<name>.tmp-<pid>-<count>-<hex>"); nothing for any other name.
std::optional<pid_t> interrupted_save_writer(std::string_view file_name);

// Removes the temporary siblings a save leaves when it is interrupted (the process killed between
// writing and renaming) from `folder` and from its subfolders down to `depth` levels: only names
// of atomic_replace()'s form, and only when the process that wrote one no longer runs (or the
// file is more than a day old, its process id long since reused). Links are not followed and
// every failure is skipped. Returns the paths removed.
std::vector<std::filesystem::path> sweep_interrupted_saves(const std::filesystem::path& folder, int depth = 2);

// The one loading policy for store files: a missing file gives `defaults()`; a file that fails
// to read (`read` throws ReadError) is set aside (move_aside_invalid) and gives `defaults()`; an
// I/O error reading an existing file throws AppError Io.
template <class Read, class Defaults>
auto load_store(const std::filesystem::path& path, Read&& read, Defaults&& defaults) -> decltype(defaults()) {
    auto text = read_store_file(path);
    if (!text) return defaults();
    try {
        return read(std::string_view(*text));
    } catch (const ReadError& e) {
        set_aside_invalid(path, e);
    }
    return defaults();
}

}  // namespace qm::records
