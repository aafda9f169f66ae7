/*
 * Decodes the index's untracked cache extension into folder records and decides whether that cache
 * still holds for a status of the given working tree. Parsing runs a bounds-checked cursor over
 * the bytes: a fixed header, then the folder tree depth first, then three bitmaps and the packed
 * records they select. The parsed names are views, so the extension's bytes must outlive the
 * result. The second step compares the parsed header with the system, configuration and global
 * ignore files, hashing file contents as git blobs. A failed check in either step yields nothing,
 * so callers need a way to work without a cache.
 */
#include "git/untracked_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/byte_order.hpp"
#include "core/platform/files.hpp"
#include "git/ewah.hpp"
#include "git/index_file.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

namespace {

// Nine 32-bit big-endian fields, 9 * 4 = 36 bytes, with no padding.
constexpr std::size_t kStatSize = 36;  // ctime, mtime (seconds, nanoseconds), dev, ino, uid, gid, size
constexpr std::size_t kIdSize = 20;

using bytes::be32;

// Reads 36 bytes unchecked, so the caller must have obtained them from a successful take().
CachedStat read_stat(const unsigned char* p) {
    CachedStat s;
    s.ctime_s = be32(p), s.ctime_ns = be32(p + 4), s.mtime_s = be32(p + 8), s.mtime_ns = be32(p + 12);
    s.dev = be32(p + 16), s.ino = be32(p + 20), s.uid = be32(p + 24), s.gid = be32(p + 28), s.size = be32(p + 32);
    return s;
}

// A cursor over the bytes before end_. It keeps pos_ <= end_, which the unsigned subtractions end_
// - pos_ depend on: past the end they would wrap to a huge length.
class Reader {
public:
    Reader(std::string_view data, std::size_t end) : bytes_(reinterpret_cast<const unsigned char*>(data.data())), data_(data), end_(end) {}

    bool varint(std::size_t& value) { return read_git_varint(bytes_, pos_, end_, value); }
    // A NUL-terminated name.
    bool name(std::string_view& out) {
        if (pos_ >= end_) return false;
        const void* nul = std::memchr(bytes_ + pos_, '\0', end_ - pos_);
        if (!nul) return false;
        const std::size_t stop = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes_);
        out = data_.substr(pos_, stop - pos_);
        pos_ = stop + 1;
        return true;
    }
    // Compares against what is left rather than adding n to pos_, so a large n cannot overflow.
    // Returns null and leaves the position alone when fewer than n bytes remain.
    const unsigned char* take(std::size_t n) {
        if (end_ - pos_ < n) return nullptr;
        const unsigned char* at = bytes_ + pos_;
        pos_ += n;
        return at;
    }
    std::string_view rest() const { return data_.substr(pos_, end_ - pos_); }
    // Does no check of its own: n must not exceed rest().size(), which parse_untracked_cache tests
    // for the ident before skipping it.
    void skip(std::size_t n) { pos_ += n; }

private:
    const unsigned char* bytes_;
    std::string_view data_;
    std::size_t end_;
    std::size_t pos_ = 0;
};

// One folder's block and, after it, those of its sub-folders (depth first).
bool read_dir(Reader& in, std::vector<UntrackedCacheDir>& dirs, std::size_t total, int depth) {
    // The depth limit bounds the recursion on nested input, and the count limit stops the tree
    // from growing past the total the extension declared.
    if (depth > 4096 || dirs.size() >= total) return false;
    std::size_t untracked = 0, subdirs = 0;
    if (!in.varint(untracked) || !in.varint(subdirs)) return false;
    // A position, not a reference, since the recursive calls below append to the same vector.
    const std::size_t at = dirs.size();
    dirs.emplace_back();
    if (!in.name(dirs[at].name)) return false;
    // Every name takes at least its NUL.
    if (untracked > in.rest().size() || subdirs > total) return false;
    dirs[at].untracked.reserve(untracked);
    for (std::size_t i = 0; i < untracked; ++i) {
        std::string_view name;
        if (!in.name(name)) return false;
        dirs[at].untracked.push_back(name);
    }
    for (std::size_t i = 0; i < subdirs; ++i) {
        // The sub-folder appends itself first thing in the call below, so its position is the
        // current size. With a top folder holding a and b, and a holding c, the order is top 0, a
        // 1, c 2, b 3: top lists 1 and 3, a lists 2.
        dirs[at].dirs.push_back(static_cast<std::uint32_t>(dirs.size()));
        if (!read_dir(in, dirs, total, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool ignore_file_matches(int dirfd, const char* name, const std::optional<ObjectId20>& id, bool follow) {
    // O_NONBLOCK keeps the open from hanging on a FIFO. With O_NOFOLLOW a link fails with an error
    // other than ENOENT, so it never counts as a missing file.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    const files::UniqueFd fd(::openat(dirfd, name, flags));
    if (!fd.valid()) return !id && errno == ENOENT;
    struct stat st {};
    // An ignore file far larger than any real one is not read for this: the cache is not taken.
    constexpr off_t kLargest = off_t{8} << 20;
    // A file that exists where none was recorded is a mismatch, even when it is empty.
    if (!id || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargest) return false;
    std::string bytes;
    if (!files::read_to_end_into(fd.get(), bytes, static_cast<std::size_t>(st.st_size))) return false;
    auto same = [&](std::string_view text) {
        git_oid oid;
        return git_odb_hash(&oid, text.data(), text.size(), GIT_OBJECT_BLOB) == 0 &&
               std::memcmp(oid.id, id->data(), id->size()) == 0;
    };
    // Tries the bytes as they are, then with a newline added: for a file holding "*.o", first the
    // blob of 3 bytes, then that of 4.
    if (same(bytes)) return true;
    bytes.push_back('\n');
    return same(bytes);
}

std::optional<UntrackedCache> parse_untracked_cache(std::string_view data) {
    // The extension ends in a NUL that guards its lists of names.
    if (data.size() <= 1 || data.back() != '\0') return std::nullopt;
    // Leaves the closing NUL outside the cursor's range, so no name can end on it.
    Reader in(data, data.size() - 1);
    UntrackedCache cache;
    std::size_t ident = 0;
    if (!in.varint(ident) || ident > in.rest().size()) return std::nullopt;
    cache.ident = in.rest().substr(0, ident);
    // The location's text is kept with its NUL.
    if (const std::size_t nul = cache.ident.find('\0'); nul != std::string_view::npos) cache.ident = cache.ident.substr(0, nul);
    in.skip(ident);
    // 2 * 36 + 4 + 2 * 20 = 116 bytes: the stat records at 0 and 36, the flags at 72, the ids at
    // 76 and 96.
    const unsigned char* fixed = in.take(2 * kStatSize + 4 + 2 * kIdSize);
    if (!fixed) return std::nullopt;
    cache.info_exclude_stat = read_stat(fixed);
    cache.excludes_file_stat = read_stat(fixed + kStatSize);
    cache.dir_flags = be32(fixed + 2 * kStatSize);
    std::memcpy(cache.info_exclude_id.data(), fixed + 2 * kStatSize + 4, kIdSize);
    std::memcpy(cache.excludes_file_id.data(), fixed + 2 * kStatSize + 4 + kIdSize, kIdSize);
    if (!in.name(cache.exclude_per_dir)) return std::nullopt;
    // No folder at all: the cache was made but nothing walked yet.
    if (in.rest().empty()) return cache;
    std::size_t total = 0;
    if (!in.varint(total)) return std::nullopt;
    if (total == 0) return cache;
    // Each folder takes at least one byte, so a larger count is malformed; refusing it here also
    // bounds the reserve below.
    if (total > in.rest().size()) return std::nullopt;
    cache.dirs.reserve(total);
    // The count must match exactly, because the bitmaps that follow address folders by their
    // position in this vector.
    if (!read_dir(in, cache.dirs, total, 0) || cache.dirs.size() != total) return std::nullopt;

    // The bitmaps lie back to back in the order valid, check-only, with id, and each is skipped by
    // its own length to find the next. The indexing below has no check, so it relies on set
    // positions being below total.
    const auto valid = read_ewah(in.rest(), total);
    if (!valid) return std::nullopt;
    in.skip(valid->bytes);
    const auto check_only = read_ewah(in.rest(), total);
    if (!check_only) return std::nullopt;
    in.skip(check_only->bytes);
    const auto with_id = read_ewah(in.rest(), total);
    if (!with_id) return std::nullopt;
    in.skip(with_id->bytes);
    for (std::size_t n : check_only->set) cache.dirs[n].check_only = true;
    // Stat records exist only for the folders set in the bitmap, packed in its order: with 0 and 2
    // set, 72 bytes follow, the first 36 for folder 0 and the rest for folder 2. The ids start
    // after the last stat record, so this loop must finish before the next one begins.
    for (std::size_t n : valid->set) {
        const unsigned char* stat = in.take(kStatSize);
        if (!stat) return std::nullopt;
        cache.dirs[n].stat = read_stat(stat);
        cache.dirs[n].valid = true;
    }
    for (std::size_t n : with_id->set) {
        const unsigned char* id = in.take(kIdSize);
        if (!id) return std::nullopt;
        ObjectId20 oid;
        std::memcpy(oid.data(), id, kIdSize);
        cache.dirs[n].exclude_id = oid;
    }
    // A folder whose names cannot be trusted keeps none.
    for (UntrackedCacheDir& dir : cache.dirs)
        if (!dir.valid) dir.untracked.clear();
    return cache;
}

// Covers only the conditions common to the whole tree. The folders' own stat data and ignore file
// ids are not compared with the disk here.
std::optional<UntrackedCache> trusted_untracked_cache(git_repository* repo, const std::string& workdir,
                                                      const IndexListing& index) {
    if (index.untracked_cache_data.empty()) return std::nullopt;
    if (const char* off = std::getenv("GIT_DISABLE_UNTRACKED_CACHE"); off && *off && std::string_view(off) != "0" &&
                                                                     std::string_view(off) != "false")
        return std::nullopt;
    std::optional<UntrackedCache> cache = parse_untracked_cache(index.untracked_cache_data);
    if (!cache || cache->dir_flags != untracked_cache_flags(false) || cache->exclude_per_dir != ".gitignore")
        return std::nullopt;
    struct utsname system {};
    if (::uname(&system) != 0 || workdir.size() < 2) return std::nullopt;
    // For the workdir "/src/app/" on Linux the text must be "Location /src/app, system Linux"; the
    // trailing slash is cut off first.
    if (cache->ident != "Location " + workdir.substr(0, workdir.size() - 1) + ", system " + system.sysname)
        return std::nullopt;
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    // Stays on when the setting is missing or does not parse as a boolean, such as "keep"; only a
    // value read as false turns the cache down.
    int on = 1;
    if (git_config_get_bool(&on, config.get(), "core.untrackedcache") != 0) git_error_clear();
    if (!on) return std::nullopt;
    std::string excludes_file;
    git_buf named = GIT_BUF_INIT;
    if (git_config_get_path(&named, config.get(), "core.excludesfile") == 0) {
        excludes_file.assign(named.ptr, named.size);
    } else {
        git_error_clear();
        // Git's default place for the user's excludes file, used when none is configured. With
        // neither variable set the path stays empty, which the last check handles separately.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg) excludes_file = std::string(xdg) + "/git/ignore";
        else if (home && *home) excludes_file = std::string(home) + "/.config/git/ignore";
    }
    git_buf_dispose(&named);
    // Turns the all-zero id into none, the form in which ignore_file_matches expects the file to
    // be absent.
    auto recorded = [](const ObjectId20& id) {
        return std::all_of(id.begin(), id.end(), [](unsigned char c) { return c == 0; }) ? std::nullopt
                                                                                          : std::optional<ObjectId20>(id);
    };
    // The common directory, since linked working trees share one info/exclude.
    const std::string info_exclude = std::string(git_repository_commondir(repo)) + "info/exclude";
    if (!ignore_file_matches(AT_FDCWD, info_exclude.c_str(), recorded(cache->info_exclude_id), true)) return std::nullopt;
    // Without a path there is no file to open, so the cache must have recorded none; otherwise the
    // contents decide.
    if (excludes_file.empty() ? !!recorded(cache->excludes_file_id)
                              : !ignore_file_matches(AT_FDCWD, excludes_file.c_str(), recorded(cache->excludes_file_id), true))
        return std::nullopt;
    return cache;
}

}  // namespace qm::git
