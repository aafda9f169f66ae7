/*
 * Builds the blame of a line range, a file's commit list, and a summary that combines both with
 * refs, status and changed lines. Records from the git layer are moved into the editor's own
 * records on the way out. The summary reads the refs first and unguarded, so a failure there ends
 * the call, then guards each later part separately, so a failed blame does not cost the history.
 */
#include "features/repo/editor/editor_context.hpp"

#include <algorithm>

#include "features/repo/editor/editor_diff.hpp"
#include "features/repo/editor/editor_paths.hpp"
#include "core/error/app_error.hpp"
#include "git/blame.hpp"
#include "git/editor_repo.hpp"
#include "git/log.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;

// The values are matched by position, so their order must follow the fields of IdeGitBlameLine.
// The path is copied because one path serves many lines; the strings are moved out, so the caller
// must be done with `line`.
IdeGitBlameLine blame_line(const std::string& rel_path, git::BlameLine&& line) {
    return {rel_path,
            line.line_number,
            std::move(line.commit_oid),
            std::move(line.commit_short_oid),
            std::move(line.author_name),
            std::move(line.author_email),
            line.timestamp,
            std::move(line.summary),
            std::move(line.content)};
}

IdeGitHistoryEntry history_entry(git::FileHistoryEntry&& e) {
    return {std::move(e.commit.oid),
            std::move(e.commit.short_oid),
            std::move(e.commit.summary),
            std::move(e.commit.author_name),
            std::move(e.commit.author_email),
            e.commit.timestamp,
            e.change_kind,
            std::move(e.old_path)};
}

std::vector<IdeGitDiffTarget> available_targets(git::EditorRefs& refs, const IdeGitDiffTarget& default_target) {
    // The default target leads the list, so the first entry is the one whose changes the summary
    // shows.
    std::vector<IdeGitDiffTarget> targets{default_target, {"worktree", "Worktree", std::nullopt},
                                          {"index", "Index", std::nullopt}};
    for (auto& name : refs.branches) targets.push_back({"branch", name, name});
    std::vector<std::string>& tags = refs.tags;
    // The size test matters: resizing a shorter list would pad it, turning 3 tags into 20 with 17
    // empty names.
    if (tags.size() > kContextMaxTags) tags.resize(kContextMaxTags);
    for (auto& name : tags) targets.push_back({"tag", name, name});
    return targets;
}

}  // namespace

IdeGitInlineBlame inline_blame_lines(const fs::path& repo, const std::string& rel_path,
                                     std::optional<std::uint32_t> start_line, std::optional<std::uint32_t> end_line,
                                     const std::optional<std::string>& revspec) {
    std::optional<std::string> rev;
    if (revspec) {
        std::string_view trimmed = utf8::trim_white_space(*revspec);
        if (!trimmed.empty()) rev = std::string(trimmed);
    }
    // The whole file is blamed and the range is picked out afterwards, so a narrow range does not
    // shorten this step.
    std::vector<git::BlameLine> blamed = git::blame_file(repo_path_text(repo), rel_path, rev);

    const std::uint32_t first = start_line && *start_line != 0 ? *start_line : 1;
    std::optional<std::uint32_t> last;
    if (end_line) last = std::max(*end_line, first);

    IdeGitInlineBlame result;
    result.repo_path = repo_path_text(repo);
    result.rel_path = rel_path;
    result.revspec = rev;
    result.start_line = start_line;
    result.end_line = end_line;
    for (auto& line : blamed) {
        if (line.line_number < first || (last && line.line_number > *last)) continue;
        // Testing before the push means exactly 500 matching lines leave `truncated` false; the
        // 501st sets it.
        if (result.lines.size() == kInlineBlameMaxLines) {
            result.truncated = true;
            break;
        }
        result.lines.push_back(blame_line(rel_path, std::move(line)));
    }
    return result;
}

IdeGitFileHistory editor_file_history(const fs::path& repo, const std::string& rel_path,
                                      std::optional<std::uint32_t> limit, bool follow_renames) {
    // A request for 500 becomes 200, and the answer's `limit` shows the value used, not the one
    // asked for.
    const std::uint32_t effective = limit ? std::min(*limit, kEditorHistoryMaxLimit) : kEditorHistoryDefaultLimit;
    IdeGitFileHistory result;
    result.repo_path = repo_path_text(repo);
    result.rel_path = rel_path;
    result.limit = effective;
    result.follow_renames = follow_renames;
    // The walk reads a limit of 0 as its own default, so a request for none walks nothing.
    if (effective > 0) {
        for (auto& entry : git::file_history_walk(repo_path_text(repo), rel_path, effective))
            result.entries.push_back(history_entry(std::move(entry)));
    }
    // A full list counts as truncated even if nothing older exists: a file with exactly 40 commits
    // sets this under a limit of 40.
    result.truncated = result.entries.size() >= effective;
    return result;
}

IdeGitEditorContext build_editor_context(const fs::path& repo_path, const std::string& rel_path,
                                         const std::optional<std::string>& /*content*/,
                                         std::optional<std::uint32_t> cursor_line) {
    const std::string repo = repo_path.native();
    IdeGitEditorContext ctx;
    ctx.repo_path = repo_path_text(repo_path);
    ctx.rel_path = rel_path;
    git::EditorRefs refs = git::editor_refs(repo);
    ctx.branch = std::move(refs.head.branch);
    ctx.upstream = std::move(refs.head.upstream);
    ctx.ahead = refs.head.ahead;
    ctx.behind = refs.head.behind;
    ctx.default_target = normalize_diff_target(std::nullopt);
    ctx.available_targets = available_targets(refs, ctx.default_target);

    // What follows is shown when it can be read; a failure only leaves its part empty.
    try {
        // Only AppError is swallowed here and below; any other exception still leaves the
        // function.
        ctx.file_status = editor_file_status(repo_path, rel_path);
    } catch (const AppError&) {
    }
    try {
        ctx.changed_lines = parse_diff_hunks(repo_path, rel_path, ctx.default_target);
    } catch (const AppError&) {
    }
    if (cursor_line) {
        try {
            // Start and end are the same line, so at most one record comes back; a cursor past the
            // end of the blamed file gives none and leaves `current_blame` unset.
            auto blame = inline_blame_lines(repo_path, rel_path, cursor_line, cursor_line, std::string("HEAD"));
            if (!blame.lines.empty()) ctx.current_blame = std::move(blame.lines.front());
        } catch (const AppError&) {
        }
    }
    try {
        ctx.history = editor_file_history(repo_path, rel_path, kContextHistoryLimit, true).entries;
    } catch (const AppError&) {
    }
    // The test reads `ctx` because the upstream was moved out of `refs` above.
    if (!ctx.upstream) ctx.notes.emplace_back(kNoUpstreamNote);
    return ctx;
}

}  // namespace qm::repo
