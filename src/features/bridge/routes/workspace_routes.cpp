/*
 * Exposes the workspace and productivity features to bridge clients as thin routes. Reading routes
 * call the feature and wrap its record under a named key. Changing routes hand run_changing a tool
 * name, a subject for the logs, an error style and the work, which returns a log message with the
 * reply. Where a repository is involved, the work uses the path held in the call, while logs
 * mostly show what the client sent.
 */
#include "features/bridge/routes/workspace_routes.hpp"

#include "core/platform/time_text.hpp"
#include "features/productivity/streak_records.hpp"
#include "features/productivity/tray_badge.hpp"
#include "features/workspace/focus.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/repo_meta.hpp"
#include "features/workspace/workspaces.hpp"

namespace qm::bridge {

BridgeReply workspace_list_route(RouteCall&) {
    return payload_reply("workspaces", record_value(workspace::workspace_list()));
}

BridgeReply workspace_store_route(RouteCall&) {
    return payload_reply("store", record_value(workspace::workspace_store_all()));
}

BridgeReply recent_actions_route(RouteCall&) {
    return payload_reply("result", record_value(workspace::recent_actions_get()));
}

// The query decides whether dismissed notifications are listed as well.
BridgeReply notifications_list_route(RouteCall&, NotificationsQuery& query) {
    return payload_reply("notifications", record_value(workspace::list_workspace_notifications(query.include_dismissed)));
}

BridgeReply streak_route(RouteCall&) { return payload_reply("streak", record_value(productivity::process_streak())); }

BridgeReply focus_get_route(RouteCall&) { return payload_reply("focus", record_value(workspace::focus_mode_get())); }

// No repository in the call means clearing the focus, not an error. The body is not read here, as
// the repository is taken from `call.repos`.
BridgeReply focus_set_route(RouteCall& call, workspace::FocusSetReq& body) {
    const std::string repo = call.repos.empty() ? std::string() : call.repos.front().as_sent;
    return run_changing(call, {"focus_mode_set", repo, ErrorReply::All400}, [&] {
        // The feature gets the `path` member, while the log and its message use the text as sent;
        // nullopt clears the focus.
        const std::optional<std::string> focused =
            call.repos.empty() ? std::nullopt : std::optional<std::string>(call.repos.front().path);
        const workspace::FocusModeState state = workspace::focus_mode_set(focused);
        return WorkResult{repo.empty() ? std::string("cleared focus") : "focused " + repo,
                          payload_reply("focus", record_value(state))};
    });
}

// A configuration or discovery failure is answered as the result routes answer theirs.
BridgeReply tray_badge_route(RouteCall&) {
    // This read does not go through run_changing, so an AppError has to be turned into a reply
    // here; other exceptions pass through.
    try {
        return payload_reply("result", record_value(productivity::tray_badge_snapshot()));
    } catch (const AppError& e) {
        return mcp_result_reply(e);
    }
}

// The log names the id from the request, while the reply carries the workspace as the save
// returned it.
BridgeReply workspace_save_route(RouteCall& call, workspace::WorkspaceSaveReq& body) {
    return run_changing(call, {"workspace_save", body.id, ErrorReply::All400}, [&] {
        const workspace::Workspace saved = workspace::workspace_save(body);
        return WorkResult{"saved " + body.id, payload_reply("workspace", record_value(saved))};
    });
}

BridgeReply workspace_delete_route(RouteCall& call, workspace::WsIdBody& body) {
    return run_changing(call, {"workspace_delete", body.id, ErrorReply::All400}, [&] {
        // The success reply is built only after this returns; an exception leaves the work before
        // any "deleted" message exists.
        workspace::workspace_delete(body.id);
        return WorkResult{"deleted " + body.id, {200, nlohmann::json{{"ok", true}}}};
    });
}

// Replies with a bare ok; a client that wants the resulting state has to read it through another
// route.
BridgeReply workspace_set_active_route(RouteCall& call, workspace::WsIdBody& body) {
    return run_changing(call, {"workspace_set_active", body.id, ErrorReply::All400}, [&] {
        workspace::workspace_set_active(body.id);
        return WorkResult{"active = " + body.id, {200, nlohmann::json{{"ok", true}}}};
    });
}

namespace {

using TagChange = workspace::RepoMeta (*)(const workspace::RepoTagReq&);

// Runs either tag change on the call's repository. The log message is the sign and the tag, so
// adding "urgent" is recorded as "+urgent" and removing it as "-urgent".
BridgeReply tag_route(RouteCall& call, const workspace::RepoTagReq& body, std::string_view tool, char sign,
                      TagChange change) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {tool, repo.as_sent, ErrorReply::All400}, [&] {
        // The request is rebuilt with the path from the call, so the repository text in the body
        // never reaches the feature.
        const workspace::RepoMeta meta = change(workspace::RepoTagReq{repo.path, body.tag});
        return WorkResult{sign + body.tag, payload_reply("meta", record_value(meta))};
    });
}

}  // namespace

BridgeReply repo_meta_tag_add_route(RouteCall& call, workspace::RepoTagReq& body) {
    return tag_route(call, body, "repo_meta_tag_add", '+', &workspace::repo_meta_tag_add);
}

BridgeReply repo_meta_tag_remove_route(RouteCall& call, workspace::RepoTagReq& body) {
    return tag_route(call, body, "repo_meta_tag_remove", '-', &workspace::repo_meta_tag_remove);
}

// Records an action that the client reports. The repository is optional: without one in the call
// the action is stored with none, and the log subject is the body's text or empty.
BridgeReply recent_action_push_route(RouteCall& call, workspace::RecentActionPushReq& body) {
    std::optional<std::string> repo;
    if (!call.repos.empty()) repo = call.repos.front().path;
    // Built before run_changing is entered, so the timestamp is when the request was handled, not
    // when the entry was written.
    const workspace::RecentAction action{time_text::unix_now_ms(), body.op, repo, body.detail};
    // Failures are answered in the Result style here, unlike the other changing routes in these
    // workspace functions, which use All400.
    return run_changing(call, {"recent_action_push", body.repo.value_or(""), ErrorReply::Result, false}, [&] {
        workspace::push_recent_action(action);
        return WorkResult{"recorded", {200, nlohmann::json{{"ok", true}}}};
    });
}

}  // namespace qm::bridge
