#pragma once
// A read-only survey of a repository's use of Git's large-file storage (LFS), done with libgit2
// and plain file reads, never by starting `git`; and the check of the pattern lists that the
// LFS migrations take.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/lfs.hpp"
#include "core/records/fields.hpp"

namespace qm::git {

// The survey. The disabled status is `enabled` false, the counters 0 and both lists empty.
struct LfsStatus {
    bool enabled = false;
    std::uint64_t object_count = 0;      // regular files under .git/lfs/objects
    std::uint64_t total_size_bytes = 0;  // their total size
    std::uint64_t missing_objects = 0;   // pointer files in HEAD's tree without a local object
    std::vector<std::string> patterns;   // LFS patterns of the top-level .gitattributes, each once
    std::vector<LfsExtStat> top_extensions;  // at most 5, largest size_bytes first

    bool operator==(const LfsStatus&) const = default;
};

constexpr auto record_fields(const LfsStatus*) {
    using namespace records;
    return record<LfsStatus>("LfsStatus",
                             req("enabled", &LfsStatus::enabled),
                             req("object_count", &LfsStatus::object_count),
                             req("total_size_bytes", &LfsStatus::total_size_bytes),
                             req("missing_objects", &LfsStatus::missing_objects),
                             req("patterns", &LfsStatus::patterns),
                             req("top_extensions", &LfsStatus::top_extensions));
}

// The survey looks at no more blobs of HEAD's tree than this, and parses only blobs of at most
// kLfsPointerMaxBytes as pointer candidates, so that it stays bounded on huge repositories.
inline constexpr std::uint64_t kLfsScanBlobCap = 49999;
inline constexpr std::uint64_t kLfsPointerMaxBytes = 1024;
inline constexpr std::size_t kLfsTopExtensions = 5;

// The survey of the repository at `path`. Never fails: a path that is not a repository and a
// bare repository give the disabled status; every other problem leaves out only what it touches
// (an unborn HEAD or a failed tree walk: no missing objects and no extensions).
// LFS counts as in use when .gitattributes names an LFS pattern, the object store exists, or
// the pre-push hook calls LFS. When the tree walk reaches its blob cap, the counts gathered up
// to the cap are reported.
// A blocking call: run it on the blocking pool.
LfsStatus lfs_status_scan(const std::string& path);

// One pointer file's contents.
struct LfsPointer {
    std::string oid;  // the text after "oid sha256:", trimmed; not validated further
    std::uint64_t size = 0;

    bool operator==(const LfsPointer&) const = default;
};

// The pointer a blob holds (pointer format version 1): the exact version line first, valid
// UTF-8, an "oid sha256:" line (the last one counts) and a last "size " line holding an
// unsigned decimal number. Nothing for anything else.
std::optional<LfsPointer> is_lfs_pointer(std::string_view blob);

// The tally key of a file name: the text from its last "." on, lower-cased (".PSD" -> ".psd",
// ".gitignore" stays), or "(no ext)" when it has no dot or ends in one.
std::string lfs_extension_key(std::string_view name);

// Where the object store keeps an object: store/oid[0..2]/oid[2..4]/oid (a part the oid is too
// short for is left empty).
std::filesystem::path lfs_object_path(const std::filesystem::path& store, std::string_view oid);

// The patterns trimmed, blank ones dropped, joined by "," (the value of a migration's
// --include). Throws AppError Invalid "no patterns provided" when none are left, or "pattern '{}'
// contains a comma; pass patterns separately" for the first that holds a comma.
std::string validate_lfs_patterns(const std::vector<std::string>& patterns);

// The `git` arguments of the `git lfs` runs the window's commands and the bridge's routes make.
// Values go in exactly as received (trimming only decides blankness) and no "--" is put before
// them, so a value that starts with "-" would be read as an option: such a pattern or reference
// is refused (AppError Invalid "the pattern cannot start with -", "the ref_spec cannot start
// with -"), as are blank track patterns ("track pattern is empty", "untrack pattern is empty")
// and the pattern lists validate_lfs_patterns refuses. A blank or absent reference is "origin"
// for the fetch and "HEAD" for the migrations.
std::vector<std::string> lfs_track_args(const std::string& pattern);
std::vector<std::string> lfs_untrack_args(const std::string& pattern);
std::vector<std::string> lfs_fetch_args(const std::optional<std::string>& ref_spec);
std::vector<std::string> lfs_prune_args(bool dry_run);
// `mode` is "import" or "export".
std::vector<std::string> lfs_migrate_args(const std::string& mode, const std::vector<std::string>& patterns,
                                          const std::optional<std::string>& ref_spec);

}  // namespace qm::git
