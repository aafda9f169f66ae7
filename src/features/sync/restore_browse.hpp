#pragma once
// What can be restored: the newest manifest lines of stored blobs (bundle, bare mirror, tarball)
// that were stored successfully, grouped by repository, newest first, each naming the destination
// it lies on and whether that destination is still configured. Reads the manifest and sync.toml.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/config_records.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::sync {

// The `req` of sync_restore_browse; every field may be missing or null.
struct RestoreBrowseRequest {
    std::optional<std::string> repo_filter;  // case-insensitive part of the repository path
    std::optional<std::uint32_t> per_repo_limit;
    std::optional<std::uint64_t> scan_limit;

    bool operator==(const RestoreBrowseRequest&) const = default;
};

constexpr auto record_fields(const RestoreBrowseRequest*) {
    using namespace records;
    using R = RestoreBrowseRequest;
    return record<R>("RestoreBrowseRequest", opt("repo_filter", &R::repo_filter),
                     opt("per_repo_limit", &R::per_repo_limit), opt("scan_limit", &R::scan_limit))
        .settings_rules();
}

struct RestoreBrowseGroup {
    std::string repo_path;
    std::uint32_t snapshot_count = 0;  // before the per-repository limit
    std::vector<RestoreCandidate> candidates;  // newest first
};

constexpr auto record_fields(const RestoreBrowseGroup*) {
    using namespace records;
    using R = RestoreBrowseGroup;
    return record<R>("RestoreBrowseGroup", req("repo_path", &R::repo_path),
                     req("snapshot_count", &R::snapshot_count), req("candidates", &R::candidates));
}

// The newest manifest lines read: scan_limit or 2000, held to 1 ... 50000.
std::size_t restore_scan_limit(const RestoreBrowseRequest& request);
// Candidates listed per repository: per_repo_limit or 25, held to 1 ... 500.
std::size_t restore_per_repo_limit(const RestoreBrowseRequest& request);

// The groups over `entries` (manifest lines oldest first, as read), newest group first; groups
// whose newest candidates have the same time keep ascending repo_path order.
std::vector<RestoreBrowseGroup> browse_restore_candidates(const SyncConfig& config,
                                                          const std::vector<ManifestEntry>& entries,
                                                          const RestoreBrowseRequest& request);

// The same over the newest restore_scan_limit lines of the manifest and sync.toml on disk. Throws
// the stores' AppError.
std::vector<RestoreBrowseGroup> restore_browse(const RestoreBrowseRequest& request);

}  // namespace qm::sync
