/*
 * Turns six editor Git calls into answers. Arguments are read from the call first, then handed by
 * value to a job that checks the repository and the path before the body starts. The Git work
 * itself is done by the editor's context, diff and hunk functions; what is settled here is which
 * values are required, which stay optional and when a target is normalised. Nothing is kept
 * between calls, so the checks run afresh each time.
 */
#include "features/repo/editor/commands/editor_commands.hpp"

#include <array>


#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/repo/editor/editor_context.hpp"
#include "features/repo/editor/editor_diff.hpp"
#include "features/repo/editor/editor_paths.hpp"
#include "features/repo/editor/hunk_actions.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;

// Runs `job` on the blocking pool with the checked repository folder and relative path, and
// waits for it; a job that ends in any other way than a result or an AppError fails with the
// command's join text.
template <class F>
auto editor_job(std::string_view command, std::string repo_path, std::string rel_path, F job) {
    // The closure owns the strings and the body, because the job runs on the pool and should
    // borrow nothing from the command's locals.
    return call::named_blocking_job(command, [repo_path = std::move(repo_path), rel_path = std::move(rel_path),
                                                  job = std::move(job)]() mutable {
        // The folder check has to come first: the path check walks beneath the canonical folder it
        // returns. Both touch the disk, so they belong inside the job, and an AppError from either
        // ends it before the body runs.
        fs::path repo = ensure_git_worktree(repo_path);
        std::string rel = validate_rel_path(repo, rel_path);
        return job(repo, rel);
    });
}

}  // namespace

call::Answer ide_git_editor_context(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto content = args.opt_content("content");
    auto cursor_line = args.opt<std::uint32_t>("cursorLine");
    return call::record_answer(editor_job("ide_git_editor_context", std::move(repo_path), std::move(rel_path),
                                         [content = std::move(content), cursor_line](const fs::path& repo,
                                                                                     const std::string& rel) {
                                             return build_editor_context(repo, rel, content, cursor_line);
                                         }));
}

call::Answer ide_git_diff_for_target(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto target = args.req<IdeGitDiffTarget>("target");
    auto context_lines = args.opt<std::uint32_t>("contextLines");
    return call::record_answer(editor_job("ide_git_diff_for_target", std::move(repo_path), std::move(rel_path),
                                         [target = std::move(target), context_lines](const fs::path& repo,
                                                                                     const std::string& rel) {
                                             // Normalising must precede the diff, which compares
                                             // kinds exactly: " Index " left as it is would match
                                             // neither "worktree" nor "index" and would be
                                             // compared by revision instead.
                                             return git_diff_for_target(repo, rel, normalize_diff_target(target),
                                                                        context_lines);
                                         }));
}

call::Answer ide_git_changed_lines(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto target = args.opt<IdeGitDiffTarget>("target");
    return call::record_answer(editor_job("ide_git_changed_lines", std::move(repo_path), std::move(rel_path),
                                         [target = std::move(target)](const fs::path& repo, const std::string& rel) {
                                             // An absent target becomes HEAD here, so staged and
                                             // unstaged changes are reported together.
                                             return parse_diff_hunks(repo, rel, normalize_diff_target(target));
                                         }));
}

call::Answer ide_git_apply_hunk_action(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto action = args.req<std::string>("action");
    auto hunk = args.req<IdeGitHunkSelection>("hunk");
    auto target = args.opt<IdeGitDiffTarget>("target");
    return call::record_answer(editor_job(
        "ide_git_apply_hunk_action", std::move(repo_path), std::move(rel_path),
        [action = std::move(action), hunk = std::move(hunk), target = std::move(target)](const fs::path& repo,
                                                                                          const std::string& rel) {
            // The target gets the same normalisation as in the two diff commands, so it names the
            // same comparison when a hunk is acted on as when it was listed.
            return apply_hunk_action(repo, rel, action, hunk, normalize_diff_target(target));
        }));
}

call::Answer ide_git_inline_blame(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto start_line = args.opt<std::uint32_t>("startLine");
    auto end_line = args.opt<std::uint32_t>("endLine");
    auto revspec = args.opt_ref_name("revspec");
    return call::record_answer(editor_job("ide_git_inline_blame", std::move(repo_path), std::move(rel_path),
                                         [start_line, end_line, revspec = std::move(revspec)](const fs::path& repo,
                                                                                              const std::string& rel) {
                                             return inline_blame_lines(repo, rel, start_line, end_line, revspec);
                                         }));
}

call::Answer ide_git_editor_file_history(call::Call& call) {
    call::Args args(call);
    auto repo_path = args.repo("repoPath");
    auto rel_path = args.path("relPath");
    auto limit = args.opt<std::uint32_t>("limit");
    // This default is settled here because the history function takes a plain bool; `limit` stays
    // optional so that function can tell none (40 entries) from an explicit 0.
    auto follow_renames = args.opt<bool>("followRenames").value_or(true);
    return call::record_answer(editor_job("ide_git_editor_file_history", std::move(repo_path), std::move(rel_path),
                                         [limit, follow_renames](const fs::path& repo, const std::string& rel) {
                                             return editor_file_history(repo, rel, limit, follow_renames);
                                         }));
}

}  // namespace qm::repo
