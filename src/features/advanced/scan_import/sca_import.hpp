#pragma once
// Dependency-scan reports of outside tools (Snyk's JSON report, Mend's library report, SARIF 2.x)
// read into one flat list of findings, the format recognised by the report's content.
#include <string>
#include <vector>

#include "features/security/dependency_records.hpp"

namespace qm::advanced {

// The largest report read: anything above it is refused before it is read.
inline constexpr std::uint64_t kScaReportLimit = 64ull << 20;

// The findings of the report at `path`, in report order; texts copied verbatim, missing ones as
// "" (identifier, title), "?" (package), "unknown" (Snyk and Mend severity) or "warning" (SARIF
// level). Throws AppError: Invalid "report file '{}' not found"; Io when it is no regular file,
// cannot be read or is not UTF-8; Invalid "report file is larger than 64 MiB"; Invalid
// "JSON parse: {}"; Invalid "unknown SCA report format (expected Snyk, Mend, or SARIF)".
std::vector<security::ScaFinding> parse_sca_report(const std::string& path);

// The findings of a report's text (the steps after reading). Throws the last two errors above.
std::vector<security::ScaFinding> parse_sca_text(const std::string& text);

// parse_sca_report, and on success the "security" audit entry "sca-parse-report" with
// {"file", "count"}.
std::vector<security::ScaFinding> import_sca_report(const std::string& path);

}  // namespace qm::advanced
