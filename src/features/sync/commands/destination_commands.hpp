#pragma once
// The backup destinations from the window: adding, listing, testing and removing them, filing
// their secrets, their recent manifest lines and the list of destination kinds.
#include "core/call/wrapper.hpp"

namespace qm::sync::commands {

// `req`: AddLocalBackupRequest / AddSmbBackupRequest / AddCloudBackupRequest /
// CloudBackupCredentialsRequest; each answers the saved SyncConfig.
call::Answer backup_destination_add_local(call::Call& call);
call::Answer backup_destination_add_smb(call::Call& call);
call::Answer backup_destination_add_cloud(call::Call& call);
call::Answer backup_destination_set_cloud_credentials(call::Call& call);
// No arguments: the SyncConfig (empty when there is no sync.toml).
call::Answer backup_destination_list(call::Call& call);
call::Answer sync_config_get(call::Call& call);
// `id`: a DestinationTestResult; only an unknown id fails.
call::Answer backup_destination_test(call::Call& call);
// `id`: the destination and its secrets removed; the saved SyncConfig.
call::Answer backup_destination_remove(call::Call& call);
call::Answer sync_destination_remove(call::Call& call);
// `destinationId`, `limit` (0 for 25): its newest manifest entries, newest first.
call::Answer backup_destination_recent(call::Call& call);
// `dest`: DestinationConfig validated and added or replaced; the saved SyncConfig.
call::Answer sync_destination_upsert(call::Call& call);
// `id`: whether the destination answers; a transport that cannot open or test fails.
call::Answer sync_destination_check(call::Call& call);
// `req`: SecretSetRequest; null.
call::Answer sync_secret_set(call::Call& call);
// No arguments: the 19 DestinationKindInfo entries.
call::Answer sync_list_destination_kinds(call::Call& call);

}  // namespace qm::sync::commands
