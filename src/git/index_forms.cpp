#include "git/index_forms.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <git2/sys/repository.h>

#include "core/error/app_error.hpp"
#include "core/platform/byte_order.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "git/index_file.hpp"

namespace qm::git {
namespace {

constexpr std::size_t kIdSize = 20;
constexpr std::size_t kEntryFixed = 40 + kIdSize + 2;  // stat data, id, flags

using bytes::be32;
using bytes::be64;
constexpr auto put16 = bytes::put_be16;
constexpr auto put32 = bytes::put_be32;

// Git's variable-length number of index version 4: seven bits a byte, most significant first,
// each continuation taking one off.
void put_varint(std::string& out, std::size_t value) {
    unsigned char bytes[16];
    std::size_t at = sizeof bytes - 1;
    bytes[at] = value & 127;
    while (value >>= 7) bytes[--at] = static_cast<unsigned char>(128 | (--value & 127));
    out.append(reinterpret_cast<const char*>(bytes + at), sizeof bytes - at);
}

std::string sha1(std::string_view bytes) {
    try {
        return digest::sha1(bytes);
    } catch (const std::runtime_error&) {
        throw AppError::git("cannot hash the index");
    }
}

[[noreturn]] void damaged(const std::string& index_path, std::string_view why) {
    throw AppError::git(fmt::format("the split index {} cannot be read: {}", index_path, why));
}

// One entry as stored: its stat data and id (60 bytes, in the file's bytes), its flags and
// extended flags (the name's length in the flags is worked out again when it is written), its name.
struct Entry {
    const char* stat = nullptr;
    std::uint16_t flags = 0;
    std::uint16_t extended = 0;
    std::string_view name;

    unsigned stage() const { return (flags >> 12) & 3u; }
};

std::vector<Entry> entries_of(const IndexListing& listing, const IndexLayout& layout) {
    std::vector<Entry> entries;
    entries.reserve(layout.offsets.size());
    for (std::size_t i = 0; i < layout.offsets.size(); ++i) {
        entries.push_back(Entry{listing.bytes().data() + layout.offsets[i], listing.stats[i].flags, listing.stats[i].extended,
                                listing.paths[i]});
    }
    return entries;
}

// The positions of the set bits of one EWAH bitmap as git stores it: the number of bits, the
// number of 64-bit words, the words (each run-length word followed by its literal words), and
// the place of the last run-length word. Takes the bitmap off the front of `data`. Every set bit
// of the words counts, as git counts them, also one at or past the number of bits the bitmap says
// it has; one past any index's length is a damaged bitmap.
bool ewah_positions(std::string_view& data, std::vector<std::size_t>& out) {
    constexpr std::size_t kMost = std::size_t{1} << 31;  // git's entry count is an int
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 8) return false;
    const std::size_t words = be32(p + 4);
    if (words > (data.size() - 8) / 8 || data.size() - 8 - words * 8 < 4) return false;
    std::size_t pos = 0;
    for (std::size_t w = 0; w < words;) {
        const std::uint64_t rlw = be64(p + 8 + 8 * w++);
        const std::size_t run = static_cast<std::size_t>((rlw >> 1) & 0xffffffffu) * 64;
        const std::size_t literals = static_cast<std::size_t>(rlw >> 33);
        if ((rlw & 1) && run > 0 && pos + run > kMost) return false;
        if (rlw & 1) {
            for (std::size_t k = 0; k < run; ++k) out.push_back(pos++);
        } else {
            pos += run;
        }
        for (std::size_t k = 0; k < literals; ++k) {
            if (w >= words) return false;
            const std::uint64_t literal = be64(p + 8 + 8 * w++);
            if (literal != 0 && pos + 64 > kMost) return false;
            for (unsigned bit = 0; bit < 64; ++bit, ++pos)
                if (literal & (std::uint64_t{1} << bit)) out.push_back(pos);
        }
        if (pos > (std::size_t{1} << 40)) return false;
    }
    data.remove_prefix(8 + words * 8 + 4);
    return true;
}

bool same_entry_place(const Entry& a, std::string_view name, unsigned stage) { return a.name == name && a.stage() == stage; }
bool before(const Entry& a, std::string_view name, unsigned stage) {
    const int c = a.name.compare(name);
    return c < 0 || (c == 0 && a.stage() < stage);
}

// Adds an entry of the split index to the merged list as git's merge does: in its place by name
// and stage, over an entry with the same name and stage; a merged entry (stage 0) takes the place
// of the conflict's stages.
void add_entry(std::vector<Entry>& entries, const Entry& e) {
    auto at = std::lower_bound(entries.begin(), entries.end(), e,
                               [](const Entry& x, const Entry& y) { return before(x, y.name, y.stage()); });
    if (at != entries.end() && same_entry_place(*at, e.name, e.stage())) {
        *at = e;
        return;
    }
    if (e.stage() == 0) {
        auto end = at;
        while (end != entries.end() && end->name == e.name) ++end;
        at = entries.erase(at, end);
    }
    entries.insert(at, e);
}

// Extensions that name entries by position or places in the file: git writes them again. (A
// sparse index's mark goes with the folder entries it marks.)
bool positional(std::string_view tag) {
    return tag == "link" || tag == "FSMN" || tag == "EOIE" || tag == "IEOT" || tag == "sdir";
}

// A plain index of `version` holding `entries` and the extensions of `source` that keep their
// meaning, with its hash; the cache tree left out also with `drop_cache_tree` (its entry counts
// are those of other entries).
std::string plain_index(const std::vector<Entry>& entries, std::uint32_t version, const IndexListing& source,
                        const IndexLayout& layout, bool drop_cache_tree = false) {
    const bool extended = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.extended != 0; });
    if (version == 2 && extended) version = 3;
    std::string out;
    out.reserve(source.bytes().size() + entries.size() * 64);
    out.append("DIRC", 4);
    put32(out, version);
    put32(out, static_cast<std::uint32_t>(entries.size()));
    std::string_view previous;
    for (const Entry& e : entries) {
        const std::size_t start = out.size();
        out.append(e.stat, 40 + kIdSize);
        const bool with_extended = version >= 3 && e.extended != 0;
        const auto flags = static_cast<std::uint16_t>((e.flags & 0xb000) | (with_extended ? 0x4000 : 0) |
                                                      std::min<std::size_t>(e.name.size(), 0xfff));
        put16(out, flags);
        if (with_extended) put16(out, e.extended);
        if (version == 4) {
            // The name as a change of the one before: how much of its end to drop, what follows.
            std::size_t common = 0;
            while (common < previous.size() && common < e.name.size() && previous[common] == e.name[common]) ++common;
            put_varint(out, previous.size() - common);
            out.append(e.name.substr(common));
            out.push_back('\0');
            previous = e.name;
        } else {
            out.append(e.name);
            const std::size_t fixed = kEntryFixed + (with_extended ? 2 : 0);
            out.resize(start + ((fixed + e.name.size() + 8) & ~std::size_t{7}), '\0');
        }
    }
    for (const IndexLayout::Extension& ext : layout.extensions) {
        if (positional(ext.tag)) continue;
        // A damaged cache tree is read as none, as git reads it; the library would refuse the index.
        if (ext.tag == "TREE" && (source.cache_tree_damaged || drop_cache_tree)) continue;
        out.append(source.bytes().data() + ext.at, 8 + ext.size);
    }
    out += sha1(out);
    return out;
}

// The folder holding the objects of the Git folder an index file lies in: its common folder's
// (a linked worktree's index lies in its own folder, which names the common one).
std::filesystem::path objects_folder_of(const std::string& index_path) {
    const std::filesystem::path git_dir = std::filesystem::path(index_path).parent_path();
    const confine::GitFolders found = confine::git_folders(git_dir);
    return (found.work_tree || found.common_dir.empty() ? git_dir : found.common_dir) / "objects";
}

// The plain index a sparse index stands for, as git's own reader makes it when it needs every
// file: each folder entry (mode 040000, its name ending in "/", the skip-worktree bit set) gives
// way to the files of its tree, each with that bit, no stat data, the tree's mode and id. The
// cache tree goes: its counts are of the folder entries.
std::string expanded_sparse_index(const std::string& index_path, const IndexListing& listing, const IndexLayout& layout) {
    git_odb* raw_odb = nullptr;
    if (git_odb_open(&raw_odb, objects_folder_of(index_path).c_str()) != 0) {
        git_error_clear();
        throw AppError::git(fmt::format("the sparse index {} cannot be read: its objects cannot be opened", index_path));
    }
    std::unique_ptr<git_odb, decltype(&git_odb_free)> odb(raw_odb, git_odb_free);
    std::deque<std::string> made;  // stat data and names of the entries made, which `Entry` points into
    std::vector<Entry> entries;
    entries.reserve(layout.offsets.size());
    const std::uint16_t kSkipWorktree = 0x4000;
    // Appends the files of the tree `id` under `prefix` (which ends in "/"), in the tree's order,
    // which is the index's order for the paths of one folder.
    std::function<void(const unsigned char*, const std::string&, int)> add_tree = [&](const unsigned char* id,
                                                                                      const std::string& prefix, int depth) {
        if (depth > 4096) throw AppError::git(fmt::format("the sparse index {} cannot be read: its trees nest too deep", index_path));
        git_oid oid;
        git_oid_fromraw(&oid, id);
        git_odb_object* raw_object = nullptr;
        if (git_odb_read(&raw_object, odb.get(), &oid) != 0) {
            git_error_clear();
            throw AppError::git(fmt::format("the sparse index {} cannot be read: tree {} of '{}' is missing", index_path,
                                            digest::lower_hex(std::string_view(reinterpret_cast<const char*>(id), kIdSize)), prefix));
        }
        std::unique_ptr<git_odb_object, decltype(&git_odb_object_free)> object(raw_object, git_odb_object_free);
        if (git_odb_object_type(object.get()) != GIT_OBJECT_TREE)
            throw AppError::git(fmt::format("the sparse index {} cannot be read: '{}' names no tree", index_path, prefix));
        std::string_view data(static_cast<const char*>(git_odb_object_data(object.get())), git_odb_object_size(object.get()));
        while (!data.empty()) {
            const std::size_t space = data.find(' ');
            const std::size_t nul = data.find('\0');
            if (space == std::string_view::npos || nul == std::string_view::npos || space > nul || data.size() < nul + 1 + kIdSize)
                throw AppError::git(fmt::format("the sparse index {} cannot be read: tree of '{}' is damaged", index_path, prefix));
            std::uint32_t mode = 0;
            for (char c : data.substr(0, space)) mode = mode * 8 + static_cast<std::uint32_t>(c - '0');
            const std::string name = prefix + std::string(data.substr(space + 1, nul - space - 1));
            const auto* child = reinterpret_cast<const unsigned char*>(data.data() + nul + 1);
            data.remove_prefix(nul + 1 + kIdSize);
            if (mode == 040000) {
                add_tree(child, name + "/", depth + 1);
                continue;
            }
            // No stat data (a file there after all is compared by its content), the mode at 24.
            std::string& stat = made.emplace_back(24, '\0');
            put32(stat, mode);
            stat.resize(40, '\0');
            stat.append(reinterpret_cast<const char*>(child), kIdSize);
            const std::string& kept_name = made.emplace_back(name);
            entries.push_back(Entry{stat.data(), 0, kSkipWorktree, kept_name});
        }
    };
    for (std::size_t i = 0; i < layout.offsets.size(); ++i) {
        const IndexEntryStat& st = listing.stats[i];
        const std::string_view name = listing.paths[i];
        if (st.mode == 040000 && !name.empty() && name.back() == '/' && ((st.flags >> 12) & 3u) == 0) {
            add_tree(reinterpret_cast<const unsigned char*>(listing.bytes().data() + layout.offsets[i] + 40), std::string(name), 0);
            continue;
        }
        entries.push_back(Entry{listing.bytes().data() + layout.offsets[i], st.flags, st.extended, name});
    }
    // The tree order of one folder is the index's, but a file named as a folder's prefix
    // ("a-b" beside folder "a") sorts between them in the index: put all in the index's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return before(a, b.name, b.stage()); });
    return plain_index(entries, layout.version, listing, layout, true);
}

// The index a split index stands for: its shared index's entries, those it replaces changed and
// those it deletes gone, then its own entries added.
std::string merged_split_index(const std::string& index_path, const IndexListing& split, const IndexLayout& layout,
                               std::string& shared_path) {
    const auto link = std::find_if(layout.extensions.begin(), layout.extensions.end(),
                                   [](const IndexLayout::Extension& e) { return e.tag == "link"; });
    std::string_view data(split.bytes().data() + link->at + 8, link->size);
    if (data.size() < kIdSize) damaged(index_path, "its link to the shared index is cut short");
    const std::string base = digest::lower_hex(data.substr(0, kIdSize));
    data.remove_prefix(kIdSize);
    std::vector<std::size_t> deletes, replaces;
    if (!data.empty() && (!ewah_positions(data, deletes) || !ewah_positions(data, replaces)))
        damaged(index_path, "its link to the shared index is damaged");
    const std::vector<Entry> own = entries_of(split, layout);
    // No shared index yet (an all-zero id): the split file holds the whole index.
    const bool none = std::all_of(base.begin(), base.end(), [](char c) { return c == '0'; });
    IndexListing shared;
    IndexLayout shared_layout;
    std::vector<Entry> entries;
    if (!none) {
        shared_path = (std::filesystem::path(index_path).parent_path() / ("sharedindex." + base)).string();
        files::UniqueFd fd(::open(shared_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            damaged(index_path, fmt::format("its shared index sharedindex.{} is missing", base));
        auto bytes = files::read_to_end(fd.get());
        if (!bytes) damaged(index_path, fmt::format("its shared index cannot be read: {}", os_error_text(bytes.error())));
        shared.owned = std::make_shared<const std::string>(std::move(*bytes));
        if (!parse_index_layout(shared, &shared_layout) || shared_layout.split)
            damaged(index_path, fmt::format("its shared index sharedindex.{} is damaged", base));
        entries = entries_of(shared, shared_layout);
    }
    if (replaces.size() > own.size()) damaged(index_path, "it replaces more entries than it holds");
    std::vector<char> gone(entries.size(), 0);
    for (std::size_t k = 0; k < replaces.size(); ++k) {
        if (replaces[k] >= entries.size()) damaged(index_path, "it replaces an entry the shared index lacks");
        if (!own[k].name.empty()) damaged(index_path, "a replacing entry has a name");
        Entry& target = entries[replaces[k]];
        target.stat = own[k].stat;
        target.flags = own[k].flags;
        target.extended = own[k].extended;
    }
    for (std::size_t pos : deletes) {
        if (pos >= entries.size()) damaged(index_path, "it deletes an entry the shared index lacks");
        gone[pos] = 1;
    }
    std::vector<Entry> kept;
    kept.reserve(entries.size() + own.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!gone[i]) kept.push_back(entries[i]);
    for (std::size_t i = replaces.size(); i < own.size(); ++i) {
        if (own[i].name.empty()) damaged(index_path, "an added entry has no name");
        add_entry(kept, own[i]);
    }
    return plain_index(kept, layout.version, split, layout);
}

// Whether a shared index lies in the folder: without one no index there is split.
bool shared_index_beside(const std::string& folder) {
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir.get()))
        if (std::strncmp(e->d_name, "sharedindex.", 12) == 0) return true;
    return false;
}

struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileKey&) const = default;
};

FileKey key_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// The plain index files known to read as they are, by path, each while it stays as it was then.
std::mutex& sound_indexes_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<std::string, FileKey>& sound_indexes() {
    static std::unordered_map<std::string, FileKey> sound;
    return sound;
}

// The library's index of a plain index's bytes: written to a file of a private folder of its own
// (with the index file's time, which the test for entries changed in the same instant as the index
// reads), opened, and the file and folder removed at once, so that nothing can be written back
// through that handle.
Index index_of_bytes(const std::string& bytes, const struct timespec& mtime) {
    ensure_libgit2();
    std::string folder = (std::filesystem::temp_directory_path() / "qm-index-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw AppError::io(fmt::format("cannot make a folder for the index: {}", os_error_text(errno)));
    const std::string file = folder + "/index";
    Index index;
    int rc = -1;
    std::string failure;
    {
        files::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            failure = os_error_text(errno);
        } else if (auto written = files::write_all(fd.get(), bytes); !written) {
            failure = os_error_text(written.error());
        } else {
            const struct timespec times[2] = {mtime, mtime};
            (void)::futimens(fd.get(), times);
        }
    }
    if (failure.empty()) rc = git_index_open(out(index), file.c_str());
    ::unlink(file.c_str());
    ::rmdir(folder.c_str());
    if (!failure.empty()) throw AppError::io(fmt::format("cannot write the index for reading: {}", failure));
    check(rc);
    return index;
}

struct timespec mtime_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return st.st_mtim;
}

}  // namespace

std::shared_ptr<const std::string> library_index_bytes(const std::string& index_path) {
    files::UniqueFd fd(::open(index_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(12 + kIdSize)) return nullptr;
    const FileKey key = key_of(st);
    struct Kept {
        FileKey key;
        std::shared_ptr<const std::string> plain;  // null: the file reads as it is
        std::string shared;                        // the shared index it was merged with, if any
        FileKey shared_key;
    };
    std::mutex& mutex = sound_indexes_mutex();
    static std::unordered_map<std::string, Kept> kept;
    auto shared_key = [](const std::string& shared) {
        struct stat s {};
        return ::stat(shared.c_str(), &s) == 0 ? key_of(s) : FileKey{};
    };
    {
        std::lock_guard lock(mutex);
        if (auto it = kept.find(index_path); it != kept.end() && it->second.key == key &&
                                              (it->second.shared.empty() || shared_key(it->second.shared) == it->second.shared_key)) {
            return it->second.plain;
        }
    }
    // Most indexes are plain: their last bytes are a hash and no shared index lies beside them.
    unsigned char tail[kIdSize];
    if (::pread(fd.get(), tail, sizeof tail, st.st_size - static_cast<off_t>(kIdSize)) != static_cast<ssize_t>(kIdSize))
        return nullptr;
    const bool no_hash = std::all_of(std::begin(tail), std::end(tail), [](unsigned char c) { return c == 0; });
    const bool plain_form = !no_hash && !shared_index_beside(std::filesystem::path(index_path).parent_path().string());
    // A plain index is read through once for each of its versions, for a cache tree the library
    // would refuse: one found sound is not read again while the file stays as it is.
    auto& sound = sound_indexes();
    if (plain_form) {
        std::lock_guard lock(mutex);
        if (auto it = sound.find(index_path); it != sound.end() && it->second == key) return nullptr;
    }
    // Mapped from the descriptor checked above, not read: every process that opens the repository
    // passes over the whole index here once, and a copy of a large one costs a page fault per page
    // of fresh memory on top of the copying; the mapping takes the file's cached pages as they are.
    IndexListing listing;
    if (!listing.file.open_descriptor(fd.get(), static_cast<std::size_t>(st.st_size))) return nullptr;
    IndexLayout layout;
    // One that does not read (a sparse index, say) is the library's to refuse in its own words.
    if (!parse_index_layout(listing, &layout)) return nullptr;
    std::shared_ptr<const std::string> plain;
    std::string shared;
    if (layout.split && layout.sparse) {
        return nullptr;  // git does not write both in one index; the library refuses it in its own words
    } else if (layout.split) {
        plain = std::make_shared<const std::string>(merged_split_index(index_path, listing, layout, shared));
    } else if (layout.sparse) {
        plain = std::make_shared<const std::string>(expanded_sparse_index(index_path, listing, layout));
    } else if (listing.cache_tree_damaged) {
        plain = std::make_shared<const std::string>(plain_index(entries_of(listing, layout), layout.version, listing, layout));
    } else if (layout.skip_hash) {
        std::string copy(listing.bytes());
        copy.replace(copy.size() - kIdSize, kIdSize, sha1(std::string_view(copy).substr(0, copy.size() - kIdSize)));
        plain = std::make_shared<const std::string>(std::move(copy));
    } else if (plain_form) {
        std::lock_guard lock(mutex);
        if (sound.size() >= 256) sound.clear();
        sound[index_path] = key;
        return nullptr;
    }
    std::lock_guard lock(mutex);
    // A few: each holds a whole index, and few repositories have such an index.
    if (kept.size() >= 4) kept.clear();
    kept[index_path] = Kept{key, plain, shared, shared.empty() ? FileKey{} : shared_key(shared)};
    return plain;
}

void note_library_written(const std::string& index_path, const struct stat& written) {
    struct stat st {};
    if (::lstat(index_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != written.st_dev ||
        st.st_ino != written.st_ino || st.st_size != written.st_size || st.st_mtim.tv_sec != written.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != written.st_mtim.tv_nsec)
        return;
    std::lock_guard lock(sound_indexes_mutex());
    auto& sound = sound_indexes();
    if (sound.size() >= 256) sound.clear();
    sound[index_path] = key_of(st);
}

std::optional<std::string> index_without_cache_tree(const std::string& index_path) {
    auto bytes = files::read_file(index_path);
    if (!bytes) return std::nullopt;
    IndexListing listing;
    listing.owned = std::make_shared<const std::string>(std::move(*bytes));
    IndexLayout layout;
    if (!parse_index_layout(listing, &layout) || layout.split || layout.sparse || layout.skip_hash) return std::nullopt;
    return plain_index(entries_of(listing, layout), layout.version, listing, layout, true);
}

Index open_library_index(const std::string& index_path) {
    ensure_libgit2();
    if (std::shared_ptr<const std::string> plain = library_index_bytes(index_path)) return index_of_bytes(*plain, mtime_of(index_path));
    Index index;
    check(git_index_open(out(index), index_path.c_str()));
    return index;
}

void adopt_index_form(git_repository* repo) {
    if (git_repository_is_bare(repo)) return;
    const char* git_dir = git_repository_path(repo);
    if (!git_dir) return;
    const std::string index_path = std::string(git_dir) + "index";
    std::shared_ptr<const std::string> plain = library_index_bytes(index_path);
    if (!plain) return;
    Index index = index_of_bytes(*plain, mtime_of(index_path));
    check(git_repository_set_index(repo, index.get()));
    // As the library's own index of a repository does: file modes, links and letter case as the
    // repository's configuration says.
    check(git_index_set_caps(index.get(), GIT_INDEX_CAPABILITY_FROM_OWNER));
}

}  // namespace qm::git
