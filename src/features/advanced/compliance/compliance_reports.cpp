/*
 * Scans a repository for one category, renders the findings as CSV text or as hand-built PDF
 * bytes, and records an audit entry. Both report functions parse the category first, then scan,
 * render and audit; the PDF one also writes its file before the audit. An exception in an earlier
 * step leaves the function before the audit call, so that run gets no "ok" entry. The two
 * renderers work from the findings alone.
 */
#include "features/advanced/compliance/compliance_reports.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/csv.hpp"
#include "core/records/store.hpp"
#include "features/security/audit.hpp"

namespace qm::advanced {
namespace {

constexpr std::size_t kListedFindings = 40;
constexpr std::size_t kPageLines = 60;
constexpr mode_t kReportMode = 0644;

// The formula guard runs before the quoting, so its apostrophe lands inside the quotes.
std::string csv_text(std::string_view text) { return csv::quoted(csv::spreadsheet_text(text)); }

// Parentheses delimit a PDF string and a backslash escapes, so `f(x)` becomes `f\(x\)`; a bare
// closing parenthesis could end the string early.
std::string pdf_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

security::ComplianceCategory report_category(const std::string& text) {
    auto category = security::parse_compliance_category(text);
    if (!category) throw AppError::invalid(fmt::format("unknown category '{}'", text));
    return *category;
}

std::string compliance_report_csv_rows(const security::ComplianceFindings& findings) {
    std::string out = "category,file,line,kind,snippet\n";
    // The line number is numeric and goes in unquoted. Without findings the result is the header
    // row alone.
    for (const auto& f : findings.findings)
        out += fmt::format("{},{},{},{},{}\n", csv_text(f.category), csv_text(f.file), f.line, csv_text(f.kind),
                           csv_text(f.snippet));
    return out;
}

std::string compliance_report_pdf_bytes(const security::ComplianceFindings& findings) {
    // The count here covers all findings, even when the list below stops at 40.
    std::string page = fmt::format("Quillmoor compliance report - category {} - {} findings across {} files\n\n",
                                   findings.category, findings.findings.size(), findings.files_scanned);
    for (std::size_t i = 0; i < findings.findings.size() && i < kListedFindings; ++i) {
        const auto& f = findings.findings[i];
        page += fmt::format("{}:{} {} {}\n", f.file, f.line, f.kind, f.snippet);
    }
    const std::string escaped = pdf_escaped(page);
    std::vector<std::string_view> lines;
    std::string_view rest = escaped;
    // The views point into `escaped`, which must stay unchanged until they are joined. A final
    // newline adds no extra line: "T\n\n" splits into "T" and "".
    while (!rest.empty() && lines.size() < kPageLines) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Shows the current string, moves down one line and opens the next: A and B give `(A) Tj
        // T* (B) Tj`. It is added after escaping, so its own parentheses stay PDF syntax.
        if (i) joined += ") Tj T* (";
        joined += lines[i];
    }
    const std::string stream = "BT /F1 10 Tf 50 780 Td 12 TL\n(" + joined + ") Tj\nET";

    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        // The offset must be taken before the body is appended, and objects must be added in
        // number order, because the xref table lists them by position. Object 1 starts at 9, the
        // length of the header line.
        offsets.push_back(pdf.size());
        pdf += body;
    };
    object("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    object("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 "
           "5 0 R >> >> >>\nendobj\n");
    // /Length counts the stream's bytes only, without the line break before `endstream`.
    object(fmt::format("4 0 obj\n<< /Length {} >>\nstream\n", stream.size()) + stream + "\nendstream\nendobj\n");
    object("5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    // Each xref entry must be exactly 20 bytes, which is why a space precedes the newline. The
    // free entry plus five objects make the 6 in both the table and /Size.
    for (std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
    return pdf;
}

security::ComplianceFindings compliance_scan_audited(const std::string& repo, security::ComplianceCategory category) {
    auto findings = security::compliance_scan(repo, category);
    security::record_security_audit("security", repo, fmt::format("scan-{}", security::compliance_category_name(category)),
                                    "ok", nlohmann::ordered_json{{"findings", findings.findings.size()}});
    return findings;
}

std::string compliance_report_csv(const std::string& category, const std::string& repo) {
    const auto findings = security::compliance_scan(repo, report_category(category));
    std::string csv = compliance_report_csv_rows(findings);
    security::record_security_audit("security", repo, "compliance-report-csv", "ok",
                                    nlohmann::ordered_json{{"category", category}, {"findings", findings.findings.size()}});
    return csv;
}

std::string compliance_report_pdf(const std::string& category, const std::string& repo, const std::string& out_path) {
    // The category and the path are checked before the scan, so bad arguments cost no scan and
    // create no folder.
    const auto parsed = report_category(category);
    const std::filesystem::path out(out_path);
    if (!out.is_absolute() || !out.has_filename())
        throw AppError::invalid("the report's path must be a whole file path from the top");
    const auto findings = security::compliance_scan(repo, parsed);
    const std::string pdf = compliance_report_pdf_bytes(findings);
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (ec) throw AppError::io_errno(ec.value());
    records::atomic_replace(out, pdf, kReportMode);
    security::record_security_audit("security", repo, "compliance-report-pdf", "ok",
                                    nlohmann::ordered_json{{"category", category}, {"out", out_path}, {"bytes", pdf.size()}});
    return out_path;
}

}  // namespace qm::advanced
