#include "git/ref_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/config/paths.hpp"
#include "core/platform/files.hpp"
#include "core/records/store.hpp"
#include "git/shared_work.hpp"

namespace qm::git {
namespace {

using References = std::vector<std::pair<std::string, git_oid>>;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

// What a loose reference file holds, read as the library reads it: "ref: " and a name for a
// symbolic one; else 40 hexadecimal digits, then the end or a space of some kind.
enum class Loose { direct, symbolic, odd };

Loose parse_loose(std::string_view text, git_oid& id) {
    if (text.starts_with("ref: ")) return Loose::symbolic;
    if (text.size() < GIT_OID_HEXSZ || !parse_oid_hex(text.substr(0, GIT_OID_HEXSZ), id)) return Loose::odd;
    return text.size() == GIT_OID_HEXSZ || is_space(text[GIT_OID_HEXSZ]) ? Loose::direct : Loose::odd;
}

// What a file's metadata says of its content: equal stamps, equal content, as long as the file
// was last changed before the stamp was trusted (see ReadCache).
struct FileStamp {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtime_ns = 0, ctime_ns = 0;

    static FileStamp of(const struct stat& st) {
        return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
    }
    bool operator==(const FileStamp&) const = default;
};

// One loose file as a read left it: its name, what it held and its stamp then.
struct KnownFile {
    std::string_view name;  // into the cache's text, or a listed file's name
    Loose kind = Loose::odd;
    git_oid id{};
    FileStamp stamp;
};

// What an earlier read of the same folder found, kept in the program's cache folder, so that a
// later read opens only the files changed since: the others are known by their metadata alone.
// A file is taken from it only when its stamp is unchanged and its last change (ctime, which no
// program can set back) lies before `trusted_before`: a time taken before the earlier read looked
// at any file, less two seconds for file systems that keep coarse times. A file changed in place
// while or after it was read gets a change time at or after that, so it never looks unchanged,
// however quickly the change followed the read.
// A folder is known the same way: adding, removing or renaming anything in it changes its stamp,
// so a folder whose stamp is trusted lists as it did, and its files are only looked at one by one.
struct KnownFolder {
    std::string_view name;  // the reference name it stands for, ending in a slash
    FileStamp stamp;
};

struct ReadCache {
    std::int64_t trusted_before = 0;  // nanoseconds since the epoch
    std::vector<KnownFile> files;     // in the order they were listed
    std::vector<std::uint32_t> file_folders;  // each file's folder, into `folders`
    std::vector<KnownFolder> folders;         // in the order they were opened, the top one first
    std::unique_ptr<const std::string> text;  // the file the names are read from, kept in place
};

constexpr char kCacheMagic[8] = {'Q', 'M', 'R', 'E', 'F', 'S', '\n', 2};

// FNV-1a: the cache guards against damage, not forgery.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The same kind of sum over eight bytes at a time, the tail byte by byte: the account of a
// folder of thousands of files is a few hundred kilobytes, read on the way to every page.
std::uint64_t wide_checksum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
    return h;
}

void put_stamp(std::string& out, const FileStamp& stamp);
bool take_stamp(std::string_view& in, FileStamp& stamp);

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

std::string cache_bytes(const std::string& key, const ReadCache& cache) {
    std::string out(kCacheMagic, sizeof kCacheMagic);
    put(out, cache.trusted_before);
    put(out, static_cast<std::uint32_t>(key.size()));
    out += key;
    put(out, static_cast<std::uint32_t>(cache.folders.size()));
    for (const KnownFolder& f : cache.folders) {
        put(out, static_cast<std::uint32_t>(f.name.size()));
        out += f.name;
        put_stamp(out, f.stamp);
    }
    put(out, static_cast<std::uint32_t>(cache.files.size()));
    for (std::size_t i = 0; i < cache.files.size(); ++i) {
        const KnownFile& f = cache.files[i];
        put(out, static_cast<std::uint32_t>(f.name.size()));
        out += f.name;
        put(out, cache.file_folders[i]);
        put(out, static_cast<std::uint8_t>(f.kind == Loose::direct ? 1 : 2));
        out.append(reinterpret_cast<const char*>(f.id.id), GIT_OID_RAWSZ);
        put_stamp(out, f.stamp);
    }
    put(out, wide_checksum(out));
    return out;
}

void put_stamp(std::string& out, const FileStamp& stamp) {
    put(out, stamp.dev);
    put(out, stamp.ino);
    put(out, stamp.size);
    put(out, stamp.mtime_ns);
    put(out, stamp.ctime_ns);
}

bool take_stamp(std::string_view& in, FileStamp& stamp) {
    return take(in, stamp.dev) && take(in, stamp.ino) && take(in, stamp.size) && take(in, stamp.mtime_ns) && take(in, stamp.ctime_ns);
}

// Nothing unless the whole file reads as a cache of this version for `key`.
std::optional<ReadCache> parse_cache(std::unique_ptr<const std::string> text, const std::string& key) {
    std::string_view in = *text;
    std::uint64_t sum = 0;
    if (in.size() < sizeof kCacheMagic + sizeof sum || std::memcmp(in.data(), kCacheMagic, sizeof kCacheMagic) != 0) return std::nullopt;
    std::memcpy(&sum, in.data() + in.size() - sizeof sum, sizeof sum);
    in.remove_suffix(sizeof sum);
    if (wide_checksum(in) != sum) return std::nullopt;
    in.remove_prefix(sizeof kCacheMagic);
    ReadCache cache;
    cache.text = std::move(text);
    std::uint32_t length = 0, count = 0;
    if (!take(in, cache.trusted_before) || !take(in, length) || in.size() < length || in.substr(0, length) != key) return std::nullopt;
    in.remove_prefix(length);
    if (!take(in, count) || count > in.size()) return std::nullopt;
    cache.folders.resize(count);
    for (KnownFolder& f : cache.folders) {
        if (!take(in, length) || in.size() < length) return std::nullopt;
        f.name = in.substr(0, length);
        in.remove_prefix(length);
        if (!f.name.ends_with('/') || !take_stamp(in, f.stamp)) return std::nullopt;
    }
    if (!take(in, count) || count > in.size()) return std::nullopt;
    cache.files.resize(count);
    cache.file_folders.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        KnownFile& f = cache.files[i];
        std::uint8_t kind = 0;
        if (!take(in, length) || in.size() < length) return std::nullopt;
        f.name = in.substr(0, length);
        in.remove_prefix(length);
        std::uint32_t& folder = cache.file_folders[i];
        if (!take(in, folder) || folder >= cache.folders.size() || !f.name.starts_with(cache.folders[folder].name) ||
            f.name.find('/', cache.folders[folder].name.size()) != std::string_view::npos) {
            return std::nullopt;
        }
        if (!take(in, kind) || (kind != 1 && kind != 2) || in.size() < GIT_OID_RAWSZ) return std::nullopt;
        f.kind = kind == 1 ? Loose::direct : Loose::symbolic;
        std::memcpy(f.id.id, in.data(), GIT_OID_RAWSZ);
        in.remove_prefix(GIT_OID_RAWSZ);
        if (!take_stamp(in, f.stamp)) return std::nullopt;
    }
    if (!in.empty()) return std::nullopt;
    return cache;
}

// What `entry` of the folder open as `dir` is where it is a named pipe, a socket or a device, or a
// link to one (special_file_kind), judged by its metadata alone; nothing otherwise.
const char* not_a_file(int dir, const dirent* entry) {
    auto special = [](mode_t mode) {
        return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode) ? special_file_kind(mode) : nullptr;
    };
    switch (entry->d_type) {
        case DT_FIFO: return special(S_IFIFO);
        case DT_SOCK: return special(S_IFSOCK);
        case DT_CHR: return special(S_IFCHR);
        case DT_BLK: return special(S_IFBLK);
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            return ::fstatat(dir, entry->d_name, &st, 0) == 0 ? special(st.st_mode) : nullptr;
        }
        default: return nullptr;
    }
}

// The loose files of the folders under one folder: each folder stays open while its files are
// read, relative to it.
struct LooseFiles {
    std::vector<DIR*> folders;
    std::vector<std::string> folder_names;  // as folders: the reference name, ending in a slash
    std::vector<FileStamp> folder_stamps;   // taken before the folder was listed
    struct File {
        std::size_t folder;
        std::string name;  // the whole reference name
        std::size_t base;  // where the file's own name starts in it
    };
    std::vector<File> files;
    // The reference names of files passed over as no files (not_a_file). Each still hides a
    // packed entry of its name, as git reads such a file as a broken reference and lists neither.
    std::vector<std::string> passed;
    const char* first_passed_kind = nullptr;  // what the first of them is
    // Only the files passed over are wanted: the listing goes on past what it takes no reference
    // from (a link, which git reads without waiting and never follows into a folder, a folder it
    // cannot open), so that none of them hides such a file after it.
    bool judging = false;

    LooseFiles() = default;
    LooseFiles(const LooseFiles&) = delete;
    LooseFiles& operator=(const LooseFiles&) = delete;
    ~LooseFiles() {
        for (DIR* dir : folders) ::closedir(dir);
    }

    // Lists the folder open as `fd` (whose reference name is `name`, ending in a slash) and the
    // folders in it; false on anything odd. Takes `fd` over.
    bool list(int fd, std::string& name) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        folders.push_back(dir);
        folder_names.push_back(name);
        struct stat st;
        if (::fstat(::dirfd(dir), &st) != 0) return false;
        folder_stamps.push_back(FileStamp::of(st));
        const std::size_t folder = folders.size() - 1;
        const std::size_t length = name.size();
        bool ok = true;
        while (ok) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                ok = errno == 0;
                break;
            }
            const std::string_view file = entry->d_name;
            // As git's own reader: a name starting with a dot is never a reference, nor is
            // anything in a folder so named.
            if (file.starts_with('.')) continue;
            name.resize(length);
            name += file;
            // A named pipe, socket or device (or a link to one) holds no reference, and git's
            // open of a pipe to see waits for ever: passed over unopened.
            if (const char* kind = not_a_file(::dirfd(dir), entry)) {
                if (passed.empty()) first_passed_kind = kind;
                passed.push_back(name);
                continue;
            }
            const bool inner = entry->d_type == DT_DIR ||
                               (judging && entry->d_type == DT_UNKNOWN &&
                                ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISDIR(st.st_mode));
            if (inner) {
                const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                name += '/';
                ok = (sub >= 0 && list(sub, name)) || judging;
            } else if (entry->d_type != DT_REG) {  // a link, or a file system that does not say
                ok = judging;
            } else if (!file.ends_with(".lock")) {
                files.push_back({folder, name, length});
            }
        }
        name.resize(length);
        return ok;
    }

    // Takes the files of an earlier read's account when each of its folders (the top one under
    // `common_dir`) still has the stamp it had then, changed before `trusted_before`: such a
    // folder holds what it held. False, with nothing taken, when any differs or cannot be opened.
    bool reuse(const std::string& common_dir, const ReadCache& kept) {
        if (kept.folders.empty()) return false;
        std::vector<DIR*> opened;
        std::unordered_map<std::string_view, int> open_by_name;  // the folders opened so far
        bool same = true;
        for (std::size_t i = 0; i < kept.folders.size() && same; ++i) {
            const KnownFolder& f = kept.folders[i];
            int fd = -1;
            if (i == 0) {
                // Opened as a listing opens it; the others as found in their parents.
                fd = ::open((common_dir + "/" + std::string(f.name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            } else {
                const std::size_t cut = f.name.rfind('/', f.name.size() - 2);
                const auto parent = cut == std::string_view::npos ? open_by_name.end() : open_by_name.find(f.name.substr(0, cut + 1));
                if (parent != open_by_name.end()) {
                    const std::string base(f.name.substr(cut + 1, f.name.size() - cut - 2));
                    fd = ::openat(parent->second, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                }
            }
            struct stat st;
            same = fd >= 0 && ::fstat(fd, &st) == 0 && FileStamp::of(st) == f.stamp && f.stamp.ctime_ns < kept.trusted_before;
            DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (fd >= 0 && !dir) ::close(fd);
            same = same && dir;
            if (dir) {
                opened.push_back(dir);
                open_by_name.emplace(f.name, ::dirfd(dir));
            }
        }
        if (!same) {
            for (DIR* dir : opened) ::closedir(dir);
            return false;
        }
        folders = std::move(opened);
        for (const KnownFolder& f : kept.folders) {
            folder_names.emplace_back(f.name);
            folder_stamps.push_back(f.stamp);
        }
        files.reserve(kept.files.size());
        for (std::size_t i = 0; i < kept.files.size(); ++i) {
            const std::uint32_t folder = kept.file_folders[i];
            files.push_back({folder, std::string(kept.files[i].name), kept.folders[folder].name.size()});
        }
        return true;
    }

    // Reads files [from, to): what each holds into `kinds`, a direct one's target into `ids`, its
    // stamp (taken before its content is read) into `stamps`. A file `known` gives a trusted
    // account of (`known[i]`, or none) is not opened; `opened[i]` says which were.
    void read(std::size_t from, std::size_t to, const std::vector<const KnownFile*>& known, std::int64_t trusted_before,
              std::vector<Loose>& kinds, std::vector<git_oid>& ids, std::vector<FileStamp>& stamps, std::vector<char>& opened) const {
        char buffer[256];
        for (std::size_t i = from; i < to; ++i) {
            const File& file = files[i];
            const int dir = ::dirfd(folders[file.folder]);
            const char* base = file.name.c_str() + file.base;
            kinds[i] = Loose::odd;
            struct stat st;
            if (::fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            stamps[i] = FileStamp::of(st);
            if (const KnownFile* k = known[i]; k && k->stamp == stamps[i] && k->stamp.ctime_ns < trusted_before) {
                kinds[i] = k->kind;
                ids[i] = k->id;
                continue;
            }
            opened[i] = 1;
            const int f = ::openat(dir, base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (f < 0) continue;
            const ssize_t n = ::read(f, buffer, sizeof buffer);
            ::close(f);
            // A reference file holds one short line; a longer one is no reference this reader knows.
            kinds[i] = n > 0 && static_cast<std::size_t>(n) < sizeof buffer
                           ? parse_loose(std::string_view(buffer, static_cast<std::size_t>(n)), ids[i])
                           : Loose::odd;
        }
    }
};

// Where the account of the loose files of `common_dir` under `prefix` is kept; nothing without a
// cache folder.
std::optional<std::filesystem::path> cache_path(const std::string& key) {
    try {
        // Named with its version (the last byte of kCacheMagic): two versions of the program used
        // in turn keep an account each instead of each throwing the other's away.
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.%d.refs", static_cast<unsigned long long>(checksum(key)), int{kCacheMagic[7]});
        return state::app_cache_dir() / "references" / name;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ReadCache> load_cache(const std::filesystem::path& path, const std::string& key) {
    auto text = std::make_unique<std::string>();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) text->reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            break;
        }
        text->append(chunk, static_cast<std::size_t>(n));
    }
    return parse_cache(std::move(text), key);
}

// Failing to save is no failure of the read: the next one opens every file again.
void save_cache(const std::filesystem::path& path, const std::string& key, const ReadCache& cache) noexcept {
    try {
        std::filesystem::create_directories(path.parent_path());
        records::atomic_replace(path, cache_bytes(key, cache), records::kPrivateFileMode, records::Flush::rename_only);
    } catch (...) {
    }
}

// Most accounts are a few hundred bytes (a repository's few branches): one file each would fill
// the cache folder with a file per repository, each a block on disk and a directory entry. Those
// are kept many to a file instead, in one of a few shared files, each a log of accounts in which
// the last one of a key is the one that counts, appended with one write() on an O_APPEND
// descriptor (so that two processes appending at once never interleave), and written again with
// only the last of each key once it has grown to several times that. A process keeps what it
// read of each shared file and reads only what was appended since. A larger account keeps a file
// of its own, written whole (a folder of thousands of files changes often and would grow a log
// fast). Two processes writing a shared file again at the same moment may lose an account the
// other appended meanwhile: the next read then opens the files and saves it anew.
constexpr std::size_t kSharedFiles = 16;
constexpr std::size_t kSharedAccountMax = 8192;
constexpr std::size_t kSharedRewriteFloor = 64 * 1024;  // below this size a shared file is never written again
constexpr std::size_t kSharedRewriteFactor = 4;

std::optional<std::filesystem::path> shared_path(const std::string& key) {
    try {
        char name[32];
        std::snprintf(name, sizeof name, "shared-%02x.%d.refs", static_cast<unsigned>(checksum(key) % kSharedFiles),
                      int{kCacheMagic[7]});
        return state::app_cache_dir() / "references" / name;
    } catch (...) {
        return std::nullopt;
    }
}

// The key an account names, read from its start (cache_bytes); nothing when it does not start
// as one. The whole account is checked only when it is used (parse_cache).
std::optional<std::string_view> account_key(std::string_view account) {
    std::uint32_t length = 0;
    constexpr std::size_t at = sizeof kCacheMagic + sizeof(std::int64_t);
    if (account.size() < at + sizeof length || std::memcmp(account.data(), kCacheMagic, sizeof kCacheMagic) != 0) return std::nullopt;
    std::memcpy(&length, account.data() + at, sizeof length);
    if (account.size() - at - sizeof length < length) return std::nullopt;
    return account.substr(at + sizeof length, length);
}

// One shared file as this process has read it: where in it the last account of each key lies (by
// the key's checksum: a process that has seen tens of thousands of repositories keeps a few bytes
// for each, not their accounts). A record is the account's length (four bytes) and the account.
class SharedFile {
public:
    // Takes in what was appended to the open file `fd` (at `path`) since the last call (all of
    // it when it is another file than before, or shorter). A record that does not read as one
    // marks the file damaged: the rest is passed over, and the next save writes the file again.
    // An account read from a file changed in some other way is still checked whole when it is
    // used, and, being an account of its key once true, tells nothing that a file's stamp does
    // not still vouch for.
    void refresh(int fd, const std::filesystem::path& path) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return;
        if (static_cast<std::uint64_t>(st.st_dev) != dev_ || static_cast<std::uint64_t>(st.st_ino) != ino_ ||
            st.st_size < read_to_ || path != path_) {
            *this = SharedFile{};
            dev_ = static_cast<std::uint64_t>(st.st_dev);
            ino_ = static_cast<std::uint64_t>(st.st_ino);
            path_ = path;
        }
        size_ = st.st_size;
        if (st.st_size == read_to_ || damaged_) return;
        std::string tail(static_cast<std::size_t>(st.st_size - read_to_), '\0');
        if (!read_at(fd, read_to_, tail)) return;
        std::string_view rest(tail);
        while (rest.size() >= sizeof(std::uint32_t)) {
            std::uint32_t length = 0;
            std::memcpy(&length, rest.data(), sizeof length);
            if (length > kSharedAccountMax) {
                damaged_ = true;
                break;
            }
            if (rest.size() - sizeof length < length) break;  // being appended: read it next time
            const std::optional<std::string_view> key = account_key(rest.substr(sizeof length, length));
            if (!key) {
                damaged_ = true;
                break;
            }
            keep(checksum(*key), read_to_ + static_cast<std::int64_t>(sizeof length), length);
            rest.remove_prefix(sizeof length + length);
            read_to_ += static_cast<std::int64_t>(sizeof length + length);
        }
    }

    // The last account of `key` in the file `fd` (refreshed just before).
    std::optional<std::string> find(int fd, const std::string& key) const {
        const auto it = accounts_.find(checksum(key));
        if (it == accounts_.end()) return std::nullopt;
        std::string account(it->second.length, '\0');
        if (!read_at(fd, it->second.offset, account)) return std::nullopt;
        return account;
    }

    // Whether the file, with `more` bytes appended, is to be written again with only the last
    // account of each key.
    bool rewrite_due(std::size_t more) const {
        const std::size_t size = static_cast<std::size_t>(size_) + more;
        return damaged_ || (size > kSharedRewriteFloor && size > kSharedRewriteFactor * (live_ + more));
    }

    // The file's records, the last of each key but `key`'s, with `record` (the new one of `key`)
    // at the end; nothing when the file cannot be read.
    std::optional<std::string> rewritten(int fd, const std::string& key, const std::string& record) const {
        const std::uint64_t replaced = checksum(key);
        std::string out;
        out.reserve(live_ + record.size());
        for (const auto& [sum, at] : accounts_) {
            if (sum == replaced) continue;
            std::string bytes(sizeof(std::uint32_t) + at.length, '\0');
            if (!read_at(fd, at.offset - static_cast<std::int64_t>(sizeof(std::uint32_t)), bytes)) return std::nullopt;
            out += bytes;
        }
        out += record;
        return out;
    }

    static std::string record(const std::string& account) {
        std::string out;
        put(out, static_cast<std::uint32_t>(account.size()));
        out += account;
        return out;
    }

private:
    struct At {
        std::int64_t offset = 0;  // of the account, past its length
        std::uint32_t length = 0;
    };

    static bool read_at(int fd, std::int64_t offset, std::string& into) {
        std::size_t got = 0;
        while (got < into.size()) {
            const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    void keep(std::uint64_t sum, std::int64_t offset, std::uint32_t length) {
        auto [it, fresh] = accounts_.try_emplace(sum);
        if (!fresh) live_ -= sizeof(std::uint32_t) + it->second.length;
        live_ += sizeof(std::uint32_t) + length;
        it->second = {offset, length};
    }

    std::filesystem::path path_;
    std::uint64_t dev_ = 0, ino_ = 0;
    std::int64_t read_to_ = 0, size_ = 0;
    bool damaged_ = false;
    std::size_t live_ = 0;
    std::unordered_map<std::uint64_t, At> accounts_;
};

struct SharedFiles {
    std::mutex mutex;
    SharedFile files[kSharedFiles];
};

SharedFiles& shared_files() {
    static SharedFiles* files = new SharedFiles;  // threads of the pool may outlive static destruction
    return *files;
}

SharedFile& shared_file(const std::string& key) { return shared_files().files[checksum(key) % kSharedFiles]; }

// The account of `key` kept in its own file (as every account once was, and a large one is),
// else in its shared file.
std::optional<ReadCache> load_account(const std::string& key) {
    if (const std::optional<std::filesystem::path> own = cache_path(key)) {
        if (std::optional<ReadCache> kept = load_cache(*own, key)) return kept;
    }
    const std::optional<std::filesystem::path> path = shared_path(key);
    if (!path) return std::nullopt;
    const files::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    std::optional<std::string> account;
    {
        std::lock_guard lock(shared_files().mutex);
        SharedFile& file = shared_file(key);
        file.refresh(fd.get(), *path);
        account = file.find(fd.get(), key);
    }
    if (!account) return std::nullopt;
    return parse_cache(std::make_unique<const std::string>(std::move(*account)), key);
}

// Saves the account of `key`: a small one appended to its shared file (its own file, of an
// earlier save, removed), a large one into its own file. Failing is no failure of the read.
void save_account(const std::string& key, const ReadCache& cache) noexcept {
    try {
        const std::string account = cache_bytes(key, cache);
        const std::optional<std::filesystem::path> own = cache_path(key);
        if (account.size() > kSharedAccountMax) {
            if (own) save_cache(*own, key, cache);
            return;
        }
        const std::optional<std::filesystem::path> path = shared_path(key);
        if (!path) return;
        std::filesystem::create_directories(path->parent_path());
        const files::UniqueFd fd(::open(path->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                                        records::kPrivateFileMode));
        if (!fd.valid()) return;
        {
            std::lock_guard lock(shared_files().mutex);
            SharedFile& file = shared_file(key);
            file.refresh(fd.get(), *path);
            const std::string record = SharedFile::record(account);
            // The record is taken in by the next refresh, wherever another process's appends put it.
            if (!file.rewrite_due(record.size())) {
                if (::write(fd.get(), record.data(), record.size()) != static_cast<ssize_t>(record.size()))
                    return;  // a short record marks the file damaged for the next reader, which writes it again
            } else if (const std::optional<std::string> all = file.rewritten(fd.get(), key, record)) {
                records::atomic_replace(*path, *all, records::kPrivateFileMode, records::Flush::rename_only);
            } else {
                return;
            }
        }
        if (own) ::unlink(own->c_str());
    } catch (...) {
    }
}


// The time before which a file must have last changed for a stamp taken from now on to be
// trusted: the clock file systems take their times from, in whole seconds, less two seconds (a
// file system may keep times as coarse as that).
std::int64_t trust_horizon() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return (std::int64_t{now.tv_sec} - 2) * 1'000'000'000;
}

// Looking files up is most of the time, and it goes on in the kernel at once on several threads.
constexpr std::size_t kFilesPerThread = 256;
constexpr std::size_t kMaxThreads = 4;
constexpr std::size_t kFilesPerClaim = 64;

bool read_whole(const std::string& path, std::string& out, bool& missing) {
    auto bytes = files::read_file(path);
    missing = !bytes && bytes.error() == ENOENT;
    if (!bytes) return false;
    out.append(*bytes);
    return true;
}

// Every entry of a packed-refs file, in its order, read as below.
struct PackedFile {
    std::string path;
    FileStamp stamp;
    bool settled = false;  // last changed well before it was read (see ReadCache)
    References entries;
};

// The entries of the packed-refs file `path`: a "# pack-refs with:" header, lines of an id, a
// space and a name, each maybe followed by a "^" line with what an annotated tag points at. False
// when a line reads otherwise.
bool parse_packed(const std::string& text, References& entries) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;  // the last line is cut short
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.starts_with("# pack-refs with:")) continue;
        git_oid id;
        if (line.starts_with('^')) {
            if (line.size() != 1 + GIT_OID_HEXSZ || !parse_oid_hex(line.substr(1), id)) return false;
            continue;
        }
        if (line.size() <= GIT_OID_HEXSZ + 1 || line[GIT_OID_HEXSZ] != ' ' || !parse_oid_hex(line.substr(0, GIT_OID_HEXSZ), id)) {
            return false;
        }
        const std::string_view name = line.substr(GIT_OID_HEXSZ + 1);
        if (name.find_first_of(" \t\r") != std::string_view::npos) return false;
        entries.emplace_back(std::string(name), id);
    }
    return true;
}

// The packed entries under `prefix`. The file read last is kept, parsed, while its stamp holds
// (the kinds of reference a page or a list wants are read one after another): git replaces the
// file whole, and any change in place after a read gives a newer change time, as long as the
// file had last changed before the read's trust horizon (see ReadCache).
bool read_packed(const std::string& common_dir, std::string_view prefix, References& out) {
    static std::mutex mutex;
    static std::shared_ptr<const PackedFile> last;
    const std::string path = common_dir + "/packed-refs";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::shared_ptr<const PackedFile> file;
    {
        std::lock_guard lock(mutex);
        if (last && last->settled && last->path == path && last->stamp == FileStamp::of(st)) file = last;
    }
    if (!file) {
        auto fresh = std::make_shared<PackedFile>();
        fresh->path = path;
        const std::int64_t horizon = trust_horizon();
        const files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) return errno == ENOENT;
        struct stat opened {};
        std::string text;
        if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !files::read_to_end_into(fd.get(), text, static_cast<std::size_t>(opened.st_size)))
            return false;
        if (!parse_packed(text, fresh->entries)) return false;
        // The stamp of the file read: one replaced meanwhile is read again next time.
        fresh->stamp = FileStamp::of(opened);
        fresh->settled = fresh->stamp.ctime_ns < horizon && fresh->stamp.mtime_ns < horizon;
        file = fresh;
        std::lock_guard lock(mutex);
        last = file;
    }
    for (const auto& entry : file->entries)
        if (std::string_view(entry.first).starts_with(prefix)) out.push_back(entry);
    return true;
}

}  // namespace

const char* special_file_kind(mode_t mode) {
    if (S_ISREG(mode) || S_ISDIR(mode)) return nullptr;
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "no plain file";
}

std::optional<IrregularLooseReference> loose_reference_not_a_file(const std::string& git_dir,
                                                                  const std::string& common_dir, std::string_view under) {
    for (const std::string* top : {&common_dir, &git_dir}) {
        if (top == &git_dir && git_dir == common_dir) break;
        LooseFiles listed;
        listed.judging = true;
        std::string name(under);
        const int fd = ::open((*top + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) (void)listed.list(fd, name);
        if (!listed.passed.empty())
            return IrregularLooseReference{*top + "/" + listed.passed.front(), listed.first_passed_kind};
    }
    return std::nullopt;
}

std::optional<References> read_direct_references(const std::string& common_dir, std::string_view prefix,
                                                  std::vector<std::string>* symbolic) {
    if (!prefix.starts_with("refs/") || !prefix.ends_with('/') || prefix.find("..") != std::string_view::npos) return std::nullopt;
    // Before any file is looked at: see ReadCache.
    const std::int64_t horizon = trust_horizon();
    const std::string key = common_dir + '\0' + std::string(prefix);
    const std::optional<ReadCache> kept = load_account(key);
    const std::int64_t trusted_before = kept ? kept->trusted_before : 0;

    LooseFiles listed;
    std::vector<const KnownFile*> known;
    std::vector<Loose> kinds;
    std::vector<git_oid> ids;
    std::vector<FileStamp> stamps;
    std::vector<char> opened;
    auto read = [&](std::size_t from, std::size_t to) { listed.read(from, to, known, trusted_before, kinds, ids, stamps, opened); };

    // The files are shared out over a few threads, in claims (see SharedWork). When the earlier
    // read found many files the helpers are started before the folders are listed, so that they
    // have begun by the time the files are known.
    std::optional<SharedWork> helpers;
    auto helpers_for = [](std::size_t files) { return std::min(kMaxThreads, files / kFilesPerThread); };
    if (kept && helpers_for(kept->files.size()) > 1) helpers.emplace(helpers_for(kept->files.size()) - 1);

    const bool reused = kept && listed.reuse(common_dir, *kept);
    if (!reused) {
        std::string name(prefix);
        const std::string folder = common_dir + "/" + name;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            if (!listed.list(fd, name)) return std::nullopt;
        } else if (errno != ENOENT) {
            return std::nullopt;
        }
    }
    const std::size_t count = listed.files.size();
    // What the cache knows of each listed file: mostly the file at the same place in the list, as
    // a folder left alone lists in the same order.
    known.assign(count, nullptr);
    if (reused) {
        for (std::size_t i = 0; i < count; ++i) known[i] = &kept->files[i];
    } else if (kept) {
        std::unordered_map<std::string_view, const KnownFile*> by_name;
        for (std::size_t i = 0; i < count; ++i) {
            if (i < kept->files.size() && kept->files[i].name == listed.files[i].name) {
                known[i] = &kept->files[i];
                continue;
            }
            if (by_name.empty()) {
                for (const KnownFile& f : kept->files) by_name.emplace(f.name, &f);
            }
            if (auto it = by_name.find(listed.files[i].name); it != by_name.end()) known[i] = it->second;
        }
    }
    kinds.assign(count, Loose::odd);
    ids.assign(count, git_oid{});
    stamps.assign(count, FileStamp{});
    opened.assign(count, 0);
    if (!helpers && helpers_for(count) > 1) helpers.emplace(helpers_for(count) - 1);
    if (helpers) {
        helpers->run(count, kFilesPerClaim, [&](SharedWork::Claims& claims) {
            for (std::size_t from = 0, to = 0; claims.next(from, to);) read(from, to);
        });
    } else {
        read(0, count);
    }
    // The files by name. The account keeps them in that order, so the files it gives are sorted
    // already, and thousands of names with a long common start are not compared again.
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
    auto by_name = [&](std::uint32_t a, std::uint32_t b) { return listed.files[a].name < listed.files[b].name; };
    if (!std::is_sorted(order.begin(), order.end(), by_name)) std::sort(order.begin(), order.end(), by_name);
    // An account leaves out what was passed over, so none is kept while anything is: the
    // folders are listed again.
    if (std::find(kinds.begin(), kinds.end(), Loose::odd) == kinds.end() && listed.passed.empty() &&
        (std::find(opened.begin(), opened.end(), 1) != opened.end() || !kept || kept->files.size() != count ||
         std::find(known.begin(), known.end(), nullptr) != known.end() || (!reused && !listed.folders.empty()))) {
        // Something was opened, or the folders were listed (a folder's stamp was not trusted,
        // or differed): keep this account, so that the next read needs neither.
        ReadCache fresh;
        fresh.trusted_before = horizon;
        fresh.files.reserve(count);
        fresh.file_folders.reserve(count);
        for (const std::uint32_t i : order) {
            fresh.files.push_back({listed.files[i].name, kinds[i], ids[i], stamps[i]});
            fresh.file_folders.push_back(static_cast<std::uint32_t>(listed.files[i].folder));
        }
        fresh.folders.reserve(listed.folders.size());
        for (std::size_t i = 0; i < listed.folders.size(); ++i) fresh.folders.push_back({listed.folder_names[i], listed.folder_stamps[i]});
        save_account(key, fresh);
    }
    if (std::find(kinds.begin(), kinds.end(), Loose::odd) != kinds.end()) return std::nullopt;
    References packed;
    if (!read_packed(common_dir, prefix, packed)) return std::nullopt;
    // The loose files (their names moved, not copied) merged with the packed entries by
    // name; a loose file, symbolic ones too, hides a packed entry of its name.
    std::stable_sort(packed.begin(), packed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!listed.passed.empty()) {
        std::sort(listed.passed.begin(), listed.passed.end());
        std::erase_if(packed, [&](const auto& entry) {
            return std::binary_search(listed.passed.begin(), listed.passed.end(), entry.first);
        });
    }
    References all;
    all.reserve(count + packed.size());
    std::size_t next = 0;  // into packed
    for (const std::uint32_t i : order) {
        std::string& name = listed.files[i].name;
        for (; next < packed.size() && packed[next].first <= name; ++next) {
            if (packed[next].first != name) all.push_back(std::move(packed[next]));
        }
        if (kinds[i] == Loose::direct) all.emplace_back(std::move(name), ids[i]);
        else if (symbolic) symbolic->push_back(std::move(name));
    }
    for (; next < packed.size(); ++next) all.push_back(std::move(packed[next]));
    return all;
}

bool refname_is_valid(std::string_view name) {
    if (name.empty() || name == "@" || name.back() == '.') return false;
    for (std::size_t start = 0;;) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part.front() == '.' || part.ends_with(".lock")) return false;
        char last = '\0';
        for (const char c : part) {
            const auto b = static_cast<unsigned char>(c);
            if (b <= 0x20 || b == 0x7f || c == '~' || c == '^' || c == ':' || c == '?' || c == '[' || c == '\\' ||
                c == '*')
                return false;
            if ((c == '.' && last == '.') || (c == '{' && last == '@')) return false;
            last = c;
        }
        if (end == name.size()) return true;
        start = end + 1;
    }
}

}  // namespace qm::git
