/*
 * Links pasted failure output to files and recent commits of a repository, and turns the findings
 * into a report. The local analysis runs in a fixed chain: paths are extracted from the text,
 * commits are matched against text and paths, and commands are derived from both.
 * what_broke_local_report words the explanation itself, while what_broke_ai_report takes
 * explanation and commands from a model's answer and adds the files and suspects of the same local
 * analysis. An unreadable history or source file thins out the report but does not stop it; empty
 * failure text does.
 */
#include "features/ai/assist/what_broke.hpp"

#include <array>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/repo_source_files.hpp"
#include "features/ai/redaction.hpp"
#include "git/log.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;

// Tried in this order at each dot: a longer extension sharing a start with a shorter one comes
// first ("tsx" before "ts", "json" before "js", "cpp" before "c", "html" before "h").
constexpr std::array<std::string_view, 31> kFailureExtensions = {
    "rs",  "tsx", "ts",  "jsx",  "json", "js",  "mjs", "py", "go",  "java", "kt",  "css", "cs",  "rb",  "php", "lua",
    "cpp", "c",   "hpp", "html", "h",    "sh",  "ps1", "yml", "yaml", "toml", "md", "scss", "sql", "vue", "svelte"};

// Counted in characters by clip_preview_line, unlike kHeadlineBytes, which limits bytes.
constexpr std::size_t kPreviewChars = 200;
constexpr std::size_t kHeadlineBytes = 200;
// This limit and the next shorten only the lists in the explanation text; the report's own vectors
// keep every entry.
constexpr std::size_t kExplainedFiles = 8;
constexpr std::size_t kExplainedSuspects = 6;
// Commits listed in the prompt. The local analysis uses kWhatBrokeCommitWindow instead, also for
// the AI report.
constexpr std::uint32_t kAiCommitWindow = 5;
constexpr std::size_t kMaxAnswerCommands = 6;

constexpr std::string_view kWhatBrokeSystem =
    "You diagnose CI failures and stack traces by correlating them with recent commits. Be specific, concise, and "
    "actionable.";

// ":" and white space end a run, which keeps the digits behind a path apart from it. Plain range
// tests do not depend on the locale and accept negative char values.
constexpr bool is_path_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == '\\' || c == '-';
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A path match in `text`: the file with its extension, and the digits after a ":" behind it.
struct PathMatch {
    std::size_t begin = 0;
    std::size_t end = 0;  // after the file, or after the digits when there are some
    // A view into the searched text, as is digits; the text must outlive the match.
    std::string_view file;
    // Empty when no ":" with digits follows the file.
    std::string_view digits;
};

// The leftmost path match at or after `from`: a run of path characters ending in "." and a listed
// extension, the longest such run first (so "a.rs.bak" gives "a.rs"), then ":" and digits if they
// follow. A start that gives no match rules out every later start inside the same run, since any
// dot they could use lies in the earlier one's run too.
std::optional<PathMatch> next_path_match(std::string_view text, std::size_t from) {
    std::size_t s = from;
    while (s < text.size()) {
        if (!is_path_char(text[s])) {
            ++s;
            continue;
        }
        // For "src/a.rs:12:5" the run ends at 8 and the dot is at 5, so file is "src/a.rs", digits
        // is "12" and end is 11.
        std::size_t e = s;
        while (e < text.size() && is_path_char(text[e])) ++e;
        // Stops before s, so a dot that opens the run is not used and a bare ".rs" is no match.
        // The run holds at least one character, so e - 1 cannot wrap around.
        for (std::size_t k = e - 1; k > s; --k) {
            if (text[k] != '.') continue;
            const std::string_view after = text.substr(k + 1);
            for (std::string_view ext : kFailureExtensions) {
                // Only the start has to fit, so the first entry that does wins; this is why the
                // order of the list matters.
                if (!after.starts_with(ext)) continue;
                PathMatch m{s, k + 1 + ext.size(), text.substr(s, k + 1 + ext.size() - s), {}};
                if (m.end < text.size() && text[m.end] == ':') {
                    std::size_t d = m.end + 1;
                    while (d < text.size() && is_ascii_digit(text[d])) ++d;
                    // A ":" without digits is not part of the match, and end stays right behind
                    // the extension.
                    if (d > m.end + 1) {
                        m.digits = text.substr(m.end + 1, d - m.end - 1);
                        m.end = d;
                    }
                }
                return m;
            }
        }
        s = e;
    }
    return std::nullopt;
}

std::uint32_t line_number(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size()) return 1;
    return value;
}

// Later steps look for "/" alone to find the base name and to tell duplicates apart, so Windows
// separators are unified first.
std::string slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// A path as the repository reads it: relative paths as they are, an absolute path only when it
// lies under the repository folder (as given or resolved).
std::optional<std::string> repo_relative(const std::string& repo, std::string_view file) {
    const fs::path path(file);
    if (!path.is_absolute()) return std::string(file);
    std::error_code ec;
    // A log may print the resolved location of a repository that was given through a link, so both
    // forms are tried. canonical returns an empty path on failure instead of throwing, and the
    // loop skips it.
    for (const fs::path& base : {fs::path(repo), fs::canonical(repo, ec)}) {
        if (base.empty()) continue;
        // Works on the text of the paths, so the file need not exist. With the repository at
        // "/w/app", "/w/app/src/a.rs" gives "src/a.rs", while "/w/other/a.rs" gives
        // "../other/a.rs" and is rejected below.
        const fs::path rel = path.lexically_normal().lexically_relative(base.lexically_normal());
        if (!rel.empty() && *rel.begin() != ".." && rel != ".") return rel.string();
    }
    return std::nullopt;
}

// An empty needle is found in every text, so callers must rule out an empty computed needle first,
// as rank_suspect_commits does.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool contains_any(std::string_view haystack, std::initializer_list<std::string_view> needles) {
    for (std::string_view n : needles)
        if (contains(haystack, n)) return true;
    return false;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<git::CommitInfo> commits_or_none(const std::string& repo, std::uint32_t count) {
    try {
        return git::repo_commit_log(repo, count);
    } catch (...) {
        // An unreadable history leaves the analysis without commits, never without an answer.
        return {};
    }
}

// Returns a view into the caller's text. Both reports call it first, so blank input is refused
// before history or files are read.
std::string_view trimmed_failure(std::string_view text) {
    const std::string_view t = utf8::trim_white_space(text);
    if (t.empty()) throw AppError::invalid("failure text is empty");
    return t;
}

}  // namespace

std::string clip_preview_line(std::string_view line) {
    const std::string_view t = utf8::trim_white_space(line);
    std::size_t at = 0;
    for (std::size_t chars = 0; at < t.size(); ++chars) {
        // Checked only while text remains: exactly 200 characters come back whole, and 201 give
        // the first 200 and "...".
        if (chars == kPreviewChars) return fmt::format("{}...", t.substr(0, at));
        // at counts bytes and chars counts characters. The minimum of 1 keeps the loop moving
        // where sequence_length finds no valid sequence.
        at += std::max<std::size_t>(1, utf8::sequence_length(reinterpret_cast<const unsigned char*>(t.data() + at),
                                                             t.size() - at));
    }
    return std::string(t);
}

// Each failure gives an empty preview rather than an error, so a citation survives for a file that
// is missing, outside the repository or not text.
std::string read_line_preview(const std::string& repo, std::string_view file, std::uint32_t line) {
    const auto rel = repo_relative(repo, file);
    if (!rel) return {};
    auto read = read_repo_file(repo, *rel, kSearchFileSizeLimit);
    if (!read) return {};
    // A cut read may end inside a character, which would make the whole text fail the UTF-8 check
    // below.
    const std::string_view text = read->truncated ? utf8_prefix(read->bytes, kSearchFileSizeLimit)
                                                  : std::string_view(read->bytes);
    if (!utf8::is_valid(text)) return {};
    const auto lines = text_lines(text);
    // Lines count from 1 while the vector counts from 0; 0 is mapped to the first line so that the
    // subtraction cannot wrap around.
    const std::size_t index = line == 0 ? 0 : line - 1;
    // The log may name a line beyond the end of the file, or beyond the part that was read.
    if (index >= lines.size()) return {};
    return clip_preview_line(lines[index]);
}

std::vector<CodeCitation> extract_failure_paths(std::string_view text, const std::string& repo) {
    std::vector<CodeCitation> out;
    std::set<std::pair<std::string, std::uint32_t>> seen;
    // The limit counts accepted citations; skipped names and repeats do not use it up.
    for (std::size_t at = 0; out.size() < kWhatBrokeMaxFiles;) {
        const auto m = next_path_match(text, at);
        if (!m) break;
        // Must come before the continue statements below, or a skipped match would be found again
        // forever.
        at = m->end;
        std::string file = slashes(m->file);
        // "3.rs" or "2024-01.md" is a number, not a path.
        if (is_ascii_digit(file.front()) && !contains(file, "/")) continue;
        const std::uint32_t line = line_number(m->digits);
        // File and line form the key together: "a.rs:3" and "a.rs:9" are both kept, a second
        // "a.rs:3" is not. Testing before the preview saves reading the file again for a repeat.
        if (!seen.emplace(file, line).second) continue;
        std::string preview = read_line_preview(repo, file, line);
        out.push_back({repo, std::move(file), line, std::move(preview), 1.0F});
    }
    return out;
}

std::vector<SuspectCommit> rank_suspect_commits(const std::vector<git::CommitInfo>& commits,
                                                const std::vector<CodeCitation>& likely_files, std::string_view text) {
    // Text, ids, base names and subjects are all lowered before they are compared, so case does
    // not matter.
    const std::string lowered_text = utf8::to_lower(text);
    std::vector<SuspectCommit> out;
    // Suspects keep the order of commits; the number of reasons does not move one forward.
    // suggest_triage_commands relies on that order.
    for (const auto& commit : commits) {
        const std::string summary = utf8::to_lower(commit.summary);
        std::vector<std::string> reasons;
        if (!commit.short_oid.empty() && contains(lowered_text, utf8::to_lower(commit.short_oid)))
            reasons.push_back(fmt::format("failure log mentions {}", commit.short_oid));
        for (const auto& f : likely_files) {
            const std::size_t slash = f.file.rfind('/');
            const std::string_view base =
                slash == std::string::npos ? std::string_view(f.file) : std::string_view(f.file).substr(slash + 1);
            // Only the base name is looked for, as in "a.rs" for "src/a.rs", since a subject
            // seldom spells out the folder.
            if (!base.empty() && contains(summary, utf8::to_lower(base))) {
                reasons.push_back(fmt::format("subject mentions {}", base));
                // One named file is enough, so a subject that names several still gets a single
                // reason of this kind.
                break;
            }
        }
        // The keyword tests are independent and their reasons add up: "Revert deps bump" gets both
        // the revert and the dependency reason, joined by "; ".
        if (contains(summary, "revert")) reasons.emplace_back("revert commit; an earlier change was undone here");
        if (contains_any(summary, {"fix", "bug", "hotfix"}))
            reasons.emplace_back("explicit fix commit; was the previous one breaking things?");
        if (contains_any(summary, {"wip", "squash!", "fixup!"}))
            reasons.emplace_back("work-in-progress commit; may be incomplete");
        if (contains_any(summary, {"deps", "bump", "upgrade"}))
            reasons.emplace_back("dependency bump; a library version changed");
        if (contains(summary, "merge")) reasons.emplace_back("merge commit; check both sides");
        if (contains_any(summary, {"rebase", "rewrite"}))
            reasons.emplace_back("history rewrite; hashes around here have moved");
        if (reasons.empty()) continue;
        out.push_back({commit.short_oid, commit.summary, commit.author_name, commit.timestamp, join(reasons, "; ")});
    }
    // With no match the first commit stands in, which presumes a log ordered newest first. As a
    // result, the list is empty only when there are no commits at all.
    if (out.empty() && !commits.empty()) {
        const auto& newest = commits.front();
        out.push_back({newest.short_oid, newest.summary, newest.author_name, newest.timestamp,
                       "most recent commit; start bisect here"});
    }
    return out;
}

std::vector<std::string> suggest_triage_commands(const std::vector<CodeCitation>& likely_files,
                                                 const std::vector<SuspectCommit>& suspects) {
    std::vector<std::string> out;
    if (!likely_files.empty()) out.push_back(fmt::format("git log -p -- {}", likely_files.front().file));
    // A bisect needs two ends: the front, newest in a log ordered newest first, is marked bad and
    // the back good. Suspects a1, b2 and c3 give "bad a1" and "good c3"; a single suspect is just
    // shown.
    if (suspects.size() >= 2)
        out.push_back(fmt::format("git bisect start && git bisect bad {} && git bisect good {}",
                                  suspects.front().short_oid, suspects.back().short_oid));
    else if (suspects.size() == 1)
        out.push_back(fmt::format("git show {}", suspects.front().short_oid));
    // Added in every case, so the list is never empty.
    out.emplace_back("git log --oneline -n 20");
    return out;
}

FailureCorrelation what_broke_local_analysis(const std::string& repo, std::string_view failure_text) {
    FailureCorrelation out;
    // Has to run first: the ranking compares subjects with these files, and the commands need both
    // lists.
    out.likely_files = extract_failure_paths(failure_text, repo);
    out.suspects = rank_suspect_commits(commits_or_none(repo, kWhatBrokeCommitWindow), out.likely_files, failure_text);
    out.commands = suggest_triage_commands(out.likely_files, out.suspects);
    return out;
}

std::string what_broke_local_headline(const FailureCorrelation& found) {
    // Suspects take precedence over files. Since the ranking names one whenever there are commits,
    // the two sentences below are for an empty or unreadable history.
    if (!found.suspects.empty()) {
        std::vector<std::string> ids;
        for (const auto& s : found.suspects) ids.push_back(s.short_oid);
        return fmt::format("{} suspect commit(s) overlap files named in the failure: {}", found.suspects.size(),
                           join(ids, ", "));
    }
    if (!found.likely_files.empty())
        return fmt::format("{} file(s) named in the failure, no commit overlap yet.", found.likely_files.size());
    return "No file paths were found in the pasted output. Tail of the log may need more lines.";
}

std::string local_failure_explanation(std::string_view failure_text, const FailureCorrelation& found) {
    std::string out = "Local correlation pass (no AI provider used):\n\n";
    // Only the first line that is not blank becomes the headline; the break below ends the search.
    for (std::string_view line : text_lines(failure_text)) {
        const std::string_view t = utf8::trim_white_space(line);
        if (t.empty()) continue;
        if (t.size() > kHeadlineBytes)
            out += fmt::format("Failure headline: {}...\n\n", utf8_prefix(t, kHeadlineBytes));
        else
            out += fmt::format("Failure headline: {}\n\n", t);
        break;
    }
    if (!found.likely_files.empty()) {
        // The heading gives the full number while the list stops at kExplainedFiles: 12 files show
        // "(12)" above eight entries.
        out += fmt::format("Files named in the failure ({}):\n", found.likely_files.size());
        for (std::size_t i = 0; i < found.likely_files.size() && i < kExplainedFiles; ++i)
            out += fmt::format("  - {}:{}\n", found.likely_files[i].file, found.likely_files[i].line);
        out += "\n";
    } else {
        out += "No file paths were extracted from the pasted output. Paste more of the log (especially the stack "
               "trace lines) and try again.\n";
    }
    // Both branches write to out, so the text has a suspects part even when there were no commits.
    if (!found.suspects.empty()) {
        out += "Suspect commits:\n";
        for (std::size_t i = 0; i < found.suspects.size() && i < kExplainedSuspects; ++i) {
            const auto& s = found.suspects[i];
            out += fmt::format("  - {}  {}  ({})\n", s.short_oid, s.summary, s.reason);
        }
        out += "\n";
    } else {
        out += "No commits jumped out as a likely cause. Try widening the commit window or enabling an AI provider "
               "for a deeper read.\n";
    }
    out += "Next: run the suggested git commands, or click a citation chip to open the file.";
    return out;
}

WhatBrokeReport what_broke_local_report(const std::string& repo, std::string_view failure_text, std::int64_t now) {
    const std::string_view text = trimmed_failure(failure_text);
    FailureCorrelation found = what_broke_local_analysis(repo, text);
    WhatBrokeReport out;
    out.repo = repo;
    // The headline and the explanation read found, so they must be built before its vectors are
    // moved out below.
    out.headline = what_broke_local_headline(found);
    out.explanation = local_failure_explanation(text, found);
    out.likely_files = std::move(found.likely_files);
    out.suspect_commits = std::move(found.suspects);
    out.suggested_commands = std::move(found.commands);
    out.generated_at = now;
    return out;
}

std::string what_broke_repo_name(std::string_view repo) {
    while (repo.size() > 1 && repo.back() == '/') repo.remove_suffix(1);
    const std::size_t slash = repo.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? repo : repo.substr(slash + 1);
    // "/srv/app/" gives "app". The root, a dot name or a name that is not UTF-8 has no usable text
    // for the prompt and becomes "repo".
    if (name.empty() || name == "/" || name == "." || name == ".." || !utf8::is_valid(name)) return "repo";
    return std::string(name);
}

std::vector<std::string> what_broke_answer_commands(std::string_view answer) {
    std::vector<std::string> out;
    for (std::string_view line : text_lines(answer)) {
        line = utf8::trim_white_space(line);
        // Takes off a bullet: "- git log -p" becomes "git log -p" after the second trim. For a
        // line of dashes alone the search returns npos, and min turns that into the full length,
        // since remove_prefix must not go past the end.
        line.remove_prefix(std::min(line.find_first_not_of('-'), line.size()));
        line = utf8::trim_white_space(line);
        // The command has to open the line; one inside a sentence or behind a backtick is not
        // taken, and the rest of the line is kept as it stands.
        if (line.size() >= 4 && line.starts_with("git ")) out.emplace_back(line);
        if (out.size() == kMaxAnswerCommands) break;
    }
    // Stands in for an answer without such lines, so the report has commands to show in either
    // case.
    if (out.empty()) out = {"git log -p -n 5", "git bisect start"};
    return out;
}

WhatBrokeReport what_broke_ai_report(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                     std::string_view failure_text, const std::string& provider,
                                     const std::optional<std::string>& model, std::int64_t now) {
    const std::string_view text = trimmed_failure(failure_text);
    // Resolved before the history is read, so an unknown provider fails early.
    const ProviderKind kind = resolve_feature_provider(provider, FrameForm::other);
    const std::string chosen = frame_model(FrameForm::other, model, kind);
    const std::string redacted = redact_secrets(text).first;

    std::vector<std::string> commit_lines;
    // An unreadable history leaves this list empty, and the model is still asked with the failure
    // output alone.
    for (const auto& c : commits_or_none(repo, kAiCommitWindow))
        commit_lines.push_back(fmt::format("{}  {}  ({})", c.short_oid, c.summary, c.author_name));

    FeaturePrompt prompt;
    prompt.feature = "ai-what-broke";
    prompt.system = kWhatBrokeSystem;
    prompt.user = fmt::format(
        "Repository: {}\nRecent commits:\n{}\n\nFailure output:\n{}\n\nIdentify likely cause. Then list:\n- 1 "
        "paragraph explanation\n- bullet list of likely files\n- bullet list of suggested git commands to investigate "
        "(git log -p, git bisect, etc.)",
        what_broke_repo_name(repo), join(commit_lines, "\n"), redacted);
    prompt.max_tokens = 700;
    prompt.temperature = 0.2F;
    prompt.repo = repo;
    // An error here goes to the caller, with no fall back to a local report. Running the call
    // before the local analysis spares the file reading when it fails.
    FeatureAnswer answer = complete_feature(app, kind, chosen, prompt);

    // The analysis sees the text as pasted: the redaction only guards what leaves the machine.
    FailureCorrelation found = what_broke_local_analysis(repo, text);
    WhatBrokeReport out;
    out.repo = repo;
    out.headline = fmt::format("AI walkthrough generated; {} suspect commit(s) flagged by local correlation.",
                               found.suspects.size());
    // Must read the answer before the next statement moves its text into the explanation.
    out.suggested_commands = what_broke_answer_commands(answer.text);
    out.explanation = std::move(answer.text);
    out.likely_files = std::move(found.likely_files);
    out.suspect_commits = std::move(found.suspects);
    out.used_provider = provider;
    out.generated_at = now;
    return out;
}

}  // namespace qm::ai
