/*
 * Plain request structs, each paired with a record_fields overload that binds text keys to its
 * members. The structs hold values and starting values; checks such as an empty path list or an
 * unknown flavour are made by the functions that take the request. A new member has to be added in
 * both places, since nothing links the struct to its field list automatically.
 */
#pragma once
// The requests of the snapshot, time-machine, removable-drive and power commands of backup
// mirroring: listing and restoring bundles, exporting archives and QR snapshots, querying past
// backups, handing a repository to a drive, and evaluating the power rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::backup {

// snapshot_bundle_list
struct BundleListRequest {
    std::string bundle_path;

    bool operator==(const BundleListRequest&) const = default;
};

// The pointer is unnamed and never read: its type alone picks the overload, so no request object
// is needed to get the field list.
constexpr auto record_fields(const BundleListRequest*) {
    using namespace records;
    using R = BundleListRequest;
    return record<R>("BundleListRequest", req("bundle_path", &R::bundle_path))
        .settings_rules();
}

// snapshot_bundle_restore
struct BundleRestoreRequest {
    std::string bundle_path;
    // Made with its parents when absent, and refused when it is or lies inside a Git folder.
    std::string target_dir;
    // An empty list is refused by restore_snapshot_bundle, while a single path that may not be
    // restored is reported as skipped and the others go on.
    std::vector<std::string> paths;

    bool operator==(const BundleRestoreRequest&) const = default;
};

constexpr auto record_fields(const BundleRestoreRequest*) {
    using namespace records;
    using R = BundleRestoreRequest;
    return record<R>("BundleRestoreRequest", req("bundle_path", &R::bundle_path),
                                             req("target_dir", &R::target_dir),
                                             req("paths", &R::paths))
        .settings_rules();
}

// snapshot_archive_export; flavor "bundle", "tar_gz" or "airdrop"
struct SnapshotExportRequest {
    std::string repo_path;
    // Its meaning follows the flavour: the bundle file, the archive's name (whose suffix may
    // change to ".tar"), or for "airdrop" the folder that receives the pair.
    std::string target_path;
    // Compared with case by is_export_flavor, so "TAR_GZ" is an unknown flavour.
    std::string flavor;

    bool operator==(const SnapshotExportRequest&) const = default;
};

constexpr auto record_fields(const SnapshotExportRequest*) {
    using namespace records;
    using R = SnapshotExportRequest;
    return record<R>("SnapshotExportRequest", req("repo_path", &R::repo_path),
                                              req("target_path", &R::target_path),
                                              req("flavor", &R::flavor))
        .settings_rules();
}

// snapshot_qr_export
struct QrSnapshotRequest {
    std::string repo_path;
    // Measured against the bundle's raw length, not its base64 text; a bundle of exactly 2048
    // bytes still fits this starting value.
    std::uint64_t max_bytes = 2048;

    bool operator==(const QrSnapshotRequest&) const = default;
};

constexpr auto record_fields(const QrSnapshotRequest*) {
    using namespace records;
    using R = QrSnapshotRequest;
    return record<R>("QrSnapshotRequest", req("repo_path", &R::repo_path),
                                          def("max_bytes", &R::max_bytes))
        .settings_rules();
}

// snapshot_time_machine_query; times in Unix milliseconds
struct TimeMachineRequest {
    std::string repo_path;
    // Unset differs from 0, which is itself a time: the start of 1970.
    std::optional<std::int64_t> since_ms;
    std::optional<std::int64_t> until_ms;
    std::uint64_t limit = 256;

    bool operator==(const TimeMachineRequest&) const = default;
};

constexpr auto record_fields(const TimeMachineRequest*) {
    using namespace records;
    using R = TimeMachineRequest;
    return record<R>("TimeMachineRequest", req("repo_path", &R::repo_path),
                                           opt("since_ms", &R::since_ms),
                                           opt("until_ms", &R::until_ms),
                                           def("limit", &R::limit))
        .settings_rules();
}

// usb_handoff_start
struct UsbStartRequest {
    std::string repo_path;
    std::string mount_path;
    bool encrypt = false;

    bool operator==(const UsbStartRequest&) const = default;
};

constexpr auto record_fields(const UsbStartRequest*) {
    using namespace records;
    using R = UsbStartRequest;
    return record<R>("UsbStartRequest", req("repo_path", &R::repo_path),
                                        req("mount_path", &R::mount_path),
                                        def("encrypt", &R::encrypt))
        .settings_rules();
}

// sync_power_eval: what the caller knows of the connection and the battery
struct PowerHints {
    bool is_metered = false;
    bool on_battery = false;
    // In a default-built value the 0 goes with on_battery false, so by itself it does not tell of
    // an empty battery.
    std::uint8_t battery_pct = 0;
    std::string ssid;

    bool operator==(const PowerHints&) const = default;
};

constexpr auto record_fields(const PowerHints*) {
    using namespace records;
    using R = PowerHints;
    return record<R>("PowerHints", def("is_metered", &R::is_metered),
                                   def("on_battery", &R::on_battery),
                                   def("battery_pct", &R::battery_pct),
                                   def("ssid", &R::ssid))
        .settings_rules();
}
}  // namespace qm::backup
