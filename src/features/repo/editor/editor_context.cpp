#include "features/repo/editor/editor_context.hpp"

#include <algorithm>

#include "features/repo/editor/editor_diff.hpp"
#include "features/repo/editor/editor_paths.hpp"
#include "core/error/app_error.hpp"
#include "git/blame.hpp"
#include "git/libgit2.hpp"
#include "git/log.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git_editor {
namespace {
namespace fs = std::filesystem;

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

struct BranchFacts {
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
};

BranchFacts branch_facts(git_repository* repo) {
    BranchFacts facts;
    git::Reference head;
    if (git_repository_head(git::out(head), repo) < 0) {
        git_error_clear();  // an unborn branch: nothing to tell
        return facts;
    }
    facts.branch = git::utf8_text(git_reference_shorthand(head.get()));
    if (!facts.branch) return facts;

    git::Reference local;
    if (git_branch_lookup(git::out(local), repo, facts.branch->c_str(), GIT_BRANCH_LOCAL) < 0) {
        git_error_clear();  // a detached HEAD ("HEAD") has no local branch
        return facts;
    }
    git::Reference upstream;
    if (git_branch_upstream(git::out(upstream), local.get()) < 0) {
        git_error_clear();
        return facts;
    }
    const char* upstream_name = nullptr;
    if (git_branch_name(&upstream_name, upstream.get()) == 0) facts.upstream = git::utf8_text(upstream_name);
    git_error_clear();

    const git_oid* local_oid = git_reference_target(local.get());
    const git_oid* upstream_oid = git_reference_target(upstream.get());
    if (local_oid && upstream_oid) {
        size_t ahead = 0, behind = 0;
        git::check(git_graph_ahead_behind(&ahead, &behind, repo, local_oid, upstream_oid));
        facts.ahead = static_cast<std::uint32_t>(ahead);
        facts.behind = static_cast<std::uint32_t>(behind);
    }
    return facts;
}

std::vector<IdeGitDiffTarget> available_targets(git_repository* repo, const IdeGitDiffTarget& default_target) {
    std::vector<IdeGitDiffTarget> targets{default_target, {"worktree", "Worktree", std::nullopt},
                                          {"index", "Index", std::nullopt}};
    git::BranchIterator it;
    git::check(git_branch_iterator_new(git::out(it), repo, GIT_BRANCH_LOCAL));
    for (;;) {
        git::Reference ref;
        git_branch_t type{};
        int rc = git_branch_next(git::out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        const char* name = nullptr;
        git::check(git_branch_name(&name, ref.get()));
        if (auto text = git::utf8_text(name)) targets.push_back({"branch", *text, *text});
    }
    git::StrArray tags;
    git::check(git_tag_list(tags.get(), repo));
    std::size_t taken = 0;
    for (std::size_t i = 0; i < tags.array.count && taken < kContextMaxTags; ++i) {
        auto text = git::utf8_text(tags.array.strings[i]);
        if (!text) continue;
        targets.push_back({"tag", *text, *text});
        ++taken;
    }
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
    result.truncated = result.entries.size() >= effective;
    return result;
}

IdeGitEditorContext build_editor_context(const fs::path& repo_path, const std::string& rel_path,
                                         const std::optional<std::string>& /*content*/,
                                         std::optional<std::uint32_t> cursor_line) {
    git::ensure_libgit2();
    git::Repository repo;
    git::check(git_repository_open(git::out(repo), repo_path.c_str()));

    IdeGitEditorContext ctx;
    ctx.repo_path = repo_path_text(repo_path);
    ctx.rel_path = rel_path;
    BranchFacts facts = branch_facts(repo.get());
    ctx.branch = std::move(facts.branch);
    ctx.upstream = std::move(facts.upstream);
    ctx.ahead = facts.ahead;
    ctx.behind = facts.behind;
    ctx.default_target = normalize_diff_target(std::nullopt);
    ctx.available_targets = available_targets(repo.get(), ctx.default_target);
    repo.reset();

    // What follows is shown when it can be read; a failure only leaves its part empty.
    try {
        ctx.file_status = editor_file_status(repo_path, rel_path);
    } catch (const AppError&) {
    }
    try {
        ctx.changed_lines = parse_diff_hunks(repo_path, rel_path, ctx.default_target);
    } catch (const AppError&) {
    }
    if (cursor_line) {
        try {
            auto blame = inline_blame_lines(repo_path, rel_path, cursor_line, cursor_line, std::string("HEAD"));
            if (!blame.lines.empty()) ctx.current_blame = std::move(blame.lines.front());
        } catch (const AppError&) {
        }
    }
    try {
        ctx.history = editor_file_history(repo_path, rel_path, kContextHistoryLimit, true).entries;
    } catch (const AppError&) {
    }
    if (!ctx.upstream) ctx.notes.emplace_back(kNoUpstreamNote);
    return ctx;
}

}  // namespace qm::git_editor
