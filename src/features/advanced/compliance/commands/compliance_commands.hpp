#pragma once
// Compliance scans of a repository and their CSV and PDF reports.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`; the ComplianceFindings of that category.
ipc::Answer compliance_scan_gdpr(ipc::Call& call);
ipc::Answer compliance_scan_hipaa(ipc::Call& call);
ipc::Answer compliance_scan_pci(ipc::Call& call);
// `category`, `repo`; the CSV text.
ipc::Answer compliance_report_csv(ipc::Call& call);
// `category`, `repo`, `outPath` (absolute); `outPath` once the PDF is written.
ipc::Answer compliance_report_pdf(ipc::Call& call);

}  // namespace qm::advanced::commands
