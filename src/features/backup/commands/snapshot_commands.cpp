/*
 * Answers the calls on repository snapshots: bundles, exports, QR payloads, the time line and
 * removable drives. Most handlers read one request record under "req", pass its local paths
 * through abs_path_in and then run the feature function in blocking_job. Export and drive handoff
 * add a check of their own between those steps, so that a bad value is answered with a message
 * that quotes it and no job is started.
 */
#include "features/backup/commands/snapshot_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/backup/snapshot_bundles.hpp"
#include "features/backup/snapshot_export.hpp"
#include "features/backup/time_machine.hpp"
#include "features/backup/usb_handoff.hpp"

namespace qm::backup::commands {

call::Answer snapshot_bundle_list(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::BundleListRequest>("req");
    // Has to come before the lambda, which copies the request as it stands at that point.
    args.abs_path_in("req", req.bundle_path);
    return call::record_answer(call::blocking_job([req] { return backup::list_snapshot_bundle(req); }));
}

call::Answer snapshot_bundle_restore(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::BundleRestoreRequest>("req");
    args.abs_path_in("req", req.bundle_path);
    // Restoring takes two local paths, the bundle read from and the folder written to, and both go
    // through the same step before the job.
    args.abs_path_in("req", req.target_dir);
    return call::record_answer(call::blocking_job([req] { return backup::restore_snapshot_bundle(req); }));
}

// Paths come first, then the flavor, then the job. A refused flavor "foo" is answered as "unknown
// flavor 'foo'" before any export work begins.
call::Answer snapshot_archive_export(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::SnapshotExportRequest>("req");
    args.abs_path_in("req", req.repo_path);
    args.abs_path_in("req", req.target_path);
    // The flavour's own message names what the user typed, so it is not sanitised.
    if (!backup::is_export_flavor(req.flavor))
        throw call::CommandFailure(fmt::format("unknown flavor '{}'", req.flavor));
    return call::record_answer(call::blocking_job([req] { return backup::export_snapshot(req); }));
}

call::Answer snapshot_qr_export(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::QrSnapshotRequest>("req");
    // The repository is the only path here, as the request passes no target path through this
    // step.
    args.abs_path_in("req", req.repo_path);
    return call::record_answer(call::blocking_job([req] { return backup::qr_snapshot(req); }));
}

call::Answer snapshot_time_machine_query(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::TimeMachineRequest>("req");
    args.abs_path_in("req", req.repo_path);
    return call::record_answer(call::blocking_job([req] { return backup::time_machine_query_now(req); }));
}

// The mount folder is looked up in the handler itself, after both paths have been through
// abs_path_in and before the job, so a missing folder ends the call before the handoff starts.
call::Answer usb_handoff_start(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<backup::UsbStartRequest>("req");
    args.abs_path_in("req", req.repo_path);
    args.abs_path_in("req", req.mount_path);
    // The path is the point of this message, so it is answered whole rather than sanitised.
    if (!backup::mount_path_exists(req.mount_path))
        throw call::CommandFailure(fmt::format("mount path {} does not exist", req.mount_path));
    return call::record_answer(call::blocking_job([req] { return backup::usb_handoff_start(req); }));
}

call::Answer usb_handoff_profiles(call::Call&) {
    // Takes no request, so there is nothing to check before the job.
    return call::record_answer(call::blocking_job([] { return backup::list_usb_profiles(); }));
}

}  // namespace qm::backup::commands
