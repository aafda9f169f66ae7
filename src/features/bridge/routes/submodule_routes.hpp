#pragma once
// The routes that add, synchronise, update, de-initialise and re-point a repository's
// submodules, through the argument lists and the configuration write the window's Submodules
// panel uses (git/submodule.hpp). The four `git submodule` runs answer the git reply whatever
// git's exit code; a value the argument lists refuse answers 500 after the rate check, with an
// audit entry and no operation-log entry.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// The new submodule's folder must stay inside the repository (no leading "/", no ".." part:
// 400 before the rate check), and a source on this machine must be a tracked repository (403),
// so a client cannot copy any folder of the user's into a repository it then reads. A relative
// local source is taken from the repository's folder.
BridgeReply submodule_add_route(RouteCall& call, SubmoduleAddBody& body);
BridgeReply submodule_sync_route(RouteCall& call, SubmoduleNameBody& body);
BridgeReply submodule_update_route(RouteCall& call, SubmoduleUpdateBody& body);
BridgeReply submodule_deinit_route(RouteCall& call, SubmoduleDeinitBody& body);
// {"ok"}: "submodule.<name>.branch" of the repository's own configuration set, or removed for a
// blank branch.
BridgeReply submodule_set_branch_route(RouteCall& call, SubmoduleSetBranchBody& body);

}  // namespace qm::bridge
