// The compliance scan over real folders: rules, masks, the card check, lines, what is not read.
#include "features/security/scans/compliance.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "features/security/scans/licence.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

struct Seen {
    std::string kind;
    std::uint32_t line;
    std::string snippet;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> scan_text(const std::string& text, ComplianceCategory c) {
    test::TempDir dir("qm-compliance");
    test::write_file(dir.path() / "f.txt", text);
    std::vector<Seen> out;
    for (const auto& f : compliance_scan(dir.path().string(), c).findings) out.push_back({f.kind, f.line, f.snippet});
    return out;
}

TEST(ComplianceCategoryNames, AnyLetterCaseOfTheFourNames) {
    EXPECT_EQ(parse_compliance_category("PCI"), ComplianceCategory::pci);
    EXPECT_EQ(parse_compliance_category("Gdpr"), ComplianceCategory::gdpr);
    EXPECT_EQ(parse_compliance_category("hipaa"), ComplianceCategory::hipaa);
    EXPECT_FALSE(parse_compliance_category("phi"));
    EXPECT_FALSE(parse_compliance_category(" pii"));  // not trimmed
}

TEST(ComplianceCardCheck, LuhnOverTheAsciiDigitsOnly) {
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"4111 1111 1111 1111", true},  {"4111-1111-1111-1111", true}, {"4111 1111 1111 1112", false},
        {"411111111111", false},        // 12 digits
        {"79927398713", false},         // Luhn-valid but too short for a card
        {"6011000990139424", true},     {"3782822463100051", false},
    };
    for (const auto& c : cases) EXPECT_EQ(passes_card_check(c.text), c.ok) << c.text;
}

TEST(ComplianceScan, RulesMasksAndLines) {
    struct Case {
        std::string text;
        ComplianceCategory category;
        std::vector<Seen> expected;
    } cases[] = {
        {"pay 4111 1111 1111 1111 now", ComplianceCategory::pci, {{"credit_card", 1, "41...11"}}},
        {"pay 4111 1111 1111 1112 now", ComplianceCategory::pci, {}},
        {"123456789012 and 12345678901234567890", ComplianceCategory::pci, {}},
        {"code E11 here", ComplianceCategory::hipaa, {{"icd10", 1, "[REDACTED]"}}},
        {"code E11.9 here", ComplianceCategory::hipaa, {{"icd10", 1, "E1....9"}}},
        {"a\r\nb\r\nmail me@example.org", ComplianceCategory::pii, {{"email", 3, "me...rg"}}},
        {"nhs number: 943 476 5919", ComplianceCategory::gdpr, {{"national_id", 1, "nh...43"}}},
        {"x@example.com", ComplianceCategory::gdpr, {{"email", 1, "x@...om"}}},
        {"ssn 123-45-6789, call (555) 123-4567", ComplianceCategory::pii,
         {{"us_phone", 1, "55...67"}, {"ssn", 1, "12...89"}}},
        {"mrn: 12345678 and NPI 1234567890", ComplianceCategory::hipaa,
         {{"mrn", 1, "mr...78"}, {"npi", 1, "NP...90"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_text(c.text, c.category), c.expected) << c.text;
}

// Every match of every rule gets its own line, however many a file holds.
TEST(ComplianceScan, LinesOfManyMatchesInOneFile) {
    std::string text = "a@example.org b@example.org\n";
    std::vector<Seen> emails = {{"email", 1, "a@...rg"}, {"email", 1, "b@...rg"}}, ssns;
    for (std::uint32_t line = 2; line <= 3000; ++line) {
        if (line % 3 == 0) {
            text += "mail u" + std::to_string(line) + "@example.org";
            emails.push_back({"email", line, "u" + std::to_string(line).substr(0, 1) + "...rg"});
        }
        if (line % 5 == 0) {
            text += " ssn 123-45-6789";
            ssns.push_back({"ssn", line, "12...89"});
        }
        text += line % 2 == 0 ? "\r\n" : "\n";
    }
    std::vector<Seen> expected = emails;  // rule by rule, each rule's matches in file order
    expected.insert(expected.end(), ssns.begin(), ssns.end());
    EXPECT_EQ(scan_text(text, ComplianceCategory::pii), expected);
}

// A snippet is cut at whole characters, so it never ends in half a character.
TEST(ComplianceScan, SnippetsStayValidUtf8) {
    auto f = mask_compliance_match("f", "SIN: \xC3\xA9\xC3\xA9x", 0, "SIN: \xC3\xA9\xC3\xA9", "national_id", "gdpr");
    EXPECT_EQ(f.snippet, "SI...\xC3\xA9\xC3\xA9");
}

TEST(ComplianceScan, WhatIsNotReadIsNotCounted) {
    test::TempDir dir("qm-compliance");
    const fs::path root = dir.path();
    for (const char* skipped : {".git", "node_modules", "target", "dist", "build", "vendor"})
        test::write_file(root / skipped / "x.txt", "me@example.org");
    test::write_file(root / "sub" / "build", "me@example.org");  // a plain file of a skipped name
    test::write_file(root / "exact.txt", std::string(2'097'152 - 14, ' ') + "me@example.org");
    test::write_file(root / "over.txt", std::string(2'097'153 - 14, ' ') + "me@example.org");
    test::write_file(root / "bad.txt", "me@example.org \xFF");
    fs::create_symlink(root / "exact.txt", root / "link.txt");
    auto r = compliance_scan(root.string(), ComplianceCategory::pii);
    EXPECT_EQ(r.category, "pii");
    EXPECT_EQ(r.files_scanned, 1u);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].file, (root / "exact.txt").string());

    // A folder that is itself of a skipped name gives nothing; a missing one neither.
    EXPECT_EQ(compliance_scan((root / "build").string(), ComplianceCategory::pii).files_scanned, 0u);
    EXPECT_EQ(compliance_scan((root / "missing").string(), ComplianceCategory::pii).files_scanned, 0u);
}

// The scans read each file through the folder the walk holds: with a folder trading places with a
// link to a private folder, nothing the private folder holds is ever scanned (its address, its
// licence), only what the work tree's own folder holds.
TEST(ScansOfAFolder, RacedByAFolderSwappedForALinkNeverReadThroughIt) {
    test::TempDir dir("qm-scan-race");
    const fs::path root = dir.path() / "work";
    const fs::path outside = dir.path() / "private";
    test::write_file(root / "d" / "LICENSE", "Nothing a licence says.\n");
    test::write_file(outside / "LICENSE",
                     "MIT License\n\nPermission is hereby granted, free of charge\nwrite to me@example.org\n");
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"compliance",
         [&] {
             const auto found = compliance_scan(root.string(), ComplianceCategory::pii);
             return found.findings.empty() ? std::string() : std::string(test::kPrivateText);
         }},
        {"licences",
         [&] {
             std::string leaked;
             for (const auto& e : audit_licenses(root.string()).entries)
                 if (e.guessed_spdx != "Unknown") leaked = test::kPrivateText;
             return leaked;
         }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(root / "d", outside, r.read, 300);
        EXPECT_EQ(race.leaks, 0) << r.name;
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

}  // namespace
}  // namespace qm::security
