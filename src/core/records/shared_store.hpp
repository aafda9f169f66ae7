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
//     read lock in the save's turn (offline queue, bandwidth history, metadata index);
//   - replace() or change(): the new value is written first and becomes the value only once the
//     file holds it (settings files, whose load may fail and is then tried again).
// Writers that save while they still hold `lock` for writing (the workspace store) are already
// ordered by that lock.
//
// What a damaged file means is each store's own choice, made in the load function it passes:
// records::load_store() moves it aside once to "<name>.invalid", a settings file refuses to load
// until it is fixed; no store ever writes over such a file without moving it aside first.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::records {

// Writes `value` as two-space indented JSON over `path` in one step (records::atomic_replace,
// 0600). Throws AppError: Json when serialising fails, Io when writing or moving fails.
template <class T>
void save_json_store(const std::filesystem::path& path, const T& value) {
    std::string text;
    try {
        text = to_json(value, {.pretty = true});
    } catch (const WriteError& e) {
        throw AppError::json(e.what());
    }
    atomic_replace(path, text, kPrivateFileMode);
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

    // Back to the empty value, loaded again at the next use (tests only).
    void forget() {
        std::lock_guard turn(turn_);
        std::unique_lock write(lock);
        value = T{};
        loaded_.store(false, std::memory_order_release);
    }

private:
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

    void set_in_turn(const T& fresh) {
        {
            std::unique_lock write(lock);
            value = fresh;
        }
        loaded_.store(true, std::memory_order_release);
    }

    std::mutex turn_;  // first loads and saves, one at a time
    std::atomic<bool> loaded_{false};
};

}  // namespace qm::records
