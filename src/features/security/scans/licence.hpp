#pragma once
// The licence audit: licence files within three levels of a repository, classified by marker
// phrases, and the licences its package.json and Cargo.toml declare, with counts and the most
// frequent identifier.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

struct LicenseEntry {
    std::string source_path;
    std::optional<std::string> package;
    std::string guessed_spdx;
    std::string confidence;

    bool operator==(const LicenseEntry&) const = default;
};

constexpr auto record_fields(const LicenseEntry*) {
    using namespace records;
    using R = LicenseEntry;
    return record<R>("LicenseEntry", req("source_path", &R::source_path), opt("package", &R::package),
                     req("guessed_spdx", &R::guessed_spdx), req("confidence", &R::confidence));
}

struct LicenseReport {
    std::optional<std::string> primary;
    std::map<std::string, std::uint32_t> counts;
    std::vector<LicenseEntry> entries;

    bool operator==(const LicenseReport&) const = default;
};

constexpr auto record_fields(const LicenseReport*) {
    using namespace records;
    using R = LicenseReport;
    return record<R>("LicenseReport", opt("primary", &R::primary), req("counts", &R::counts),
                     req("entries", &R::entries));
}

// (identifier, confidence) of a licence text by the marker phrases, tried in order on the
// upper-cased first 4000 characters.
std::pair<std::string, std::string> classify_license_text(std::string_view text);

// Never fails: what cannot be read adds nothing. Reads at most 64 KiB of each licence file.
LicenseReport audit_licenses(const std::string& repo);

}  // namespace qm::security
