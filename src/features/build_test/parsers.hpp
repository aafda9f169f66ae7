#pragma once
// Reading what a linter or a test runner printed: findings (file, line, column, severity, rule)
// from ESLint-style and Ruff JSON reports, Cargo's JSON messages and compiler-style lines; test
// cases (name, status, duration, message, location) from Cargo's and Go's JSON events, pytest's
// verbose lines, check-mark lines and compiler-style failure lines. Never fails: output that does
// not read gives fewer results, possibly none.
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

}  // namespace qm::build_test
