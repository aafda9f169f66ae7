/*
 * Searches a folder's text files for the patterns of one category and records each hit with its
 * line and a masked snippet. The scan walks the folder, drops files that are unreadable, too large
 * or not UTF-8, and runs the category's compiled rules over the rest. Card-like matches must also
 * pass a checksum before they are recorded. Rules and compiled expressions are two parallel lists
 * joined by index, and the compiled list is shared by all scans in the process.
 */
#include "features/security/scans/compliance.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/platform/files.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 2'097'152;
constexpr std::array<std::string_view, 6> kSkippedNames = {".git", "node_modules", "target", "dist", "build", "vendor"};

constexpr std::string_view kEmail = R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)";

struct Rule {
    std::string_view kind;
    ComplianceCategory category;
    std::string_view pattern;
};

// A rule's position is its key into compiled_rules(), which is built by walking this table in
// order. A scan runs a single category, so the email pattern has a row under both pii and gdpr to
// be found by either. The kind "credit_card" is also compared by text in compliance_scan, so
// renaming it here alone would switch off the checksum.
constexpr std::array<Rule, 10> kRules = {{
    {"email", ComplianceCategory::pii, kEmail},
    {"us_phone", ComplianceCategory::pii, R"(\b\(?\d{3}\)?[\s.\-]?\d{3}[\s.\-]?\d{4}\b)"},
    {"ssn", ComplianceCategory::pii, R"(\b\d{3}-\d{2}-\d{4}\b)"},
    {"credit_card", ComplianceCategory::pci, R"(\b(?:\d[ \-]?){12,18}\d\b)"},
    {"iban", ComplianceCategory::pci, R"(\b[A-Z]{2}\d{2}[A-Z0-9]{1,30}\b)"},
    {"mrn", ComplianceCategory::hipaa, R"((?i)\bMRN[:#\s]*\d{6,12}\b)"},
    {"npi", ComplianceCategory::hipaa, R"((?i)\bNPI[:#\s]*\d{10}\b)"},
    {"icd10", ComplianceCategory::hipaa, R"(\b[A-TV-Z][0-9][0-9A-Z](?:\.[0-9A-Z]{1,4})?\b)"},
    {"national_id", ComplianceCategory::gdpr, R"((?i)\b(?:Personalausweis|NHS\s+Number|SIN|CPF|RG)[:#\s]+\S+\b)"},
    {"email", ComplianceCategory::gdpr, kEmail},
}};

// The compiled rules, in rule order, made once for the process.
const std::vector<regex::Regex>& compiled_rules() {
    static const std::vector<regex::Regex> rules = [] {
        std::vector<regex::Regex> out;
        regex::Options options;
        // This is a promise to the regex engine, kept by compliance_scan, which checks each text
        // with utf8::is_valid before matching. Any new caller has to do the same.
        options.subjects_are_valid_utf8 = true;
        for (const Rule& r : kRules) {
            auto re = regex::Regex::compile(r.pattern, options);
            if (!re) std::abort();  // the patterns are fixed: a failure is a build fault
            out.push_back(std::move(*re));
        }
        return out;
    }();
    return rules;
}

// The byte length of the `n` whole characters at the start (or, with `from_end`, the end) of a
// valid UTF-8 text.
std::size_t chars_bytes(std::string_view s, std::size_t n, bool from_end) {
    std::size_t bytes = 0;
    if (!from_end) {
        for (std::size_t i = 0; i < n && bytes < s.size(); ++i) {
            std::size_t len = utf8::sequence_length(reinterpret_cast<const unsigned char*>(s.data()) + bytes, s.size() - bytes);
            // A length of 0 means no valid sequence starts here; counting it as one byte keeps the
            // loop moving.
            bytes += len == 0 ? 1 : len;
        }
        return std::min(bytes, s.size());
    }
    std::size_t end = s.size();
    for (std::size_t i = 0; i < n && end > 0; ++i) {
        // Steps back over continuation bytes (binary 10xxxxxx) to the lead byte, so a two-byte
        // character such as C3 A9 at the end counts as one character and adds 2 to the result.
        std::size_t at = end - 1;
        while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
        end = at;
    }
    return s.size() - end;
}

// mask_compliance_match with the line already known.
ComplianceFinding masked_finding(std::string_view file, std::uint32_t line, std::string_view matched,
                                 std::string_view kind, std::string_view category) {
    ComplianceFinding f;
    f.file = std::string(file);
    f.line = line;
    // The threshold is in bytes while the kept ends are in characters: "12345" becomes "12...45",
    // but "1234" is replaced entirely, since its two ends would together spell out the whole
    // match.
    if (matched.size() > 4) {
        const std::size_t head = chars_bytes(matched, 2, false);
        const std::size_t tail = chars_bytes(matched, 2, true);
        f.snippet = std::string(matched.substr(0, head)) + "..." + std::string(matched.substr(matched.size() - tail));
    } else {
        f.snippet = "[REDACTED]";
    }
    f.kind = std::string(kind);
    f.category = std::string(category);
    return f;
}

}  // namespace

std::string_view compliance_category_name(ComplianceCategory category) {
    switch (category) {
        case ComplianceCategory::pii: return "pii";
        case ComplianceCategory::pci: return "pci";
        case ComplianceCategory::hipaa: return "hipaa";
        case ComplianceCategory::gdpr: return "gdpr";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "pii";
}

std::optional<ComplianceCategory> parse_compliance_category(std::string_view text) {
    const std::string lower = utf8::to_lower(text);
    // Compares against compliance_category_name, so parsing and naming share one set of spellings.
    for (auto c : {ComplianceCategory::pii, ComplianceCategory::pci, ComplianceCategory::hipaa, ComplianceCategory::gdpr})
        if (lower == compliance_category_name(c)) return c;
    return std::nullopt;
}

bool passes_card_check(std::string_view matched) {
    std::string digits;
    for (char c : matched)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() < 13 || digits.size() > 19) return false;
    int sum = 0;
    // Digits are taken from the right and every second one is doubled, with 9 subtracted when the
    // result has two digits. For 4111111111111111 the doubled digits give 8 + 7 * 2 = 22 and the
    // others 8, so the sum is 30 and the number passes.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

ComplianceFinding mask_compliance_match(std::string_view file, std::string_view text, std::size_t start,
                                        std::string_view matched, std::string_view kind, std::string_view category) {
    // A start beyond the text is clamped, because substr counts from 0 here and the line is then
    // that of the end of the text.
    const std::string_view before = text.substr(0, std::min(start, text.size()));
    return masked_finding(file, 1 + static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n')), matched,
                          kind, category);
}

ComplianceFindings compliance_scan(const std::string& folder, ComplianceCategory category) {
    const auto started = std::chrono::steady_clock::now();
    ComplianceFindings result;
    result.category = std::string(compliance_category_name(category));
    const auto& compiled = compiled_rules();
    walk::FileWalk options;
    options.skipped_names = kSkippedNames;
    walk::walk_regular_files(folder, options, [&](const walk::Entry& entry) {
        const fs::path file(entry.path);
        // Read through the folder the walk holds, never by the joined name: a folder swapped for
        // a link since it was listed is not followed.
        struct stat st {};
        const files::UniqueFd fd(walk::open_for_reading(entry, &st));
        // A file of exactly kMaxFileBytes is still read. Returning go_on skips this file and
        // continues the walk, and the descriptor is closed by fd on every path out.
        if (!fd.valid() || static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) return walk::FileStep::go_on;
        auto text = files::read_to_end(fd.get());
        if (!text || !utf8::is_valid(*text)) return walk::FileStep::go_on;
        const std::string display = utf8::lossy(file.string());
        const std::string_view whole(*text);
        for (std::size_t i = 0; i < kRules.size(); ++i) {
            const Rule& rule = kRules[i];
            if (rule.category != category) continue;
            // Matches come leftmost first: the line feeds are counted once per rule, not once per match.
            std::size_t counted = 0;
            // Both counters restart for each rule, since each rule searches the text again from
            // its beginning. Findings of one file are therefore grouped by rule, not sorted by
            // line.
            std::uint32_t line = 1;
            compiled[i].for_each_match(whole, [&](const regex::Match& m) {
                std::string_view matched = whole.substr(m.begin, m.end - m.begin);
                // Leaves only this match. The counters stay untouched, so the next accepted match
                // also counts the line feeds passed over here.
                if (rule.kind == "credit_card" && !passes_card_check(matched)) return;
                line += static_cast<std::uint32_t>(std::count(whole.begin() + counted, whole.begin() + m.begin, '\n'));
                counted = m.begin;
                result.findings.push_back(
                    masked_finding(display, line, matched, rule.kind, compliance_category_name(rule.category)));
            });
        }
        // Counts files whose text was searched, with or without findings; the skipped ones
        // returned earlier.
        ++result.files_scanned;
        return walk::FileStep::go_on;
    });
    result.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return result;
}

}  // namespace qm::security
