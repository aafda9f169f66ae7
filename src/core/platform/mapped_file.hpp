#pragma once
// A whole file mapped read-only, unmapped when the object goes. Files the program maps (Git's
// packs, their indexes, commit-graph files) are replaced by renaming a new one over them, never
// rewritten in place, so a mapping stays whole while it is read.
#include <cstddef>
#include <filesystem>

struct stat;

namespace qm::files {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr, other.size_ = 0; }
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile() { unmap(); }

    // Maps the whole of the file at `path`; false (and nothing mapped) when it cannot be opened
    // or mapped, or is empty. `info`, when given, receives the stat data of the file mapped.
    bool open(const std::filesystem::path& path, struct stat* info = nullptr);
    // Maps the whole of the regular file the caller opened and checked as `fd` (of `size` bytes,
    // as its fstat said); false (and nothing mapped) when it cannot be mapped or is empty. The
    // descriptor stays the caller's.
    bool open_descriptor(int fd, std::size_t size);

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void unmap();

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// For a process that ends as soon as its one piece of work is answered: from the call on, a
// mapping that goes is left in place for the exit, which drops them all at once. Unmapping a
// large file while the process's other threads run is not cheap: every page the reads touched is
// taken out of the page tables, and every processor that ran one of those threads is told to
// forget the addresses, before the answer can be written. A few hundred are kept at most (the
// system limits how many mappings a process has); later ones are unmapped as usual. Nothing calls
// this in a process that keeps running.
void keep_mappings_until_exit();

// Whether keep_mappings_until_exit was called: a reader that would map a file again after its
// first mapping went can keep using the first instead, which stays in place (and in the
// process's count of resident pages) anyway.
bool mappings_kept_until_exit();

}  // namespace qm::files
