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
//
// Where only the paths and the cache-tree are wanted, read_index_listing reads them from the
// file's bytes, without the library's full read (which checks the file's checksum and makes an
// entry of each).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/mapped_file.hpp"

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

// The cache-tree an index file keeps (its "TREE" extension): for each folder whose entries have
// not changed since a tree was last made of them, that tree's id. A folder with changed entries
// keeps its place but no id. The nodes are in the file's order, the top first, each followed by
// its sub-folders.
struct CacheTreeNode {
    std::string name;               // the folder's own name; empty for the top
    std::optional<std::array<unsigned char, 20>> id;  // none when the folder's entries changed
    std::int64_t entries = -1;      // index entries the tree covers; -1 when there is no id
    std::vector<std::size_t> children;  // positions of the sub-folders in `nodes`
};

struct CacheTree {
    std::vector<CacheTreeNode> nodes;  // nodes[0] is the top when there are any
};

// What the index recorded of a working-tree file when it last looked (the 32-bit fields as stored)
// and the entry's flags.
struct IndexEntryStat {
    std::uint32_t ctime_s = 0, ctime_ns = 0, mtime_s = 0, mtime_ns = 0;
    std::uint32_t dev = 0, ino = 0, mode = 0, uid = 0, gid = 0, size = 0;
    std::uint16_t flags = 0;     // stage in bits 12-13, 0x8000 "assume valid", 0x4000 extended
    std::uint16_t extended = 0;  // 0x4000 skip-worktree, 0x2000 intent-to-add (version 3 and up)

    std::uint32_t stage() const { return (flags >> 12) & 3u; }
};

// An index file's paths and cache-tree read straight from its bytes, without the library: much
// quicker than a full read where only the paths are needed.
struct IndexListing {
    IndexListing() = default;
    IndexListing(IndexListing&&) = default;
    IndexListing& operator=(IndexListing&&) = default;
    // A copy's paths would still point into the original.
    IndexListing(const IndexListing&) = delete;
    IndexListing& operator=(const IndexListing&) = delete;

    std::array<unsigned char, 20> checksum{};  // the file's own checksum (its last bytes)
    std::vector<std::string_view> paths;       // every entry's path in the file's order (by path,
                                               // then stage); each is followed by a NUL
    std::vector<IndexEntryStat> stats;         // each entry's, beside `paths`
    std::vector<std::uint32_t> offsets;        // where each entry starts in bytes() (its object
                                               // id 40 bytes on), beside `paths`
    std::int64_t file_mtime_s = 0;             // when the file was written (entries as new as
    std::uint32_t file_mtime_ns = 0;           // that may have changed in the same instant)
    bool untracked_cache = false;              // the file keeps git's untracked cache ("UNTR")
    std::string_view untracked_cache_data;     // that extension's bytes (git/untracked_cache.hpp)
    std::optional<CacheTree> cache_tree;       // none when the file keeps none, or a damaged one
    bool cache_tree_damaged = false;           // it keeps one that does not read (git reads none)
    files::MappedFile file;                    // the index file as mapped from disk, or
    std::shared_ptr<const std::string> owned;  // the bytes of a plain index made for one
                                               // (git/index_forms.hpp)
    // The index's bytes, which the paths point into: `owned` when set, else the mapping.
    std::string_view bytes() const {
        if (owned) return *owned;
        return {reinterpret_cast<const char*>(file.data()), file.size()};
    }
    std::vector<char> names;                   // (version 4, whose paths are stored as changes)
};

// Git's variable-length number (index version 4, the untracked cache): seven bits a byte, most
// significant first, each continuation adding one, read from `bytes` at `pos` (moved past it);
// false when it runs past `end` or overflows.
bool read_git_varint(const unsigned char* bytes, std::size_t& pos, std::size_t end, std::size_t& value);

// The listing of the index file at `index_path`; nothing when the file cannot be read, is not an
// index of a version from 2 to 4 with SHA-1 ids, or its entries are damaged. A skip-hash or split
// index is listed as the plain index the library reads for it (git/index_forms.hpp). Throws
// AppError Git ("the index file is damaged: …") when it says it holds more entries than its size can.
std::optional<IndexListing> read_index_listing(const std::string& index_path);

// Where the parts of an index file's bytes lie, for the readers that rewrite one.
struct IndexLayout {
    struct Extension {
        std::string tag;        // four bytes, as "TREE", "UNTR", "link"
        std::size_t at = 0;     // where its header starts in the bytes
        std::uint32_t size = 0; // of its data, after the 8-byte header
    };
    std::uint32_t version = 0;
    std::vector<std::uint32_t> offsets;  // where each entry starts
    std::size_t extensions_at = 0;       // past the last entry
    std::vector<Extension> extensions;
    bool skip_hash = false;  // no trailing hash: index.skipHash
    bool split = false;      // a "link" extension: the entries are changes to a shared index
    bool sparse = false;     // an "sdir" extension: some entries are folders standing for trees
};

// Parses `listing.bytes` (an index file's bytes) into the rest of the listing (the entries'
// offsets only with `layout`, which keeps them); with `layout`, also where its parts lie. False
// when the bytes do not read as above; without `layout`, also for a split or a sparse index (whose
// entries alone are not the index's files).
bool parse_index_layout(IndexListing& listing, IndexLayout* layout);

}  // namespace qm::git
