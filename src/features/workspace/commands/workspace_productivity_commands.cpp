#include "features/workspace/commands/workspace_productivity_commands.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/workspace/focus.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/repo_lists.hpp"
#include "features/workspace/repo_meta.hpp"
#include "features/workspace/requests.hpp"
#include "features/workspace/stamps.hpp"
#include "features/workspace/workspaces.hpp"

namespace qm::commands_workspace_productivity {
namespace ws = qm::workspace;
using commands::answer_job;
namespace {

// A command whose one argument goes whole to one store operation.
template <class Arg, auto Op>
ipc::Answer one_arg(ipc::Call& call, std::string_view key) {
    return answer_job([arg = ipc::Args(call).req<Arg>(key)] { return Op(arg); });
}

// The same for a request naming a repository in its `path`: the store is keyed by the path's
// canonical spelling.
template <class Req, auto Op>
ipc::Answer repo_req(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<Req>("req");
    req.path = args.repo_in("req", req.path);
    return answer_job([req = std::move(req)] { return Op(req); });
}

}  // namespace

// ---- workspaces -------------------------------------------------------------------------------

ipc::Answer workspace_list(ipc::Call&) { return answer_job(ws::workspace_list); }
ipc::Answer workspace_store_all(ipc::Call&) { return answer_job(ws::workspace_store_all); }
ipc::Answer workspace_save(ipc::Call& call) { return one_arg<ws::WorkspaceSaveReq, ws::workspace_save>(call, "req"); }
ipc::Answer workspace_delete(ipc::Call& call) { return one_arg<std::string, ws::workspace_delete>(call, "id"); }
ipc::Answer workspace_set_active(ipc::Call& call) { return one_arg<std::string, ws::workspace_set_active>(call, "id"); }
ipc::Answer workspace_export_json(ipc::Call&) { return answer_job(ws::shared_workspace_export_body); }

ipc::Answer workspace_import_json(ipc::Call& call) {
    return answer_job([req = ipc::Args(call).req<ws::WorkspaceImportReq>("req")] {
        return ws::shared_workspace_import_body(req.json, req.replace);
    });
}

// ---- repository metadata ----------------------------------------------------------------------

ipc::Answer repo_meta_get(ipc::Call& call) {
    return answer_job([path = ipc::Args(call).repo("path")] { return ws::repo_meta_get(path); });
}

ipc::Answer repo_meta_get_many(ipc::Call& call) {
    return answer_job([paths = ipc::Args(call).repos("paths")] { return ws::repo_meta_get_many(paths); });
}

ipc::Answer repo_meta_tag_add(ipc::Call& call) { return repo_req<ws::RepoTagReq, ws::repo_meta_tag_add>(call); }
ipc::Answer repo_meta_tag_remove(ipc::Call& call) { return repo_req<ws::RepoTagReq, ws::repo_meta_tag_remove>(call); }
ipc::Answer repo_color_set(ipc::Call& call) { return repo_req<ws::RepoColorReq, ws::repo_color_set>(call); }
ipc::Answer repo_icon_set(ipc::Call& call) { return repo_req<ws::RepoIconReq, ws::repo_icon_set>(call); }
ipc::Answer repo_notes_set(ipc::Call& call) { return repo_req<ws::RepoNotesReq, ws::repo_notes_set>(call); }

// ---- todos, journal and pins ------------------------------------------------------------------

ipc::Answer repo_todo_list(ipc::Call& call) {
    return answer_job([path = ipc::Args(call).repo("path")] { return ws::repo_todo_list(path); });
}

ipc::Answer repo_todo_add(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), body = args.req<std::string>("body")] {
        return ws::repo_todo_add(path, body);
    });
}

ipc::Answer repo_todo_set_done(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id"),
                       done = args.req<bool>("done")] { return ws::repo_todo_set_done(path, id, done); });
}

ipc::Answer repo_todo_remove(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id")] {
        ws::repo_todo_remove(path, id);
    });
}

ipc::Answer repo_journal_add(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), body = args.req<std::string>("body"),
                       date = args.opt<std::string>("date")] { return ws::repo_journal_add(path, body, date); });
}

ipc::Answer repo_pin_list(ipc::Call& call) {
    return answer_job([path = ipc::Args(call).repo("path")] { return ws::repo_pin_list(path); });
}

ipc::Answer repo_pin_add(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), label = args.req<std::string>("label"),
                       url = args.req<std::string>("url")] { return ws::repo_pin_add(path, label, url); });
}

ipc::Answer repo_pin_remove(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id")] {
        ws::repo_pin_remove(path, id);
    });
}

// ---- smart filters and notifications ----------------------------------------------------------

ipc::Answer smart_filter_list(ipc::Call&) { return answer_job(ws::smart_filter_list); }

ipc::Answer smart_filter_add(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([name = args.req<std::string>("name"), expression = args.req<std::string>("expression")] {
        return ws::smart_filter_add(name, expression);
    });
}

ipc::Answer smart_filter_remove(ipc::Call& call) { return one_arg<std::string, ws::smart_filter_remove>(call, "id"); }

ipc::Answer notifications_list(ipc::Call& call) {
    return one_arg<bool, ws::list_workspace_notifications>(call, "includeDismissed");
}

ipc::Answer notification_add(ipc::Call& call) {
    return answer_job([req = ipc::Args(call).req<ws::NotificationAddReq>("req")] {
        return ws::push_workspace_notification(req.kind, req.title, req.body, req.repo, req.link);
    });
}

ipc::Answer notification_dismiss(ipc::Call& call) { return one_arg<std::string, ws::notification_dismiss>(call, "id"); }

// ---- focus, pomodoro, time tracking and recent actions ----------------------------------------

ipc::Answer focus_mode_get(ipc::Call&) { return answer_job(ws::focus_mode_get); }

ipc::Answer focus_mode_set(ipc::Call& call) {
    return answer_job([req = ipc::Args(call).req<ws::FocusSetReq>("req")] { return ws::focus_mode_set(req.repo); });
}

ipc::Answer pomodoro_get(ipc::Call&) { return answer_job(ws::pomodoro_get); }
ipc::Answer pomodoro_set(ipc::Call& call) { return one_arg<ws::PomodoroState, ws::pomodoro_set>(call, "state"); }

ipc::Answer time_tracker_tick(ipc::Call& call) {
    ipc::Args args(call);
    return answer_job([repo = args.repo("repo"), seconds = args.req<std::int64_t>("seconds")] {
        return ws::time_tracker_tick(repo, seconds);
    });
}

ipc::Answer recent_action_push(ipc::Call& call) {
    auto req = ipc::Args(call).req<ws::RecentActionPushReq>("req");
    // Stamped when the command starts: under contention the list keeps append order, not time order.
    return answer_job([action = ws::RecentAction{ws::now_ms(), std::move(req.op), std::move(req.repo),
                                                 std::move(req.detail)}] { ws::push_recent_action(action); });
}

ipc::Answer recent_actions_get(ipc::Call&) { return answer_job(ws::recent_actions_get); }

}  // namespace qm::commands_workspace_productivity
