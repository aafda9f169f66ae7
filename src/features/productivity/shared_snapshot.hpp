#pragma once
// Moving workspace snapshots through folders: a shared folder (remembered in the suite's store)
// holding "workspace.shared.json", and destination roots that collect one "workspace-<seconds>.json"
// per push, the newest of which a pull merges. Only the local file system is used. Snapshot
// files are replaced in one step (a temporary sibling renamed over them), so a reader on another
// machine never sees half a snapshot; they are readable by others (0644), being meant to travel.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct WorkspaceCloudReceipt {
    std::string destination_id;  // the destination root as given
    std::string key;             // the file name written
    std::uint64_t bytes = 0;
    std::int64_t when = 0;  // Unix milliseconds

    bool operator==(const WorkspaceCloudReceipt&) const = default;
};

constexpr auto record_fields(const WorkspaceCloudReceipt*) {
    using namespace records;
    using R = WorkspaceCloudReceipt;
    return record<R>("WorkspaceCloudReceipt", req("destination_id", &R::destination_id), req("key", &R::key),
                     req("bytes", &R::bytes), req("when", &R::when));
}

// Snapshot files larger than this are refused before they are read.
inline constexpr std::uintmax_t kSnapshotSizeLimit = std::uintmax_t{64} << 20;

// Remembers `dir` (which must exist) as the shared folder. Throws Invalid "dir does not exist: {}"
// or the store's save error.
std::string shared_workspace_set_dir(const std::string& dir);

// Writes the snapshot to the shared folder; returns the file's path.
std::string shared_workspace_export();

// Merges the shared folder's snapshot; returns the number of workspaces added.
std::uint64_t shared_workspace_import();

// Writes a new time-stamped snapshot under `root` (made when missing) and stamps the push.
WorkspaceCloudReceipt workspace_cloud_push(const std::string& root);

// Merges the most recently modified snapshot under `root`; returns the number of workspaces added.
std::uint64_t workspace_cloud_pull(const std::string& root);

}  // namespace qm::productivity
