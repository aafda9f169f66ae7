#pragma once
// The lock a credential is renewed, replaced or removed under, when that follows a decision made
// from what was stored: one holder at a time in this process and in every other process of the
// same user on this HOME (the window, quillmoor-invoke, the bridge), so that two renewals never
// both spend the same refresh token. A holder re-reads the credential after taking it.
#include <filesystem>
#include <mutex>
#include <string>

#include "core/platform/files.hpp"

namespace qm::credentials {

// A mutex (std::lock_guard and std::unique_lock take it) that also holds the file lock
// "<name>.lock" in the configuration folder while it is locked. Not recursive: a holder must not
// lock it again. lock() waits for the other holders; it throws AppError Io when the lock file
// cannot be made or locked (the mutex is then not held).
class CredentialMutex {
public:
    explicit CredentialMutex(std::string name) : name_(std::move(name)) {}
    CredentialMutex(const CredentialMutex&) = delete;
    CredentialMutex& operator=(const CredentialMutex&) = delete;

    void lock();
    void unlock();

    std::filesystem::path lock_file() const;

private:
    std::string name_;
    std::mutex in_process_;
    files::FileLock across_processes_;  // held while locked
};

}  // namespace qm::credentials
