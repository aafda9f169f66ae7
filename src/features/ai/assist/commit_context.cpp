#include "features/ai/assist/commit_context.hpp"

#include <exception>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "git/diff.hpp"
#include "git/file_status.hpp"
#include "git/log.hpp"
#include "git/runner.hpp"

namespace qm::ai {

StagedContext staged_diff_for_commit(const std::string& repo_path) {
    const git::FileStatusGroups groups = git::repo_file_statuses(repo_path);
    StagedContext context;
    for (const git::FileEntry& entry : groups.staged) {
        context.paths.push_back(entry.path);
        // The budget is checked before each file, so the text may pass it by one header and one
        // truncation mark.
        if (context.diff.size() >= kPromptDiffBudget) continue;
        std::string file_diff;
        try {
            file_diff = git::repo_file_diff(repo_path, entry.path, /*staged=*/true, git::PathMatch::literal);
        } catch (const std::exception&) {
            continue;  // one unreadable file costs only its own diff
        }
        context.diff += fmt::format("--- {} ---\n", entry.path);
        const std::size_t room = context.diff.size() >= kPromptDiffBudget ? 0 : kPromptDiffBudget - context.diff.size();
        if (file_diff.size() > room) {
            context.diff += truncate_for_prompt(file_diff, room);
        } else {
            context.diff += file_diff;
            context.diff += '\n';
        }
    }
    return context;
}

std::vector<std::string> recent_contributors_block(const std::string& repo_path, std::uint32_t commits) {
    std::vector<std::string> entries;
    std::vector<git::CommitInfo> log;
    try {
        log = git::repo_commit_log(repo_path, commits);
    } catch (const std::exception&) {
        return entries;
    }
    std::unordered_set<std::string> seen;
    for (const git::CommitInfo& commit : log) {
        std::string entry = fmt::format("{} <{}>", commit.author_name, commit.author_email);
        if (!seen.insert(entry).second) continue;
        entries.push_back(std::move(entry));
        if (entries.size() == kContributorLimit) break;
    }
    return entries;
}

namespace {

constexpr std::size_t kCommitDiffContextLines = 2;

std::string git_failure_text(const git::GitOutput& output) {
    std::string_view text = trim_text(output.stderr);
    if (text.starts_with("fatal: ")) text.remove_prefix(7);
    if (text.starts_with("error: ")) text.remove_prefix(7);
    if (text.empty()) return fmt::format("{} failed", output.command);
    return std::string(text);
}

bool git_ok(const git::GitOutput& output) { return output.exit_code && *output.exit_code == 0; }

bool git_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first paragraph of a message on one line: leading line breaks skipped, the paragraph ends
// at a line that is empty or only blanks, a white-space run holding a line break becomes one
// blank, other runs stay, trailing white space goes.
std::string message_summary(std::string_view message) {
    std::string summary;
    std::optional<std::size_t> space;
    bool space_has_newline = false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\n') {
            std::size_t next = i + 1;
            while (next < message.size() && git_space(message[next]) && message[next] != '\n') ++next;
            if (next >= message.size() || message[next] == '\n') break;
        }
        if (git_space(c)) {
            if (!space) {
                space = i;
                space_has_newline = false;
            }
            space_has_newline |= c == '\n';
        } else {
            if (space) {
                if (space_has_newline)
                    summary += ' ';
                else
                    summary.append(message.substr(*space, i - *space));
                space.reset();
            }
            summary += c;
        }
    }
    return summary;
}

struct RawCommit {
    std::optional<std::string> first_parent;
    std::string message;  // leading line breaks removed
};

RawCommit parse_raw_commit(std::string_view raw) {
    RawCommit commit;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const auto nl = raw.find('\n', pos);
        const std::string_view line = raw.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? raw.size() : nl + 1;
        if (line.empty()) break;  // the blank line before the message
        if (!commit.first_parent && line.starts_with("parent ")) commit.first_parent = std::string(line.substr(7));
    }
    std::string_view message = raw.substr(pos);
    while (message.starts_with('\n')) message.remove_prefix(1);
    commit.message = std::string(message);
    return commit;
}

// The hunk lines of `git diff` output in the prompt rendering: file headers, hunk headers and
// binary notices dropped; a "\ No newline at end of file" marker dropped with the line end Git
// printed before it, so the line keeps its content as stored. Lines stop being added once the
// text holds `limit` bytes.
std::string render_hunk_lines(std::string_view patch, std::size_t limit) {
    std::string text;
    long old_left = 0;
    long new_left = 0;
    bool last_appended = false;
    std::size_t pos = 0;
    while (pos < patch.size()) {
        const auto nl = patch.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? patch.size() : nl + 1;
        const std::string_view line = patch.substr(pos, end - pos);
        pos = end;
        if (line.starts_with('\\')) {
            if (last_appended && text.ends_with('\n')) text.pop_back();
            last_appended = false;
            continue;
        }
        if (old_left <= 0 && new_left <= 0) {
            last_appended = false;
            if (!line.starts_with("@@ -")) continue;  // a file header line
            // "@@ -a[,b] +c[,d] @@": a missing count is 1.
            auto count_after = [&](char sign) -> long {
                const auto at = line.find(std::string(" ") + sign);
                if (at == std::string_view::npos) return 0;
                std::size_t i = at + 2;
                while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
                if (i >= line.size() || line[i] != ',') return 1;
                long n = 0;
                for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) n = n * 10 + (line[i] - '0');
                return n;
            };
            old_left = count_after('-');
            new_left = count_after('+');
            continue;
        }
        const char origin = line.empty() ? ' ' : line[0];
        if (origin == '-')
            --old_left;
        else if (origin == '+')
            --new_left;
        else {
            --old_left;
            --new_left;
        }
        if (text.size() >= limit) {
            last_appended = false;
            continue;
        }
        text += line;
        if (!line.ends_with('\n')) text += '\n';
        last_appended = true;
    }
    return text;
}

}  // namespace

CommitContext commit_diff_for_oid(const std::string& repo_path, const std::string& revision) {
    // Opening the repository first gives its own error for a path that holds none.
    (void)git::repo_commit_log(repo_path, 0);

    const std::string rev(trim_text(revision));
    const git::GitOutput resolved = git::run_git(repo_path, {"rev-parse", "--verify", "--end-of-options", rev});
    if (!git_ok(resolved))
        throw AppError::invalid(fmt::format("could not resolve oid '{}': {}", rev, git_failure_text(resolved)));
    const std::string object(trim_text(resolved.stdout));

    const git::GitOutput peeled =
        git::run_git(repo_path, {"rev-parse", "--verify", "--end-of-options", object + "^{commit}"});
    if (!git_ok(peeled)) throw AppError::git(git_failure_text(peeled));
    const std::string oid(trim_text(peeled.stdout));

    const git::GitOutput raw = git::run_git(repo_path, {"cat-file", "commit", oid});
    if (!git_ok(raw)) throw AppError::git(git_failure_text(raw));
    const RawCommit commit = parse_raw_commit(raw.stdout);

    CommitContext context;
    context.subject = message_summary(commit.message);
    if (commit.message.starts_with(context.subject)) {
        std::string_view rest = std::string_view(commit.message).substr(context.subject.size());
        // Leading white space goes; the rest stays as written.
        const std::string_view trimmed = trim_text(rest);
        context.body = trimmed.empty() ? std::string() : std::string(rest.substr(trimmed.data() - rest.data()));
    } else {
        context.body = commit.message;
    }

    if (commit.first_parent) {
        const git::GitOutput diff = git::run_git(
            repo_path, {"diff", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames",
                        fmt::format("--unified={}", kCommitDiffContextLines), "--end-of-options", *commit.first_parent,
                        oid});
        if (git_ok(diff)) context.diff = render_hunk_lines(diff.stdout, kPromptDiffBudget);
    }
    return context;
}

}  // namespace qm::ai
