#pragma once
// Compliance reports: a repository scanned for one category of personal, payment or health data,
// the findings answered, rendered as CSV text or written as a one-page PDF.
#include <string>

#include "features/security/scans/compliance.hpp"

namespace qm::advanced {

// The category a report command names; AppError Invalid "unknown category '{}'" for any other.
security::ComplianceCategory report_category(const std::string& text);

// "category,file,line,kind,snippet" and one line per finding: text fields quoted with their
// quotes doubled, a text a spreadsheet would run as a formula given a leading apostrophe.
std::string compliance_report_csv_rows(const security::ComplianceFindings& findings);

// The one-page PDF (10-point Helvetica): the title line "Quillmoor compliance report - category
// {} - {} findings across {} files", an empty line and the first 40 findings.
std::string compliance_report_pdf_bytes(const security::ComplianceFindings& findings);

// A scan of `repo` audited as "scan-<category>" {"findings"}.
security::ComplianceFindings compliance_scan_audited(const std::string& repo, security::ComplianceCategory category);

// The CSV report of a scan, audited "compliance-report-csv" {"category", "findings"}.
std::string compliance_report_csv(const std::string& category, const std::string& repo);

// The PDF report of a scan written to `out_path` (absolute; its folder created): the bytes go to a
// temporary sibling renamed over the file, so a failed write never leaves a shortened report.
// Audited "compliance-report-pdf" {"category", "out", "bytes"}. Throws AppError: Invalid (the
// category), Io (the folder, the write).
std::string compliance_report_pdf(const std::string& category, const std::string& repo, const std::string& out_path);

}  // namespace qm::advanced
