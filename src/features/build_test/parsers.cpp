/*
 * Turns the captured output of lint and test commands into findings, test cases and counts of
 * passed, failed and skipped tests. For findings and cases, the program name or the arguments
 * choose a reader for one tool's format; most structured readers answer nothing when the output is
 * not theirs, and control then falls through to a reader of plain compiler-style lines. Counts are
 * found without knowing the tool, by trying the summary formats on the printed lines from the last
 * one upwards. The readers keep no state between calls except a per-thread cache of compiled
 * patterns.
 */
#include "features/build_test/parsers.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/compiler_lines.hpp"

namespace qm::build_test {
namespace {

using Json = nlohmann::json;
using regex::Groups;

constexpr std::size_t kLintGenericCap = 500;
constexpr std::size_t kTestGenericCap = 200;
constexpr std::size_t kGoOutputKept = 16384;

// With exceptions off, bad JSON gives a discarded value, for which is_array and is_object are both
// false. Callers therefore need only their type check to reject it.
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
    // Examples: 12 gives 12, -3 gives 0, 2.5 and "12" give 0, and 4294967297 (2^32 + 1) gives 1.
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
        // Tools often mix progress text with their JSON lines, so a line that does not open with a
        // brace is dropped before the cost of a parse. A line that opens with one but is cut short
        // fails the object check below.
        if (line.empty() || line.front() != '{') continue;
        Json value = parse_json(line);
        if (value.is_object()) on_object(value);
    }
}

// The whole text must be digits that fit T: for an unsigned type "12" gives 12, while "", "12a",
// "+1", "-1" and a number too large for T all give nothing.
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
    // The key is the pointer, not the text, so a pattern must be a string literal or otherwise
    // live as long as the thread; a reused buffer would find the pattern compiled for its former
    // content. Map nodes do not move, so a returned reference stays valid when later calls add
    // patterns. The compile result is dereferenced unchecked, so each pattern must be a valid one.
    auto it = cache.find(pattern);
    if (it == cache.end()) it = cache.emplace(pattern, *regex::Regex::compile(pattern)).first;
    return it->second;
}

// The line feed between the two keeps the last line of standard output from running into the first
// line of standard error. Standard output comes first whatever the order of printing was.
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
                // Only the integer 1 makes a warning. A severity of 2, a missing one or one of
                // another type makes an error, so an unclear message is not played down.
                const bool warning = sev != m.end() && sev->is_number_integer() && sev->get<std::int64_t>() == 1;
                f.severity = warning ? LintSeverity::warning : LintSeverity::error;
                f.rule = text_of(m, "ruleId");
                f.message = text_or_empty(m, "message");
                f.line = position_of(m, "line");
                f.column = position_of(m, "column");
                // The presence of the key is enough here, whereas the ruff reader also requires
                // its value not to be null.
                f.fixable = has_key(m, "fix");
            }
            findings.push_back(std::move(f));
        }
    }
    return findings;
}

// Unlike the array readers, this one answers an empty list both for output without messages and
// for output that is not Cargo's, so the caller treats empty as a reason to try the generic
// reader.
std::vector<LintFinding> cargo_messages(std::string_view out) {
    std::vector<LintFinding> findings;
    for_each_json_line(out, [&](const Json& line) {
        // Cargo prints other kinds of records in the same stream, such as those for built
        // artifacts. An absent reason also compares unequal to the text, so such a line is passed
        // over as well.
        if (text_of(line, "reason") != "compiler-message") return;
        auto mit = line.find("message");
        if (mit == line.end() || !mit->is_object()) return;
        const Json& m = *mit;
        LintFinding f;
        f.message = text_or_empty(m, "message");
        if (f.message.empty()) return;
        const auto level = text_of(m, "level");
        // Levels other than error and warning, and a missing level, become info.
        f.severity = level == "error" ? LintSeverity::error : level == "warning" ? LintSeverity::warning : LintSeverity::info;
        auto code = m.find("code");
        if (code != m.end() && code->is_object()) f.rule = text_of(*code, "code");
        auto spans = m.find("spans");
        if (spans != m.end() && spans->is_array() && !spans->empty()) {
            // The first span marked primary gives the position, as the others only point at
            // related code. When none is marked, the first span stands in; when there are no
            // spans, the finding keeps its default file and position.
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
        // No severity is read from this report, so each finding counts as a warning.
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
            // A null fix is an explicit statement that there is none, so the key alone does not
            // make the finding fixable.
            f.fixable = fix != v.end() && !fix->is_null();
        }
        findings.push_back(std::move(f));
    }
    return findings;
}

// The fallback for tools without a structured reader and for structured output that was not
// recognised. It searches both streams, since compilers commonly print their messages on standard
// error. A line without a column gets column 0, and both note and info become info.
std::vector<LintFinding> generic_findings(std::string_view out, std::string_view err) {
    std::vector<LintFinding> findings;
    for (ide::CompilerLine& l : ide::compiler_lines(both_outputs(out, err), {"error", "warning", "note", "info"}, kLintGenericCap)) {
        LintFinding f;
        f.file = std::move(l.file);
        f.line = l.line;
        f.column = l.column.value_or(0);
        f.severity = l.level == "error" ? LintSeverity::error : l.level == "warning" ? LintSeverity::warning : LintSeverity::info;
        f.message = std::move(l.message);
        findings.push_back(std::move(f));
    }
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
        // Set before the event is looked at, so output holding only "started" events is still
        // recognised and gives an empty list instead of nothing.
        recognised = true;
        const std::string event = text_or_empty(line, "event");
        std::optional<TestCaseStatus> status;
        if (event == "ok") status = TestCaseStatus::passed;
        else if (event == "failed") status = TestCaseStatus::failed;
        else if (event == "ignored") status = TestCaseStatus::skipped;
        // An event that ends no test, such as "started", adds no case; otherwise a test would
        // appear once for its start and once for its end.
        if (!status) return;
        cases.push_back({*name, *status, std::nullopt, text_of(line, "stdout"), std::nullopt});
    });
    if (!recognised) return std::nullopt;
    return cases;
}

std::optional<std::vector<TestCaseResult>> go_events(std::string_view out) {
    bool recognised = false;
    std::vector<TestCaseResult> cases;
    // Positions are kept rather than pointers, because adding a case may reallocate the vector.
    std::map<std::string, std::size_t> index;  // key -> position in `cases`
    for_each_json_line(out, [&](const Json& line) {
        auto test = text_of(line, "Test");
        // Events about a package as a whole carry no test name and are left out.
        if (!test) return;
        recognised = true;
        // The same test name may occur in several packages, so the key holds both: package
        // "app/db" and test "TestOpen" give "app/db::TestOpen", which is also the name shown.
        std::string key = text_or_empty(line, "Package") + "::" + *test;
        // A test is spread over many events. The first adds its case, and try_emplace leaves the
        // index alone for later ones, so they all update the same case and the last pass, fail or
        // skip decides its status.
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
                // The size is tested before the append, so pieces stay whole and the last may pass
                // the limit: a message of 16,380 bytes still takes a piece of 100 and ends at
                // 16,480, after which nothing more is added.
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
    // The text is searched once per status, so the cases come out grouped as passed, failed and
    // skipped, not in the order printed. In "tests/test_a.py::test_x PASSED [ 50%]" the shortest
    // match up to the blank before the word gives the name "tests/test_a.py::test_x".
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

// The mark furthest to the left decides, because a test's own name may hold another mark further
// on. The order of the calls below does not matter, since two different marks cannot start at the
// same place. A line without a mark counts as passed.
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
    // The search backwards starts one before the position, so a position at the start of a line
    // finds the line feed that ends the previous line. In "ab\ncd" both 3 and 4 find the feed at 2
    // and give "cd". Position 0 is handled apart because 0 - 1 would wrap.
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
    // The name is matched as short as possible and the pattern is tied to the line's end, which
    // lets the optional time be split off: a line with "adds (5 ms)" after its mark gives the name
    // "adds" and the duration 5. Without the final anchor the name would stop at its first
    // character.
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

// The last resort for test output: each compiler-style line becomes a case named after its
// message, with warnings as skipped and all other levels as failed. Passing tests leave no such
// line, so an empty list does not tell how many tests ran.
std::vector<TestCaseResult> failure_lines(std::string_view out, std::string_view err) {
    std::vector<TestCaseResult> cases;
    for (ide::CompilerLine& l : ide::compiler_lines(both_outputs(out, err), {"error", "warning", "FAIL", "fail"}, kTestGenericCap)) {
        // Built from the digits as printed, for example "src/a.c" and "12" give "src/a.c:12".
        std::string location = l.file + ":" + l.line_digits;
        const TestCaseStatus status = l.level == "warning" ? TestCaseStatus::skipped : TestCaseStatus::failed;
        cases.push_back({l.message, status, std::nullopt, l.message, std::move(location)});
    }
    return cases;
}

// ---- test summaries -------------------------------------------------------------------------

// Counts as read, wider than the record's so that adding never wraps.
struct Tally {
    std::uint64_t passed = 0, failed = 0, skipped = 0;
    void add(const Tally& t) {
        passed += t.passed;
        failed += t.failed;
        skipped += t.skipped;
    }
};

// Holds a count at the largest 32-bit value instead of wrapping: 5,000,000,000 becomes
// 4,294,967,295, where a plain cast would give 705,032,704.
std::uint32_t clamp32(std::uint64_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

// Callers pass digits captured by a pattern, so the conversion fails only on a number beyond 64
// bits or on a group that took no part; both count as 0.
std::uint64_t count_of(std::string_view digits) { return decimal<std::uint64_t>(digits).value_or(0); }

// A printed line as the eye reads it: colour codes taken out, white space trimmed.
std::string plain_line(std::string_view line) {
    return std::string(utf8::trim_white_space(utf8::without_terminal_sequences(line)));
}

std::vector<std::string> plain_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end, so a text that ends in a line feed gives one more, empty
    // line. Blank lines are kept as well, and they count towards the few lines that the Mocha and
    // TAP readers look ahead.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(plain_line(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// What a counted word adds to: the passed, failed or skipped count, or none of them.
enum class Counts { passed, failed, skipped, none };

// "N word" pieces joined by `separator` into `t`; false when a piece is not one, or its word not
// in `words`. `seen` tells whether a word other than a none-word came.
bool read_pieces(std::string_view list, std::string_view separator,
                 std::initializer_list<std::pair<std::string_view, Counts>> words, Tally& t, bool& seen) {
    std::size_t start = 0;
    // Including the end makes an empty list or a trailing separator give an empty piece, which has
    // no blank in it and so fails the whole list.
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view piece = utf8::trim_white_space(list.substr(start, end - start));
        start = end + separator.size();
        const std::size_t space = piece.find(' ');
        if (space == std::string_view::npos) return false;
        auto n = decimal<std::uint64_t>(piece.substr(0, space));
        // The word is everything after the first blank and must equal an entry in full: "2 passed"
        // is taken, "2 tests passed" is not. This strictness keeps ordinary prose from being read
        // as a summary.
        const std::string_view word = piece.substr(space + 1);
        auto w = std::find_if(words.begin(), words.end(), [&](const auto& e) { return e.first == word; });
        // Pieces before the bad one have already been added to the tally by now, so a caller must
        // discard it when the answer is false.
        if (!n || w == words.end()) return false;
        switch (w->second) {
            case Counts::passed: t.passed += *n; break;
            case Counts::failed: t.failed += *n; break;
            case Counts::skipped: t.skipped += *n; break;
            // Here continue goes on with the next piece of the loop, past the line that sets
            // `seen`.
            case Counts::none: continue;
        }
        seen = true;
    }
    return true;
}

// pytest's closing line, "=== 2 passed, 1 failed, 1 skipped in 0.12s ===" (bare in quiet mode),
// and the plain "N passed, N failed" any runner may close with (one "Word:" may lead it).
std::optional<Tally> pytest_summary(std::string_view line) {
    std::string_view s = line;
    while (!s.empty() && (s.front() == '=' || s.front() == ' ')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '=' || s.back() == ' ')) s.remove_suffix(1);
    // The time is cut off only when a digit follows the last " in ", so other text with that word
    // stays and is rejected later. The example above becomes "2 passed, 1 failed, 1 skipped" and
    // gives 2, 1 and 1.
    if (const std::size_t in = s.rfind(" in "); in != std::string_view::npos && in + 4 < s.size() &&
                                                  s[in + 4] >= '0' && s[in + 4] <= '9')
        s = s.substr(0, in);
    // A run without tests is still a summary, so it answers zeros and not nothing.
    if (s == "no tests ran") return Tally{};
    // Only a lead of ASCII letters is dropped: "Result: 2 passed" is read as "2 passed", while
    // "step 1: 2 passed" keeps its lead and is refused.
    if (const std::size_t colon = s.find(": "); colon != std::string_view::npos && colon > 0 &&
                                               std::all_of(s.begin(), s.begin() + colon, [](char c) {
                                                   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                                               }))
        s.remove_prefix(colon + 2);
    Tally t;
    bool seen = false;
    // Errors count as failures, expected failures as skipped and unexpected passes as passed. A
    // line with none-words alone, such as "3 warnings", leaves `seen` false and is no summary, so
    // the search goes on to other lines.
    if (!read_pieces(s, ", ",
                     {{"passed", Counts::passed}, {"failed", Counts::failed}, {"skipped", Counts::skipped},
                      {"error", Counts::failed}, {"errors", Counts::failed}, {"xfailed", Counts::skipped},
                      {"xpassed", Counts::passed}, {"deselected", Counts::none}, {"warning", Counts::none},
                      {"warnings", Counts::none}, {"rerun", Counts::none}},
                     t, seen) ||
        !seen)
        return std::nullopt;
    return t;
}

// Jest's and Pest's "Tests:  1 failed, 2 passed, 3 total" (Pest may add "(3 assertions)").
std::optional<Tally> jest_summary(std::string_view line) {
    if (!line.starts_with("Tests:")) return std::nullopt;
    std::string_view s = utf8::trim_white_space(line.substr(6));
    // Cuts off a note in parentheses, which would otherwise become part of the last word and make
    // it unknown.
    if (const std::size_t paren = s.find(" ("); paren != std::string_view::npos) s = s.substr(0, paren);
    Tally t;
    bool seen = false;
    // The total is accepted but not added, since it repeats the other counts: "1 failed, 2 passed,
    // 3 total" gives 2 passed and 1 failed.
    if (!read_pieces(s, ", ",
                     {{"passed", Counts::passed}, {"failed", Counts::failed}, {"skipped", Counts::skipped},
                      {"todo", Counts::skipped}, {"pending", Counts::skipped}, {"total", Counts::none}},
                     t, seen) ||
        !seen)
        return std::nullopt;
    return t;
}

// Vitest's "Tests  1 failed | 2 passed (3)".
std::optional<Tally> vitest_summary(std::string_view line) {
    // The total in parentheses must be there but is not used, as the pieces before it already hold
    // the counts.
    auto g = compiled(R"(^Tests\h+(.+?)\h+\(\d+\)$)").first_match(line);
    if (!g) return std::nullopt;
    Tally t;
    bool seen = false;
    if (!read_pieces(part(line, *g, 1), " | ",
                     {{"passed", Counts::passed}, {"failed", Counts::failed}, {"skipped", Counts::skipped},
                      {"todo", Counts::skipped}},
                     t, seen) ||
        !seen)
        return std::nullopt;
    return t;
}

// Lines of one summary that ends a run, given its first line at `at`.
using SummaryAt = std::optional<Tally> (*)(const std::vector<std::string>& lines, std::size_t at);

// Mocha's "2 passing (5ms)", then "1 failing" and "1 pending" on lines of their own.
std::optional<Tally> mocha_summary(const std::vector<std::string>& lines, std::size_t at) {
    // A word boundary rather than the line's end follows "passing", because the time comes after
    // it. The search upwards meets the failing and pending lines first, but no reader starts at
    // those, so it reaches this line and then looks down from it.
    auto g = compiled(R"(^(\d+) passing\b)").first_match(lines[at]);
    if (!g) return std::nullopt;
    Tally t;
    t.passed = count_of(part(lines[at], *g, 1));
    // Looks at no more than three lines below, blank ones included, so that a similar line further
    // down is not counted. A count that is not found there stays 0.
    for (std::size_t i = at + 1; i < lines.size() && i <= at + 3; ++i) {
        if (auto f = compiled(R"(^(\d+) failing$)").first_match(lines[i])) t.failed = count_of(part(lines[i], *f, 1));
        else if (auto p = compiled(R"(^(\d+) pending$)").first_match(lines[i])) t.skipped = count_of(part(lines[i], *p, 1));
    }
    return t;
}

// The closing comments of TAP (Node's own test runner): "# pass 3", "# fail 1", "# skipped 0".
std::optional<Tally> tap_summary(const std::vector<std::string>& lines, std::size_t at) {
    auto g = compiled(R"(^# pass (\d+)$)").first_match(lines[at]);
    if (!g) return std::nullopt;
    Tally t;
    t.passed = count_of(part(lines[at], *g, 1));
    bool failed_told = false;
    for (std::size_t i = at + 1; i < lines.size() && i <= at + 6; ++i) {
        auto c = compiled(R"(^# (fail|skip|skipped|todo) (\d+)$)").first_match(lines[i]);
        if (!c) continue;
        const std::string_view word = part(lines[i], *c, 1);
        const std::uint64_t n = count_of(part(lines[i], *c, 2));
        if (word == "fail") {
            t.failed = n;
            failed_told = true;
        } else {
            t.skipped += n;
        }
    }
    // A pass line alone could be an ordinary comment in the output, so the fail line is required
    // even when its count is 0.
    if (!failed_told) return std::nullopt;
    return t;
}

// PHPUnit's "OK (3 tests, 5 assertions)" and "Tests: 4, Assertions: 6, Failures: 1, Skipped: 1.".
std::optional<Tally> phpunit_summary(std::string_view line) {
    if (auto ok = compiled(R"(^OK \((\d+) tests?, \d+ assertions?\)$)").first_match(line))
        return Tally{count_of(part(line, *ok, 1)), 0, 0};
    auto g = compiled(R"(^Tests: (\d+), Assertions: \d+((?:, [A-Za-z]+: \d+)*)\.$)").first_match(line);
    if (!g) return std::nullopt;
    const std::uint64_t tests = count_of(part(line, *g, 1));
    const std::string_view rest = part(line, *g, 2);
    Tally t;
    // The repeated group above captures the extra pairs as one text, and this second pattern takes
    // them apart. Keys that are neither failures nor skips change nothing, so their tests remain
    // among the passed.
    compiled(R"(([A-Za-z]+): (\d+))").for_each_groups(rest, [&](const Groups& kv) {
        const std::string_view key = part(rest, kv, 1);
        const std::uint64_t n = count_of(part(rest, kv, 2));
        if (key == "Failures" || key == "Errors") t.failed += n;
        else if (key == "Skipped" || key == "Incomplete") t.skipped += n;
    });
    // Passed tests are not printed and have to be derived: 4 tests with 1 failure and 1 skipped
    // leave 2. The comparison keeps the unsigned subtraction from wrapping when the parts exceed
    // the total.
    t.passed = tests > t.failed + t.skipped ? tests - t.failed - t.skipped : 0;
    return t;
}

// RSpec's "3 examples, 1 failure, 1 pending".
std::optional<Tally> rspec_summary(std::string_view line) {
    // The end is left open, so text after the counts does no harm. For the example above, 3
    // examples less 1 failure and 1 pending leave 1 passed.
    auto g = compiled(R"(^(\d+) examples?, (\d+) failures?(?:, (\d+) pending)?)").first_match(line);
    if (!g) return std::nullopt;
    const std::uint64_t examples = count_of(part(line, *g, 1));
    Tally t{0, count_of(part(line, *g, 2)), (*g)[3] ? count_of(part(line, *g, 3)) : 0};
    t.passed = examples > t.failed + t.skipped ? examples - t.failed - t.skipped : 0;
    return t;
}

// ExUnit's "1 doctest, 3 tests, 1 failure, 1 skipped" (excluded tests did not run).
std::optional<Tally> exunit_summary(std::string_view line) {
    auto g = compiled(R"(^(?:(\d+) doctests?, )?(?:(\d+) propert(?:y|ies), )?(\d+) tests?, (\d+) failures?((?:, \d+ (?:skipped|excluded|invalid))*)$)")
                 .first_match(line);
    if (!g) return std::nullopt;
    // Doctests and properties are counted apart from the tests, so the total is the sum of all
    // three; a group that is absent adds 0.
    const std::uint64_t total = count_of(part(line, *g, 1)) + count_of(part(line, *g, 2)) + count_of(part(line, *g, 3));
    Tally t{0, count_of(part(line, *g, 4)), 0};
    const std::string_view rest = part(line, *g, 5);
    std::uint64_t excluded = 0;
    compiled(R"((\d+) (skipped|excluded|invalid))").for_each_groups(rest, [&](const Groups& kv) {
        const std::string_view word = part(rest, kv, 2);
        const std::uint64_t n = count_of(part(rest, kv, 1));
        if (word == "skipped") t.skipped += n;
        else if (word == "invalid") t.failed += n;
        else excluded += n;
    });
    // Excluded tests leave the total before the passed ones are derived: "3 tests, 0 failures, 1
    // excluded" gives 2 run and 2 passed. In the example above, 1 + 3 less 1 failure and 1 skipped
    // gives 2 passed.
    const std::uint64_t ran = total > excluded ? total - excluded : 0;
    t.passed = ran > t.failed + t.skipped ? ran - t.failed - t.skipped : 0;
    return t;
}

// CTest's "67% tests passed, 1 tests failed out of 3".
std::optional<Tally> ctest_summary(std::string_view line) {
    auto g = compiled(R"(^\d+% tests passed, (\d+) tests? failed out of (\d+)$)").first_match(line);
    if (!g) return std::nullopt;
    // The percentage is rounded, so the passed count comes from the two whole numbers: 3 less 1
    // gives 2.
    const std::uint64_t failed = count_of(part(line, *g, 1)), total = count_of(part(line, *g, 2));
    return Tally{total > failed ? total - failed : 0, failed, 0};
}

// Maven Surefire's total, "Tests run: 3, Failures: 1, Errors: 0, Skipped: 1" (each class's own
// line goes on with its time, so only the total ends there).
std::optional<Tally> surefire_summary(std::string_view line) {
    // Maven may lead the line with its log level, such as "[ERROR] ". Failures and errors are
    // added together as failed, so the example above gives 1 passed, 1 failed and 1 skipped.
    auto g = compiled(R"(^(?:\[[A-Z]+\]\h+)?Tests run: (\d+), Failures: (\d+), Errors: (\d+), Skipped: (\d+)$)").first_match(line);
    if (!g) return std::nullopt;
    const std::uint64_t run = count_of(part(line, *g, 1));
    Tally t{0, count_of(part(line, *g, 2)) + count_of(part(line, *g, 3)), count_of(part(line, *g, 4))};
    t.passed = run > t.failed + t.skipped ? run - t.failed - t.skipped : 0;
    return t;
}

}  // namespace

// Nothing means that no summary was recognised, which differs from a summary that counts zero
// tests.
std::optional<TestCounts> parse_test_summary(std::string_view out, std::string_view err) {
    const std::vector<std::string> lines = plain_lines(both_outputs(out, err));
    auto counts = [](const Tally& t) { return TestCounts{clamp32(t.passed), clamp32(t.failed), clamp32(t.skipped)}; };
    // Cargo's test harness closes each test binary (unit, integration, doc tests) with a line of
    // its own: the run's counts are their sum.
    Tally harness;
    bool any_harness = false;
    for (const std::string& line : lines) {
        // A run with "3 passed; 0 failed; 1 ignored;" for one binary and "2 passed; 1 failed; 0
        // ignored;" for the next gives 5, 1 and 1. One such line is enough to leave the other
        // formats untried.
        auto g = compiled(R"(^test result: \w+\. (\d+) passed; (\d+) failed; (\d+) ignored;)").first_match(line);
        if (!g) continue;
        harness.add({count_of(part(line, *g, 1)), count_of(part(line, *g, 2)), count_of(part(line, *g, 3))});
        any_harness = true;
    }
    if (any_harness) return counts(harness);
    // Otherwise the last summary printed: a runner closes with it, whatever wrapped the run.
    using LineSummary = std::optional<Tally> (*)(std::string_view);
    static constexpr LineSummary kOneLine[] = {jest_summary,  vitest_summary, phpunit_summary, rspec_summary,
                                               exunit_summary, ctest_summary,  surefire_summary, pytest_summary};
    static constexpr SummaryAt kFromLine[] = {mocha_summary, tap_summary};
    // The decrement in the condition lets the unsigned index visit 0 and stop without wrapping.
    // For each line the first reader that accepts it settles the answer.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].empty()) continue;
        for (LineSummary read : kOneLine)
            if (auto t = read(lines[i])) return counts(*t);
        for (SummaryAt read : kFromLine)
            if (auto t = read(lines, i)) return counts(*t);
    }
    return std::nullopt;
}

std::vector<LintFinding> parse_lint_output(std::string_view program, std::string_view out, std::string_view err) {
    const std::string tool = utf8::to_lower(program);
    // The tool is recognised by a part of its name in lower case, so a full path or a name such as
    // "cargo-clippy" works too.
    auto names = [&](std::string_view word) { return tool.find(word) != std::string::npos; };
    if (names("eslint") || names("biome")) {
        // A report that parsed is final even when it is empty, since a clean run must not be
        // searched again for error lines. The Cargo branch below differs, because its empty list
        // may mean that the output was plain text.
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
    // An argument must equal the whole word, while the program need only contain "cargo". Output
    // without test events, such as Cargo's usual plain text, falls through to the readers below.
    if (has_element(argv, "--format=json") || program.find("cargo") != std::string::npos) {
        if (auto cases = cargo_events(out)) return std::move(*cases);
    }
    // Here "go" must be the whole program name, since those two letters occur in many others,
    // "cargo" among them.
    if (has_element(argv, "-json") || (program == "go" && argv.size() > 1 && argv[1] == "test")) {
        if (auto cases = go_events(out)) return std::move(*cases);
    }
    // Looking through all arguments also covers "python -m pytest". This reader and the next have
    // no fallback: when they find no lines, the empty list is the answer.
    if (program.find("pytest") != std::string::npos || has_element(argv, "pytest")) return pytest_lines(out, err);
    if (program.find("jest") != std::string::npos) return check_mark_lines(out, err);
    return failure_lines(out, err);
}

}  // namespace qm::build_test
