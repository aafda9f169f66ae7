#pragma once
// Snapshots of whole repositories: looking into and restoring from bundles, exporting a bundle,
// an archive, a shared-folder pair or a QR payload, handing a bundle to a removable drive, and
// the time line of stored backups.
#include "core/call/wrapper.hpp"

namespace qm::backup::commands {

// `req`: BundleListRequest; BundleListResult.
call::Answer snapshot_bundle_list(call::Call& call);
// `req`: BundleRestoreRequest; BundleRestoreResult.
call::Answer snapshot_bundle_restore(call::Call& call);
// `req`: SnapshotExportRequest; SnapshotExportResult. An unknown flavour is answered as is.
call::Answer snapshot_archive_export(call::Call& call);
// `req`: QrSnapshotRequest; QrSnapshotResult.
call::Answer snapshot_qr_export(call::Call& call);
// `req`: TimeMachineRequest; TimeMachineResult.
call::Answer snapshot_time_machine_query(call::Call& call);
// `req`: UsbStartRequest; UsbHandoffResult. A missing mount folder is answered as is.
call::Answer usb_handoff_start(call::Call& call);
// No arguments: array of UsbProfile.
call::Answer usb_handoff_profiles(call::Call& call);

}  // namespace qm::backup::commands
