#pragma once
// The destination commands' work on sync.toml and the credential store: adding local, share and
// S3-compatible destinations, replacing cloud keys, filing a secret, removing a destination with
// its secrets, and asking a destination whether it can be reached.
//
// Every change of sync.toml holds the file's lock from load to save, so two commands never undo
// each other. Secrets go to the credential store only, bound to the destination's address.
#include <cstddef>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/config_records.hpp"
#include "features/sync/destination_request_records.hpp"
#include "features/sync/manifest_records.hpp"

namespace qm::sync {

// backup_destination_test's answer.
struct DestinationTestResult {
    std::string destination_id;
    bool ok = false;
    std::string message;

    bool operator==(const DestinationTestResult&) const = default;
};

constexpr auto record_fields(const DestinationTestResult*) {
    using namespace records;
    using R = DestinationTestResult;
    return record<R>("DestinationTestResult", req("destination_id", &R::destination_id), req("ok", &R::ok),
                     req("message", &R::message));
}

// Each adds one enabled destination with a fresh "{kind}-{nanoseconds}" id and answers the saved
// configuration. Refusals (AppError Invalid) come before anything is written; the secret is filed
// after the save, so a failing credential store leaves the destination saved without it.
// add_local creates a missing folder (AppError Io when it cannot).
SyncConfig add_local_destination(const AddLocalBackupRequest& request);
SyncConfig add_smb_destination(const AddSmbBackupRequest& request);
SyncConfig add_cloud_destination(const AddCloudBackupRequest& request);
// New access key (the destination's user name) and secret key for an S3-compatible or Azure
// destination; the secret filed under the old key id is removed and the restic password follows
// the new one.
SyncConfig set_cloud_credentials(const CloudBackupCredentialsRequest& request);

// Validates and replaces the destination with the same id, or appends it. When the kind or the
// user name of the replaced destination changes, its restic password follows a new user name and
// the secrets filed under the old ones are erased.
SyncConfig upsert_destination(DestinationConfig dest);

// Removes every destination with the id and every mention of it in groups and bindings (which
// stay, even when empty), saves (also when nothing matched), then erases the removed
// destinations' secrets; a credential store that cannot erase does not undo the removal.
SyncConfig remove_destination(const std::string& id);

// The first destination with the id, AppError Invalid "no destination '{}'" when none.
DestinationConfig find_destination(const SyncConfig& config, const std::string& id);

// Whether the destination answers. A local folder that does not exist answers false without
// being created; other failures to open or test are the transport's AppError.
bool probe_destination(const DestinationConfig& dest);
// probe_destination of the configured destination `id`.
bool check_destination(const std::string& id);
// The same as a verdict and a sentence for the user; only an unknown id is an error.
DestinationTestResult test_destination(const std::string& id);

// Files the secret of the configured destination `destinationId` (refused when not configured,
// or when `kind` is not that destination's kind), bound to its address. With restic_password it
// files (or replaces) the password of the destination's restic repository instead, under the
// destination's own label; a kind restic cannot back up to is refused.
void set_destination_secret(const SecretSetRequest& request);

// The newest `limit` manifest entries of the destination (25 when limit is 0), newest first,
// found among the newest 2000 lines of the manifest.
std::vector<ManifestEntry> recent_destination_entries(const std::string& destination_id, std::size_t limit);

}  // namespace qm::sync
