#pragma once
// The publication scan every signed package passes before it is accepted: source maps, debug and
// symbol files, workstation and source-control metadata, private or debug WebAssembly sections,
// credentials and private keys, absolute build paths and local user names. Every finding
// blocks; the refusal lists them all (by file and place, never the matched text). A file that
// cannot be read as what its name says ends the scan with that failure alone.
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "features/addons/package/package_services.hpp"

namespace qm::addons {

struct PublicationFinding {
    std::string code;
    std::string path;
    std::string location;
    std::string message;
    std::string remediation;

    auto operator<=>(const PublicationFinding&) const = default;
};

using PublicationFindings = std::set<PublicationFinding>;

// The line rules over each line of `text` ("{base} line {n}").
void scan_secret_material(std::string_view path, std::string_view text, std::string_view base,
                          PublicationFindings& findings);

// The document rules over a parsed JSON or TOML value.
void scan_private_metadata(std::string_view path, const nlohmann::json& value, const std::string& location,
                           bool skip_signature_keys, PublicationFindings& findings);

// The findings of the whole package; throws on a file that cannot be read as its kind.
PublicationFindings collect_publication_findings(std::span<const PackageEntry> entries);

// Nothing, or AppError Invalid with the report of every finding.
void publication_scan(std::span<const PackageEntry> entries);

// The scanner the host validates packages with.
std::shared_ptr<const PublicationScanner> publication_scanner();

}  // namespace qm::addons
