#pragma once
// The requests of the backup destination and sync commands: adding local and SMB destinations,
// replacing cloud credentials, broadcasting a backup, restoring an object and filing a
// destination's secret. The secrets they carry are handed to the credential store by the
// commands and never written to sync.toml.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

// backup_broadcast_run; no engine runs the bundle engine
struct BackupBroadcastRequest {
    std::string repo_path;
    std::vector<std::string> destination_ids;
    std::optional<EngineKind> engine;
    bool dry_run = false;

    bool operator==(const BackupBroadcastRequest&) const = default;
};

constexpr auto record_fields(const BackupBroadcastRequest*) {
    using namespace records;
    using R = BackupBroadcastRequest;
    return record<R>("BackupBroadcastRequest", req("repo_path", &R::repo_path),
                                               req("destination_ids", &R::destination_ids),
                                               opt("engine", &R::engine),
                                               def("dry_run", &R::dry_run))
        .settings_rules();
}

// backup_destination_add_local
struct AddLocalBackupRequest {
    std::string display_name;
    std::string path;
    std::optional<std::string> group;

    bool operator==(const AddLocalBackupRequest&) const = default;
};

constexpr auto record_fields(const AddLocalBackupRequest*) {
    using namespace records;
    using R = AddLocalBackupRequest;
    return record<R>("AddLocalBackupRequest", req("display_name", &R::display_name),
                                              req("path", &R::path),
                                              opt("group", &R::group))
        .settings_rules();
}

// backup_destination_add_smb; the password goes to the credential store only
struct AddSmbBackupRequest {
    std::string display_name;
    std::string unc_or_mount;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> group;

    bool operator==(const AddSmbBackupRequest&) const = default;
};

constexpr auto record_fields(const AddSmbBackupRequest*) {
    using namespace records;
    using R = AddSmbBackupRequest;
    return record<R>("AddSmbBackupRequest", req("display_name", &R::display_name),
                                            req("unc_or_mount", &R::unc_or_mount),
                                            opt("username", &R::username),
                                            opt("password", &R::password),
                                            opt("group", &R::group))
        .settings_rules();
}

// backup_destination_set_cloud_credentials; the secret key goes to the credential store only
struct CloudBackupCredentialsRequest {
    std::string destination_id;
    std::string access_key;
    std::string secret_key;

    bool operator==(const CloudBackupCredentialsRequest&) const = default;
};

constexpr auto record_fields(const CloudBackupCredentialsRequest*) {
    using namespace records;
    using R = CloudBackupCredentialsRequest;
    return record<R>("CloudBackupCredentialsRequest", req("destination_id", &R::destination_id),
                                                      req("access_key", &R::access_key),
                                                      req("secret_key", &R::secret_key))
        .settings_rules();
}

// sync_restore
struct RestoreRequest {
    std::string destination_id;
    std::string key;
    std::string target_dir;
    bool clone_after_restore = false;

    bool operator==(const RestoreRequest&) const = default;
};

constexpr auto record_fields(const RestoreRequest*) {
    using namespace records;
    using R = RestoreRequest;
    return record<R>("RestoreRequest", req("destination_id", &R::destination_id),
                                       req("key", &R::key),
                                       req("target_dir", &R::target_dir),
                                       def("clone_after_restore", &R::clone_after_restore))
        .settings_rules();
}

// sync_secret_set; its keys are camelCase, unlike the other requests. With resticPassword the
// secret is the password of the restic repository kept on the destination, filed apart from the
// destination's own password or secret key.
struct SecretSetRequest {
    std::string destination_id;
    std::string kind;
    std::optional<std::string> username;
    std::string secret;
    bool restic_password = false;

    bool operator==(const SecretSetRequest&) const = default;
};

constexpr auto record_fields(const SecretSetRequest*) {
    using namespace records;
    using R = SecretSetRequest;
    return record<R>("SecretSetRequest", req("destinationId", &R::destination_id),
                                         req("kind", &R::kind),
                                         opt("username", &R::username),
                                         req("secret", &R::secret),
                                         def("resticPassword", &R::restic_password))
        .settings_rules();
}
}  // namespace qm::sync
