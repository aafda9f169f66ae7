#pragma once
// The backup destinations as stored and answered, what each sync run did at each destination, and
// the rows of the sync dashboards.
//
// `DestinationKind` has one set of names everywhere a destination is serialized (JSON and
// sync.toml); they are not the short kind names the kinds list and the transports use ("local",
// "s3"), and the two sets are never mixed. A destination holds no secret: its credential lives in
// the credential store under a locator derived from its kind and id.
//
// Written keys follow the declaration order, every key always, an absent optional value as null;
// the bridge writes the same records with sorted keys.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/sync/jobs_records.hpp"

namespace qm::sync {

enum class DestinationKind {
    local_folder,
    smb_share,
    sshfs,
    web_dav,
    ftp,
    sftp,
    aws_s3,
    backblaze_b2,
    cloudflare_r2,
    wasabi,
    azure_blob,
    gcp_storage,
    dropbox,
    google_drive,
    one_drive,
    icloud,
    mega,
    p_cloud,
    storj,
};

constexpr auto keyword_spellings(const DestinationKind*) {
    using K = DestinationKind;
    return records::keyword<K>("DestinationKind", {
                                                      {K::local_folder, "local_folder"},
                                                      {K::smb_share, "smb_share"},
                                                      {K::sshfs, "sshfs"},
                                                      {K::web_dav, "web_dav"},
                                                      {K::ftp, "ftp"},
                                                      {K::sftp, "sftp"},
                                                      {K::aws_s3, "aws_s3"},
                                                      {K::backblaze_b2, "backblaze_b2"},
                                                      {K::cloudflare_r2, "cloudflare_r2"},
                                                      {K::wasabi, "wasabi"},
                                                      {K::azure_blob, "azure_blob"},
                                                      {K::gcp_storage, "gcp_storage"},
                                                      {K::dropbox, "dropbox"},
                                                      {K::google_drive, "google_drive"},
                                                      {K::one_drive, "one_drive"},
                                                      {K::icloud, "icloud"},
                                                      {K::mega, "mega"},
                                                      {K::p_cloud, "p_cloud"},
                                                      {K::storj, "storj"},
                                                  });
}

// One backup destination: an element of "destinations" in sync.toml and the `dest` argument of
// `sync_destination_upsert`.
struct DestinationConfig {
    std::string id;  // also what the credential locator is derived from
    std::string display_name;
    DestinationKind kind = DestinationKind::local_folder;
    std::string bucket_or_path;
    std::optional<std::string> endpoint;
    std::optional<std::string> region;
    std::optional<std::string> prefix;
    std::optional<std::string> username;  // also the user label of the destination's secret
    std::optional<std::string> group;
    bool enabled = false;

    bool operator==(const DestinationConfig&) const = default;
};

constexpr auto record_fields(const DestinationConfig*) {
    using namespace records;
    using R = DestinationConfig;
    return record<R>("DestinationConfig", req("id", &R::id), req("display_name", &R::display_name),
                     req("kind", &R::kind), req("bucket_or_path", &R::bucket_or_path), opt("endpoint", &R::endpoint),
                     opt("region", &R::region), opt("prefix", &R::prefix), opt("username", &R::username),
                     opt("group", &R::group), def("enabled", &R::enabled));
}

// What one run did at one destination.
struct DestinationOutcome {
    std::string destination_id;
    std::string destination_kind;
    std::string destination_display;
    bool ok = false;
    std::uint64_t bytes = 0;
    std::string key;
    std::string sha256_hex;
    std::int64_t when = 0;
    std::optional<std::string> error;  // absent on success
};

constexpr auto record_fields(const DestinationOutcome*) {
    using namespace records;
    using R = DestinationOutcome;
    return record<R>("DestinationOutcome", req("destination_id", &R::destination_id),
                     req("destination_kind", &R::destination_kind),
                     req("destination_display", &R::destination_display), req("ok", &R::ok),
                     req("bytes", &R::bytes), req("key", &R::key), req("sha256_hex", &R::sha256_hex),
                     req("when", &R::when), opt("error", &R::error));
}

// The result of `backup_broadcast_run`, `sync_run_with_notify` and `sync_run_now`.
struct SyncRunReport {
    std::string repo_path;
    EngineKind engine = EngineKind::bundle;
    std::vector<DestinationOutcome> outcomes;
    std::uint32_t ok_count = 0;
    std::uint32_t error_count = 0;
};

constexpr auto record_fields(const SyncRunReport*) {
    using namespace records;
    using R = SyncRunReport;
    return record<R>("SyncRunReport", req("repo_path", &R::repo_path), req("engine", &R::engine),
                     req("outcomes", &R::outcomes), req("ok_count", &R::ok_count),
                     req("error_count", &R::error_count));
}

// One mirror on the dashboard of `sync_mirror_dashboard`: the whole stored record and its run
// figures. `last_ok` is null before the first run.
struct MirrorTargetRow {
    MirrorConfig mirror;
    std::optional<std::int64_t> last_run_ms;
    std::optional<bool> last_ok;
    std::optional<std::string> last_error;
    std::uint64_t run_count = 0;
    std::uint64_t failure_count = 0;
    std::uint32_t success_rate_pct = 0;
    bool stale = true;

    bool operator==(const MirrorTargetRow&) const = default;
};

constexpr auto record_fields(const MirrorTargetRow*) {
    using namespace records;
    using R = MirrorTargetRow;
    return record<R>("MirrorTargetRow", req("mirror", &R::mirror), opt("last_run_ms", &R::last_run_ms),
                     opt("last_ok", &R::last_ok), opt("last_error", &R::last_error), req("run_count", &R::run_count),
                     req("failure_count", &R::failure_count), req("success_rate_pct", &R::success_rate_pct),
                     req("stale", &R::stale));
}

// The mirrors of one repository on the dashboard; `targets` newest run first.
struct MirrorRepoRow {
    std::string repo_path;
    std::uint32_t target_count = 0;
    std::uint32_t enabled_count = 0;
    std::optional<std::int64_t> last_run_ms;
    std::optional<bool> last_ok;
    std::uint32_t success_rate_pct = 0;
    std::vector<MirrorTargetRow> targets;

    bool operator==(const MirrorRepoRow&) const = default;
};

constexpr auto record_fields(const MirrorRepoRow*) {
    using namespace records;
    using R = MirrorRepoRow;
    return record<R>("MirrorRepoRow", req("repo_path", &R::repo_path), req("target_count", &R::target_count),
                     req("enabled_count", &R::enabled_count), opt("last_run_ms", &R::last_run_ms),
                     opt("last_ok", &R::last_ok), req("success_rate_pct", &R::success_rate_pct),
                     req("targets", &R::targets));
}

// One stored backup `sync_restore_browse` offers to restore.
struct RestoreCandidate {
    std::int64_t ts = 0;
    std::string repo_path;
    std::string destination_id;
    std::string destination_kind;
    std::string destination_display;
    EngineKind engine = EngineKind::bundle;
    std::string key;
    std::uint64_t bytes = 0;
    std::string sha256_hex;
    bool destination_reachable = false;
};

constexpr auto record_fields(const RestoreCandidate*) {
    using namespace records;
    using R = RestoreCandidate;
    return record<R>("RestoreCandidate", req("ts", &R::ts), req("repo_path", &R::repo_path),
                     req("destination_id", &R::destination_id), req("destination_kind", &R::destination_kind),
                     req("destination_display", &R::destination_display), req("engine", &R::engine),
                     req("key", &R::key), req("bytes", &R::bytes), req("sha256_hex", &R::sha256_hex),
                     req("destination_reachable", &R::destination_reachable));
}

}  // namespace qm::sync
