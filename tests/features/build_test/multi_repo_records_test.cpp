// Multi-repository search and smoke-script results and the lint and test run reports as the
// command channel writes them.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/build_test/multi_repo_records.hpp"
#include "features/build_test/run_report_records.hpp"

namespace qm::build_test {
namespace {

using records::to_json;

TEST(MultiRepoRecords, WrittenForms) {
    // The line before the match holds one entry and the lines after it none. The expected text
    // shows them as ["x"] and [], so an empty list keeps its key.
    GrepHit hit{"/r", "a.txt", 3, "needle", {"x"}, {}};
    // The texts are compared whole, so key order counts: a reordered member fails even though a
    // JSON reader would see the same values. A pair such as {"/r", 1} is expected as the array
    // ["/r",1], not as an object.
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {to_json(GrepResult{"q", true, false, {}, false, 2, 9}),
         R"({"query":"q","case_insensitive":true,"regex_mode":false,"hits":[],"truncated":false,)"
         R"("repos_scanned":2,"files_scanned":9})"},
        {to_json(GrepSummary{{"n", false, true, {hit}, true, 1, 1}, {{"/r", 1}}}),
         R"({"result":{"query":"n","case_insensitive":false,"regex_mode":true,"hits":[{"repo":"/r","path":"a.txt",)"
         R"("line":3,"text":"needle","before":["x"],"after":[]}],"truncated":true,"repos_scanned":1,)"
         R"("files_scanned":1},"hits_per_repo":[["/r",1]]})"},
        {to_json(std::vector<RepoSmokeScripts>{{"/r", {{"smoke", "scripts/smoke.sh", "shell"}}}}),
         R"([{"repo":"/r","scripts":[{"name":"smoke","path":"scripts/smoke.sh","kind":"shell"}]}])"},
        // No exit status, no outcome: both keys stay, as null.
        {to_json(std::vector<RepoRunEntry<SmokeRunResult>>{{"/a", true, SmokeRunResult{"s", std::nullopt, "out", "", 12, true},
                                            std::nullopt},
                                           {"/b", false, std::nullopt, "no smoke script"}}),
         R"([{"repo":"/a","ok":true,"result":{"script":"s","exit_code":null,"stdout_tail":"out","stderr_tail":"",)"
         R"("duration_ms":12,"ok":true},"error":null},{"repo":"/b","ok":false,"result":null,)"
         R"("error":"no smoke script"}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(MultiRepoRecords, RunReportsWithoutAToolchainStillCarryTheResult) {
    // The counts are written as given, not recounted from the findings: error_count 1 and
    // warning_count 0 stand beside a single finding of severity warning.
    LintRunReply lint{"/r", std::nullopt,
                       {"eslint .", 1, 1, 0, {{LintSeverity::warning, std::nullopt, "m", "a.js", 2, 5, true}}, "", false}};
    EXPECT_EQ(to_json(lint),
              R"({"repo":"/r","toolchain":null,"result":{"command":"eslint .","exit_code":1,"error_count":1,)"
              R"("warning_count":0,"findings":[{"severity":"warning","rule":null,"message":"m","file":"a.js","line":2,"column":5,)"
              R"("fixable":true}],"stderr_tail":"","auto_fix_applied":false}})");
    // A default Toolchain is still a value, so it is written as an object, where the empty
    // optional above gives null.
    TestRunReply test{"/r", Toolchain{},
                       {"cargo test", std::nullopt, 1, 1, 0, 30,
                        {{"t1", TestCaseStatus::error, std::nullopt, "boom", std::nullopt}}, "", "", false}};
    std::string written = to_json(test);
    // The prefix is exactly 26 characters and ends at the brace that opens the toolchain. The keys
    // inside that object are not fixed here.
    EXPECT_EQ(written.substr(0, 26), R"({"repo":"/r","toolchain":{)");
    // The initializer stops at ok, so counted_from keeps its default and is expected as null. The
    // two closing braces in the text end the result and then the reply, so no key may follow
    // either.
    EXPECT_NE(written.find(R"("result":{"command":"cargo test","exit_code":null,"passed":1,"failed":1,"skipped":0,)"
                           R"("duration_ms":30,"cases":[{"name":"t1","status":"error","duration_ms":null,)"
                           R"("message":"boom","location":null}],"stdout_tail":"","stderr_tail":"","ok":false,"counted_from":null}})"),
              std::string::npos)
        << written;
}

}  // namespace
}  // namespace qm::build_test
