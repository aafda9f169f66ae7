#pragma once
// The one store template: a process-wide value, loaded once on first use before any caller sees
// it, guarded by one reader-writer lock, and saved whole through a uniquely named temporary
// sibling renamed over its file.
//
// The file is used in turns: a first load and each save run one at a time, and a save writes the
// value as it is once its turn has come, so the file is never older than the change that asked
// for the save, is never written by two saves at once, and a slow first load can never put an
// older value in place of one a save has just stored. Two ways of saving, after how the callers
// change the value:
//   - change it under `lock` held for writing, then save_copy(): the copy is taken under the
//     read lock in the save's turn (for a file no other process writes);
//   - replace() or change(): the new value is written first and becomes the value only once the
//     file holds it (settings files, whose load may fail and is then tried again).
// Writers that save while they still hold `lock` for writing (writing(): the workspace store,
// offline queue, bandwidth history, metadata index) are already ordered by that lock.
//
// What a damaged file means is each store's own choice, made in the load function it passes:
// records::load_store() moves it aside once (records::move_aside_invalid, "<name>.invalid" or a
// name of its own when that is taken), a settings file refuses to load until it is fixed; no store
// ever writes over such a file without moving it aside first.
//
// Other processes (a second window, quillmoor-invoke) keep their own copy of the same file. The
// functions that take the file's path keep them from undoing one another: each compares the
// file's stamp (files::FileStamp) with the version the value came from and loads the file again
// when another process (or another store object) has replaced it since, and the ones that change
// the value hold the file's cross-process lock (records::lock_store_file) from that comparison to
// their write, so a change is always made to the newest file and no other save comes in between.
// Stores that other processes may write use those: current(), change(path, ...),
// replace(path, ...) and writing().
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/records/store_access.hpp"

namespace qm::records {

// Writes `value` as two-space indented JSON over `path` in one step (records::atomic_replace,
// `mode`, private by default). Throws AppError: Json when serialising fails, Io when writing or
// moving fails.
template <class T>
void save_json_store(const std::filesystem::path& path, const T& value, mode_t mode = kPrivateFileMode) {
    std::string text;
    try {
        text = to_json(value, {.pretty = true});
    } catch (const WriteError& e) {
        throw AppError::json(e.what());
    }
    atomic_replace(path, text, mode);
}

// Writes a copy of `value`, taken under `lock` once `turn` is free, as pretty JSON to `path` (a
// sibling replaced over it). Throws save_json_store's AppError.
template <class T>
void save_store_copy(const std::filesystem::path& path, std::mutex& turn, std::shared_mutex& lock, const T& value) {
    std::lock_guard order(turn);
    T copy;
    {
        std::shared_lock read(lock);
        copy = value;
    }
    save_json_store(path, copy);
}

template <class T>
class SharedStore {
public:
    std::shared_mutex lock;  // guards `value`
    T value;

    // Runs `load` (which returns the T to start from) on the first call only; every caller
    // returns after it has finished. A load that throws keeps nothing: its error reaches the
    // caller and the next call loads again.
    template <class Load>
    SharedStore& loaded(Load&& load) {
        if (loaded_.load(std::memory_order_acquire)) return *this;
        std::lock_guard turn(turn_);
        load_in_turn(std::forward<Load>(load));
        return *this;
    }

    // A copy of the value, taken under the read lock.
    T copy() {
        std::shared_lock read(lock);
        return value;
    }

    // Calls `write(copy)` in this save's turn, with a copy of the value taken under the read lock
    // once that turn has come. Passes on what `write` throws.
    template <class Write>
    void save_copy_with(Write&& write) {
        std::lock_guard turn(turn_);
        std::forward<Write>(write)(copy());
    }

    // save_copy_with(save_json_store to `path`).
    void save_copy(const std::filesystem::path& path) {
        save_copy_with([&](const T& snapshot) { save_json_store(path, snapshot); });
    }

    // In one turn: `write(fresh)`, then `fresh` becomes the value (the store counts as loaded).
    // When `write` throws, the value stays as it was.
    template <class Write>
    void replace(const T& fresh, Write&& write) {
        std::lock_guard turn(turn_);
        std::forward<Write>(write)(fresh);
        set_in_turn(fresh);
    }

    // Load (with `load` when not loaded yet), change and save as one turn, so no other save can
    // come in between: `apply` changes a copy, `write` saves it, and only then is it the value.
    // Returns the saved value. When `apply` or `write` throws, the value stays as it was (a load
    // made on the way is kept).
    template <class Load, class Apply, class Write>
    T change(Load&& load, Apply&& apply, Write&& write) {
        std::lock_guard turn(turn_);
        load_in_turn(std::forward<Load>(load));
        T next = copy();
        std::forward<Apply>(apply)(next);
        std::forward<Write>(write)(std::as_const(next));
        set_in_turn(next);
        return next;
    }

    // ---- A store file that other processes (or other store objects) write too ----

    // True once a load or a save has given the store its value.
    bool is_loaded() const { return loaded_.load(std::memory_order_acquire); }

    // loaded(), and loaded again whenever the file at `path` has changed since the value was read
    // or saved here. A load holds the file's lock when it can be had (reading alone does not need
    // it). A first load passes on what `load` throws; a later one that throws AppError keeps the
    // value (a save then meets the same trouble and reports it) and is tried again next time.
    template <class Load>
    SharedStore& current(const std::filesystem::path& path, Load&& load) {
        if (loaded_.load(std::memory_order_acquire) && up_to_date(path)) return *this;
        std::lock_guard turn(turn_);
        std::optional<files::FileLock> file;
        try {
            file.emplace(lock_store_file(path));
        } catch (const AppError&) {
        }
        refresh_in_turn(path, std::forward<Load>(load));
        return *this;
    }

    // current() for a store whose folder may be missing: `path_of` throws AppError when there is
    // none, and the store then lives on in this process as its first load (`first`) left it.
    // `first` gives the first value, `newest` each reload after another process saved.
    template <class PathOf, class First, class Newest>
    SharedStore& current_or_first(PathOf&& path_of, First&& first, Newest&& newest) {
        std::filesystem::path path;
        try {
            path = path_of();
        } catch (const AppError&) {
            return loaded(std::forward<First>(first));
        }
        return current(path, std::forward<Newest>(newest));
    }

    // change(), holding the file's lock from the load to the write, the value first loaded again
    // when the file is newer than it: the change is made to what the file holds now. `apply` may
    // answer a bool: false means it changed nothing, and nothing is written. Throws AppError Io
    // when the lock cannot be taken, and what `load`, `apply` or `write` throw (the value then
    // stays as the last load or save left it).
    template <class Load, class Apply, class Write>
    T change(const std::filesystem::path& path, Load&& load, Apply&& apply, Write&& write) {
        std::lock_guard turn(turn_);
        files::FileLock file = lock_store_file(path);
        refresh_in_turn(path, std::forward<Load>(load));
        T next = copy();
        if constexpr (std::is_same_v<std::invoke_result_t<Apply&, T&>, bool>) {
            if (!apply(next)) return next;
        } else {
            apply(next);
        }
        std::forward<Write>(write)(std::as_const(next));
        set_in_turn(next, &path);
        return next;
    }

    // replace(), holding the file's lock while `write` runs. Throws AppError Io when the lock
    // cannot be taken, and what `write` throws (the value then stays as it was).
    template <class Write>
    void replace(const std::filesystem::path& path, const T& fresh, Write&& write) {
        std::lock_guard turn(turn_);
        files::FileLock file = lock_store_file(path);
        std::forward<Write>(write)(fresh);
        set_in_turn(fresh, &path);
    }

    // For writers that change `value` in place and save it before they let go: this store's turn,
    // the file's lock and the write lock of `value`, held while the returned object lives, the
    // value first loaded again when the file is newer than it. Throws AppError Io when the lock
    // cannot be taken, and what `load` throws.
    template <class Load>
    StoreWriteAccess writing(const std::filesystem::path& path, Load&& load) {
        std::unique_lock turn(turn_);
        files::FileLock file = lock_store_file(path);
        refresh_in_turn(path, std::forward<Load>(load));
        std::unique_lock write(lock);
        return StoreWriteAccess(std::move(turn), std::move(file), std::move(write), &seen_, path);
    }

    // Back to the empty value, loaded again at the next use (tests only).
    void forget() {
        std::lock_guard turn(turn_);
        std::unique_lock write(lock);
        value = T{};
        seen_.reset();
        loaded_.store(false, std::memory_order_release);
    }

private:
    // The file's stamp now; nothing when it cannot be looked at.
    static std::optional<files::FileStamp> stamp_of(const std::filesystem::path& path) {
        auto stamp = files::file_stamp(path);
        return stamp ? std::optional(*stamp) : std::nullopt;
    }

    // True when the value is the file's version. Also when the file cannot be looked at (a load
    // would fail the same way), and when a file the value was read from or saved to has gone:
    // other processes replace the file, they never remove it, so there is nothing newer to read,
    // and the next save writes the value back.
    bool up_to_date(const std::filesystem::path& path) {
        auto now = stamp_of(path);
        if (!now) return true;
        std::shared_lock read(lock);
        if (!now->exists && seen_ && seen_->exists) return true;
        return seen_ && *seen_ == *now;
    }

    // In this store's turn: loads when nothing is loaded yet or the file is not the version the
    // value came from. The stamp is taken after the load, which may itself write or move the file.
    // A load again that fails keeps the value and its stamp, so the next use tries again.
    template <class Load>
    void refresh_in_turn(const std::filesystem::path& path, Load&& load) {
        const bool again = loaded_.load(std::memory_order_relaxed);
        if (again && up_to_date(path)) return;
        std::optional<T> read;
        try {
            read.emplace(std::forward<Load>(load)());
        } catch (const AppError&) {
            if (!again) throw;
            return;
        }
        T& fresh = *read;
        {
            std::unique_lock write(lock);
            value = std::move(fresh);
            seen_ = stamp_of(path);
        }
        loaded_.store(true, std::memory_order_release);
    }

    template <class Load>
    void load_in_turn(Load&& load) {
        if (loaded_.load(std::memory_order_relaxed)) return;
        T fresh = std::forward<Load>(load)();
        {
            std::unique_lock write(lock);
            value = std::move(fresh);
        }
        loaded_.store(true, std::memory_order_release);
    }

    // `saved_to`: the file that now holds `fresh`, whose stamp is noted so that this save is not
    // taken for another's change.
    void set_in_turn(const T& fresh, const std::filesystem::path* saved_to = nullptr) {
        {
            std::unique_lock write(lock);
            value = fresh;
            if (saved_to) seen_ = stamp_of(*saved_to);
        }
        loaded_.store(true, std::memory_order_release);
    }

    std::mutex turn_;  // first loads and saves, one at a time
    std::atomic<bool> loaded_{false};
    // The version of the file the value came from or was saved as (guarded by `lock`); nothing
    // when unknown, which makes the next current() load the file again.
    std::optional<files::FileStamp> seen_;
};

}  // namespace qm::records
