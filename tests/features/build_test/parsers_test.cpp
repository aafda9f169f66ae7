// The readers of linter and test-runner output on texts shaped as the tools print them: which
// format the program name chooses, what each field is taken from, and the caps.
#include <gtest/gtest.h>

#include "print.hpp"

#include "features/build_test/parsers.hpp"

namespace qm::build_test {
namespace {
using V = std::vector<std::string>;
using S = LintSeverity;
using T = TestCaseStatus;

// Covers the JSON form with one object for each file, and what happens when parts of it have the
// wrong type.
TEST(LintParsers, EslintStyleReports) {
    const std::string report =
        R"([{"filePath":"/p/a.js","messages":[{"ruleId":"no-unused-vars","severity":2,"message":"x unused","line":3,"column":7},)"
        R"({"ruleId":"semi","severity":1,"message":"semi","line":4,"column":1,"fix":null},{"severity":0,"message":"zero"},)"
        R"(7]},{"filePath":"/p/b.js","messages":"none"},3])";
    // The program is recognised without its folder and regardless of case. Severity 2 is an error
    // and 1 a warning, while 0 or a missing severity is an error too. The bare 7 among the
    // messages still gives a finding with empty fields, but a messages value that is no array, and
    // the bare 3 in the outer list, give none. The fix key alone makes a finding fixable here,
    // even with the value null.
    EXPECT_EQ(parse_lint_output("node_modules/.bin/ESLint", report, ""),
              (std::vector<LintFinding>{{S::error, "no-unused-vars", "x unused", "/p/a.js", 3, 7, false},
                                        {S::warning, "semi", "semi", "/p/a.js", 4, 1, true},
                                        {S::error, std::nullopt, "zero", "/p/a.js", 0, 0, false},
                                        {S::error, std::nullopt, "", "/p/a.js", 0, 0, false}}));
    // Blanks around the report do no harm. Once it is read as a report, the error line on standard
    // error is not looked at, so a clean run cannot gain findings from other output.
    EXPECT_TRUE(parse_lint_output("eslint", "  []\n", "a.js:1:1: error: never read").empty())
        << "an empty report is final";
    // Here the JSON reader finds no report, so the line a.js:1:2 on standard error supplies the
    // one finding.
    EXPECT_EQ(parse_lint_output("biome", "Error: crash", "a.js:1:2: error: read anyway").size(), 1u)
        << "output that is not a report falls through to the compiler-style lines";
}

// Cargo prints one JSON object on a line, so each line stands alone and an unreadable one costs
// only itself.
TEST(LintParsers, CargoMessages) {
    const std::string out =
        R"({"reason":"compiler-artifact"})" "\n"
        R"({"reason":"compiler-message","message":{"message":"unused","level":"warning","code":{"code":"dead_code"},)"
        R"("spans":[{"file_name":"src/a.rs","line_start":1,"column_start":2,"is_primary":false},)"
        R"({"file_name":"src/b.rs","line_start":5,"column_start":9,"is_primary":true}]}})" "\r\n"
        R"({"reason":"compiler-message","message":{"message":"all secondary","level":"note",)"
        R"("spans":[{"file_name":"src/c.rs","line_start":7,"column_start":3,"is_primary":false}]}})" "\n"
        R"({"reason":"compiler-message","message":{"message":"no spans","level":"error","spans":[]}})" "\n"
        R"({"reason":"compiler-message","message":{"message":"","level":"error"}})" "\n"
        "not json\n";
    // The primary span gives the place even when it comes second, so the first message lands on
    // src/b.rs:5:9. With no primary span the first one is taken, and with no spans the file is
    // empty and the numbers are 0. A note becomes info, and a message with empty text is dropped.
    // The \r before a line end is tolerated.
    EXPECT_EQ(parse_lint_output("cargo", out, ""),
              (std::vector<LintFinding>{{S::warning, "dead_code", "unused", "src/b.rs", 5, 9, false},
                                        {S::info, std::nullopt, "all secondary", "src/c.rs", 7, 3, false},
                                        {S::error, std::nullopt, "no spans", "", 0, 0, false}}));
    // Valid JSON alone is not enough to settle the format: without a single compiler message the
    // plain lines are read instead.
    EXPECT_EQ(parse_lint_output("cargo", R"({"reason":"build-finished"})", "src/x.rs:2:1: warning: w"),
              (std::vector<LintFinding>{{S::warning, std::nullopt, "w", "src/x.rs", 2, 1, false}}))
        << "no compiler message: the compiler-style lines of both outputs";
}

TEST(LintParsers, RuffReports) {
    // All three findings are warnings, as the entries carry no severity. Unlike the reports above,
    // a fix of null means not fixable. The bare 1 in the list still becomes a finding, with empty
    // fields.
    EXPECT_EQ(parse_lint_output("ruff", R"([{"code":"F401","message":"unused import","filename":"/p/a.py",)"
                                        R"("location":{"row":1,"column":8},"fix":{"applicability":"safe"}},)"
                                        R"({"code":"E501","message":"long","filename":"/p/a.py","location":{"row":2,"column":89},"fix":null},1])",
                                ""),
              (std::vector<LintFinding>{{S::warning, "F401", "unused import", "/p/a.py", 1, 8, true},
                                        {S::warning, "E501", "long", "/p/a.py", 2, 89, false},
                                        {S::warning, std::nullopt, "", "", 0, 0, false}}));
    // The report has to be an array. For an object the compiler-style reader takes over, and it
    // accepts a place without a column.
    EXPECT_EQ(parse_lint_output("ruff", R"({"a":1})", "a.py:3: error: e").size(), 1u) << "an object is no report";
}

TEST(LintParsers, CompilerStyleLines) {
    // The first three lines are ordinary. The indented line, the one with an empty file name and
    // the one with a drive letter must give nothing, and the last has a line number beyond 32
    // bits.
    const std::string err =
        "src/a.c:12:5: warning: unused variable 'x' [-Wunused-variable]\n"
        "src/a.c:14: error: no column\n"
        "src/a.c:15:2: note: declared here\n"
        " indented.c:1:1: error: never\n"
        ":1:1: error: never\n"
        "C:\\x.c:1:1: error: a drive letter holds a colon\n"
        "big.c:99999999999:1: error: line too large\n";
    // A missing column becomes 0 and a note becomes info. The number 99999999999 does not fit, so
    // the line is 0, but the finding and its column 1 are kept. The warning flag in brackets stays
    // in the message, and the rule remains empty.
    EXPECT_EQ(parse_lint_output("gcc", "", err),
              (std::vector<LintFinding>{
                  {S::warning, std::nullopt, "unused variable 'x' [-Wunused-variable]", "src/a.c", 12, 5, false},
                  {S::error, std::nullopt, "no column", "src/a.c", 14, 0, false},
                  {S::info, std::nullopt, "declared here", "src/a.c", 15, 2, false},
                  {S::error, std::nullopt, "line too large", "big.c", 0, 1, false}}));
    std::string many;
    // One line more than the cap of 500, each with its own line number, so the check on the last
    // finding shows that the first 500 are kept and the excess is cut at the end.
    for (int i = 1; i <= 501; ++i) many += "f.c:" + std::to_string(i) + ":1: warning: w\n";
    const auto findings = parse_lint_output("npx", many, "");
    ASSERT_EQ(findings.size(), 500u);
    EXPECT_EQ(findings.back().line, 500u);
}

TEST(TestParsers, CargoHarnessEvents) {
    // These are the arguments that make the harness print events instead of text.
    const V argv{"cargo", "test", "--", "--format=json", "-Z", "unstable-options"};
    const std::string out = R"({"type":"suite","event":"started","test_count":3})" "\n"
                            R"({"type":"test","event":"started","name":"a"})" "\n"
                            R"({"type":"test","event":"ok","name":"a"})" "\n"
                            R"({"type":"test","event":"failed","name":"b","stdout":"boom\n"})" "\n"
                            R"({"type":"test","event":"ignored","name":"c"})" "\n";
    // Only a closing event makes a case: the suite line and "started" give none. "ignored" becomes
    // skipped, and the standard output of a failed test becomes its message, newline included.
    EXPECT_EQ(parse_test_output(argv, out, ""),
              (std::vector<TestCaseResult>{{"a", T::passed, std::nullopt, std::nullopt, std::nullopt},
                                           {"b", T::failed, std::nullopt, "boom\n", std::nullopt},
                                           {"c", T::skipped, std::nullopt, std::nullopt, std::nullopt}}));
    // One recognised event settles the format. The list stays empty rather than being filled from
    // the error line on standard error.
    EXPECT_TRUE(parse_test_output(argv, R"({"type":"test","event":"started","name":"a"})", "x.rs:1: error: e").empty())
        << "recognised events are final, also without a case";
    // With no events in the output the other readers get their turn, and the two lines together
    // give one case.
    EXPECT_EQ(parse_test_output({"cargo", "test"}, "test a ... ok\n", "src/lib.rs:3: FAIL: no events").size(), 1u);
}

TEST(TestParsers, GoEvents) {
    // TestA appears in two packages, once failing and once only started, which checks that the
    // package is part of a case's identity. The first line has no Test and belongs to the package
    // alone.
    const std::string out =
        R"({"Action":"start","Package":"ex/a"})" "\n"
        R"({"Action":"run","Package":"ex/a","Test":"TestA"})" "\n"
        R"({"Action":"output","Package":"ex/a","Test":"TestA","Output":"a_test.go:9: bad\n"})" "\n"
        R"({"Action":"fail","Package":"ex/a","Test":"TestA"})" "\n"
        R"({"Action":"run","Package":"ex/b","Test":"TestA"})" "\n"
        R"({"Action":"skip","Package":"ex/b","Test":"TestB"})" "\n"
        R"({"Action":"run","Package":"ex/b","Test":"TestC"})" "\n";
    // The same events are read with -json at different places and also without it, so the flag
    // does not decide whether they are recognised.
    for (const V& argv : {V{"go", "test", "-v", "-json", "./..."}, V{"go", "vet", "-json"}, V{"go", "test"}}) {
        auto cases = parse_test_output(argv, out, "");
        // The order of the cases is not promised, so they are sorted by name before the
        // comparison; the package prefix makes the names unique.
        std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        // A case with no closing event stands as passed, as ex/b::TestC does after its run event.
        // Output is collected into the message of the case it names, here the failing one.
        EXPECT_EQ(cases, (std::vector<TestCaseResult>{
                             {"ex/a::TestA", T::failed, std::nullopt, "a_test.go:9: bad\n", std::nullopt},
                             {"ex/b::TestA", T::passed, std::nullopt, std::nullopt, std::nullopt},
                             {"ex/b::TestB", T::skipped, std::nullopt, std::nullopt, std::nullopt},
                             {"ex/b::TestC", T::passed, std::nullopt, std::nullopt, std::nullopt}}));
    }
    // Forty chunks of 1000 characters for a single test, well past the limit on a message.
    std::string flood;
    for (int i = 0; i < 40; ++i)
        flood += R"({"Action":"output","Package":"p","Test":"T","Output":")" + std::string(1000, 'x') + "\"}\n";
    const auto cases = parse_test_output({"go", "test", "-json"}, flood, "");
    ASSERT_EQ(cases.size(), 1u);
    // The limit is checked before a chunk is added: after 16 chunks the message has 16000 bytes,
    // below 16384, so the 17th is added whole and gives 17000. The other 23 are dropped.
    EXPECT_EQ(cases[0].message->size(), 17000u) << "the chunk that crosses 16 KiB is kept whole, then no more";
}

TEST(TestParsers, PytestAndCheckMarksAndFailureLines) {
    // The indented line and the FAILED line of the closing summary look like results but must give
    // no case; the latter would otherwise count test_b twice.
    const std::string pytest = "t.py::test_a PASSED  [ 50%]\nt.py::test_b FAILED\nt.py::test_c PASSED\n"
                               "t.py::test_d SKIPPED (why)\n  t.py::indented PASSED\n"
                               "=== short test summary info ===\nFAILED t.py::test_b - assert 0\n=== 1 failed, 2 passed ===\n";
    // pytest is found here behind "poetry run". Cases come grouped by status, passed, then failed,
    // then skipped, so test_c stands before test_b although it was printed later. Percentages and
    // skip reasons do not become part of the names.
    EXPECT_EQ(parse_test_output({"poetry", "run", "pytest", "-v"}, pytest, ""),
              (std::vector<TestCaseResult>{{"t.py::test_a", T::passed, std::nullopt, std::nullopt, std::nullopt},
                                           {"t.py::test_c", T::passed, std::nullopt, std::nullopt, std::nullopt},
                                           {"t.py::test_b", T::failed, std::nullopt, std::nullopt, std::nullopt},
                                           {"t.py::test_d", T::skipped, std::nullopt, std::nullopt, std::nullopt}}));

    // The escapes are a check mark, two forms of cross and an open circle. Both crosses mean
    // failed and the circle means skipped.
    const std::string jest = "  \u2713 adds (3 ms)\n  \u2715 subtracts (1 ms)\n  \u2717 divides\n  \u25CB skipped one\n";
    // A time in brackets is taken off the name and kept as the duration, so "adds (3 ms)" gives
    // "adds" and 3. Without one the duration stays empty. The lines are found on standard error as
    // well.
    EXPECT_EQ(parse_test_output({"node_modules/.bin/jest"}, "", jest),
              (std::vector<TestCaseResult>{{"adds", T::passed, 3, std::nullopt, std::nullopt},
                                           {"subtracts", T::failed, 1, std::nullopt, std::nullopt},
                                           {"divides", T::failed, std::nullopt, std::nullopt, std::nullopt},
                                           {"skipped one", T::skipped, std::nullopt, std::nullopt, std::nullopt}}));
    // The same text gives nothing behind npx, in contrast to pytest behind poetry above.
    EXPECT_TRUE(parse_test_output({"npx", "jest"}, "", jest).empty()) << "only the first element chooses";
    // The first line that names a case decides its status, also one before its own mark line.
    EXPECT_EQ(parse_test_output({"jest"}, "summary: \u2715 parses\r\n  \u2713 parses\r\n  \u2713 prints\r\n", ""),
              (std::vector<TestCaseResult>{{"parses", T::failed, std::nullopt, std::nullopt, std::nullopt},
                                           {"prints", T::passed, std::nullopt, std::nullopt, std::nullopt}}));

    std::string failures = "tests/check.c:12: FAIL: sum is 5\nsrc/x.c:3:9: warning: slow\n";
    // A failure line gives its text as both name and message. The location keeps file and line but
    // drops the column, so src/x.c:3:9 becomes src/x.c:3. A warning is counted as skipped, so it
    // does not make the run look failed.
    EXPECT_EQ(parse_test_output({"make", "test"}, failures, ""),
              (std::vector<TestCaseResult>{{"sum is 5", T::failed, std::nullopt, "sum is 5", "tests/check.c:12"},
                                           {"slow", T::skipped, std::nullopt, "slow", "src/x.c:3"}}));
    std::string many;
    // One line over the cap of 200. The lower-case "fail" is accepted like "FAIL" above.
    for (int i = 1; i <= 201; ++i) many += "t.c:" + std::to_string(i) + ": fail: f\n";
    EXPECT_EQ(parse_test_output({"make"}, many, "").size(), 200u);
}

// The counts runners close with, as they print them; a run is counted from the last one.
TEST(TestSummaries, EachRunnersClosingLine) {
    using C = std::optional<TestCounts>;
    // Counts are given as passed, failed, skipped. Where a runner prints only a total, passed is
    // what remains: 4 examples with 1 failure and 1 pending leave 2, and 3 tests with 1 excluded
    // leave 2, the excluded one not being counted as skipped.
    const struct {
        const char* name;
        // Runner words are folded into the three counts. In the pytest line with errors, 1 passed
        // and 1 xpassed give 2 passed, 2 errors count as failed, 1 xfailed as skipped, and
        // warnings are ignored. The consecutive results of cargo's harness are added up, 1 + 2 = 3
        // passed, while for pytest only the last summary counts.
        std::string out;
        // An empty optional means no summary was found, which differs from three zeros: "no tests
        // ran" is a summary with nothing in it, but "3 deselected" or ordinary build output is
        // none.
        C counts;
    } cases[] = {
        {"pytest", "test_m.py ..F\n=========== 2 passed, 1 failed, 1 skipped in 0.05s ===========\n", TestCounts{2, 1, 1}},
        {"pytest quiet", ".\n1 passed in 0.01s\n", TestCounts{1, 0, 0}},
        {"pytest errors and expected failures", "== 1 passed, 2 errors, 1 xfailed, 1 xpassed, 3 warnings in 1.2s ==",
         TestCounts{2, 2, 1}},
        {"pytest with nothing to run", "=== no tests ran in 0.01s ===", TestCounts{0, 0, 0}},
        {"pytest deselected only", "== 3 deselected in 0.01s ==", std::nullopt},
        {"colours taken out", "\x1b[32m\x1b[1m3 passed\x1b[0m\x1b[32m in 0.1s\x1b[0m", TestCounts{3, 0, 0}},
        {"the plain closing line with a word before", "Result: 4 passed, 1 failed, 2 skipped", TestCounts{4, 1, 2}},
        {"cargo's harness, added up", "test result: FAILED. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out\n"
                                      "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out",
         TestCounts{3, 1, 1}},
        {"jest", "Tests:       1 failed, 1 skipped, 2 passed, 4 total\nTime: 1 s", TestCounts{2, 1, 1}},
        {"pest", "  Tests:    1 failed, 2 passed (3 assertions)", TestCounts{2, 1, 0}},
        {"vitest", " Test Files  1 failed (1)\n      Tests  1 failed | 2 passed | 1 skipped (4)\n", TestCounts{2, 1, 1}},
        {"mocha", "  2 passing (5ms)\n  1 pending\n  1 failing\n\n  1) breaks:\n     AssertionError", TestCounts{2, 1, 1}},
        {"node's test runner", "# tests 3\n# suites 0\n# pass 2\n# fail 1\n# cancelled 0\n# skipped 0\n# todo 0",
         TestCounts{2, 1, 0}},
        {"phpunit passing", "OK (3 tests, 5 assertions)", TestCounts{3, 0, 0}},
        {"phpunit failing", "FAILURES!\nTests: 5, Assertions: 6, Failures: 1, Errors: 1, Skipped: 1.", TestCounts{2, 2, 1}},
        {"rspec", "Finished in 0.1 seconds\n4 examples, 1 failure, 1 pending", TestCounts{2, 1, 1}},
        {"exunit", "1 doctest, 3 tests, 1 failure, 1 skipped", TestCounts{2, 1, 1}},
        {"exunit excluded did not run", "3 tests, 0 failures, 1 excluded", TestCounts{2, 0, 0}},
        {"ctest", "67% tests passed, 1 tests failed out of 3", TestCounts{2, 1, 0}},
        {"surefire's total, not a class's line",
         "Tests run: 2, Failures: 1, Errors: 0, Skipped: 0, Time elapsed: 0.1 s <<< FAILURE!\n[ERROR] Tests run: 3, "
         "Failures: 1, Errors: 0, Skipped: 1\n[INFO] BUILD FAILURE",
         TestCounts{1, 1, 1}},
        {"the last summary counts", "1 passed in 0.1s\nrunning again\n3 passed, 1 failed in 0.2s", TestCounts{3, 1, 0}},
        {"counts past 32 bits keep the largest", "99999999999 passed", TestCounts{4294967295u, 0, 0}},
        {"words of no summary", "1 passed the check, 2 failed to load", std::nullopt},
        {"nothing printed", "", std::nullopt},
        {"a build's output", "cc -o app main.c\nbuilt app", std::nullopt},
    };
    // The name is printed on a mismatch, since the loop would not show which runner's text failed.
    for (const auto& c : cases) EXPECT_EQ(parse_test_summary(c.out, ""), c.counts) << c.name;
    // On standard error as well (pytest prints there when piped through some wrappers).
    EXPECT_EQ(parse_test_summary("", "== 1 failed in 0.1s =="), (TestCounts{0, 1, 0}));
}

}  // namespace
}  // namespace qm::build_test
