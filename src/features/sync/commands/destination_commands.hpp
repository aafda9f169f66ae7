#pragma once
// The backup destinations from the window: adding, listing, testing and removing them, filing
// their secrets, their recent manifest lines and the list of destination kinds.
#include "core/call/wrapper.hpp"

namespace qm::commands_sync_destinations {

// `req`: AddLocalBackupRequest / AddSmbBackupRequest / AddCloudBackupRequest /
// CloudBackupCredentialsRequest; each answers the saved SyncConfig.
ipc::Answer backup_destination_add_local(ipc::Call& call);
ipc::Answer backup_destination_add_smb(ipc::Call& call);
ipc::Answer backup_destination_add_cloud(ipc::Call& call);
ipc::Answer backup_destination_set_cloud_credentials(ipc::Call& call);
// No arguments: the SyncConfig (empty when there is no sync.toml).
ipc::Answer backup_destination_list(ipc::Call& call);
ipc::Answer sync_config_get(ipc::Call& call);
// `id`: a DestinationTestResult; only an unknown id fails.
ipc::Answer backup_destination_test(ipc::Call& call);
// `id`: the destination and its secrets removed; the saved SyncConfig.
ipc::Answer backup_destination_remove(ipc::Call& call);
ipc::Answer sync_destination_remove(ipc::Call& call);
// `destinationId`, `limit` (0 for 25): its newest manifest entries, newest first.
ipc::Answer backup_destination_recent(ipc::Call& call);
// `dest`: DestinationConfig validated and added or replaced; the saved SyncConfig.
ipc::Answer sync_destination_upsert(ipc::Call& call);
// `id`: whether the destination answers; a transport that cannot open or test fails.
ipc::Answer sync_destination_check(ipc::Call& call);
// `req`: SecretSetRequest; null.
ipc::Answer sync_secret_set(ipc::Call& call);
// No arguments: the 19 DestinationKindInfo entries.
ipc::Answer sync_list_destination_kinds(ipc::Call& call);

}  // namespace qm::commands_sync_destinations
