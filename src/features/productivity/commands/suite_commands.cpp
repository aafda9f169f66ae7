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

namespace qm::commands_productivity_suite {
namespace pr = qm::productivity;
using commands::answer_job;
namespace {

// A reader: one field of the store's snapshot.
template <class F>
ipc::Answer read_field(F field) {
    return answer_job([field] { return field(pr::productivity_suite_snapshot()); });
}

}  // namespace

ipc::Answer sticky_list(ipc::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.stickies; });
}

ipc::Answer sticky_for_repo(ipc::Call& call) {
    return answer_job([repo = ipc::Args(call).abs_path("repo")] {
        std::vector<pr::Sticky> out;
        for (pr::Sticky& s : pr::productivity_suite_snapshot().stickies)
            if (s.repo_path == repo) out.push_back(std::move(s));
        return out;
    });
}

ipc::Answer sticky_upsert(ipc::Call& call) {
    const ipc::Args args(call);
    auto sticky = args.req<pr::Sticky>("sticky");
    args.opt_abs_path_in("sticky", sticky.repo_path);
    return answer_job([s = std::move(sticky)] { return pr::suite_sticky_upsert(s); });
}

ipc::Answer sticky_remove(ipc::Call& call) {
    return answer_job([id = ipc::Args(call).req<std::string>("id")] { pr::suite_sticky_remove(id); });
}

ipc::Answer touch_bar_get(ipc::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.touch_bar_items; });
}

ipc::Answer touch_bar_set(ipc::Call& call) {
    return answer_job([items = ipc::Args(call).req<std::vector<std::string>>("items")] {
        return pr::suite_touch_bar_set(items);
    });
}

ipc::Answer stream_deck_list(ipc::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.stream_deck_buttons; });
}

ipc::Answer stream_deck_upsert(ipc::Call& call) {
    return answer_job(
        [b = ipc::Args(call).req<pr::StreamDeckButton>("button")] { return pr::suite_button_upsert(b); });
}

ipc::Answer stream_deck_remove(ipc::Call& call) {
    return answer_job([id = ipc::Args(call).req<std::string>("id")] { pr::suite_button_remove(id); });
}

ipc::Answer stream_deck_export(ipc::Call&) {
    return answer_job([] {
        std::string text;
        try {
            text = records::to_json(pr::productivity_suite_snapshot().stream_deck_buttons, {.pretty = true});
        } catch (const records::WriteError& e) {
            throw AppError::json(e.what());
        }
        return text;
    });
}

ipc::Answer widget_snapshot(ipc::Call&) { return answer_job(pr::widget_snapshot); }

ipc::Answer window_modes_get(ipc::Call&) { return answer_job(pr::suite_window_modes); }

ipc::Answer window_modes_set(ipc::Call& call) {
    const ipc::Args args(call);
    auto flags = args.req<pr::ModeFlags>("flags");
    args.abs_paths_in("flags", flags.widget_repos);
    return answer_job([f = std::move(flags)] { return pr::suite_window_modes_set(f); });
}

ipc::Answer reading_prefs_get(ipc::Call&) { return answer_job(pr::suite_reading_prefs); }

ipc::Answer reading_prefs_set(ipc::Call& call) {
    return answer_job(
        [p = ipc::Args(call).req<pr::ReadingPrefs>("prefs")] { return pr::suite_reading_prefs_set(p); });
}

ipc::Answer outline_for_file(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), rel = args.path("relPath")] {
        return pr::outline_for_file(repo, rel);
    });
}

ipc::Answer recent_files_scan(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repos = args.abs_paths("repoPaths"), limit = args.req<std::uint32_t>("limit")] {
        return pr::recent_files_scan(repos, limit);
    });
}

// ---- smart files, launcher URLs and snippets ---------------------------------------------------

ipc::Answer smart_file_touch(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), rel = args.path("relPath")] {
        pr::suite_file_touch(repo, rel);
    });
}

ipc::Answer smart_file_suggest(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), limit = args.req<std::uint32_t>("limit")] {
        return pr::smart_file_suggest(repo, limit);
    });
}

ipc::Answer launcher_url_resolve(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([tpl = args.req<std::string>("urlTemplate"), repo = args.abs_path("repoPath")] {
        return pr::launcher_url_resolve(tpl, repo);
    });
}

ipc::Answer snippet_library_list(ipc::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) { return s.snippets; });
}

ipc::Answer snippet_library_upsert(ipc::Call& call) {
    return answer_job(
        [s = ipc::Args(call).req<pr::LibrarySnippet>("snippet")] { return pr::suite_snippet_upsert(s); });
}

ipc::Answer snippet_library_remove(ipc::Call& call) {
    return answer_job([id = ipc::Args(call).req<std::string>("id")] { pr::suite_snippet_remove(id); });
}

// ---- drag-out URL and fork plan ----------------------------------------------------------------

ipc::Answer drag_out_url(ipc::Call& call) {
    return answer_job([repo = ipc::Args(call).abs_path("repoPath")] { return pr::drag_out_url(repo); });
}

ipc::Answer multi_fork_plan(ipc::Call& call) {
    return answer_job(
        [urls = ipc::Args(call).req<std::vector<std::string>>("urls")] { return pr::multi_fork_plan(urls); });
}

// ---- workspace snapshots ------------------------------------------------------------------------

ipc::Answer shared_workspace_set_dir(ipc::Call& call) {
    return answer_job([dir = ipc::Args(call).abs_path("dir")] { return pr::shared_workspace_set_dir(dir); });
}

ipc::Answer shared_workspace_export(ipc::Call&) { return answer_job(pr::shared_workspace_export); }
ipc::Answer shared_workspace_import(ipc::Call&) { return answer_job(pr::shared_workspace_import); }

ipc::Answer workspace_cloud_push(ipc::Call& call) {
    return answer_job(
        [root = ipc::Args(call).abs_path("destinationRoot")] { return pr::workspace_cloud_push(root); });
}

ipc::Answer workspace_cloud_pull(ipc::Call& call) {
    return answer_job(
        [root = ipc::Args(call).abs_path("destinationRoot")] { return pr::workspace_cloud_pull(root); });
}

// ---- file annotations -------------------------------------------------------------------------

ipc::Answer file_annotation_add(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), file = args.path("file"),
                       line = args.req<std::uint32_t>("line"), body = args.req<std::string>("body")] {
        return pr::annotation_add(repo, file, line, body);
    });
}

ipc::Answer file_annotation_list(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repo = args.abs_path("repoPath"), file = args.opt_path("file")] {
        return pr::annotation_list(repo, file);
    });
}

ipc::Answer file_annotation_remove(ipc::Call& call) {
    return answer_job([id = ipc::Args(call).req<std::string>("id")] { pr::annotation_remove(id); });
}

// ---- archive and branch rename ----------------------------------------------------------------

ipc::Answer archived_repo_list(ipc::Call&) {
    return read_field([](const pr::ProductivitySuiteStore& s) {
        std::vector<std::string> paths;
        for (const auto& [path, when] : s.archived_repos) paths.push_back(path);
        return paths;
    });
}

ipc::Answer multi_repo_archive(ipc::Call& call) {
    return answer_job([repos = ipc::Args(call).abs_paths("repos")] { return pr::suite_archive(repos); });
}

ipc::Answer multi_repo_unarchive(ipc::Call& call) {
    return answer_job(
        [repos = ipc::Args(call).abs_paths("repos")] { return pr::suite_unarchive(repos); });
}

namespace {

template <auto Op>
ipc::Answer branch_rename(ipc::Call& call) {
    const ipc::Args args(call);
    return answer_job([repos = args.abs_paths("repos"), pattern = args.req<std::string>("pattern"),
                       replacement = args.req<std::string>("replacement")] { return Op(repos, pattern, replacement); });
}

}  // namespace

ipc::Answer multi_branch_rename_preview(ipc::Call& call) { return branch_rename<pr::branch_rename_preview>(call); }
ipc::Answer multi_branch_rename_apply(ipc::Call& call) { return branch_rename<pr::branch_rename_apply>(call); }

}  // namespace qm::commands_productivity_suite
