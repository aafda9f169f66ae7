#include "features/repo/editor/editor_diff.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "git/diff.hpp"
#include "git/runner.hpp"

namespace qm::repo {
namespace {

// The longest prefix of valid UTF-8 `text` of at most `max` bytes that ends at a character
// boundary.
std::string cut_at_boundary(std::string text, std::size_t max, bool* cut = nullptr) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    if (cut) *cut = true;
    return text;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The parts of a line split at runs of white space.
std::vector<std::string_view> split_white_space(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size()) {
            std::size_t ws = utf8::white_space_at(line, i);
            if (ws == 0) break;
            i += ws;
        }
        std::size_t start = i;
        while (i < line.size() && utf8::white_space_at(line, i) == 0) {
            auto cp = utf8::decode_at(line, i);
            i += cp ? cp->length : 1;
        }
        if (i > start) parts.push_back(line.substr(start, i - start));
    }
    return parts;
}

bool starts_hunk_body_end(std::string_view line) { return line.size() > 2 && line.starts_with("@@ "); }

}  // namespace

std::map<std::string, std::optional<std::string>> editor_git_env() {
    // A diff of the working tree must not take the index lock to refresh its stat cache (the
    // user's own git would fail on "index.lock exists"), as for every other git child.
    // Its words are shown and read in English, whatever the user's language.
    std::map<std::string, std::optional<std::string>> env = process::english_messages_env();
    // The hunks have the context asked for (git's three lines by default): a user's
    // GIT_DIFF_OPTS, meant for the diffs shown in a terminal, overrides even an explicit -U, and
    // the hunks staged and discarded back must be the ones the window showed.
    env.insert({{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"},
                {"GIT_DIFF_OPTS", std::nullopt}});
    return env;
}

std::optional<HunkRange> parse_hunk_range(std::string_view text) {
    std::size_t comma = text.find(',');
    auto start = parse_u32(text.substr(0, comma));
    if (!start) return std::nullopt;
    if (comma == std::string_view::npos) return HunkRange{*start, 1};
    auto count = parse_u32(text.substr(comma + 1));
    if (!count) return std::nullopt;
    return HunkRange{*start, *count};
}

std::optional<std::pair<HunkRange, HunkRange>> parse_hunk_header(std::string_view line) {
    if (!starts_hunk_body_end(line)) return std::nullopt;
    auto parts = split_white_space(line);
    if (parts.size() < 3 || !parts[1].starts_with('-') || !parts[2].starts_with('+')) return std::nullopt;
    auto old_range = parse_hunk_range(parts[1].substr(1));
    auto new_range = parse_hunk_range(parts[2].substr(1));
    if (!old_range || !new_range) return std::nullopt;
    return std::pair{*old_range, *new_range};
}

bool diff_is_binary(std::string_view diff) {
    return diff.find("Binary files ") != std::string_view::npos || diff.find("GIT binary patch") != std::string_view::npos;
}

IdeGitTargetDiff git_diff_for_target(const std::filesystem::path& repo, const std::string& rel_path,
                                     const IdeGitDiffTarget& target, std::optional<std::uint32_t> context_lines) {
    std::vector<std::string> args{"diff"};
    if (context_lines) args.push_back(fmt::format("-U{}", std::min(*context_lines, kEditorMaxContextLines)));
    // The hunks are applied back to the file (hunk staging and discarding), so they must be of its
    // real bytes: no external diff program and no text conversion the user configured for viewing.
    args.push_back("--no-ext-diff");
    args.push_back("--no-textconv");
    args.push_back("--no-color");
    if (target.kind == "worktree") {
        // nothing: the working tree against the index
    } else if (target.kind == "index") {
        args.push_back("--cached");
    } else {
        std::string revspec = target.revspec.value_or("HEAD");
        // Before "--" Git reads a leading "-" as an option ("--output=<file>" would write a file).
        if (!revspec.empty() && revspec.front() == '-')
            throw AppError::invalid(fmt::format("revision must not start with '-': {}", revspec));
        args.push_back(std::move(revspec));
    }
    args.push_back("--");
    args.push_back(rel_path);
    // A tree against the index or the work tree: git reads the ignore files first, and the
    // revision named in every place a reference may stand; it would wait on a named pipe there.
    git::refuse_waiting_run(repo.string(), args);

    process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.env = editor_git_env();
    cmd.cwd = repo;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    // git reads the work tree's side by its name: what it shows of it must be what the path gate
    // reads there, else a folder swapped for a link showed (and a hunk staged) what the link names.
    if (target.kind != "index" && run->exit_code == 0 && !git::patch_shows_judged_worktree(repo.string(), run->out))
        throw AppError::other(fmt::format("'{}' changed in the work tree while it was compared: try again", rel_path));

    IdeGitTargetDiff result;
    result.repo_path = utf8::lossy(repo.native());
    result.rel_path = rel_path;
    result.target = target;
    result.diff = cut_at_boundary(utf8::lossy(run->out), kEditorDiffMaxBytes, &result.truncated);
    result.stderr = cut_at_boundary(utf8::lossy(run->err), kEditorStderrMaxBytes);
    result.binary = diff_is_binary(result.diff);
    if (run->exit_code) result.exit_code = *run->exit_code;
    return result;
}

IdeGitChangedLines parse_diff_text(const std::string& rel_path, std::string_view diff) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < diff.size()) {
        std::size_t nl = diff.find('\n', start);
        std::string_view line = diff.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    IdeGitChangedLines result;
    std::size_t i = 0;
    while (i < lines.size()) {
        auto ranges = parse_hunk_header(lines[i]);
        if (!ranges) {
            ++i;
            continue;
        }
        const auto [old_range, new_range] = *ranges;
        IdeGitDiffHunk hunk;
        hunk.id = fmt::format("{}:{}:{}", rel_path, new_range.start, old_range.start);
        hunk.header = std::string(lines[i]);
        hunk.old_start_line = old_range.start;
        hunk.old_line_count = old_range.count;
        hunk.new_start_line = new_range.start;
        hunk.new_line_count = new_range.count;
        hunk.patch = hunk.header + "\n";

        const std::size_t first_line = result.lines.size();
        std::uint32_t n = new_range.start;
        std::uint32_t o = old_range.start;
        std::vector<std::size_t> added;  // indices into result.lines of this hunk's added lines
        ++i;
        for (; i < lines.size() && !starts_hunk_body_end(lines[i]); ++i) {
            std::string_view line = lines[i];
            hunk.patch += line;
            hunk.patch += '\n';
            if (line.starts_with('+') && !line.starts_with("+++")) {
                added.push_back(result.lines.size());
                result.lines.push_back({"added", n, n, std::nullopt, std::nullopt, hunk.id});
                ++hunk.additions;
                ++n;
            } else if (line.starts_with('-') && !line.starts_with("---")) {
                std::uint32_t at = n == 0 ? 1 : n;
                result.lines.push_back({"deleted", at, at, o, o, hunk.id});
                ++hunk.deletions;
                ++o;
            } else if (line.starts_with(' ')) {
                ++n;
                ++o;
            }
        }
        if (result.lines.size() > first_line) {
            auto [lo, hi] = std::minmax_element(
                result.lines.begin() + static_cast<std::ptrdiff_t>(first_line), result.lines.end(),
                [](const IdeGitChangedRange& a, const IdeGitChangedRange& b) { return a.start_line < b.start_line; });
            hunk.start_line = lo->start_line;
            hunk.end_line = hi->start_line;
        } else {
            hunk.start_line = hunk.end_line = hunk.new_start_line;
        }
        // An added line that stands in for a deleted one is a modification of it.
        for (std::size_t k = 0; k < added.size() && k < hunk.deletions; ++k) result.lines[added[k]].kind = "modified";
        result.additions += hunk.additions;
        result.deletions += hunk.deletions;
        result.hunks.push_back(std::move(hunk));
    }
    return result;
}

IdeGitChangedLines parse_diff_hunks(const std::filesystem::path& repo, const std::string& rel_path,
                                    const IdeGitDiffTarget& target) {
    IdeGitTargetDiff diff = git_diff_for_target(repo, rel_path, target, 3);
    IdeGitChangedLines result = parse_diff_text(rel_path, diff.diff);
    result.repo_path = std::move(diff.repo_path);
    result.rel_path = rel_path;
    result.target = target;
    result.binary = diff_is_binary(diff.diff);
    result.truncated = diff.truncated;
    return result;
}

}  // namespace qm::repo
