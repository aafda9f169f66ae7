#pragma once
// The compliance scan: fixed rules for personal, payment, health and European identifier data,
// run over the text files of a folder. A finding carries a masked snippet, never the whole match.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

enum class ComplianceCategory { pii = 0, pci = 1, hipaa = 2, gdpr = 3 };

// "pii", "pci", "hipaa" or "gdpr".
std::string_view compliance_category_name(ComplianceCategory category);

// The category named by `text` after full Unicode lower-casing (no trimming); nothing for any
// other text.
std::optional<ComplianceCategory> parse_compliance_category(std::string_view text);

struct ComplianceFinding {
    std::string file;
    std::uint32_t line = 0;
    std::string kind;
    std::string category;
    std::string snippet;

    bool operator==(const ComplianceFinding&) const = default;
};

constexpr auto record_fields(const ComplianceFinding*) {
    using namespace records;
    using R = ComplianceFinding;
    return record<R>("ComplianceFinding", req("file", &R::file), req("line", &R::line), req("kind", &R::kind),
                     req("category", &R::category), req("snippet", &R::snippet));
}

struct ComplianceFindings {
    std::string category;
    std::vector<ComplianceFinding> findings;
    std::uint32_t files_scanned = 0;
    std::uint64_t elapsed_ms = 0;

    bool operator==(const ComplianceFindings&) const = default;
};

constexpr auto record_fields(const ComplianceFindings*) {
    using namespace records;
    using R = ComplianceFindings;
    return record<R>("ComplianceFindings", req("category", &R::category), req("findings", &R::findings),
                     req("files_scanned", &R::files_scanned), req("elapsed_ms", &R::elapsed_ms));
}

// Whether the digits of a card-number match (ASCII digits only, 13 to 19 of them) pass the Luhn
// test.
bool passes_card_check(std::string_view matched);

// One finding: the line of the match (1 + the line feeds before it) and its masked snippet (the
// first two and last two characters around "...", or "[REDACTED]" for a match of at most 4
// bytes). The ends are cut at whole characters, so a snippet is always valid UTF-8.
ComplianceFinding mask_compliance_match(std::string_view file, std::string_view text, std::size_t start,
                                        std::string_view matched, std::string_view kind, std::string_view category);

// Scans the text files (valid UTF-8, at most 2 MiB) below `folder`, passing over ".git",
// "node_modules", "target", "dist", "build" and "vendor". Never fails: what cannot be read is
// not scanned. Blocks for the whole scan.
ComplianceFindings compliance_scan(const std::string& folder, ComplianceCategory category);

}  // namespace qm::security
