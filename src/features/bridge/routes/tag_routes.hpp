#pragma once
// The routes that create and delete tags and push or delete them on a remote, through the tag
// engine and the push library the window's Tags tab uses; every push passes the push gate, which
// judges a tag as a tag from what git says the push writes. A tag name git would not take is
// refused, 400, before anything is counted.
#include "features/bridge/body_records.hpp"
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

BridgeReply tags_create_route(RouteCall& call, TagCreateBody& body);  // {"ok", "tag": the name as sent}
BridgeReply tags_delete_route(RouteCall& call, TagNameBody& body);    // {"ok"}
// The git reply of `git push <remote> refs/tags/<name>` (every tag for a blank name) and of
// `git push <remote> :refs/tags/<name>`; a blank remote is "origin".
BridgeReply tags_push_route(RouteCall& call, TagPushBody& body);
BridgeReply tags_delete_remote_route(RouteCall& call, TagPushBody& body);

}  // namespace qm::bridge
