#pragma once
// The routes that change the program's settings and the user's desktop as the window's Settings
// do: the autostart entry, Git credentials, extra repository folders, forge hosts, and a terminal
// opened in a repository. Each is counted, recorded and approved in the window; the settings file
// is held locked from its read to its save, secrets go only to the OS credential store, and the
// logs keep a credential URL without its login.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply autostart_set_route(RouteCall& call, AutostartSetBody& body);  // {"enabled", "ok"}
// {"ok"}. The user name goes to the global Git configuration only once the secret (when one is
// given) is stored.
BridgeReply git_creds_add_route(RouteCall& call, GitCredAddBody& body);
BridgeReply git_creds_remove_route(RouteCall& call, GitCredRemoveBody& body);  // {"ok"}
// {"config", "ok"}, forge tokens never shown. A blank host answers 400 "host is required",
// uncounted.
BridgeReply config_remove_path_route(RouteCall& call, PathOnlyBody& body);
BridgeReply forge_hosts_add_route(RouteCall& call, ForgeHostAddBody& body);
BridgeReply forge_hosts_remove_route(RouteCall& call, ForgeHostRemoveBody& body);
// {"ok"} once a terminal started in the (tracked) repository; none starting is a failure.
BridgeReply open_in_shell_route(RouteCall& call, PathBody& body);

}  // namespace qm::bridge
