/*
 * Takes two locks as one: the in-process mutex first, then the file lock, released in reverse.
 */
#include "core/config/credential_lock.hpp"

#include <system_error>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"

namespace qm::credentials {

std::filesystem::path CredentialMutex::lock_file() const {
    return state::config_file_path().parent_path() / (name_ + ".lock");
}

void CredentialMutex::lock() {
    // A throw below unlocks the mutex through this guard.
    std::unique_lock hold(in_process_);
    const std::filesystem::path file = lock_file();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw AppError::io(ec.message());
    auto taken = files::FileLock::acquire(file);
    if (!taken) throw AppError::io_errno(taken.error());
    across_processes_ = std::move(*taken);
    hold.release();  // held until unlock()
}

void CredentialMutex::unlock() {
    // Goes first because in_process_ guards this field, which the next thread to lock assigns.
    across_processes_ = files::FileLock();
    in_process_.unlock();
}

}  // namespace qm::credentials
