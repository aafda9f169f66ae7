#pragma once
// The scan and posture commands of the Security panel: compliance, bill of materials, licences,
// vulnerabilities, backup verification, the settings tamper check and the dashboard. Each runs
// as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::commands_security_posture {

// `repo`, `category` ("pii", "pci", "hipaa", "gdpr" in any case): ComplianceFindings; another
// category fails with Invalid "unknown category: {}".
ipc::Answer sec_compliance_scan_repo(ipc::Call& call);
// `repo`: the list of SbomEntry.
ipc::Answer sec_sbom_collect(ipc::Call& call);
// `repo`: a LicenseReport.
ipc::Answer sec_license_audit(ipc::Call& call);
// `repo`: a VulnScanReport; a service that fails gives a degraded report.
ipc::Answer sec_vuln_scan_repo(ipc::Call& call);
// `source`, `destination`, `sampleSize` (0: 25): a BackupVerifyReport, audited.
ipc::Answer sec_backup_verify(ipc::Call& call);
// No arguments: a TamperStatus.
ipc::Answer sec_tamper_check(ipc::Call& call);
// No arguments: a SecurityDashboard.
ipc::Answer sec_dashboard_snapshot(ipc::Call& call);

}  // namespace qm::commands_security_posture
