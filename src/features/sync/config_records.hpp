#pragma once
// The destination configuration of sync and backup ("sync.toml": destinations, groups and
// repository bindings), which the destination commands answer whole, and the request that adds
// a cloud destination.
//
// The request carries the cloud secret key because the user types it there; it is read, handed
// to the credential store by the command, and never written: the record writes no `secret_key`,
// and the configuration holds only the destination's user name (the access key id).
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/destination_records.hpp"
#include "features/sync/run_report_records.hpp"

namespace qm::sync {

// Lists in stored order; a file without one of them has none.
struct SyncConfig {
    std::vector<DestinationConfig> destinations;
    std::vector<DestinationGroup> groups;
    std::vector<RepoBinding> repo_bindings;

    bool operator==(const SyncConfig&) const = default;
};

constexpr auto record_fields(const SyncConfig*) {
    using namespace records;
    return record<SyncConfig>("SyncConfig",
                              def("destinations", &SyncConfig::destinations),
                              def("groups", &SyncConfig::groups),
                              def("repo_bindings", &SyncConfig::repo_bindings))
        .settings_rules();
}

struct AddCloudBackupRequest {
    std::string display_name;  // may be empty
    std::string kind;          // a DestinationKind's spelling, checked by the command
    std::string bucket;
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::optional<std::string> prefix;
    std::string access_key;  // the key id: kept as the destination's user name
    std::string secret_key;  // goes to the credential store only
    std::optional<std::string> group;

    bool operator==(const AddCloudBackupRequest&) const = default;
};

constexpr auto record_fields(const AddCloudBackupRequest*) {
    using namespace records;
    using R = AddCloudBackupRequest;
    return record<R>("AddCloudBackupRequest",
                     req("display_name", &R::display_name),
                     req("kind", &R::kind),
                     req("bucket", &R::bucket),
                     opt("region", &R::region),
                     opt("endpoint", &R::endpoint),
                     opt("prefix", &R::prefix),
                     req("access_key", &R::access_key),
                     req("secret_key", &R::secret_key).never_written(),
                     opt("group", &R::group));
}

}  // namespace qm::sync
