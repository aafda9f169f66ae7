/*
 * Turns workspace calls into store operations: each command reads its arguments from the call,
 * packs them into a job and hands that to answer_job, whose answer it returns. Arguments are read
 * while the job is being built, so a problem in reading them arises before the job exists, and the
 * job carries the values it needs instead of the call. Two templates, one_arg and repo_req, cover
 * the regular shapes; commands with several arguments or a request to unpack write out their own
 * lambda. No state is kept here.
 */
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

namespace qm::workspace::commands {
namespace ws = qm::workspace;
using call::answer_job;
namespace {

// A command whose one argument goes whole to one store operation.
template <class Arg, auto Op>
call::Answer one_arg(call::Call& call, std::string_view key) {
    // The capture is evaluated before answer_job is entered. Op is a template argument, so the job
    // stores nothing but `arg`, which is const inside the lambda: Op has to accept a const value
    // or copy it.
    return answer_job([arg = call::Args(call).req<Arg>(key)] { return Op(arg); });
}

// The same for a request naming a repository in its `path`: the store is keyed by the path's
// canonical spelling.
template <class Req, auto Op>
call::Answer repo_req(call::Call& call) {
    const call::Args args(call);
    // Req must have a `path` member that can be assigned to. The request is a local copy, so
    // changing its path leaves the call's own data alone.
    auto req = args.req<Req>("req");
    // Must come before the job is built. Without it, two spellings of one repository's path would
    // lead to separate records in the store.
    req.path = args.repo_in("req", req.path);
    return answer_job([req = std::move(req)] { return Op(req); });
}

}  // namespace

// ---- workspaces -------------------------------------------------------------------------------

call::Answer workspace_list(call::Call&) { return answer_job(ws::workspace_list); }
// Commands without arguments pass the store function itself as the job, so the call is left
// unnamed.
call::Answer workspace_store_all(call::Call&) { return answer_job(ws::workspace_store_all); }
call::Answer workspace_save(call::Call& call) { return one_arg<ws::WorkspaceSaveReq, ws::workspace_save>(call, "req"); }
call::Answer workspace_delete(call::Call& call) { return one_arg<std::string, ws::workspace_delete>(call, "id"); }
call::Answer workspace_set_active(call::Call& call) { return one_arg<std::string, ws::workspace_set_active>(call, "id"); }
call::Answer workspace_export_json(call::Call&) { return answer_job(ws::shared_workspace_export_body); }

// The store function takes the text and the replace flag separately, so the request is unpacked
// inside the job.
call::Answer workspace_import_json(call::Call& call) {
    return answer_job([req = call::Args(call).req<ws::WorkspaceImportReq>("req")] {
        return ws::shared_workspace_import_body(req.json, req.replace);
    });
}

// ---- repository metadata ----------------------------------------------------------------------

call::Answer repo_meta_get(call::Call& call) {
    return answer_job([path = call::Args(call).repo("path")] { return ws::repo_meta_get(path); });
}

// The list counterpart of repo_meta_get: repos() reads all paths in one go, and one job looks them
// all up.
call::Answer repo_meta_get_many(call::Call& call) {
    return answer_job([paths = call::Args(call).repos("paths")] { return ws::repo_meta_get_many(paths); });
}

// This command and the four after it differ only in request type and operation; repo_req settles
// the path for all of them.
call::Answer repo_meta_tag_add(call::Call& call) { return repo_req<ws::RepoTagReq, ws::repo_meta_tag_add>(call); }
call::Answer repo_meta_tag_remove(call::Call& call) { return repo_req<ws::RepoTagReq, ws::repo_meta_tag_remove>(call); }
call::Answer repo_color_set(call::Call& call) { return repo_req<ws::RepoColorReq, ws::repo_color_set>(call); }
call::Answer repo_icon_set(call::Call& call) { return repo_req<ws::RepoIconReq, ws::repo_icon_set>(call); }
call::Answer repo_notes_set(call::Call& call) { return repo_req<ws::RepoNotesReq, ws::repo_notes_set>(call); }

// ---- todos, journal and pins ------------------------------------------------------------------

call::Answer repo_todo_list(call::Call& call) {
    return answer_job([path = call::Args(call).repo("path")] { return ws::repo_todo_list(path); });
}

// `args` is named because two captures read from it. It is used only while the lambda is being
// built and is not captured, so it need not outlive this function.
call::Answer repo_todo_add(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), body = args.req<std::string>("body")] {
        return ws::repo_todo_add(path, body);
    });
}

// The wanted state is sent along instead of being toggled, so a repeated call asks for the same
// result again.
call::Answer repo_todo_set_done(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id"),
                       done = args.req<bool>("done")] { return ws::repo_todo_set_done(path, id, done); });
}

// The lambda has no return, so the job yields no value and the command answers without data.
call::Answer repo_todo_remove(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id")] {
        ws::repo_todo_remove(path, id);
    });
}

// `date` is the one argument read with opt; whether it was given is passed on, and the store
// function deals with its absence.
call::Answer repo_journal_add(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), body = args.req<std::string>("body"),
                       date = args.opt<std::string>("date")] { return ws::repo_journal_add(path, body, date); });
}

call::Answer repo_pin_list(call::Call& call) {
    return answer_job([path = call::Args(call).repo("path")] { return ws::repo_pin_list(path); });
}

// Label and address are both read with req and handed to the store as received; nothing is checked
// at this level.
call::Answer repo_pin_add(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), label = args.req<std::string>("label"),
                       url = args.req<std::string>("url")] { return ws::repo_pin_add(path, label, url); });
}

// Needs the repository as well as the pin's id, in contrast to smart_filter_remove, which gets by
// with an id.
call::Answer repo_pin_remove(call::Call& call) {
    call::Args args(call);
    return answer_job([path = args.repo("path"), id = args.req<std::string>("id")] {
        ws::repo_pin_remove(path, id);
    });
}

// ---- smart filters and notifications ----------------------------------------------------------

call::Answer smart_filter_list(call::Call&) { return answer_job(ws::smart_filter_list); }

// The expression is passed on as plain text and is not examined here.
call::Answer smart_filter_add(call::Call& call) {
    call::Args args(call);
    return answer_job([name = args.req<std::string>("name"), expression = args.req<std::string>("expression")] {
        return ws::smart_filter_add(name, expression);
    });
}

call::Answer smart_filter_remove(call::Call& call) { return one_arg<std::string, ws::smart_filter_remove>(call, "id"); }

// The flag is read with req, so the caller has to state whether dismissed entries are wanted; no
// default is supplied here.
call::Answer notifications_list(call::Call& call) {
    return one_arg<bool, ws::list_workspace_notifications>(call, "includeDismissed");
}

// Unpacks the request because the store function takes single values. Their order matters: kind,
// title, body, repository, link.
call::Answer notification_add(call::Call& call) {
    return answer_job([req = call::Args(call).req<ws::NotificationAddReq>("req")] {
        return ws::push_workspace_notification(req.kind, req.title, req.body, req.repo, req.link);
    });
}

call::Answer notification_dismiss(call::Call& call) { return one_arg<std::string, ws::notification_dismiss>(call, "id"); }

// ---- focus, pomodoro, time tracking and recent actions ----------------------------------------

call::Answer focus_mode_get(call::Call&) { return answer_job(ws::focus_mode_get); }

// Passes the request's repo on as it stands, without the canonical spelling that repo() gives
// other commands.
call::Answer focus_mode_set(call::Call& call) {
    return answer_job([req = call::Args(call).req<ws::FocusSetReq>("req")] { return ws::focus_mode_set(req.repo); });
}

call::Answer pomodoro_get(call::Call&) { return answer_job(ws::pomodoro_get); }
// Hands over the complete state as one value, not a change to the current one.
call::Answer pomodoro_set(call::Call& call) { return one_arg<ws::PomodoroState, ws::pomodoro_set>(call, "state"); }

// The repository is read through repo(), so time is booked under the canonical path. `seconds` is
// a signed 64-bit number and is not limited here.
call::Answer time_tracker_tick(call::Call& call) {
    call::Args args(call);
    return answer_job([repo = args.repo("repo"), seconds = args.req<std::int64_t>("seconds")] {
        return ws::time_tracker_tick(repo, seconds);
    });
}

// The request is a local variable and not a capture, so its texts can be moved into the action.
// The job then holds one finished record and only has to append it.
call::Answer recent_action_push(call::Call& call) {
    auto req = call::Args(call).req<ws::RecentActionPushReq>("req");
    // Stamped when the command starts: under contention the list keeps append order, not time order.
    return answer_job([action = ws::RecentAction{ws::now_ms(), std::move(req.op), std::move(req.repo),
                                                 std::move(req.detail)}] { ws::push_recent_action(action); });
}

call::Answer recent_actions_get(call::Call&) { return answer_job(ws::recent_actions_get); }

}  // namespace qm::workspace::commands
