#pragma once
// The outcome of a lint run and of a test run, and the reports `repo_lint_run` and `repo_test_run`
// answer with: the repository, its detected toolchain (null when none was found) and the run's
// result. Written only, keys in declaration order, every key always, an absent optional value as
// null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/build_test/editor_records.hpp"

namespace qm::build_test {

enum class LintSeverity { error, warning, info };

constexpr auto keyword_spellings(const LintSeverity*) {
    using S = LintSeverity;
    return records::keyword<S>("LintSeverity", {{S::error, "error"}, {S::warning, "warning"}, {S::info, "info"}});
}

// One finding of a linter; `rule` is absent when the linter names none, `line` and `column` are 0
// when it gives none.
struct LintFinding {
    LintSeverity severity = LintSeverity::error;
    std::optional<std::string> rule;
    std::string message;
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool fixable = false;

    bool operator==(const LintFinding&) const = default;
};

constexpr auto record_fields(const LintFinding*) {
    using namespace records;
    using R = LintFinding;
    return record<R>("LintFinding", req("severity", &R::severity), opt("rule", &R::rule), req("message", &R::message), req("file", &R::file),
                     req("line", &R::line), req("column", &R::column), req("fixable", &R::fixable));
}

struct LintRunResult {
    std::string command;
    std::optional<std::int32_t> exit_code;  // absent when the linter did not exit normally
    std::uint32_t error_count = 0;
    std::uint32_t warning_count = 0;
    std::vector<LintFinding> findings;
    std::string stderr_tail;
    bool auto_fix_applied = false;
};

constexpr auto record_fields(const LintRunResult*) {
    using namespace records;
    using R = LintRunResult;
    return record<R>("LintRunResult", req("command", &R::command), opt("exit_code", &R::exit_code),
                     req("error_count", &R::error_count), req("warning_count", &R::warning_count),
                     req("findings", &R::findings), req("stderr_tail", &R::stderr_tail),
                     req("auto_fix_applied", &R::auto_fix_applied));
}

enum class TestCaseStatus { passed, failed, skipped, error };

constexpr auto keyword_spellings(const TestCaseStatus*) {
    using S = TestCaseStatus;
    return records::keyword<S>("TestCaseStatus", {
                                                     {S::passed, "passed"},
                                                     {S::failed, "failed"},
                                                     {S::skipped, "skipped"},
                                                     {S::error, "error"},
                                                 });
}

struct TestCaseResult {
    std::string name;
    TestCaseStatus status = TestCaseStatus::passed;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::string> message;
    std::optional<std::string> location;

    bool operator==(const TestCaseResult&) const = default;
};

constexpr auto record_fields(const TestCaseResult*) {
    using namespace records;
    using R = TestCaseResult;
    return record<R>("TestCaseResult", req("name", &R::name), req("status", &R::status),
                     opt("duration_ms", &R::duration_ms), opt("message", &R::message), opt("location", &R::location));
}

struct TestRunResult {
    std::string command;
    std::optional<std::int32_t> exit_code;
    std::uint32_t passed = 0;
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;
    std::uint64_t duration_ms = 0;
    std::vector<TestCaseResult> cases;
    std::string stdout_tail;
    std::string stderr_tail;
    bool ok = false;
    // Where the counts come from: "summary" (the runner's own closing line), "cases" (the cases
    // read from the output); none when the output told neither, and the counts are unknown.
    std::optional<std::string> counted_from;
};

constexpr auto record_fields(const TestRunResult*) {
    using namespace records;
    using R = TestRunResult;
    return record<R>("TestRunResult", req("command", &R::command), opt("exit_code", &R::exit_code),
                     req("passed", &R::passed), req("failed", &R::failed), req("skipped", &R::skipped),
                     req("duration_ms", &R::duration_ms), req("cases", &R::cases), req("stdout_tail", &R::stdout_tail),
                     req("stderr_tail", &R::stderr_tail), req("ok", &R::ok), opt("counted_from", &R::counted_from));
}

// The result of `repo_lint_run`.
struct LintRunReply {
    std::string repo;
    std::optional<Toolchain> toolchain;
    LintRunResult result;
};

constexpr auto record_fields(const LintRunReply*) {
    using namespace records;
    using R = LintRunReply;
    return record<R>("LintRunReply", req("repo", &R::repo), opt("toolchain", &R::toolchain),
                     req("result", &R::result));
}

// The result of `repo_test_run`.
struct TestRunReply {
    std::string repo;
    std::optional<Toolchain> toolchain;
    TestRunResult result;
};

constexpr auto record_fields(const TestRunReply*) {
    using namespace records;
    using R = TestRunReply;
    return record<R>("TestRunReply", req("repo", &R::repo), opt("toolchain", &R::toolchain),
                     req("result", &R::result));
}

}  // namespace qm::build_test
