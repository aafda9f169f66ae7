#include "features/build_test/parsers.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include <nlohmann/json.hpp>

#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::build_test {
namespace {

using Json = nlohmann::json;
using regex::Groups;

constexpr std::size_t kLintGenericCap = 500;
constexpr std::size_t kTestGenericCap = 200;
constexpr std::size_t kGoOutputKept = 16384;

Json parse_json(std::string_view text) { return Json::parse(text, nullptr, /*allow_exceptions=*/false); }

// A text member, or nothing when it is missing or not a string.
std::optional<std::string> text_of(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string text_or_empty(const Json& object, const char* key) { return text_of(object, key).value_or(""); }

// A line or column: a non-negative integer's low 32 bits, else 0.
std::uint32_t position_of(const Json& object, const char* key) {
    if (!object.is_object()) return 0;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return 0;
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    const std::int64_t v = it->get<std::int64_t>();
    return v < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
}

bool has_key(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

// Lines split at "\n" with one "\r" before it dropped, each trimmed, read as a JSON object alone;
// the others passed over.
template <class F>
void for_each_json_line(std::string_view text, F&& on_object) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = utf8::trim_white_space(line);
        if (line.empty() || line.front() != '{') continue;
        Json value = parse_json(line);
        if (value.is_object()) on_object(value);
    }
}

template <class T>
std::optional<T> decimal(std::string_view digits) {
    T v{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

// A group's text, empty when it took no part.
std::string_view part(std::string_view subject, const Groups& groups, std::size_t i) {
    return regex::group_text(subject, groups, i).value_or(std::string_view{});
}

// The patterns read one line at a time: their blanks are horizontal ones, so no match (a file
// name, a test's name) ever runs on into the next line.
const regex::Regex& compiled(const char* pattern) {
    // Each pattern here is a fixed text, compiled once per call site.
    static thread_local std::map<const char*, regex::Regex> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) it = cache.emplace(pattern, *regex::Regex::compile(pattern)).first;
    return it->second;
}

std::string both_outputs(std::string_view out, std::string_view err) {
    std::string text;
    text.reserve(out.size() + 1 + err.size());
    text.append(out);
    text += '\n';
    text.append(err);
    return text;
}

// ---- lint -----------------------------------------------------------------------------------

std::optional<std::vector<LintFinding>> eslint_report(std::string_view out) {
    Json doc = parse_json(utf8::trim_white_space(out));
    if (!doc.is_array()) return std::nullopt;
    std::vector<LintFinding> findings;
    for (const Json& file : doc) {
        if (!file.is_object()) continue;
        const std::string path = text_or_empty(file, "filePath");
        auto messages = file.find("messages");
        if (messages == file.end() || !messages->is_array()) continue;
        for (const Json& m : *messages) {
            LintFinding f;
            f.file = path;
            if (m.is_object()) {
                auto sev = m.find("severity");
                const bool warning = sev != m.end() && sev->is_number_integer() && sev->get<std::int64_t>() == 1;
                f.severity = warning ? LintSeverity::warning : LintSeverity::error;
                f.rule = text_of(m, "ruleId");
                f.message = text_or_empty(m, "message");
                f.line = position_of(m, "line");
                f.column = position_of(m, "column");
                f.fixable = has_key(m, "fix");
            }
            findings.push_back(std::move(f));
        }
    }
    return findings;
}

std::vector<LintFinding> cargo_messages(std::string_view out) {
    std::vector<LintFinding> findings;
    for_each_json_line(out, [&](const Json& line) {
        if (text_of(line, "reason") != "compiler-message") return;
        auto mit = line.find("message");
        if (mit == line.end() || !mit->is_object()) return;
        const Json& m = *mit;
        LintFinding f;
        f.message = text_or_empty(m, "message");
        if (f.message.empty()) return;
        const auto level = text_of(m, "level");
        f.severity = level == "error" ? LintSeverity::error : level == "warning" ? LintSeverity::warning : LintSeverity::info;
        auto code = m.find("code");
        if (code != m.end() && code->is_object()) f.rule = text_of(*code, "code");
        auto spans = m.find("spans");
        if (spans != m.end() && spans->is_array() && !spans->empty()) {
            const Json* span = &spans->front();
            for (const Json& s : *spans) {
                auto primary = s.is_object() ? s.find("is_primary") : s.end();
                if (s.is_object() && primary != s.end() && primary->is_boolean() && primary->get<bool>()) {
                    span = &s;
                    break;
                }
            }
            if (span->is_object()) {
                f.file = text_or_empty(*span, "file_name");
                f.line = position_of(*span, "line_start");
                f.column = position_of(*span, "column_start");
            }
        }
        findings.push_back(std::move(f));
    });
    return findings;
}

std::optional<std::vector<LintFinding>> ruff_report(std::string_view out) {
    Json doc = parse_json(utf8::trim_white_space(out));
    if (!doc.is_array()) return std::nullopt;
    std::vector<LintFinding> findings;
    for (const Json& v : doc) {
        LintFinding f;
        f.severity = LintSeverity::warning;
        if (v.is_object()) {
            f.message = text_or_empty(v, "message");
            f.rule = text_of(v, "code");
            f.file = text_or_empty(v, "filename");
            auto loc = v.find("location");
            if (loc != v.end() && loc->is_object()) {
                f.line = position_of(*loc, "row");
                f.column = position_of(*loc, "column");
            }
            auto fix = v.find("fix");
            f.fixable = fix != v.end() && !fix->is_null();
        }
        findings.push_back(std::move(f));
    }
    return findings;
}

std::vector<LintFinding> generic_findings(std::string_view out, std::string_view err) {
    const std::string text = both_outputs(out, err);
    const auto& re = compiled(R"((?m)^([^\s:][^:\n]*):(\d+)(?::(\d+))?:\h*(error|warning|note|info):\h*(.+)$)");
    std::vector<LintFinding> findings;
    re.for_each_groups(text, [&](const Groups& g) {
        if (findings.size() >= kLintGenericCap) return;
        LintFinding f;
        f.file = std::string(utf8::trim_white_space(part(text, g, 1)));
        f.line = decimal<std::uint32_t>(part(text, g, 2)).value_or(0);
        f.column = g[3] ? decimal<std::uint32_t>(part(text, g, 3)).value_or(0) : 0;
        const std::string_view level = part(text, g, 4);
        f.severity = level == "error" ? LintSeverity::error : level == "warning" ? LintSeverity::warning : LintSeverity::info;
        f.message = std::string(utf8::trim_white_space(part(text, g, 5)));
        findings.push_back(std::move(f));
    });
    return findings;
}

// ---- tests ----------------------------------------------------------------------------------

bool has_element(const std::vector<std::string>& argv, std::string_view word) {
    return std::find(argv.begin(), argv.end(), word) != argv.end();
}

std::optional<std::vector<TestCaseResult>> cargo_events(std::string_view out) {
    bool recognised = false;
    std::vector<TestCaseResult> cases;
    for_each_json_line(out, [&](const Json& line) {
        if (text_of(line, "type") != "test") return;
        auto name = text_of(line, "name");
        if (!name) return;
        recognised = true;
        const std::string event = text_or_empty(line, "event");
        std::optional<TestCaseStatus> status;
        if (event == "ok") status = TestCaseStatus::passed;
        else if (event == "failed") status = TestCaseStatus::failed;
        else if (event == "ignored") status = TestCaseStatus::skipped;
        if (!status) return;
        cases.push_back({*name, *status, std::nullopt, text_of(line, "stdout"), std::nullopt});
    });
    if (!recognised) return std::nullopt;
    return cases;
}

std::optional<std::vector<TestCaseResult>> go_events(std::string_view out) {
    bool recognised = false;
    std::vector<TestCaseResult> cases;
    std::map<std::string, std::size_t> index;  // key -> position in `cases`
    for_each_json_line(out, [&](const Json& line) {
        auto test = text_of(line, "Test");
        if (!test) return;
        recognised = true;
        std::string key = text_or_empty(line, "Package") + "::" + *test;
        auto [it, fresh] = index.try_emplace(key, cases.size());
        if (fresh) cases.push_back({key, TestCaseStatus::passed, std::nullopt, std::nullopt, std::nullopt});
        TestCaseResult& c = cases[it->second];
        const std::string action = text_or_empty(line, "Action");
        if (action == "pass") c.status = TestCaseStatus::passed;
        else if (action == "fail") c.status = TestCaseStatus::failed;
        else if (action == "skip") c.status = TestCaseStatus::skipped;
        else if (action == "output") {
            if (auto output = text_of(line, "Output")) {
                if (!c.message) c.message.emplace();
                if (c.message->size() < kGoOutputKept) *c.message += *output;
            }
        }
    });
    if (!recognised) return std::nullopt;
    return cases;
}

std::vector<TestCaseResult> pytest_lines(std::string_view out, std::string_view err) {
    const std::string text = both_outputs(out, err);
    std::vector<TestCaseResult> cases;
    const struct {
        const char* pattern;
        TestCaseStatus status;
    } kinds[] = {{R"((?m)^([^\s].*?)\h+PASSED)", TestCaseStatus::passed},
                 {R"((?m)^([^\s].*?)\h+FAILED)", TestCaseStatus::failed},
                 {R"((?m)^([^\s].*?)\h+SKIPPED)", TestCaseStatus::skipped}};
    for (const auto& k : kinds) {
        compiled(k.pattern).for_each_groups(text, [&](const Groups& g) {
            cases.push_back({std::string(utf8::trim_white_space(part(text, g, 1))), k.status, std::nullopt,
                             std::nullopt, std::nullopt});
        });
    }
    return cases;
}

// The marks of a check-mark line: passed, failed (two forms: the ballot X and the multiplication
// X that Jest prints), skipped.
constexpr std::string_view kPassMark = "\u2713";
constexpr std::string_view kFailMarks[] = {"\u2717", "\u2715"};
constexpr std::string_view kSkipMark = "\u25CB";

TestCaseStatus status_of_line(std::string_view line) {
    std::size_t best = std::string_view::npos;
    TestCaseStatus status = TestCaseStatus::passed;
    auto consider = [&](std::string_view mark, TestCaseStatus s) {
        std::size_t at = line.find(mark);
        if (at != std::string_view::npos && (best == std::string_view::npos || at < best)) {
            best = at;
            status = s;
        }
    };
    consider(kSkipMark, TestCaseStatus::skipped);
    for (auto mark : kFailMarks) consider(mark, TestCaseStatus::failed);
    consider(kPassMark, TestCaseStatus::passed);
    return status;
}

// The line of `text` around `at`, without its line end.
std::string_view line_around(std::string_view text, std::size_t at) {
    const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::vector<TestCaseResult> check_mark_lines(std::string_view out, std::string_view err) {
    const std::string text = both_outputs(out, err);
    std::vector<TestCaseResult> cases;
    const auto& re = compiled("(?m)^\\h*[\u2713\u2717\u2715\u25CB]\\h+(.+?)(?:\\h+\\((\\d+)\\h*ms\\))?$");
    re.for_each_groups(text, [&](const Groups& g) {
        TestCaseResult c{std::string(utf8::trim_white_space(part(text, g, 1))), TestCaseStatus::passed,
                         std::nullopt, std::nullopt, std::nullopt};
        if (g[2]) c.duration_ms = decimal<std::uint64_t>(part(text, g, 2));
        // A name holds no line feed, so its first place in the text lies in the first line that
        // holds it (at the latest, the matched line itself).
        const std::size_t first = text.find(c.name);
        if (first != std::string::npos) c.status = status_of_line(line_around(text, first));
        cases.push_back(std::move(c));
    });
    return cases;
}

std::vector<TestCaseResult> failure_lines(std::string_view out, std::string_view err) {
    const std::string text = both_outputs(out, err);
    const auto& re = compiled(R"((?m)^([^\s:][^:\n]*):(\d+)(?::(\d+))?:\h*(error|warning|FAIL|fail):\h*(.+)$)");
    std::vector<TestCaseResult> cases;
    re.for_each_groups(text, [&](const Groups& g) {
        if (cases.size() >= kTestGenericCap) return;
        std::string message(utf8::trim_white_space(part(text, g, 5)));
        std::string location = std::string(utf8::trim_white_space(part(text, g, 1))) + ":" +
                               std::string(part(text, g, 2));
        const TestCaseStatus status = part(text, g, 4) == "warning" ? TestCaseStatus::skipped : TestCaseStatus::failed;
        cases.push_back({message, status, std::nullopt, message, std::move(location)});
    });
    return cases;
}

}  // namespace

std::vector<LintFinding> parse_lint_output(std::string_view program, std::string_view out, std::string_view err) {
    const std::string tool = utf8::to_lower(program);
    auto names = [&](std::string_view word) { return tool.find(word) != std::string::npos; };
    if (names("eslint") || names("biome")) {
        if (auto findings = eslint_report(out)) return std::move(*findings);
    }
    if (names("clippy") || names("cargo")) {
        auto findings = cargo_messages(out);
        if (!findings.empty()) return findings;
    }
    if (names("ruff")) {
        if (auto findings = ruff_report(out)) return std::move(*findings);
    }
    return generic_findings(out, err);
}

std::vector<TestCaseResult> parse_test_output(const std::vector<std::string>& argv, std::string_view out,
                                              std::string_view err) {
    const std::string program = argv.empty() ? std::string() : argv.front();
    if (has_element(argv, "--format=json") || program.find("cargo") != std::string::npos) {
        if (auto cases = cargo_events(out)) return std::move(*cases);
    }
    if (has_element(argv, "-json") || (program == "go" && argv.size() > 1 && argv[1] == "test")) {
        if (auto cases = go_events(out)) return std::move(*cases);
    }
    if (program.find("pytest") != std::string::npos || has_element(argv, "pytest")) return pytest_lines(out, err);
    if (program.find("jest") != std::string::npos) return check_mark_lines(out, err);
    return failure_lines(out, err);
}

}  // namespace qm::build_test
