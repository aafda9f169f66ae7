/*
 * Measures repository storage from directory listings and file metadata. Two paths share the
 * helpers here: the object database path lists the fan-out folders and then adds the pack
 * listing's totals, while the disk-usage path walks each top-level folder and gathers sizes into
 * groups by name and by extension. The pack listing throws when its folder exists but cannot be
 * listed; the loose-object count and the walks carry on with what they could read. Lists are
 * sorted largest first once they are filled.
 */
#include "features/advanced/maintenance/storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"

namespace qm::advanced {
namespace {

constexpr std::size_t kLooseSample = 30;
constexpr std::size_t kTopEntries = 20;
constexpr std::uint64_t kIndexBytesPerObject = 24;

std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// An open folder listing, closed when it goes.
class Listing {
public:
    // Opening may fail, so ok() must be true before fd() or next() is used.
    explicit Listing(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~Listing() {
        if (dir_) ::closedir(dir_);
    }
    // A copy would close the same directory stream a second time.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool ok() const { return dir_ != nullptr; }
    // The descriptor belongs to the stream and is closed with it; callers only borrow it to
    // examine entries by name.
    int fd() const { return ::dirfd(dir_); }
    // The next entry other than "." and ".."; nullptr at the end (errno 0) or on a failure.
    dirent* next() {
        for (;;) {
            // readdir returns null both at the end and on a failure, and leaves errno alone at the
            // end. Clearing it before each call keeps an error left by an earlier stat from
            // looking like a failed listing.
            errno = 0;
            dirent* d = ::readdir(dir_);
            if (!d) return nullptr;
            std::string_view name = d->d_name;
            if (name != "." && name != "..") return d;
        }
    }

private:
    DIR* dir_;
};

// With `follow` a link is resolved to its target, so a dangling link gives nothing; without it the
// link itself is described.
std::optional<struct stat> stat_at(int dir, const char* name, bool follow) {
    struct stat st {};
    if (::fstatat(dir, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::uint64_t size_of(const std::optional<struct stat>& st) {
    return st ? static_cast<std::uint64_t>(st->st_size) : 0;
}

// The sort is stable, so entries of equal size keep the order in which the caller added them.
template <class T>
void sort_largest_first(std::vector<T>& list) {
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.bytes > b.bytes; });
}

struct Usage {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

// Walks `folder` for the disk-usage report: every entry that is not a folder counts as one file of
// its size through links (0 when unreadable) and is handed to `on_file` with its name; skip-list
// folders are counted in `skipped` and not entered, names that are not UTF-8 left out.
template <class OnFile>
Usage usage_walk(const std::string& folder, std::uint64_t& skipped, OnFile&& on_file) {
    Usage usage;
    walk::walk_tree(
        folder, walk::Options{.follow_links = true},
        [&](const walk::Entry& e) {
            // Depth 0 is the starting folder itself, which is neither counted nor checked against
            // the skip list.
            if (e.depth == 0) return walk::Visit::Continue;
            if (!utf8::is_valid(e.name)) return walk::Visit::Prune;
            // The kind is that of a link's target, so a link to a folder is treated as a folder.
            if (e.target == walk::Kind::Directory) {
                if (!on_disk_usage_skip_list(e.name)) return walk::Visit::Continue;
                ++skipped;
                return walk::Visit::Prune;
            }
            // The view need not end in a null character, which fstatat requires, so the name is
            // copied.
            const std::string name(e.name);
            const std::uint64_t size = size_of(stat_at(e.dir_fd, name.c_str(), true));
            usage.bytes += size;
            ++usage.files;
            on_file(e.name, size);
            return walk::Visit::Continue;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    return usage;
}

std::string extension_of(std::string_view name) {
    // Only the last dot counts: "archive.tar.gz" gives "gz" and "Main.CPP" gives "cpp".
    const std::size_t dot = name.rfind('.');
    // A name that only begins with a dot (".bashrc") has no extension, nor has "name.".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "(no ext)";
    return utf8::to_lower(name.substr(dot + 1));
}

}  // namespace

bool on_disk_usage_skip_list(std::string_view name) {
    return std::find(kDiskUsageSkipList.begin(), kDiskUsageSkipList.end(), name) != kDiskUsageSkipList.end();
}

PackMmapStatus collect_pack_status(const std::string& repo) {
    PackMmapStatus status{.repo = repo, .mmap_enabled = true};
    const std::string pack_dir = join(repo, ".git/objects/pack");
    struct stat st {};
    // Any failure here, not just a missing folder, answers an empty listing; only a folder that
    // passes this check and then cannot be opened or read throws.
    if (::stat(pack_dir.c_str(), &st) != 0) return status;
    Listing listing(pack_dir);
    if (!listing.ok()) throw AppError::io_errno(errno);
    for (;;) {
        dirent* d = listing.next();
        if (!d) {
            // errno must be read straight after next(), before another call can change it.
            if (errno != 0) throw AppError::io_errno(errno);
            break;
        }
        const std::string name = d->d_name;
        if (!utf8::is_valid(name) || name.size() < 5 || !name.ends_with(".pack")) continue;
        PackFile pack{.name = name, .bytes = size_of(stat_at(listing.fd(), name.c_str(), false))};
        std::string index = name;
        utf8::replace_all(index, ".pack", ".idx");
        // An index of 2400 bytes gives 100 objects. Without an index the count stays unset, which
        // tells "unknown" apart from zero.
        if (auto idx = stat_at(listing.fd(), index.c_str(), true))
            pack.objects = static_cast<std::uint64_t>(idx->st_size) / kIndexBytesPerObject;
        status.total_bytes += pack.bytes;
        status.packs.push_back(std::move(pack));
    }
    sort_largest_first(status.packs);
    status.pack_count = status.packs.size();
    return status;
}

OdbSummary odb_summary(const std::string& repo) {
    OdbSummary summary{.repo = repo};
    const std::string objects = join(repo, ".git/objects");
    Listing top(objects);
    for (dirent* d = top.ok() ? top.next() : nullptr; d; d = top.next()) {
        const std::string_view fan_out = d->d_name;
        // The length check leaves out longer names such as "pack" and "info", which hold no loose
        // objects.
        if (fan_out.size() != 2 || !utf8::is_valid(fan_out)) continue;
        // The listed type can be a link or unknown on some file systems, so anything not plainly a
        // folder is resolved before it is dropped.
        if (d->d_type != DT_DIR) {
            auto st = stat_at(top.fd(), d->d_name, true);
            if (!st || !S_ISDIR(st->st_mode)) continue;
        }
        Listing folder(join(objects, fan_out));
        for (dirent* o = folder.ok() ? folder.next() : nullptr; o; o = folder.next()) {
            std::uint64_t size = 0;
            if (o->d_type == DT_REG) {
                // A regular file as listed: its own size is its size.
                size = size_of(stat_at(folder.fd(), o->d_name, false));
            } else {
                auto through = stat_at(folder.fd(), o->d_name, true);
                // A link counts as an object only when it leads to a regular file, yet it adds its
                // own length and not the target's.
                if (!through || !S_ISREG(through->st_mode)) continue;
                size = o->d_type == DT_LNK ? size_of(stat_at(folder.fd(), o->d_name, false))
                                           : static_cast<std::uint64_t>(through->st_size);
            }
            // Count and bytes cover every object found, while the sample stops at 30 entries. The
            // sample therefore holds the first ones listed, not the largest of the whole database.
            ++summary.loose_objects;
            summary.loose_bytes += size;
            if (summary.sample_loose.size() < kLooseSample) {
                std::string_view file = o->d_name;
                summary.sample_loose.push_back(
                    {.sha = std::string(fan_out) + (utf8::is_valid(file) ? std::string(file) : std::string()),
                     .bytes = size});
            }
        }
    }
    sort_largest_first(summary.sample_loose);

    const PackMmapStatus packs = collect_pack_status(repo);
    // A pack whose object count is unknown adds 0 here, though its bytes are still in the total.
    for (const PackFile& p : packs.packs) summary.packed_objects += p.objects.value_or(0);
    summary.packed_bytes = packs.total_bytes;
    summary.pack_count = packs.pack_count;
    return summary;
}

// Unlike the disk-usage walk, this one has no skip list and no name check, so its result for a Git
// folder can be larger than the report's figure.
std::uint64_t dir_total_bytes(const std::string& folder) {
    std::uint64_t total = 0;
    walk::walk_tree(
        folder, walk::Options{.follow_links = true},
        [&](const walk::Entry& e) {
            if (e.depth == 0 || e.target == walk::Kind::Directory) return walk::Visit::Continue;
            // Its own size: a link counts its own length, not its target's.
            total += size_of(stat_at(e.dir_fd, std::string(e.name).c_str(), false));
            return walk::Visit::Continue;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    return total;
}

DiskUsageReport disk_usage_scan(const std::string& repo) {
    struct stat root {};
    if (repo.empty() || ::stat(repo.c_str(), &root) != 0) throw AppError::repo_not_found(repo);

    DiskUsageReport report{.path = repo};
    // Ordered by name, so that the stable sort leaves equal sizes in ascending name order.
    std::map<std::string, Usage> dirs;
    std::map<std::string, Usage> extensions;
    auto count_extension = [&](std::string_view name, std::uint64_t size) {
        Usage& u = extensions[extension_of(name)];
        u.bytes += size;
        ++u.files;
    };
    // Adds to a group and to the report's totals in one step, so the totals always equal the sum
    // of the groups before the lists are cut.
    auto add_group = [&](const std::string& name, const Usage& usage) {
        Usage& u = dirs[name];
        u.bytes += usage.bytes;
        u.files += usage.files;
        report.total_bytes += usage.bytes;
        report.total_files += usage.files;
    };

    const std::string git_dir = join(repo, ".git");
    struct stat st {};
    // A ".git" that is a file, as in a linked work tree, gets no group, and the loop below passes
    // over it by name.
    if (::stat(git_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The empty callback keeps the Git folder's files out of the extension list.
        const Usage git = usage_walk(git_dir, report.skipped_dirs, [](std::string_view, std::uint64_t) {});
        report.git_dir_bytes = git.bytes;
        add_group("(.git)", git);
    }

    if (S_ISDIR(root.st_mode)) {
        Listing listing(repo);
        for (dirent* d = listing.ok() ? listing.next() : nullptr; d; d = listing.next()) {
            const std::string name = d->d_name;
            if (name == ".git" || !utf8::is_valid(name)) continue;
            auto through = stat_at(listing.fd(), d->d_name, true);
            // A dangling link does not resolve, so it falls through and counts as a root file of
            // size 0.
            if (through && S_ISDIR(through->st_mode)) {
                if (on_disk_usage_skip_list(name)) {
                    ++report.skipped_dirs;
                    continue;
                }
                add_group(name, usage_walk(join(repo, name), report.skipped_dirs, count_extension));
                continue;
            }
            const std::uint64_t size = size_of(through);
            // Called once for each file; the group grows by one file each time.
            add_group("(root files)", Usage{size, 1});
            count_extension(name, size);
        }
    }
    // Cannot go below zero, because the Git folder's bytes were added to the total first. A total
    // of 500 with 120 in the Git folder leaves 380.
    report.working_tree_bytes = report.total_bytes - report.git_dir_bytes;

    for (const auto& [name, u] : dirs) report.top_dirs.push_back({.name = name, .bytes = u.bytes, .files = u.files});
    for (const auto& [ext, u] : extensions)
        report.top_extensions.push_back({.ext = ext, .bytes = u.bytes, .files = u.files});
    sort_largest_first(report.top_dirs);
    sort_largest_first(report.top_extensions);
    // Cutting comes after sorting so that the largest entries stay. The totals were summed earlier
    // and still include the groups dropped here.
    if (report.top_dirs.size() > kTopEntries) report.top_dirs.resize(kTopEntries);
    if (report.top_extensions.size() > kTopEntries) report.top_extensions.resize(kTopEntries);
    return report;
}

}  // namespace qm::advanced
