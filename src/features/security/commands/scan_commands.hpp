#pragma once
// The scan and posture commands of the Security panel: compliance, bill of materials, licences,
// vulnerabilities, backup verification, the settings tamper check and the dashboard. Each runs
// as one blocking-pool job.
#include "core/call/wrapper.hpp"

namespace qm::security::commands {

// `repo`, `category` ("pii", "pci", "hipaa", "gdpr" in any case): ComplianceFindings; another
// category fails with Invalid "unknown category: {}".
call::Answer sec_compliance_scan_repo(call::Call& call);
// `repo`: the list of SbomEntry.
call::Answer sec_sbom_collect(call::Call& call);
// `repo`: a LicenseReport.
call::Answer sec_license_audit(call::Call& call);
// `repo`: a VulnScanReport; a service that fails gives a degraded report.
call::Answer sec_vuln_scan_repo(call::Call& call);
// `source`, `destination`, `sampleSize` (0: 25): a BackupVerifyReport, audited.
call::Answer sec_backup_verify(call::Call& call);
// No arguments: a TamperStatus.
call::Answer sec_tamper_check(call::Call& call);
// No arguments: a SecurityDashboard.
call::Answer sec_dashboard_snapshot(call::Call& call);

}  // namespace qm::security::commands
