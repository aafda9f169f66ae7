/*
 * Binds the suite commands to the store, file and snapshot functions. Arguments are read and
 * path-checked before the job starts, and the job's lambda, which owns its inputs by value, does
 * the work inside answer_job. Readers of a single store field go through read_field, which takes a
 * new productivity_suite_snapshot for each call, while changes to the store are left to the suite_
 * functions. No state is kept here between commands, so whatever one command leaves for another
 * has to pass through the files behind those functions.
 */
#include "features/productivity/commands/suite_commands.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/productivity/annotations.hpp"
#include "features/productivity/drag_out.hpp"
#include "features/productivity/outline.hpp"
#include "features/productivity/repo_archive.hpp"
#include "features/productivity/shared_snapshot.hpp"
#include "features/productivity/smart_files.hpp"
#include "features/productivity/stickies.hpp"
#include "features/productivity/suite_store.hpp"

namespace qm::productivity::commands {
namespace pr = qm::productivity;
using call::answer_job;
namespace {

// A reader: one field of the store's snapshot.
template <class F>
call::Answer read_field(F field) {
    // The snapshot is taken inside the job, not while the command is being set up. field returns
    // its list by value, so the answer does not depend on how long the snapshot lives.
    return answer_job([field] { return field(pr::productivity_suite_snapshot()); });
}

}  // namespace

call::Answer sticky_list(call::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.stickies; });
}

call::Answer sticky_for_repo(call::Call& call) {
    return answer_job([repo = call::Args(call).abs_path("repo")] {
        std::vector<pr::Sticky> out;
        // The snapshot belongs to this job, so matching stickies are moved out of it instead of
        // copied. Paths are compared as text: another spelling of the same folder does not match.
        for (pr::Sticky& s : pr::productivity_suite_snapshot().stickies)
            if (s.repo_path == repo) out.push_back(std::move(s));
        return out;
    });
}

call::Answer sticky_upsert(call::Call& call) {
    const call::Args args(call);
    auto sticky = args.req<pr::Sticky>("sticky");
    // Has to come before the move below, as it works on sticky in place. The optional form lets a
    // sticky without a repository pass.
    args.opt_abs_path_in("sticky", sticky.repo_path);
    return answer_job([s = std::move(sticky)] { return pr::suite_sticky_upsert(s); });
}

call::Answer sticky_remove(call::Call& call) {
    return answer_job([id = call::Args(call).req<std::string>("id")] { pr::suite_sticky_remove(id); });
}

call::Answer touch_bar_get(call::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.touch_bar_items; });
}

call::Answer touch_bar_set(call::Call& call) {
    return answer_job([items = call::Args(call).req<std::vector<std::string>>("items")] {
        return pr::suite_touch_bar_set(items);
    });
}

call::Answer stream_deck_list(call::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.stream_deck_buttons; });
}

call::Answer stream_deck_upsert(call::Call& call) {
    return answer_job(
        [b = call::Args(call).req<pr::StreamDeckButton>("button")] { return pr::suite_button_upsert(b); });
}

call::Answer stream_deck_remove(call::Call& call) {
    return answer_job([id = call::Args(call).req<std::string>("id")] { pr::suite_button_remove(id); });
}

call::Answer stream_deck_export(call::Call&) {
    return answer_job([] {
        std::string text;
        // A button that cannot be written as JSON raises WriteError, which is turned into the
        // application's own Json error here.
        try {
            text = records::to_json(pr::productivity_suite_snapshot().stream_deck_buttons, {.pretty = true});
        } catch (const records::WriteError& e) {
            throw AppError::json(e.what());
        }
        // The answer is one string holding pretty-printed JSON, not the button records that
        // stream_deck_list gives.
        return text;
    });
}

// The function itself serves as the job: it takes no arguments, so there is nothing to capture.
call::Answer widget_snapshot(call::Call&) { return answer_job(pr::widget_snapshot); }

call::Answer window_modes_get(call::Call&) { return answer_job(pr::suite_window_modes); }

call::Answer window_modes_set(call::Call& call) {
    const call::Args args(call);
    auto flags = args.req<pr::ModeFlags>("flags");
    // Must run before flags is moved into the job: it checks the paths in widget_repos, and after
    // the move they would no longer be there to check.
    args.abs_paths_in("flags", flags.widget_repos);
    return answer_job([f = std::move(flags)] { return pr::suite_window_modes_set(f); });
}

call::Answer reading_prefs_get(call::Call&) { return answer_job(pr::suite_reading_prefs); }

call::Answer reading_prefs_set(call::Call& call) {
    return answer_job(
        [p = call::Args(call).req<pr::ReadingPrefs>("prefs")] { return pr::suite_reading_prefs_set(p); });
}

call::Answer outline_for_file(call::Call& call) {
    const call::Args args(call);
    // repoPath has to be absolute, while relPath is read as a plain path, which lets a name
    // relative to the repository pass.
    return answer_job([repo = args.abs_path("repoPath"), rel = args.path("relPath")] {
        return pr::outline_for_file(repo, rel);
    });
}

call::Answer recent_files_scan(call::Call& call) {
    const call::Args args(call);
    return answer_job([repos = args.abs_paths("repoPaths"), limit = args.req<std::uint32_t>("limit")] {
        return pr::recent_files_scan(repos, limit);
    });
}

// ---- smart files, launcher URLs and snippets ---------------------------------------------------

call::Answer smart_file_touch(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), rel = args.path("relPath")] {
        pr::suite_file_touch(repo, rel);
    });
}

call::Answer smart_file_suggest(call::Call& call) {
    const call::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), limit = args.req<std::uint32_t>("limit")] {
        return pr::smart_file_suggest(repo, limit);
    });
}

call::Answer launcher_url_resolve(call::Call& call) {
    const call::Args args(call);
    // The template is read as plain text, not as a path; only repoPath comes under the
    // absolute-path rule.
    return answer_job([tpl = args.req<std::string>("urlTemplate"), repo = args.abs_path("repoPath")] {
        return pr::launcher_url_resolve(tpl, repo);
    });
}

call::Answer snippet_library_list(call::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.snippets; });
}

call::Answer snippet_library_upsert(call::Call& call) {
    return answer_job(
        [s = call::Args(call).req<pr::LibrarySnippet>("snippet")] { return pr::suite_snippet_upsert(s); });
}

call::Answer snippet_library_remove(call::Call& call) {
    return answer_job([id = call::Args(call).req<std::string>("id")] { pr::suite_snippet_remove(id); });
}

// ---- drag-out URL and fork plan ----------------------------------------------------------------

call::Answer drag_out_url(call::Call& call) {
    return answer_job([repo = call::Args(call).abs_path("repoPath")] { return pr::drag_out_url(repo); });
}

call::Answer multi_fork_plan(call::Call& call) {
    // The URLs are read as plain strings; judging them is left to multi_fork_plan.
    return answer_job(
        [urls = call::Args(call).req<std::vector<std::string>>("urls")] { return pr::multi_fork_plan(urls); });
}

// ---- workspace snapshots ------------------------------------------------------------------------

call::Answer shared_workspace_set_dir(call::Call& call) {
    return answer_job([dir = call::Args(call).abs_path("dir")] { return pr::shared_workspace_set_dir(dir); });
}

// Export and import take no folder from the call, unlike the cloud pair below, which gets its root
// with each request.
call::Answer shared_workspace_export(call::Call&) { return answer_job(pr::shared_workspace_export); }
call::Answer shared_workspace_import(call::Call&) { return answer_job(pr::shared_workspace_import); }

call::Answer workspace_cloud_push(call::Call& call) {
    return answer_job(
        [root = call::Args(call).abs_path("destinationRoot")] { return pr::workspace_cloud_push(root); });
}

call::Answer workspace_cloud_pull(call::Call& call) {
    return answer_job(
        [root = call::Args(call).abs_path("destinationRoot")] { return pr::workspace_cloud_pull(root); });
}

// ---- file annotations -------------------------------------------------------------------------

call::Answer file_annotation_add(call::Call& call) {
    const call::Args args(call);
    // All four values are required. line is read as the unsigned 32-bit type that FileAnnotation
    // stores, so it is not converted on its way into the note.
    return answer_job([repo = args.abs_path("repoPath"), file = args.path("file"),
                       line = args.req<std::uint32_t>("line"), body = args.req<std::string>("body")] {
        return pr::annotation_add(repo, file, line, body);
    });
}

call::Answer file_annotation_list(call::Call& call) {
    const call::Args args(call);
    // Without a file the optional stays empty and the notes of the whole repository come back:
    // with one note on a.cpp and one on b.cpp, no file gives both and "b.cpp" gives one.
    return answer_job([repo = args.abs_path("repoPath"), file = args.opt_path("file")] {
        return pr::annotation_list(repo, file);
    });
}

call::Answer file_annotation_remove(call::Call& call) {
    // An unknown id is no error: annotation_remove then erases nothing and saves the list as it
    // was.
    return answer_job([id = call::Args(call).req<std::string>("id")] { pr::annotation_remove(id); });
}

// ---- archive and branch rename ----------------------------------------------------------------

call::Answer archived_repo_list(call::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) {
        std::vector<std::string> paths;
        // Each entry pairs a path with a second value; only the paths are answered, in the order
        // the container holds them.
        for (const auto& [path, when] : s.archived_repos) paths.push_back(path);
        return paths;
    });
}

call::Answer multi_repo_archive(call::Call& call) {
    return answer_job([repos = call::Args(call).abs_paths("repos")] { return pr::suite_archive(repos); });
}

call::Answer multi_repo_unarchive(call::Call& call) {
    return answer_job(
        [repos = call::Args(call).abs_paths("repos")] { return pr::suite_unarchive(repos); });
}

namespace {

// Op is a template argument, so preview and apply share one reading of the arguments and cannot
// drift apart in names or types. Being a compile-time constant, it needs no capture in the lambda.
template <auto Op>
call::Answer branch_rename(call::Call& call) {
    const call::Args args(call);
    return answer_job([repos = args.abs_paths("repos"), pattern = args.req<std::string>("pattern"),
                       replacement = args.req<std::string>("replacement")] { return Op(repos, pattern, replacement); });
}

}  // namespace

// Both commands take the same three arguments, so a request that was previewed can be sent
// unchanged to be applied.
call::Answer multi_branch_rename_preview(call::Call& call) { return branch_rename<pr::branch_rename_preview>(call); }
call::Answer multi_branch_rename_apply(call::Call& call) { return branch_rename<pr::branch_rename_apply>(call); }

}  // namespace qm::productivity::commands
