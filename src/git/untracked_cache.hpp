#pragma once
// Git's untracked cache, kept in the index (its "UNTR" extension): for every folder a status
// walked, the folder's stat data as it was then, the id of its ignore file, and the names in it
// that were neither tracked nor ignored (a folder's name ending in "/"). While a folder's stat
// data is unchanged, no name came or went in it, so its names need not be listed again; the
// ignore files say whether the same names would still be ignored.
//
// Part of the Git engine: include it only from its files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

struct IndexListing;

// Stat data as git keeps it in the cache, in the file's 32-bit fields.
struct CachedStat {
    std::uint32_t ctime_s = 0, ctime_ns = 0, mtime_s = 0, mtime_ns = 0;
    std::uint32_t dev = 0, ino = 0, uid = 0, gid = 0, size = 0;
};

using ObjectId20 = std::array<unsigned char, 20>;

struct UntrackedCacheDir {
    std::string_view name;  // the folder's own name; empty for the top
    // The names in it that were untracked when it was walked, folders with a trailing "/". Only
    // when `valid`.
    std::vector<std::string_view> untracked;
    std::vector<std::uint32_t> dirs;  // positions of its sub-folders in UntrackedCache::dirs
    bool valid = false;               // its names and stat data can be trusted against the disk
    bool check_only = false;          // walked only to tell whether it holds anything untracked
    CachedStat stat;                  // when `valid`
    std::optional<ObjectId20> exclude_id;  // its ignore file's id; none when it had none
};

struct UntrackedCache {
    std::string_view ident;           // where and on which system it was made
    CachedStat info_exclude_stat, excludes_file_stat;
    std::uint32_t dir_flags = 0;      // the walk it was made for (see untracked_cache_flags)
    ObjectId20 info_exclude_id{};     // all zero: the file did not exist
    ObjectId20 excludes_file_id{};
    std::string_view exclude_per_dir;  // the ignore file's name in every folder: ".gitignore"
    std::vector<UntrackedCacheDir> dirs;  // the top first, each folder before its sub-folders
};

// The flags of the walk a status makes: an untracked folder shown as one entry unless it holds
// nothing to show; or (`every_file`) every untracked file listed.
constexpr std::uint32_t untracked_cache_flags(bool every_file) { return every_file ? 0u : 6u; }

// Whether the ignore file `name` in the folder open at `dirfd` (AT_FDCWD: `name` is a path) is
// still the one the cache recorded as `id`, none meaning that there was none. git records the
// blob id of an ignore file's bytes with a newline added, or the id its index holds for it (the
// bytes alone); either reads as the same rules. A file that is no regular file (it is never
// waited on), larger than any real ignore file, or cannot be read, is not the one recorded (a
// missing one is the recorded none). `follow`: the file may be a link
// (the excludes file named in the configuration); an ignore file in a folder is never followed.
bool ignore_file_matches(int dirfd, const char* name, const std::optional<ObjectId20>& id, bool follow);

// The cache kept in the extension's bytes `data` (which the answer points into); nothing when
// they do not read as one.
std::optional<UntrackedCache> parse_untracked_cache(std::string_view data);

// The untracked cache of the index `index` of the repository `repo` (working tree `workdir`,
// ending in "/") when git would trust it for a status that shows an untracked folder as one entry:
// made for this working tree on this system and for that walk, with ".gitignore" the ignore file
// of every folder, and under the global ignore files (the repository's "info/exclude", the user's
// excludes file) as they are now. Nothing when the index keeps none, or the configuration
// (core.untrackedCache false) or the environment (GIT_DISABLE_UNTRACKED_CACHE) turns it off.
std::optional<UntrackedCache> trusted_untracked_cache(git_repository* repo, const std::string& workdir,
                                                      const IndexListing& index);

}  // namespace qm::git
