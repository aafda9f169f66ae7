/*
 * Maps whole files read-only and releases them through unmap, which both openers, move assignment
 * and the destructor go through. Once the process-wide flag is set, unmap leaves the first
 * mappings in place and merely forgets them.
 */
#include "core/platform/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "core/platform/files.hpp"

namespace qm::files {
namespace {

constexpr int kMostKept = 256;

std::atomic<bool> keep_until_exit{false};
std::atomic<int> kept{0};

// Whether a mapping that goes now is left for the exit.
bool left_for_exit() {
    if (!keep_until_exit.load(std::memory_order_relaxed)) return false;
    // fetch_add returns the old count, so callers 0 to 255 keep their mapping and later ones do
    // not.
    return kept.fetch_add(1, std::memory_order_relaxed) < kMostKept;
}

}  // namespace

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test a self-move would unmap the data it is to keep.
    if (this != &other) {
        unmap();
        data_ = other.data_, size_ = other.size_;
        other.data_ = nullptr, other.size_ = 0;
    }
    return *this;
}

bool MappedFile::open(const std::filesystem::path& path, struct stat* info) {
    unmap();
    auto fd = open_regular_file(path);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd->get(), &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd->get(), 0);
        // The mapping outlives the descriptor, which fd closes on return.
        if (map != MAP_FAILED) data_ = static_cast<const unsigned char*>(map), size_ = static_cast<std::size_t>(st.st_size);
    }
    if (info && data_) *info = st;
    return data_ != nullptr;
}

bool MappedFile::open_descriptor(int fd, std::size_t size) {
    unmap();
    if (size == 0) return false;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) data_ = static_cast<const unsigned char*>(map), size_ = size;
    return data_ != nullptr;
}

void MappedFile::unmap() {
    // An empty object stops at the null test and uses up none of the kept count.
    if (data_ && !left_for_exit()) ::munmap(const_cast<unsigned char*>(data_), size_);
    data_ = nullptr, size_ = 0;
}

void keep_mappings_until_exit() { keep_until_exit.store(true, std::memory_order_relaxed); }

bool mappings_kept_until_exit() { return keep_until_exit.load(std::memory_order_relaxed); }

}  // namespace qm::files
