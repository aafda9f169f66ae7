#pragma once
// An index file read on its own, without opening the repository it belongs to: the entries it
// lists, in its order (by path, then stage). The change index's fingerprint walks these to stat
// every tracked working file, so an entry is a view into the loaded index, not a copy: a large
// index costs no allocation per entry.
//
//   if (auto index = git::IndexFile::open(git_dir + "/index")) {
//       for (std::size_t i = 0; i < index->size(); ++i)
//           if (auto entry = index->entry(i)) use(entry->path);
//   }
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::git {

// One entry as the index stores it. `path` points into the IndexFile it came from and is valid
// while that lives; the byte after it is a NUL, so `path.data()` may be passed to system calls.
struct IndexFileEntry {
    std::string_view path;        // relative to the working tree, "/" separated, as stored (bytes)
    std::uint32_t mode = 0;       // e.g. 0100644, 0120000, 0160000
    std::uint32_t stage = 0;      // 0, or 1..3 for the sides of a conflict
    std::uint64_t file_size = 0;  // as recorded when the entry was last refreshed
    std::int64_t mtime_secs = 0;
    std::uint32_t mtime_nanos = 0;
};

class IndexFile {
public:
    // Reads the index file at `index_path`; nothing when it is missing or cannot be read (no
    // error is left behind in the library).
    static std::optional<IndexFile> open(const std::string& index_path);

    IndexFile(IndexFile&&) noexcept;
    IndexFile& operator=(IndexFile&&) noexcept;
    ~IndexFile();

    std::size_t size() const;
    // The entry at position `i` (below size()); none when the library gives none or it has no path.
    std::optional<IndexFileEntry> entry(std::size_t i) const;

private:
    struct Loaded;
    explicit IndexFile(std::unique_ptr<Loaded> loaded);
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace qm::git
