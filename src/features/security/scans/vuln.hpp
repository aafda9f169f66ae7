#pragma once
// The vulnerability scan: the versioned dependencies of the bill of materials asked about in one
// batch request to the OSV database, the details of each reported vulnerability fetched once per
// distinct id. A service that cannot be reached or answers badly gives a degraded report, never
// a failed scan and never a clean one.
#include <chrono>
#include <string>
#include <vector>

#include "features/security/dependency_records.hpp"
#include "features/security/scans/sbom.hpp"

namespace qm::security {

using VulnScanReport = VulnScanResult;

// The OSV service's address (tests reach a local fake under the same name through the HTTP
// client's host map).
inline constexpr const char* kOsvApiBase = "https://api.osv.dev";

struct VulnScanOptions {
    std::string api_base = kOsvApiBase;
    // The whole exchange, detail requests included.
    std::chrono::milliseconds timeout{std::chrono::seconds(20)};
};

// The ecosystem name the database uses for a bill-of-materials ecosystem; empty for one it does
// not know.
std::string_view osv_ecosystem(std::string_view ecosystem);

// The queried form of a version: the leading run of "=", "^", "~", "<", ">" dropped, then trimmed.
std::string normalise_query_version(std::string_view version);

// Scans the given bill of materials (blocking). `elapsed_ms` counts from the call.
VulnScanReport scan_sbom_for_vulns(const std::vector<SbomEntry>& sbom, const VulnScanOptions& options = {});

}  // namespace qm::security
