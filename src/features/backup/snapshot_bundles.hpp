#pragma once
// Looking into a Git bundle, the whole-repository snapshot the exports write: listing the files
// of the commit its HEAD names, and restoring chosen files into a folder. The bundle is cloned
// bare into a private scratch folder with `git`, read there, and the folder removed again.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/snapshot_request_records.hpp"

namespace qm::backup {

struct BundleEntry {
    std::string path;  // "/" between components, no leading "/"
    std::string mode;  // Git's octal mode without leading zeros (40000 for a folder)
    std::uint64_t bytes = 0;

    bool operator==(const BundleEntry&) const = default;
};

constexpr auto record_fields(const BundleEntry*) {
    using namespace records;
    using R = BundleEntry;
    return record<R>("BundleEntry", req("path", &R::path), req("mode", &R::mode), req("bytes", &R::bytes));
}

struct BundleListResult {
    std::string bundle_path;
    std::optional<std::string> head_commit;  // none when the bundle's HEAD does not resolve
    std::vector<BundleEntry> entries;        // a folder before its contents

    bool operator==(const BundleListResult&) const = default;
};

constexpr auto record_fields(const BundleListResult*) {
    using namespace records;
    using R = BundleListResult;
    return record<R>("BundleListResult", req("bundle_path", &R::bundle_path), opt("head_commit", &R::head_commit),
                     req("entries", &R::entries));
}

struct BundleRestoreResult {
    std::vector<std::string> restored;  // in request order
    std::vector<std::string> skipped;
    std::string target_dir;

    bool operator==(const BundleRestoreResult&) const = default;
};

constexpr auto record_fields(const BundleRestoreResult*) {
    using namespace records;
    using R = BundleRestoreResult;
    return record<R>("BundleRestoreResult", req("restored", &R::restored), req("skipped", &R::skipped),
                     req("target_dir", &R::target_dir));
}

// A new private folder (0700) "{prefix}_{pid}_XXXXXX" in TMPDIR (else /tmp), whose missing
// parents are made first. Throws AppError Other "could not allocate temp dir" when no free name is
// left, Io for any other failure.
std::filesystem::path make_scratch_dir(std::string_view prefix);

// True when a requested path may be restored: not empty, not absolute, and no component empty,
// "." or "..", so nothing lands outside the target folder.
bool restorable_path(std::string_view path);

// Every tree entry of the bundle's HEAD commit. Throws AppError Invalid "bundle not found at {}",
// Other "git clone --bare from bundle failed", the scratch folder's errors, Git.
BundleListResult list_snapshot_bundle(const BundleListRequest& req);

// Writes each requested file of the bundle's HEAD commit under `target_dir` (its folders made as
// needed, an existing file replaced); paths that name nothing, a folder, fail restorable_path, or
// meet a symbolic link in the target folder (at the file or on its way) are skipped. Throws AppError Invalid "paths cannot be empty" (before anything
// else), the listing's errors, Io; files written before a failure stay.
BundleRestoreResult restore_snapshot_bundle(const BundleRestoreRequest& req);

}  // namespace qm::backup
