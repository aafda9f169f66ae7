// Compliance reports of a real folder: the PDF checked by qpdf and read back by pdftotext, its
// offsets exact, the CSV cells safe to open in a spreadsheet, and the commands' refusals.
#include "features/advanced/compliance/commands/compliance_commands.hpp"

#include "capture.hpp"
#include "clock.hpp"
#include "core/error/app_error.hpp"
#include "features/advanced/compliance/compliance_reports.hpp"
#include "features/security/audit.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;
using security::ComplianceFinding;
using security::ComplianceFindings;

// The scanned folder is plain files with no git repository around them. It holds two mail
// addresses in one file and a social security number in the other, so a gdpr scan finds 2 and a
// pii report has the number to list.
class ComplianceReports : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(repo() / "users.csv", "name,mail\nAda,ada.lovelace@example.com\nBob,bob@example.org\n");
        test::write_file(repo() / "notes (old).txt", "ssn 123-45-6789\n");
    }
    fs::path repo() const { return dir_.path() / "repo"; }
    // dir_ has to be declared before data_, whose initialiser uses its path. With XDG_DATA_HOME
    // inside the temporary folder, tests can expect exact numbers of audit entries.
    test::TempDir dir_{"qm-compliance"};
    test::ScopedVar data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
};

TEST_F(ComplianceReports, ThePdfIsValidAndShowsTheTitleAndMaskedFindings) {
    // Neither "reports" nor "new" exists yet, so the command has to create the missing parent
    // folders.
    const fs::path out = dir_.path() / "reports/new/gdpr.pdf";
    auto a = test::call_body("compliance_report_pdf", commands::compliance_report_pdf,
                             {{"category", "GDPR"}, {"repo", repo().string()}, {"outPath", out.string()}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value, out.string());
    // The test needs the qpdf and pdftotext programs installed. The "-" given to pdftotext sends
    // the text to standard output.
    const auto check = test::run_command({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
    const std::string text = test::run_command({"pdftotext", out.string(), "-"}).out;
    // The category is given as "GDPR" and shown in lower case. The file count is the files
    // scanned, not the files with findings: both addresses are in users.csv.
    EXPECT_NE(text.find("Quillmoor compliance report - category gdpr - 2 findings across 2 files"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("ada.lovelace@example.com"), std::string::npos) << text;  // masked
    EXPECT_NE(text.find("users.csv:2 email"), std::string::npos) << text;

    // The log is read before the refused calls below, so it holds just the one report. The audit
    // detail keeps the category as the caller wrote it, "GDPR", unlike the title.
    const auto entries = security::read_whole_audit_day(test::today());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(call::Json::parse(entries[0].detail->dump()),
              (call::Json{{"category", "GDPR"}, {"out", out.string()}, {"bytes", fs::file_size(out)}}));

    // An unknown category writes nothing and creates no folder.
    const fs::path none = dir_.path() / "never/x.pdf";
    // The category is not trimmed: the leading blank alone makes it unknown, and the message
    // quotes it unchanged.
    a = test::call_body("compliance_report_pdf", commands::compliance_report_pdf,
                        {{"category", " pii"}, {"repo", repo().string()}, {"outPath", none.string()}});
    EXPECT_EQ(a.value, "invalid argument: unknown category ' pii'");
    EXPECT_FALSE(fs::exists(dir_.path() / "never"));
    // The category is valid here, so the refusal comes from the output path, which must be
    // absolute.
    EXPECT_FALSE(test::call_body("compliance_report_pdf", commands::compliance_report_pdf,
                                 {{"category", "pii"}, {"repo", repo().string()}, {"outPath", "rel.pdf"}})
                     .ok);
}

TEST(CompliancePdf, OffsetsEscapesAndTheFortyListed) {
    // 45 findings are more than the 40 that get listed, while the title still has to give the full
    // 45. The first file name holds the three characters that need escaping inside a PDF string.
    ComplianceFindings many{.category = "pii", .files_scanned = 3};
    for (int i = 0; i < 45; ++i)
        many.findings.push_back({.file = i == 0 ? R"(a(b)\c)" : "f", .line = 1, .kind = "email", .category = "pii",
                                 .snippet = "x"});
    const std::string pdf = compliance_report_pdf_bytes(many);
    // These are byte offsets from the start of the file, so a change in the length of the header
    // or of an early object moves the ones after it and the numbers must be updated together.
    EXPECT_EQ(pdf.find("1 0 obj"), 9u);
    EXPECT_EQ(pdf.find("2 0 obj"), 58u);
    EXPECT_EQ(pdf.find("3 0 obj"), 115u);
    EXPECT_EQ(pdf.find("4 0 obj"), 241u);
    // The first "xref\n" is the table itself, since "startxref" comes later in the file. The
    // number after "startxref" must be this offset, or a reader cannot find the table.
    const std::size_t xref = pdf.find("xref\n");
    EXPECT_NE(pdf.find("startxref\n" + std::to_string(xref) + "\n%%EOF\n"), std::string::npos);
    // Skips 5 bytes for "xref\n", 4 for the subsection line, 20 for the free entry 0 and 20 for
    // each of objects 1 to 4, which leads to the entry of object 5. An entry must be exactly 20
    // bytes, including the blank before its newline, because readers compute its position.
    EXPECT_EQ(pdf.substr(xref + 5 + 4 + 20 + 4 * 20, 20), fmt::format("{:010} 00000 n \n", pdf.find("5 0 obj")));
    EXPECT_NE(pdf.find(R"(a\(b\)\\c:1 email x)"), std::string::npos);
    EXPECT_NE(pdf.find("45 findings across 3 files"), std::string::npos);
    std::size_t listed = 0;
    // The pattern matches the joint between two lines of text: the title, an empty line and 40
    // findings are 42 lines with 41 joints.
    for (std::size_t at = pdf.find(") Tj T* ("); at != std::string::npos; at = pdf.find(") Tj T* (", at + 1)) ++listed;
    EXPECT_EQ(listed, 1u + 40u);  // the title's empty line, then forty findings
    // 7 is the length of "stream\n" and 8 that of "/Length ". The stated length must end exactly
    // before the newline that precedes "endstream", so that newline is not counted.
    const std::size_t stream = pdf.find("stream\n") + 7;
    const std::size_t length = std::stoul(pdf.substr(pdf.find("/Length ") + 8));
    EXPECT_EQ(pdf.substr(stream + length, 11), "\nendstream\n");
}

TEST(ComplianceCsv, QuotedAndSafeForSpreadsheets) {
    ComplianceFindings f{.category = "pci", .files_scanned = 1};
    // A cell that starts with "=", "+", "-" or a tab gets a leading apostrophe, so a spreadsheet
    // shows it as text and does not run it as a formula. The "@" here stands inside the text and
    // gets none. Quotes are doubled, and the line number is written bare.
    f.findings.push_back({.file = "=cmd|' /C calc'!A0", .line = 7, .kind = "credit_card", .category = "pci",
                          .snippet = "card \"4111\" @here"});
    f.findings.push_back({.file = "+x", .line = 1, .kind = "-k", .category = "pci", .snippet = "\tt"});
    EXPECT_EQ(compliance_report_csv_rows(f),
              "category,file,line,kind,snippet\n"
              "\"pci\",\"'=cmd|' /C calc'!A0\",7,\"credit_card\",\"card \"\"4111\"\" @here\"\n"
              "\"pci\",\"'+x\",1,\"'-k\",\"'\tt\"\n");
    // Without findings the heading line is still written.
    EXPECT_EQ(compliance_report_csv_rows({.category = "pii"}), "category,file,line,kind,snippet\n");
}

TEST_F(ComplianceReports, ScansAndTheCsvReportAreAudited) {
    auto a = test::call_body("compliance_scan_gdpr", commands::compliance_scan_gdpr, {{"repo", repo().string()}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value["findings"].size(), 2u);
    // A folder that does not exist is no error for a scan: it reports 0 files, and the scan is
    // audited all the same.
    a = test::call_body("compliance_scan_pci", commands::compliance_scan_pci, {{"repo", (dir_.path() / "none").string()}});
    EXPECT_EQ(a.value["files_scanned"], 0);
    a = test::call_body("compliance_report_csv", commands::compliance_report_csv, {{"category", "PII"}, {"repo", repo().string()}});
    ASSERT_TRUE(a.ok);
    // The number is masked to its first two and last two characters, so 123-45-6789 becomes
    // 12...89.
    EXPECT_NE(a.value.get<std::string>().find("notes (old).txt\",1,\"ssn\",\"12...89\"\n"), std::string::npos) << a.value;
    std::vector<std::string> actions;
    for (const auto& e : security::read_whole_audit_day(test::today())) actions.push_back(e.action);
    // The comparison is by order as well as by name, so the log must list the calls in the order
    // they were made.
    EXPECT_EQ(actions, (std::vector<std::string>{"scan-gdpr", "scan-pci", "compliance-report-csv"}));
}

}  // namespace
}  // namespace qm::advanced
