#include "git/index_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/byte_order.hpp"
#include "core/platform/files.hpp"
#include "core/platform/handle.hpp"
#include "git/index_forms.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

struct IndexFile::Loaded {
    Index index;
};

IndexFile::IndexFile(std::unique_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
IndexFile::IndexFile(IndexFile&&) noexcept = default;
IndexFile& IndexFile::operator=(IndexFile&&) noexcept = default;
IndexFile::~IndexFile() = default;

std::optional<IndexFile> IndexFile::open(const std::string& index_path) {
    ensure_libgit2();
    auto loaded = std::make_unique<Loaded>();
    try {
        loaded->index = open_library_index(index_path);
    } catch (const AppError&) {
        git_error_clear();
        return std::nullopt;
    }
    return IndexFile(std::move(loaded));
}

std::size_t IndexFile::size() const { return git_index_entrycount(loaded_->index.get()); }

std::optional<IndexFileEntry> IndexFile::entry(std::size_t i) const {
    const git_index_entry* e = git_index_get_byindex(loaded_->index.get(), i);
    if (!e || !e->path) return std::nullopt;
    IndexFileEntry entry;
    entry.path = e->path;
    entry.mode = e->mode;
    entry.stage = static_cast<std::uint32_t>(git_index_entry_stage(e));
    entry.file_size = e->file_size;
    entry.mtime_secs = e->mtime.seconds;
    entry.mtime_nanos = e->mtime.nanoseconds;
    return entry;
}

namespace {

using bytes::be32;

constexpr std::size_t kIdSize = 20;

}  // namespace

bool read_git_varint(const unsigned char* bytes, std::size_t& pos, std::size_t end, std::size_t& value) {
    if (pos >= end) return false;
    unsigned char c = bytes[pos++];
    value = c & 127;
    while (c & 128) {
        if (pos >= end || value >= (std::size_t{1} << (sizeof(std::size_t) * 8 - 8))) return false;
        c = bytes[pos++];
        value = ((value + 1) << 7) + (c & 127);
    }
    return true;
}

namespace {

// Reads every entry's path into `out` and answers where the extensions start: past the header
// and every entry; 0 when the entries do not fit in `data` (the checksum excluded).
std::size_t read_entries(std::string_view data, std::uint32_t version, std::uint32_t count, IndexListing& out,
                         std::vector<std::uint32_t>* offsets) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t end = data.size() - kIdSize;
    // Version 4 keeps each path as a change of the one before it: they are spelt out in
    // `names`, one after another, and pointed at when all are there.
    std::string previous;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // Each entry takes at least its fixed part and the NUL ending its path: a count the file
    // cannot hold is found out before anything is made for it.
    constexpr std::size_t kSmallestEntry = 40 + kIdSize + 2 + 1;
    if (count > (end - 12) / kSmallestEntry) {
        throw AppError::git(fmt::format("the index file is damaged: it says it holds {} entries, more than its {} bytes can hold",
                                        count, data.size()));
    }
    out.paths.reserve(count);
    out.stats.reserve(count);
    std::size_t pos = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Times, device, inode, mode, ids, size, object id, flags.
        constexpr std::size_t fixed = 40 + kIdSize + 2;
        if (end - pos < fixed) return 0;
        if (offsets) offsets->push_back(static_cast<std::uint32_t>(pos));
        const std::uint32_t flags = (std::uint32_t{bytes[pos + fixed - 2]} << 8) | bytes[pos + fixed - 1];
        IndexEntryStat st;
        const unsigned char* f = bytes + pos;
        st.ctime_s = be32(f), st.ctime_ns = be32(f + 4), st.mtime_s = be32(f + 8), st.mtime_ns = be32(f + 12);
        st.dev = be32(f + 16), st.ino = be32(f + 20), st.mode = be32(f + 24), st.uid = be32(f + 28);
        st.gid = be32(f + 32), st.size = be32(f + 36);
        st.flags = static_cast<std::uint16_t>(flags);
        std::size_t path = pos + fixed;
        if (version >= 3 && (flags & 0x4000)) {
            if (end - path < 2) return 0;
            st.extended = static_cast<std::uint16_t>((std::uint32_t{bytes[path]} << 8) | bytes[path + 1]);
            path += 2;
        }
        out.stats.push_back(st);
        std::size_t drop = 0;
        if (path > end || (version == 4 && !read_git_varint(bytes, path, end, drop))) return 0;
        const void* nul = path < end ? std::memchr(bytes + path, '\0', end - path) : nullptr;
        if (!nul) return 0;
        const std::size_t stop = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
        if (version == 4) {
            if (drop > previous.size()) return 0;
            previous.resize(previous.size() - drop);
            previous.append(data.data() + path, stop - path);
            spans.emplace_back(out.names.size(), previous.size());
            out.names.insert(out.names.end(), previous.begin(), previous.end());
            out.names.push_back('\0');
            pos = stop + 1;
        } else {
            out.paths.emplace_back(data.data() + path, stop - path);
            // Each entry is padded with NULs to a multiple of eight bytes.
            pos += (stop - pos + 8) & ~std::size_t{7};
        }
        if (pos > end) return 0;
    }
    for (const auto& [at, size] : spans) out.paths.emplace_back(out.names.data() + at, size);
    return pos;
}

// A decimal number (with an optional "-") ending at `stop`.
bool parse_count(std::string_view& data, char stop, std::int64_t& value) {
    std::size_t at = data.find(stop);
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view digits = data.substr(0, at);
    bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 12) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    data.remove_prefix(at + 1);
    return true;
}

// One node and, after it, its sub-folders; false on damaged data.
bool parse_node(std::string_view& data, std::vector<CacheTreeNode>& nodes, int depth) {
    if (depth > 4096) return false;
    std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return false;
    CacheTreeNode node;
    node.name = std::string(data.substr(0, nul));
    data.remove_prefix(nul + 1);
    std::int64_t entries = 0, subtrees = 0;
    if (!parse_count(data, ' ', entries) || !parse_count(data, '\n', subtrees) || subtrees < 0) return false;
    node.entries = entries;
    if (entries >= 0) {
        if (data.size() < kIdSize) return false;
        std::array<unsigned char, kIdSize> id;
        std::memcpy(id.data(), data.data(), kIdSize);
        node.id = id;
        data.remove_prefix(kIdSize);
    }
    const std::size_t at = nodes.size();
    nodes.push_back(std::move(node));
    for (std::int64_t i = 0; i < subtrees; ++i) {
        nodes[at].children.push_back(nodes.size());
        if (!parse_node(data, nodes, depth + 1)) return false;
    }
    return true;
}

}  // namespace

std::optional<IndexListing> read_index_listing(const std::string& index_path) {
    IndexListing listing;
    // Mapped, not read: the pages come straight from the file's cache, many at a time. Only a
    // regular file is mapped: an index a copied repository planted as a FIFO is never waited on.
    struct stat st {};
    if (!listing.file.open(index_path, &st) || listing.file.size() < 12 + kIdSize) return std::nullopt;
    listing.file_mtime_s = st.st_mtim.tv_sec;
    listing.file_mtime_ns = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    IndexLayout layout;
    if (!parse_index_layout(listing, &layout)) return std::nullopt;
    if (!layout.skip_hash && !layout.split && !layout.sparse && !listing.cache_tree_damaged) {
        listing.offsets = std::move(layout.offsets);
        return listing;
    }
    // A skip-hash, split or sparse index, or one with a damaged cache tree, is listed as the plain
    // index it stands for (git/index_forms.hpp), whose checksum is also the one the library's
    // reading of it has.
    std::shared_ptr<const std::string> plain;
    try {
        plain = library_index_bytes(index_path);
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (!plain) return std::nullopt;
    IndexListing normal;
    normal.owned = std::move(plain);
    normal.file_mtime_s = listing.file_mtime_s;
    normal.file_mtime_ns = listing.file_mtime_ns;
    IndexLayout plain_layout;
    if (!parse_index_layout(normal, &plain_layout) || plain_layout.split || plain_layout.sparse) return std::nullopt;
    normal.offsets = std::move(plain_layout.offsets);
    return normal;
}

bool parse_index_layout(IndexListing& listing, IndexLayout* layout) {
    IndexLayout scratch;
    IndexLayout& l = layout ? *layout : scratch;
    const std::string_view data = listing.bytes();
    if (data.size() < 12 + kIdSize) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (std::memcmp(bytes, "DIRC", 4) != 0) return false;
    const std::uint32_t version = be32(bytes + 4);
    if (version < 2 || version > 4) return false;
    l.version = version;
    std::size_t pos = read_entries(data, version, be32(bytes + 8), listing, layout ? &l.offsets : nullptr);
    if (pos == 0) return false;
    l.extensions_at = pos;
    std::memcpy(listing.checksum.data(), bytes + data.size() - kIdSize, kIdSize);
    l.skip_hash = std::all_of(listing.checksum.begin(), listing.checksum.end(), [](unsigned char c) { return c == 0; });
    const std::size_t end = data.size() - kIdSize;
    while (end - pos >= 8) {
        const std::uint32_t size = be32(bytes + pos + 4);
        if (size > end - pos - 8) return false;
        l.extensions.push_back({std::string(data.data() + pos, 4), pos, size});
        if (std::memcmp(bytes + pos, "link", 4) == 0) {
            l.split = true;
        } else if (std::memcmp(bytes + pos, "sdir", 4) == 0) {
            // A sparse index: a folder outside the sparse patterns is one entry naming its tree.
            l.sparse = true;
        } else if (bytes[pos] < 'A' || bytes[pos] > 'Z') {
            // An extension that changes what the entries mean (a sparse index, say) and that this
            // reader does not know: the paths above are not the index's.
            return false;
        }
        if (std::memcmp(bytes + pos, "UNTR", 4) == 0) {
            listing.untracked_cache = true;
            listing.untracked_cache_data = std::string_view(data.data() + pos + 8, size);
        }
        if (std::memcmp(bytes + pos, "TREE", 4) == 0) {
            std::string_view ext(data.data() + pos + 8, size);
            CacheTree tree;
            // A damaged cache-tree is no cache-tree; the entries are still good.
            if (!ext.empty() && parse_node(ext, tree.nodes, 0) && ext.empty()) {
                listing.cache_tree = std::move(tree);
            } else {
                listing.cache_tree.reset();
                listing.cache_tree_damaged = true;
            }
        }
        pos += 8 + size;
    }
    return (!l.split && !l.sparse) || layout != nullptr;
}

}  // namespace qm::git
