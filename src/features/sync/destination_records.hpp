#pragma once
// The element records of the sync destination configuration (sync.toml) beside the destinations
// themselves: named destination groups and per-repository bindings; and the list of destination
// kinds the front end offers with how well each is supported.
//
// A binding may name no engine: JSON writes "engine" as null, sync.toml leaves the key out (TOML
// has no null), and both read it back as none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

struct DestinationGroup {
    std::string id;
    std::string display_name;
    std::vector<std::string> destination_ids;

    bool operator==(const DestinationGroup&) const = default;
};

constexpr auto record_fields(const DestinationGroup*) {
    using namespace records;
    return record<DestinationGroup>("DestinationGroup",
                                    req("id", &DestinationGroup::id),
                                    req("display_name", &DestinationGroup::display_name),
                                    req("destination_ids", &DestinationGroup::destination_ids));
}

struct RepoBinding {
    std::string repo_path;
    std::vector<std::string> destination_ids;
    std::optional<EngineKind> engine;
    std::vector<std::string> include_branches;
    std::vector<std::string> exclude_branches;
    bool enabled = false;

    bool operator==(const RepoBinding&) const = default;
};

constexpr auto record_fields(const RepoBinding*) {
    using namespace records;
    return record<RepoBinding>("RepoBinding",
                               req("repo_path", &RepoBinding::repo_path),
                               req("destination_ids", &RepoBinding::destination_ids),
                               opt("engine", &RepoBinding::engine),
                               def("include_branches", &RepoBinding::include_branches),
                               def("exclude_branches", &RepoBinding::exclude_branches),
                               def("enabled", &RepoBinding::enabled));
}

// Written only (the kinds list is the program's own).
struct DestinationKindInfo {
    std::string id;
    std::string display;
    bool requires_credential = false;
    std::string support_level;  // "first_class", "limited" or "unavailable"

    bool operator==(const DestinationKindInfo&) const = default;
};

constexpr auto record_fields(const DestinationKindInfo*) {
    using namespace records;
    using R = DestinationKindInfo;
    return record<R>("DestinationKindInfo",
                     req("id", &R::id),
                     req("display", &R::display),
                     req("requires_credential", &R::requires_credential),
                     req("support_level", &R::support_level));
}

namespace detail {
struct DestinationKindRow {
    std::string_view id;
    std::string_view display;
    bool requires_credential;
    std::string_view support_level;
};
}  // namespace detail

// One row per destination kind, in the declaration order of the kinds; the short identifiers are
// this list's own and differ from the kinds' stored names.
inline constexpr detail::DestinationKindRow kDestinationKinds[] = {
    {"local", "Local folder", false, "first_class"},
    {"smb", "SMB / CIFS share", false, "first_class"},
    {"sshfs", "SSHFS", false, "limited"},
    {"webdav", "WebDAV", true, "limited"},
    {"ftp", "FTP", true, "limited"},
    {"sftp", "SFTP", false, "limited"},
    {"s3", "Amazon S3", true, "first_class"},
    {"b2", "Backblaze B2", true, "first_class"},
    {"r2", "Cloudflare R2", true, "first_class"},
    {"wasabi", "Wasabi", true, "first_class"},
    {"azure_blob", "Azure Blob Storage", true, "unavailable"},
    {"gcs", "Google Cloud Storage", true, "unavailable"},
    {"dropbox", "Dropbox", true, "unavailable"},
    {"gdrive", "Google Drive", true, "unavailable"},
    {"onedrive", "OneDrive", true, "unavailable"},
    {"icloud", "iCloud Drive", true, "unavailable"},
    {"mega", "MEGA", true, "unavailable"},
    {"pcloud", "pCloud", true, "unavailable"},
    {"storj", "Storj DCS", true, "unavailable"},
};

// The answer of sync_list_destination_kinds.
inline std::vector<DestinationKindInfo> destination_kind_list() {
    std::vector<DestinationKindInfo> out;
    out.reserve(std::size(kDestinationKinds));
    for (const auto& k : kDestinationKinds)
        out.push_back({std::string(k.id), std::string(k.display), k.requires_credential, std::string(k.support_level)});
    return out;
}

}  // namespace qm::sync
