/*
 * Gathers a repository's problems into one list of limited size, from a scan for merge conflict
 * markers and from the TypeScript, JavaScript, Rust, PHP and Python tools, in that order. The
 * checks share one Collector, which holds the root, the limit and the result. The marker scan only
 * reads files and runs for each repository; whatever starts a program waits until the trust record
 * allows it. Each check turns tool output into diagnostics through push, whose false return means
 * the list is full and ends the work. A tool that is missing or cannot be started leaves a note
 * and not an error.
 */
#include "features/ide/diagnostics.hpp"

#include <sys/stat.h>

#include <charconv>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/file_predicates.hpp"
#include "features/ide/language.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// The time allowed to each started command on its own, not to a whole check.
constexpr std::uint64_t kCheckSeconds = 30;
// per_file_check starts one process for each file, so this bounds how many processes one check can
// start.
constexpr std::size_t kFilesPerCheck = 80;

// Parses a syntax error with Python's own parser and prints "line:column:message" for it.
// Run isolated (-I), so nothing in the repository (an "ast.py" beside it, PYTHON* variables)
// takes the place of the standard library.
constexpr std::string_view kPythonParseScript =
    "import ast,sys\n"
    "p=sys.argv[1]\n"
    "try:\n"
    " ast.parse(open(p,encoding='utf-8').read(),filename=p)\n"
    "except SyntaxError as e:\n"
    " print(f'{e.lineno or 0}:{e.offset or 0}:{e.msg}',file=sys.stderr);sys.exit(1)\n";

// A line or column number: an optional "+" and ASCII digits that fit 32 bits.
std::optional<std::uint32_t> read_number(std::string_view text) {
    // from_chars accepts no leading "+", so one is removed here; "++3" still fails.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12a" stops early and "4294967296" is out of range, and
    // both give nothing. A "-" is refused because the target is unsigned.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) { return utf8::trim_white_space(s); }

// The first line of `text` worth showing: trimmed, not empty, not "Errors parsing ...".
std::optional<std::string> output_excerpt(std::string_view text) {
    std::optional<std::string> found;
    for_each_line(text, [&](std::string_view line, std::uint32_t) {
        // The line walk goes on to the end whatever the callback does, so this flag makes it
        // ignore lines after the first match. The same pattern is used with `full` in the checks
        // below.
        if (found) return;
        std::string_view t = trim(line);
        if (!t.empty() && !t.starts_with("Errors parsing")) found = first_line_summary(t);
    });
    return found;
}

// The state handed from check to check, so that the limit counts all of them together.
struct Collector {
    // A reference: the caller's path has to outlive the collector.
    const fs::path& root;
    std::uint32_t limit;
    IdeProjectDiagnostics result;

    // False once the list is full (the diagnostic dropped and `truncated` set).
    bool push(IdeDiagnostic d) {
        // Truncation is noted when one diagnostic too many arrives, not when the list fills up.
        // With a limit of 2, two diagnostics leave `truncated` false and the third sets it.
        if (result.diagnostics.size() < limit) {
            result.diagnostics.push_back(std::move(d));
            return true;
        }
        result.truncated = true;
        return false;
    }

    // Reached only for commands that did start, since a failed start throws before there is any
    // output to record.
    void record_run(std::string language, const std::vector<std::string>& command, const ToolRunOutput& out,
                    std::string label) {
        result.tool_runs.push_back({std::move(language), command, display_command(command), true, out.exit_code,
                                    out.timed_out, out.stdout_truncated, out.stderr_truncated, std::move(label)});
    }

    // Runs a check; nothing (with the note) when it cannot be started.
    std::optional<ToolRunOutput> run(const std::vector<std::string>& command, const std::string& failed_note) {
        try {
            return run_tool_with_timeout(command, root, kCheckSeconds);
        } catch (const AppError& e) {
            // The note is a format string chosen at run time, which fmt takes only through
            // fmt::runtime. It needs exactly the one "{}" that the error text fills.
            result.notes.push_back(fmt::format(fmt::runtime(failed_note), e.text()));
            return std::nullopt;
        }
    }
};

void scan_conflict_markers(Collector& c, const std::vector<IdeCandidateFile>& candidates) {
    for (const IdeCandidateFile& file : candidates) {
        std::optional<EditableTextFile> text;
        try {
            text = read_editable_text_file(c.root, file.rel_path);
        } catch (const AppError&) {
            // A file that cannot be read is left out without a note, and the scan goes on with the
            // next one.
            continue;
        }
        if (!text) continue;
        bool full = false;
        for_each_line(text->text, [&](std::string_view line, std::uint32_t number) {
            if (full) return;
            std::size_t lead = 0;
            while (lead < line.size()) {
                std::size_t n = utf8::white_space_at(line, lead);
                if (n == 0) break;
                lead += n;
            }
            std::string_view rest = line.substr(lead);
            // The middle marker has to be all that is left of the line, while the outer two need a
            // space after them: "<<<<<<< HEAD" matches, "<<<<<<<" alone does not.
            const bool marker = rest == "=======" ||
                                (rest.size() >= 8 && (rest.starts_with("<<<<<<< ") || rest.starts_with(">>>>>>> ")));
            if (!marker) return;
            // The column counts bytes from 1, so a marker after two spaces is reported at column
            // 3.
            full = !c.push({file.rel_path, std::string(file.language), "error", "merge conflict marker found", number,
                            static_cast<std::uint32_t>(lead + 1), "conflict-marker", "qvx-static"});
        });
        // Returning from the callback only skips a line; this is what ends the scan over the
        // remaining files.
        if (full) return;
    }
}

// One line of tsc's "path(line,column): error TS1234: message" output.
std::optional<IdeDiagnostic> parse_tsc_line(const fs::path& root, std::string_view line) {
    // Take "src/a.ts(4,7): error TS2322: Bad type". Everything before "): " is the place,
    // everything after it the severity, code and message. A line without that mark, such as a
    // summary, is no diagnostic.
    std::size_t close = line.find("): ");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view head = line.substr(0, close);
    // The last parenthesis is the one that opens the coordinates, so a folder with parentheses in
    // its name stays whole: "app/(shop)/page.ts(4,7" splits before "4,7".
    std::size_t open = head.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view printed = head.substr(0, open);
    std::string_view coords = head.substr(open + 1);
    IdeDiagnostic d;
    std::size_t comma = coords.find(',');
    // Without a comma the whole text is the line number. Coordinates that are not numbers leave
    // the fields empty, and the diagnostic is still kept.
    d.line = read_number(trim(coords.substr(0, comma)));
    if (comma != std::string_view::npos) {
        std::string_view second = coords.substr(comma + 1);
        // Parts after a second comma are ignored, so "4,7,4,9" gives column 7.
        d.column = read_number(trim(second.substr(0, second.find(','))));
    }
    std::string_view rest = trim(line.substr(close + 3));
    // Whatever does not begin with "warning" counts as an error.
    d.severity = rest.starts_with("warning") ? "warning" : "error";
    std::size_t colon = rest.find(':');
    std::string_view prefix = colon == std::string_view::npos ? rest : trim(rest.substr(0, colon));
    // Split at the first colon only, so colons inside the message survive. Without one the whole
    // rest is both message and prefix.
    d.message = std::string(colon == std::string_view::npos ? rest : trim(rest.substr(colon + 1)));
    // The code: the first word of the prefix holding both a digit and a letter ("TS2322").
    std::size_t i = 0;
    // In "error TS2322" the first word has letters but no digit and is passed over; the second has
    // both and becomes the code. A prefix without such a word leaves the code empty.
    while (i < prefix.size() && !d.code) {
        while (i < prefix.size() && utf8::white_space_at(prefix, i) > 0) i += utf8::white_space_at(prefix, i);
        std::size_t start = i;
        while (i < prefix.size() && utf8::white_space_at(prefix, i) == 0) ++i;
        std::string_view word = prefix.substr(start, i - start);
        bool digit = false, letter = false;
        for (char ch : word) {
            digit = digit || (ch >= '0' && ch <= '9');
            letter = letter || ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
        }
        while (word.ends_with(':')) word.remove_suffix(1);
        if (digit && letter) d.code = std::string(word);
    }
    // Empty when the printed path leads out of the root; the diagnostic is then kept without a
    // file.
    d.rel_path = tool_path_to_rel_path(root, printed);
    d.language = "typescript";
    d.source = "tsc";
    return d;
}

void typescript_check(Collector& c, const std::vector<IdeCandidateFile>& candidates) {
    bool has_typescript = false;
    for (const IdeCandidateFile& f : candidates) has_typescript = has_typescript || f.language == "typescript";
    struct stat st {};
    // A folder of that name does not count as a configuration.
    const bool has_config = ::stat((c.root / "tsconfig.json").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!has_config) {
        // Without a project file the compiler checks nothing (it prints its help), so there is
        // nothing to run; say why when there are TypeScript files.
        if (has_typescript)
            c.result.notes.push_back(
                "typescript diagnostics skipped because the repository root has no tsconfig.json");
        return;
    }
    auto compiler = typescript_compiler_status(c.root);
    if (!compiler) {
        c.result.notes.push_back("typescript diagnostics skipped because tsc was not found");
        return;
    }
    auto out = c.run(compiler->command, "typescript diagnostics failed to start: {}");
    if (!out) return;
    c.record_run("typescript", compiler->command, *out, "tsc project check");
    // Both streams are searched for diagnostics. The added newline keeps the last line of one from
    // running into the first line of the other.
    const std::string joined = out->stdout_text + "\n" + out->stderr_text;
    bool full = false;
    for_each_line(joined, [&](std::string_view line, std::uint32_t) {
        if (full) return;
        if (auto d = parse_tsc_line(c.root, line)) full = !c.push(std::move(*d));
    });
    if (full) return;
    // A failed run that left nothing in the list still has to show something, so the first useful
    // output line becomes a note.
    if (out->failed() && c.result.diagnostics.empty())
        c.result.notes.push_back(output_excerpt(joined).value_or("typescript diagnostics failed"));
}

// What sets one per-file check apart from the others.
struct FileCheck {
    std::string_view language;
    // Decides which files are run, separately from `language`, which labels the results and drives
    // the count for over_note.
    std::function<bool(const IdeCandidateFile&)> selects;
    // The command's head, found outside the repository root given.
    std::function<std::optional<std::vector<std::string>>(const std::filesystem::path&)> find_tool;
    std::string skipped_note;
    std::string failed_note;  // "{}" for the file, "{}" for the error
    std::string label;
    // The message a failed run gets unless read_failure finds a better one in the output.
    std::string fallback;
    std::string code;
    std::string source;
    // A format string with one "{}", filled with the file limit.
    std::string over_note;
    // The message, line and column of a failed run.
    std::function<void(const IdeCandidateFile&, const ToolRunOutput&, IdeDiagnostic&)> read_failure;
};

// Returns false once the list is full.
bool per_file_check(Collector& c, const std::vector<IdeCandidateFile>& candidates, const FileCheck& check) {
    std::vector<const IdeCandidateFile*> selected;
    std::size_t of_language = 0;
    // The loop goes on past the limit because the count of the language's files is needed for the
    // note at the end.
    for (const IdeCandidateFile& f : candidates) {
        if (f.language == check.language) ++of_language;
        if (check.selects(f) && selected.size() < kFilesPerCheck) selected.push_back(&f);
    }
    // Leaving before the tool is looked up means a repository without such files gets no "skipped"
    // note.
    if (selected.empty()) return true;
    auto head = check.find_tool(c.root);
    if (!head) {
        c.result.notes.push_back(check.skipped_note);
        return true;
    }
    bool recorded = false;
    for (const IdeCandidateFile* file : selected) {
        // A fresh copy of the head for each file, since the path is appended: "node --check"
        // becomes "node --check src/a.js".
        std::vector<std::string> command = *head;
        command.push_back(file->rel_path);
        ToolRunOutput out;
        try {
            out = run_tool_with_timeout(command, c.root, kCheckSeconds);
        } catch (const AppError& e) {
            // A failed start costs only this file; the rest are still tried. The note takes two
            // values, first the file and then the error.
            c.result.notes.push_back(fmt::format(fmt::runtime(check.failed_note), file->rel_path, e.text()));
            continue;
        }
        // Only the first run that starts is recorded, standing for the whole check, so up to 80
        // files do not fill the list of tool runs.
        if (!recorded) c.record_run(std::string(check.language), command, out, check.label);
        recorded = true;
        if (!out.failed()) continue;
        // Filled in with the fallback first, because read_failure overwrites only what it can
        // find. A failed file thus gives exactly one diagnostic, however many errors the tool
        // printed.
        IdeDiagnostic d{file->rel_path, std::string(check.language), "error", check.fallback, std::nullopt,
                        std::nullopt, check.code, check.source};
        check.read_failure(*file, out, d);
        if (!c.push(std::move(d))) return false;
    }
    // With 95 PHP files the note says that the first 80 were checked. It is not reached when the
    // list fills up before.
    if (of_language > kFilesPerCheck) c.result.notes.push_back(fmt::format(fmt::runtime(check.over_note), kFilesPerCheck));
    return true;
}

// Node prints the failing file as "<path>:<line>" on a line of its own, and the error as
// "SyntaxError: ..." further down.
void read_node_failure(const IdeCandidateFile& file, const ToolRunOutput& out, IdeDiagnostic& d) {
    const std::string abs = path_to_lossy_string(file.path);
    std::optional<std::string> error_line;
    for_each_line(out.stderr_text, [&](std::string_view line, std::uint32_t) {
        std::string_view t = trim(line);
        std::size_t colon = t.rfind(':');
        // The first matching line wins. Splitting at the last colon turns "/srv/app/src/a.js:12"
        // into the path and 12.
        if (!d.line && colon != std::string_view::npos) {
            std::string_view where = t.substr(0, colon);
            if (where == abs || where == file.rel_path || where.ends_with("/" + file.rel_path))
                d.line = read_number(t.substr(colon + 1));
        }
        // Stack frames begin with "at " and can quote an error text too, so they are left out.
        // "Error: " also matches inside "SyntaxError: ".
        if (!error_line && t.find("Error: ") != std::string_view::npos && !t.starts_with("at ")) error_line = t;
    });
    const std::string joined = out.stderr_text + "\n" + out.stdout_text;
    // Prefers the error line, then the first useful output line; if the output is empty, the
    // fallback already in `d` stays.
    if (error_line) d.message = *error_line;
    else if (auto excerpt = output_excerpt(joined)) d.message = *excerpt;
}

void read_php_failure(const IdeCandidateFile&, const ToolRunOutput& out, IdeDiagnostic& d) {
    const std::string joined = out.stderr_text + "\n" + out.stdout_text;
    if (auto excerpt = output_excerpt(joined)) d.message = *excerpt;
    d.line = number_after_marker(joined, " on line ");
}

// The parse script's "line:column:message"; a failure of another kind (the file could not be
// read as UTF-8) keeps the fallback and its first line.
void read_python_failure(const IdeCandidateFile&, const ToolRunOutput& out, IdeDiagnostic& d) {
    const std::string joined = out.stderr_text + "\n" + out.stdout_text;
    std::string_view first = trim(std::string_view(out.stderr_text).substr(0, out.stderr_text.find('\n')));
    std::size_t a = first.find(':');
    std::size_t b = a == std::string_view::npos ? a : first.find(':', a + 1);
    auto line = a == std::string_view::npos ? std::nullopt : read_number(first.substr(0, a));
    auto column = b == std::string_view::npos ? std::nullopt : read_number(first.substr(a + 1, b - a - 1));
    // A Python traceback also has a colon in its first line, but no number before it, so it falls
    // through to the plain excerpt.
    if (line && column && b != std::string_view::npos) {
        // The script prints 0 for a position the parser did not give, so 0 is left out instead of
        // being shown as a line.
        if (*line > 0) d.line = line;
        if (*column > 0) d.column = column;
        std::string_view message = trim(first.substr(b + 1));
        if (!message.empty()) d.message = first_line_summary(message);
        return;
    }
    if (auto excerpt = output_excerpt(joined)) d.message = *excerpt;
}

// Runs once for the whole project, so it is tied to a root Cargo.toml and not to the candidate
// files or their limit.
void rust_check(Collector& c) {
    struct stat st {};
    if (::stat((c.root / "Cargo.toml").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (!probe_tool_version("cargo", c.root)) {
        c.result.notes.push_back("rust diagnostics skipped because cargo was not found");
        return;
    }
    // With this format cargo writes one JSON object per line to standard output, which is what the
    // line-by-line parse below relies on.
    const std::vector<std::string> command = {"cargo", "check", "--message-format=json", "--color", "never"};
    auto out = c.run(command, "rust diagnostics failed to start: {}");
    if (!out) return;
    c.record_run("rust", command, *out, "cargo check");
    bool full = false;
    for_each_line(out->stdout_text, [&](std::string_view line, std::uint32_t) {
        if (full) return;
        // Parsing without exceptions makes a line that is not JSON come back as discarded, and it
        // is skipped.
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.is_object()) return;
        auto reason = value.find("reason");
        auto message = value.find("message");
        // Cargo also reports built artifacts and the end of the build in this stream; only
        // compiler messages carry diagnostics.
        if (reason == value.end() || *reason != "compiler-message" || message == value.end() || !message->is_object())
            return;
        const nlohmann::json& m = *message;
        IdeDiagnostic d;
        d.language = "rust";
        d.source = "cargo";
        d.severity = m.contains("level") && m["level"].is_string() ? m["level"].get<std::string>() : "error";
        d.message = m.contains("message") && m["message"].is_string() ? m["message"].get<std::string>()
                                                                       : "rust compiler message";
        // The compiler nests the code: the outer "code" is an object or null, and the inner one is
        // the text, such as "E0308".
        if (m.contains("code") && m["code"].is_object() && m["code"].contains("code") && m["code"]["code"].is_string())
            d.code = m["code"]["code"].get<std::string>();
        const nlohmann::json* span = nullptr;
        if (m.contains("spans") && m["spans"].is_array() && !m["spans"].empty()) {
            // The primary span is where the error is; others only point at related places. Without
            // a primary one the first is used, and a message without spans is kept with no file or
            // line.
            for (const auto& s : m["spans"])
                if (s.is_object() && s.contains("is_primary") && s["is_primary"] == true) {
                    span = &s;
                    break;
                }
            if (!span) span = &m["spans"][0];
        }
        if (span && span->is_object()) {
            auto number = [&](const char* key) -> std::optional<std::uint32_t> {
                if (!span->contains(key) || !(*span)[key].is_number_unsigned()) return std::nullopt;
                return static_cast<std::uint32_t>((*span)[key].get<std::uint64_t>());
            };
            if (span->contains("file_name") && (*span)["file_name"].is_string())
                d.rel_path = tool_path_to_rel_path(c.root, (*span)["file_name"].get<std::string>());
            d.line = number("line_start");
            d.column = number("column_start");
        }
        full = !c.push(std::move(d));
    });
    if (full) return;
    // Standard error comes first here because cargo writes its own failures there, such as a
    // broken manifest, while the other stream holds JSON.
    if (out->failed() && c.result.diagnostics.empty())
        c.result.notes.push_back(
            output_excerpt(out->stderr_text + "\n" + out->stdout_text).value_or("rust diagnostics failed"));
}

}  // namespace

// With the root "/srv/app", a path below it is cut to its relative part, while "/srv/other/a.ts"
// gives nothing. Surrounding quotes and white space are dropped first, and text with nothing else
// in it gives nothing.
std::optional<std::string> tool_path_to_rel_path(const fs::path& root, std::string_view text) {
    std::string_view t = trim(text);
    while (t.starts_with('"')) t.remove_prefix(1);
    while (t.ends_with('"')) t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    if (t.starts_with('/')) {
        const fs::path p{std::string(t)};
        // The root itself is refused as well, since a diagnostic has to name something inside it.
        if (!confine::is_within(root, p) || p == root) return std::nullopt;
        std::string rel = to_repo_rel_path(root, p);
        return rel.empty() ? std::nullopt : std::optional(rel);
    }
    // A path that is not absolute is taken as relative to the root already and is only normalised;
    // one that cannot be gives nothing.
    auto normalised = confine::normalize_relative(t);
    if (!normalised) return std::nullopt;
    return *normalised;
}

std::optional<std::uint32_t> number_after_marker(std::string_view text, std::string_view marker) {
    std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + marker.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    return read_number(rest.substr(0, digits));
}

IdeProjectDiagnostics collect_project_diagnostics(const fs::path& root, std::optional<std::uint32_t> max_diagnostics) {
    Collector c{root, effective_limit(max_diagnostics), {}};
    c.result.repo_path = path_to_lossy_string(root);
    c.result.trusted = load_ide_trust_record(root).trusted;
    // Listed once and shared by the marker scan and the checks, so they all work from the same set
    // of files.
    const std::vector<IdeCandidateFile> candidates = refactor_candidate_files(root);
    scan_conflict_markers(c, candidates);
    // A list that is exactly full does not stop here; the next diagnostic does that. The explicit
    // move is needed because a member is not moved on return by itself.
    if (c.result.truncated) return std::move(c.result);
    // A project can make its own tools run code, as cargo does with build scripts, so each check
    // that starts a program has to stay below this return.
    if (!c.result.trusted) {
        c.result.notes.push_back("project tool diagnostics skipped because IDE project trust is off");
        return std::move(c.result);
    }
    typescript_check(c, candidates);
    if (c.result.truncated) return std::move(c.result);

    // Values are given in the order of FileCheck's fields, so adding or moving a field there means
    // changing all three checks. This one selects by path as well as by language.
    const FileCheck javascript{
        "javascript",
        [](const IdeCandidateFile& f) { return is_node_checkable_file(f.rel_path, f.language); },
        [](const std::filesystem::path& root) -> std::optional<std::vector<std::string>> {
            if (!probe_tool_version("node", root)) return std::nullopt;
            return std::vector<std::string>{"node", "--check"};
        },
        "javascript syntax checks skipped because node was not found",
        "javascript syntax check failed to start for {}: {}",
        "node syntax check",
        "javascript syntax check failed",
        "node-check",
        "node",
        "javascript diagnostics checked first {} files",
        read_node_failure};
    const FileCheck php{"php",
                        [](const IdeCandidateFile& f) { return f.language == "php"; },
                        [](const std::filesystem::path& root) -> std::optional<std::vector<std::string>> {
                            if (!probe_tool_version("php", root)) return std::nullopt;
                            return std::vector<std::string>{"php", "-l"};
                        },
                        "php diagnostics skipped because php was not found",
                        "php lint failed to start for {}: {}",
                        "php lint",
                        "php syntax check failed",
                        "php-lint",
                        "php",
                        "php diagnostics checked first {} files",
                        read_php_failure};
    const FileCheck python{"python",
                           [](const IdeCandidateFile& f) { return f.language == "python"; },
                           [](const std::filesystem::path& root) -> std::optional<std::vector<std::string>> {
                               auto launcher = detect_python_command(root);
                               if (!launcher) return std::nullopt;
                               // With -c the script is the program, so the file path that
                               // per_file_check appends arrives as sys.argv[1]. The launcher's
                               // name is whatever was detected for this machine.
                               return std::vector<std::string>{*launcher, "-I", "-c", std::string(kPythonParseScript)};
                           },
                           "python diagnostics skipped because python was not found",
                           "python syntax check failed to start for {}: {}",
                           "python ast parse",
                           "python syntax check failed",
                           "python-ast",
                           "python",
                           "python diagnostics checked first {} files",
                           read_python_failure};
    if (!per_file_check(c, candidates, javascript)) return std::move(c.result);
    rust_check(c);
    // rust_check returns nothing, so the shared flag tells whether the list overflowed.
    if (c.result.truncated) return std::move(c.result);
    if (!per_file_check(c, candidates, php)) return std::move(c.result);
    // The return value is not needed, as no check follows.
    per_file_check(c, candidates, python);
    return std::move(c.result);
}

}  // namespace qm::ide
