#pragma once
// A process-wide store value: loaded once on first use, before any caller sees it, and guarded
// by one reader-writer lock. Saves of the whole value run one at a time, and each writes a copy
// taken under the read lock once that save's turn has come, so the file is never older than the
// change that asked for the save and is never written by two saves at once.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::advanced {

// Writes a copy of `value`, taken under `lock` once `turn` is free, as pretty JSON to `path` (a
// sibling replaced over it). Throws AppError: Json when serialising fails, Io when writing or
// moving fails.
template <class T>
void save_store_copy(const std::filesystem::path& path, std::mutex& turn, std::shared_mutex& lock, const T& value) {
    std::lock_guard order(turn);
    T copy;
    {
        std::shared_lock read(lock);
        copy = value;
    }
    std::string text;
    try {
        text = records::to_json(copy, {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    records::atomic_replace(path, text);
}

template <class T>
class SharedStore {
public:
    std::shared_mutex lock;  // guards `value`
    T value;

    // Runs `load` (which returns the T to start from and must not throw) on the first call only;
    // every caller returns after it has finished.
    template <class Load>
    SharedStore& loaded(Load&& load) {
        if (loaded_.load(std::memory_order_acquire)) return *this;
        std::lock_guard guard(load_mutex_);
        if (loaded_.load(std::memory_order_relaxed)) return *this;
        T fresh = std::forward<Load>(load)();
        {
            std::unique_lock write(lock);
            value = std::move(fresh);
        }
        loaded_.store(true, std::memory_order_release);
        return *this;
    }

    void save_copy(const std::filesystem::path& path) { save_store_copy(path, save_mutex_, lock, value); }

    // Back to the empty value, loaded again at the next use (tests only).
    void forget() {
        std::lock_guard guard(load_mutex_);
        std::unique_lock write(lock);
        value = T{};
        loaded_.store(false, std::memory_order_release);
    }

private:
    std::mutex load_mutex_;
    std::atomic<bool> loaded_{false};
    std::mutex save_mutex_;
};

}  // namespace qm::advanced
