#pragma once
// The one store layer of the developer toolbox: every toolbox file ("toolbox-" and its logical
// name, such as "toolbox-trackers.json", in the program's configuration folder) is found by
// toolbox_store_path, read by toolbox_store_load and written by toolbox_store_save or
// toolbox_store_update.
//
// - A file is written whole, two-space indented, to a uniquely named sibling that is renamed over
//   it (mode 0600), so a reader never sees half of a save and a failed save leaves the file as it
//   was.
// - A file that does not read as its record is moved aside once ("<name>.invalid", see
//   records::move_aside_invalid) before any save could replace it, and reads as the empty record.
// - toolbox_store_update holds the file's lock (this process's turn and the cross-process lock
//   beside the file) from the load through the save, so two changes of the same file, in one
//   process or in two, never drop one another.
// Each file is kept by a records::SharedStore of its own, read again whenever another process has
// replaced the file.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::toolbox {

// The path of the store file of `file_name` (a logical name such as "education.json"):
// "toolbox-<file_name>" in the "quillmoor" folder of the configuration folder, which is created
// when missing. When no file of that name exists, an older "z9i_<file_name>" there is moved to
// it (never over a file that appeared meanwhile). Throws AppError Other "could not resolve OS
// config dir", or Io (the folder, the move).
std::filesystem::path toolbox_store_path(std::string_view file_name);

namespace store_detail {

// The SharedStore of the file at `path` for records of type T, made on first use and kept for
// the life of the process (tasks may still use it while the process ends).
template <class T>
records::SharedStore<T>& shared_at(const std::filesystem::path& path) {
    static std::mutex guard;
    static auto* stores = new std::map<std::filesystem::path, std::unique_ptr<records::SharedStore<T>>>();
    std::lock_guard lock(guard);
    auto& slot = (*stores)[path];
    if (!slot) slot = std::make_unique<records::SharedStore<T>>();
    return *slot;
}

// The record the file holds: T{} when it is missing, T{} after setting a damaged file aside.
// Throws AppError Io when the file exists but cannot be read (or set aside).
template <class T>
T read(const std::filesystem::path& path) {
    return records::load_store(
        path, [](std::string_view text) { return records::from_json<T>(text); }, [] { return T{}; });
}

template <class T>
void write(const std::filesystem::path& path, const T& value) {
    records::save_json_store(path, value);
}

}  // namespace store_detail

// The record stored at `path` (from toolbox_store_path): the empty record when the file is
// missing, cannot be read or does not parse. Never throws.
template <class T>
T toolbox_store_load(const std::filesystem::path& path) {
    try {
        return store_detail::shared_at<T>(path)
            .current(path, [&] { return store_detail::read<T>(path); })
            .copy();
    } catch (const AppError&) {
        return T{};
    }
}

// Writes `value` as the whole record at `path`, under the file's lock; a damaged file there is
// first set aside. Throws AppError: Json (serialising), Io (the lock, an existing file that
// cannot be read, the write or the rename); the file is then unchanged.
template <class T>
void toolbox_store_save(const std::filesystem::path& path, const T& value) {
    store_detail::shared_at<T>(path).change(
        path, [&] { return store_detail::read<T>(path); }, [&](T& stored) { stored = value; },
        [&](const T& next) { store_detail::write(path, next); });
}

// Load, change and save of the store file of `file_name` as one step under the file's lock:
// `change(T&)` edits the record as the file holds it now (it may answer false: nothing changed,
// nothing is written). Returns the record as saved. Throws what toolbox_store_path and
// toolbox_store_save throw, and what `change` throws; the file is then unchanged.
template <class T, class Change>
T toolbox_store_update(std::string_view file_name, Change&& change) {
    const std::filesystem::path path = toolbox_store_path(file_name);
    return store_detail::shared_at<T>(path).change(
        path, [&] { return store_detail::read<T>(path); }, std::forward<Change>(change),
        [&](const T& next) { store_detail::write(path, next); });
}

}  // namespace qm::toolbox
