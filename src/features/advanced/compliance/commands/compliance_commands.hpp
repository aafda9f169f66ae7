#pragma once
// Compliance scans of a repository and their CSV and PDF reports.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// `repo`; the ComplianceFindings of that category.
call::Answer compliance_scan_gdpr(call::Call& call);
call::Answer compliance_scan_hipaa(call::Call& call);
call::Answer compliance_scan_pci(call::Call& call);
// `category`, `repo`; the CSV text.
call::Answer compliance_report_csv(call::Call& call);
// `category`, `repo`, `outPath` (absolute); `outPath` once the PDF is written.
call::Answer compliance_report_pdf(call::Call& call);

}  // namespace qm::advanced::commands
