#pragma once
// Reading what a linter or a test runner printed: findings (file, line, column, severity, rule)
// from ESLint-style and Ruff JSON reports, Cargo's JSON messages and compiler-style lines; test
// cases (name, status, duration, message, location) from Cargo's and Go's JSON events, pytest's
// verbose lines, check-mark lines and compiler-style failure lines. Never fails: output that does
// not read gives fewer results, possibly none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/build_test/run_report_records.hpp"

namespace qm::build_test {

// The findings of one lint run. `program` is the first element of the argument list as run
// (before any auto-fix flag); it alone chooses the report format. At most 500 compiler-style
// findings.
std::vector<LintFinding> parse_lint_output(std::string_view program, std::string_view out, std::string_view err);

// The cases of one test run, the format chosen from the argument list. At most 200
// compiler-style cases; a Go case keeps about 16 KiB of its output.
std::vector<TestCaseResult> parse_test_output(const std::vector<std::string>& argv, std::string_view out,
                                              std::string_view err);

// The counts a test runner printed as it closed: pytest's "=== 2 passed, 1 failed in 0.1s ===",
// the Cargo test harness's "test result:" lines (added up), Jest's, Pest's and Vitest's "Tests"
// lines, Mocha's "passing"/"failing", TAP's "# pass"/"# fail", PHPUnit's "OK (...)" and "Tests:
// ...", RSpec's "examples", ExUnit's "tests, failures", CTest's "tests passed, ... failed out
// of", Maven Surefire's "Tests run:", and a plain "N passed, N failed" line. The last one printed
// counts (Cargo's excepted). Nothing when the output holds none.
struct TestCounts {
    std::uint32_t passed = 0;
    std::uint32_t failed = 0;  // errors included
    std::uint32_t skipped = 0;

    bool operator==(const TestCounts&) const = default;
};
std::optional<TestCounts> parse_test_summary(std::string_view out, std::string_view err);

}  // namespace qm::build_test
