#pragma once
// Exclusive use of a store's value for writers that change it in place and save it while they
// hold it (records::SharedStore::writing): the store's turn, the cross-process lock of its file
// and the write lock of its value, let go together. Kept apart from the store template so that a
// feature's header can hand it out without taking in the whole records layer.
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/platform/files.hpp"

namespace qm::records {

class StoreWriteAccess {
public:
    // `seen` is the store's note of the file version its value matches (guarded by the write
    // lock held here); it is renewed on the way out, while the file lock is still held, so that
    // this writer's own save is not later taken for another process's change.
    StoreWriteAccess(std::unique_lock<std::mutex> turn, files::FileLock file,
                     std::unique_lock<std::shared_mutex> write, std::optional<files::FileStamp>* seen,
                     std::filesystem::path path);
    StoreWriteAccess(StoreWriteAccess&& other) noexcept;
    StoreWriteAccess& operator=(StoreWriteAccess&&) = delete;
    ~StoreWriteAccess();

private:
    // Declared in the order they are taken: they are let go the other way round.
    std::unique_lock<std::mutex> turn_;
    files::FileLock file_;
    std::unique_lock<std::shared_mutex> write_;
    std::optional<files::FileStamp>* seen_;
    std::filesystem::path path_;
};

}  // namespace qm::records
