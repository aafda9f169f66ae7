#pragma once
// A file made read-only for a test, so that a write to it fails even when the tests run as root
// (whom permission bits do not stop): its bits become 0444, and for root the file is also
// bind-mounted read-only over itself in a mount namespace of the calling thread's own, which
// nothing outside this thread sees. Calls made on the same thread meet the read-only file.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace qm::test {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        // The namespace's mounts are made private first, so the bind mount cannot reach the
        // namespace the rest of the machine shares.
        ok_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        mounted_ = ok_;
        ok_ = ok_ && ::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFile() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the file could not be made read-only for root (no mount namespaces here).
    bool ok() const { return ok_; }

private:
    std::filesystem::path path_;
    bool ok_ = false;
    bool mounted_ = false;
};

}  // namespace qm::test
