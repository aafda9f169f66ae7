#pragma once
// Snapshots of whole repositories: looking into and restoring from bundles, exporting a bundle,
// an archive, a shared-folder pair or a QR payload, handing a bundle to a removable drive, and
// the time line of stored backups.
#include "core/call/wrapper.hpp"

namespace qm::commands_backup {

// `req`: BundleListRequest; BundleListResult.
ipc::Answer snapshot_bundle_list(ipc::Call& call);
// `req`: BundleRestoreRequest; BundleRestoreResult.
ipc::Answer snapshot_bundle_restore(ipc::Call& call);
// `req`: SnapshotExportRequest; SnapshotExportResult. An unknown flavour is answered as is.
ipc::Answer snapshot_archive_export(ipc::Call& call);
// `req`: QrSnapshotRequest; QrSnapshotResult.
ipc::Answer snapshot_qr_export(ipc::Call& call);
// `req`: TimeMachineRequest; TimeMachineResult.
ipc::Answer snapshot_time_machine_query(ipc::Call& call);
// `req`: UsbStartRequest; UsbHandoffResult. A missing mount folder is answered as is.
ipc::Answer usb_handoff_start(ipc::Call& call);
// No arguments: array of UsbProfile.
ipc::Answer usb_handoff_profiles(ipc::Call& call);

}  // namespace qm::commands_backup
