// Outside scanners' reports read into findings: the format table, the placeholders of missing
// texts, and the refusals of what is no report.
#include "features/advanced/scan_import/commands/scan_import_commands.hpp"

#include "capture.hpp"
#include "clock.hpp"
#include "core/error/app_error.hpp"
#include "features/advanced/scan_import/sca_import.hpp"
#include "features/security/audit.hpp"
#include "git_env.hpp"

namespace qm::advanced {
namespace {
using security::ScaFinding;

// Gives the text of an AppError, or "no error" when the call returns; other exceptions pass
// through and fail the test.
std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return "no error";
}

TEST(ScaReport, EachFormatGivesItsFindings) {
    struct Case {
        const char* name;
        std::string text;
        // Compared as a whole vector, so the order of the findings counts as well as their fields.
        std::vector<ScaFinding> expected;
    };
    // Odd entries are kept or dropped by where they stand. In a list of vulnerabilities or results
    // even "text", 7 or {} gives a finding made of placeholders, while in Mend's libraries the
    // entry 5 and the one without vulnerabilities give none. A value of the wrong type counts as
    // absent: version 3 becomes nullopt, and a packageName of 7 gives "?" without falling back to
    // package.
    const Case cases[] = {
        {"snyk, packageName wins, missing texts",
         R"({"vulnerabilities":[{"packageName":"lodash","package":"x","version":"4.17.20","id":"SNYK-1","severity":"high","title":"Prototype pollution"},
             {"package":"minimist","version":3},"text"],"libraries":[{"name":"ignored"}]})",
         {{"snyk", "lodash", "4.17.20", "SNYK-1", "high", "Prototype pollution"},
          {"snyk", "minimist", std::nullopt, "", "unknown", ""},
          {"snyk", "?", std::nullopt, "", "unknown", ""}}},
        {"snyk, a packageName that is no text", R"({"vulnerabilities":[{"packageName":7,"package":"x"}]})",
         {{"snyk", "?", std::nullopt, "", "unknown", ""}}},
        {"snyk, nothing found", R"({"vulnerabilities":[]})", {}},
        {"mend, two findings share their library",
         R"({"libraries":[{"name":"log4j","version":"2.14","vulnerabilities":[{"name":"CVE-2021-44228","severity":"critical","description":"RCE"},{}]},
             {"name":"quiet"},5]})",
         {{"mend", "log4j", "2.14", "CVE-2021-44228", "critical", "RCE"}, {"mend", "log4j", "2.14", "", "unknown", ""}}},
        {"sarif by schema, two runs of two tools",
         R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json","runs":[
             {"tool":{"driver":{"name":"Trivy"}},"results":[{"ruleId":"CVE-1","level":"error","message":{"text":"bad"}}]},
             {"results":[{"message":{}},7]}]})",
         {{"Trivy", "?", std::nullopt, "CVE-1", "error", "bad"},
          {"sarif", "?", std::nullopt, "", "warning", ""},
          {"sarif", "?", std::nullopt, "", "warning", ""}}},
        {"sarif by version", R"({"version":"2.1.0","runs":[{"results":[{"ruleId":"R"}]}]})",
         {{"sarif", "?", std::nullopt, "R", "warning", ""}}},
        {"sarif without runs", R"({"$schema":"sarif"})", {}},
    };
    // The name goes into the failure message, since the loop would otherwise not tell which row
    // broke.
    for (const Case& c : cases) EXPECT_EQ(parse_sca_text(c.text), c.expected) << c.name;

    const std::string unknown = "invalid argument: unknown SCA report format (expected Snyk, Mend, or SARIF)";
    // All of these are valid JSON, so they get past the parser and fail on the format alone. A
    // "runs" list is not enough for SARIF: with version "1.0" and no schema the report stays
    // unknown.
    for (const char* text : {"{}", "[]", "3", R"({"version":"1.0","runs":[]})", R"({"other":1})"})
        EXPECT_EQ(error_text([&] { parse_sca_text(text); }), unknown) << text;
    // Broken JSON is told apart from an unknown format. The rest of the message is the parser's
    // own wording, so only the start is compared.
    EXPECT_TRUE(error_text([] { parse_sca_text("{nope"); }).starts_with("invalid argument: JSON parse: "));
}

TEST(ScaReport, FilesAreReadAndTheImportAudited) {
    test::TempDir dir("qm-sca");
    // The audit trail goes into the temporary folder, which lets the count further down start from
    // nothing.
    test::ScopedVar data("XDG_DATA_HOME", (dir.path() / "data").string());
    const std::string missing = (dir.path() / "missing.json").string();
    EXPECT_EQ(error_text([&] { parse_sca_report(missing); }), "invalid argument: report file '" + missing + "' not found");
    // A folder exists, so it passes a mere check for existence and has to fail on being read.
    EXPECT_NE(error_text([&] { parse_sca_report(dir.path().string()); }), "no error");
    // The byte e9 is an accented e in Latin-1 but broken UTF-8 when a quote follows it. The report
    // is refused as a whole, not imported with a damaged title.
    test::write_file(dir.path() / "latin1.json", "{\"vulnerabilities\":[{\"title\":\"caf\xe9\"}]}");
    EXPECT_NE(error_text([&] { parse_sca_report((dir.path() / "latin1.json").string()); }), "no error");

    const auto report = dir.path() / "snyk.json";
    test::write_file(report, R"({"vulnerabilities":[{"packageName":"a","id":"1"},{"packageName":"b","id":"2"}]})");
    auto answer = test::call_body("sca_parse_report", commands::sca_parse_report, {{"path", report.string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value.size(), 2u);
    // Absent values differ in the answer: the version is null, the severity "unknown" and the
    // title an empty text. The window can count on all six keys being there.
    EXPECT_EQ(answer.value[0],
              call::Json::parse(R"({"source":"snyk","package":"a","version":null,"vuln_id":"1","severity":"unknown","title":""})"));
    const auto entries = security::read_whole_audit_day(test::today());
    ASSERT_EQ(entries.size(), 1u);  // the failed reads left none
    EXPECT_EQ(entries[0].action, "sca-parse-report");
    // The audit line names the file and the number of findings, not the findings themselves.
    EXPECT_EQ(call::Json::parse(entries[0].detail->dump()), (call::Json{{"file", report.string()}, {"count", 2}}));

    // The command does not accept a bare relative name; the reads that succeed above use a full
    // path.
    EXPECT_FALSE(test::call_body("sca_parse_report", commands::sca_parse_report, {{"path", "relative.json"}}).ok);
}

}  // namespace
}  // namespace qm::advanced
