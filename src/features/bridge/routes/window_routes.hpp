#pragma once
// The routes that see and steer the program itself rather than a repository: capture its
// windows, switch the main window's tab, read the settings and add a folder to them, and the
// desktop integration's state.
#include "features/bridge/body_records.hpp"
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// The tabs of the repository view a client may switch the window to.
inline constexpr std::string_view kOpenTabNames[] = {"changes", "history", "branches", "stashes", "mrs"};

// Sends the window the event "mcp::open_tab" {"tab"}; {"ok": true}. A tab not in kOpenTabNames
// (compared exactly) is refused before anything is counted.
BridgeReply open_tab_route(RouteCall& call, OpenTabBody& body);

// The status filters of the repository list a client may set.
inline constexpr std::string_view kRepoFilterNames[] = {"all", "dirty", "ahead", "behind", "clean", "conflicted"};

// Sends the window "mcp::open_repo" {"path": as sent} (a tracked repository); {"ok": true}.
// Before the window attached, 400 "app handle not attached yet", audited.
BridgeReply open_repo_route(RouteCall& call, OpenRepoBody& body);
// Sends the window "mcp::set_filter" {"filter"}; {"ok": true}. A filter not in kRepoFilterNames
// (compared exactly) is refused before anything is counted.
BridgeReply set_filter_route(RouteCall& call, SetFilterBody& body);

// One window's capture (its members, without "ok"), or for "all" {"count", "encoding", "format",
// "windows"}. A selector other than "main", "all", empty or a decimal index is refused (400).
BridgeReply screenshot_route(RouteCall& call, ScreenshotQuery& query);

// {"config", "ok"}, forge tokens masked.
BridgeReply config_load_route(RouteCall& call);
// Adds `extra` to the settings' extra paths as the window does; "/", the home folder and the
// folders above it are refused (400): they would open every file of the user's to the bridge.
BridgeReply config_add_path_route(RouteCall& call, PathOnlyBody& body);

BridgeReply autostart_status_route(RouteCall& call);  // {"enabled", "ok"}
// The desktop shell extension does not exist on this platform: its status says so, and
// installing or removing it fails (counted and recorded).
BridgeReply shell_ext_status_route(RouteCall& call);
BridgeReply shell_ext_install_route(RouteCall& call);
BridgeReply shell_ext_uninstall_route(RouteCall& call);

}  // namespace qm::bridge
