/*
 * Connects the front end's workspace calls to the functions that do the work on files, search,
 * tasks, git staging, local history and trust. A command reads its arguments on entry, moves them
 * into a lambda and returns the answer of one blocking job, so no argument is read once the job is
 * running. Most go through on_root, which resolves the repository root before the body sees it.
 * Two build their job directly: reading a snapshot, which has no repository, and searching, which
 * tests its query first. Limits the caller leaves out stay empty optionals for the called function
 * to settle.
 */
#include "features/ide/commands/workspace_commands.hpp"

#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ide/commands/root_job.hpp"
#include "core/error/app_error.hpp"
#include "features/ide/diagnostics.hpp"
#include "features/ide/file_ops.hpp"
#include "features/ide/git_staging.hpp"
#include "features/ide/language_tools.hpp"
#include "features/ide/local_history.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/replace.hpp"
#include "features/ide/search.hpp"
#include "features/ide/tasks.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/workspace_state.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// The arguments both replace commands read, in their order.
struct ReplaceArgs {
    std::string query;
    std::string replacement;
    // The false is only a starting value: `caseSensitive` is a required key, so read_replace_args
    // overwrites it or fails.
    bool case_sensitive = false;
    std::optional<std::uint32_t> max_results;
};

// Shared by the preview and the apply so that both take the same keys with the same rules; a key
// added for one belongs here only if the other needs it too.
ReplaceArgs read_replace_args(const call::Args& args) {
    ReplaceArgs out;
    out.query = args.req<std::string>("query");
    out.replacement = args.req<std::string>("replacement");
    out.case_sensitive = args.req<bool>("caseSensitive");
    out.max_results = args.opt<std::uint32_t>("maxResults");
    return out;
}

// The common body of stage, unstage and discard, which differ only in the action and in the name
// used for the job's errors. The name is a string_view, and the callers pass literals, which
// outlive any job.
call::Answer git_file_action(call::Call& call, std::string_view command, GitFileAction action) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    return on_root(command, std::move(repo), [rel = std::move(rel), action](const fs::path& root) {
        return ide_git_file_action(root, rel, action);
    });
}

}  // namespace

call::Answer ide_workspace_state(call::Call& call) {
    auto repo = call::Args(call).path("repoPath");
    return on_root("ide_workspace_state", std::move(repo), [](const fs::path& root) { return workspace_state(root); });
}

call::Answer ide_project_trust_status(call::Call& call) {
    auto repo = call::Args(call).path("repoPath");
    return on_root("ide_project_trust_status", std::move(repo),
                   [](const fs::path& root) { return load_ide_trust_record(root); });
}

call::Answer ide_set_read_write_trust(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto trusted = args.req<bool>("trusted");
    // No trust check stands before this call: it is the one that records the decision, so
    // requiring trust here would keep a first grant from ever being made.
    return on_root("ide_set_read_write_trust", std::move(repo),
                   [trusted](const fs::path& root) { return set_ide_trust(root, trusted); });
}

call::Answer ide_git_stage_file(call::Call& call) { return git_file_action(call, "ide_git_stage_file", GitFileAction::Stage); }

call::Answer ide_git_unstage_file(call::Call& call) {
    return git_file_action(call, "ide_git_unstage_file", GitFileAction::Unstage);
}

call::Answer ide_git_discard_file(call::Call& call) {
    return git_file_action(call, "ide_git_discard_file", GitFileAction::Discard);
}

call::Answer ide_file_snapshot(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    auto content = args.content("content");
    return on_root("ide_file_snapshot", std::move(repo),
                   [rel = std::move(rel), content = std::move(content)](const fs::path& root) {
                       // The path gate runs before anything is stored, and the snapshot is filed
                       // under the path it returns, not under the caller's spelling.
                       ResolvedRepoPath path = ide_resolve_repo_path(root, rel);
                       return write_local_history_snapshot(ide_local_history_dir(), root, path.rel_path, content);
                   });
}

call::Answer ide_local_history_list(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    return on_root("ide_local_history_list", std::move(repo), [rel = std::move(rel)](const fs::path& root) {
        // Resolved the same way as in ide_file_snapshot. Both must use the gate's `rel_path`, or
        // the list could look under a different name from the one the snapshot was written with.
        ResolvedRepoPath path = ide_resolve_repo_path(root, rel);
        return list_local_history_snapshots(ide_local_history_dir(), root, path.rel_path);
    });
}

// A snapshot is found by its id in the local history folder alone. With no `repoPath` to resolve,
// on_root does not fit, and the job is built here.
call::Answer ide_local_history_read(call::Call& call) {
    auto id = call::Args(call).req<std::string>("snapshotId");
    return call::record_answer(call::named_blocking_job("ide_local_history_read", [id = std::move(id)] {
        return read_local_history_snapshot(ide_local_history_dir(), id);
    }));
}

call::Answer ide_create_file(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    auto content = args.opt_content("content");
    // Replacing an existing file has to be asked for: an absent key means false.
    auto overwrite = args.opt<bool>("overwrite").value_or(false);
    return on_root("ide_create_file", std::move(repo),
                   [rel = std::move(rel), content = std::move(content), overwrite](const fs::path& root) {
                       // Calls the overload that takes the root and the plain values, not this
                       // command again; the parameter lists tell the two apart. The directory,
                       // copy, move and delete commands below do the same.
                       return ide::ide_create_file(root, rel, content, overwrite);
                   });
}

call::Answer ide_create_directory(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    return on_root("ide_create_directory", std::move(repo),
                   [rel = std::move(rel)](const fs::path& root) { return ide::ide_create_directory(root, rel); });
}

call::Answer ide_copy_file(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto from = args.path("fromRelPath");
    auto to = args.path("toRelPath");
    auto overwrite = args.opt<bool>("overwrite").value_or(false);
    return on_root("ide_copy_file", std::move(repo),
                   [from = std::move(from), to = std::move(to), overwrite](const fs::path& root) {
                       // Both paths are plain strings, so the compiler would not notice if they
                       // were swapped: source first, then destination.
                       return ide::ide_copy_file(root, from, to, overwrite);
                   });
}

// Unlike the copy, a move reads no `overwrite` key, so a caller has no way to ask for one here.
call::Answer ide_move_path(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto from = args.path("fromRelPath");
    auto to = args.path("toRelPath");
    return on_root("ide_move_path", std::move(repo), [from = std::move(from), to = std::move(to)](const fs::path& root) {
        return ide::ide_move_path(root, from, to);
    });
}

call::Answer ide_delete_path(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto rel = args.path("relPath");
    return on_root("ide_delete_path", std::move(repo),
                   [rel = std::move(rel)](const fs::path& root) { return ide::ide_delete_path(root, rel); });
}

call::Answer ide_search(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto query = args.req<std::string>("query");
    auto case_sensitive = args.req<bool>("caseSensitive");
    auto max_results = args.opt<std::uint32_t>("maxResults");
    // Not sent through on_root, because that resolves the root before the body runs, and a bad
    // repository path would then be reported ahead of an empty query.
    return call::record_answer(call::named_blocking_job(
        "ide_search", [repo = std::move(repo), query = std::move(query), case_sensitive, max_results] {
            // An empty query is refused before the repository is even looked at.
            if (query.empty()) throw AppError::invalid("search query is required");
            // Only a query of length zero is stopped above; one made of blanks, such as a single
            // space, reaches the search as it is.
            return search_workspace(ide_resolve_repo_root(repo), query, case_sensitive, max_results);
        }));
}

call::Answer ide_replace_preview(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    ReplaceArgs replace = read_replace_args(args);
    return on_root("ide_replace_preview", std::move(repo), [replace = std::move(replace)](const fs::path& root) {
        return search_replace_preview(root, replace.query, replace.replacement, replace.case_sensitive,
                                      replace.max_results);
    });
}

call::Answer ide_replace_apply(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    ReplaceArgs replace = read_replace_args(args);
    // Read after the shared arguments and kept apart from them, since the preview has no count to
    // compare with.
    auto expected = args.opt<std::uint32_t>("expectedMatches");
    return on_root("ide_replace_apply", std::move(repo), [replace = std::move(replace), expected](const fs::path& root) {
        return apply_search_replace(root, replace.query, replace.replacement, replace.case_sensitive,
                                    replace.max_results, expected);
    });
}

call::Answer ide_detect_tasks(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto max_tasks = args.opt<std::uint32_t>("maxTasks");
    return on_root("ide_detect_tasks", std::move(repo),
                   [max_tasks](const fs::path& root) { return detect_ide_tasks(root, max_tasks); });
}

call::Answer ide_run_task(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    // The caller names a task by id and never sends a command line; turning the id into something
    // to run is left to run_ide_task.
    auto task_id = args.req<std::string>("taskId");
    // Whole seconds in 64 bits. When absent, the empty optional is passed on instead of a number
    // chosen here.
    auto timeout = args.opt<std::uint64_t>("timeoutSecs");
    return on_root("ide_run_task", std::move(repo), [task_id = std::move(task_id), timeout](const fs::path& root) {
        return run_ide_task(root, task_id, timeout);
    });
}

call::Answer ide_language_tool_status(call::Call& call) {
    auto repo = call::Args(call).path("repoPath");
    return on_root("ide_language_tool_status", std::move(repo),
                   [](const fs::path& root) { return collect_language_tool_status(root); });
}

call::Answer ide_project_diagnostics(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    // Absent and 0 stay distinct: the first arrives as an empty optional, the second as a limit of
    // 0.
    auto max = args.opt<std::uint32_t>("maxDiagnostics");
    return on_root("ide_project_diagnostics", std::move(repo),
                   [max](const fs::path& root) { return collect_project_diagnostics(root, max); });
}

}  // namespace qm::ide
