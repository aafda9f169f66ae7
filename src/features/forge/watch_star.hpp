#pragma once
// Watching and starring a repository as one account. Each sends exactly one request and
// answers the value it was asked to set once the forge accepts it; the answer's body is never
// read.
#include <string>

#include "features/forge/tool_request_records.hpp"

namespace qm::forge {

// GitHub only: "subscribed" or "ignored" PUT the subscription, any other text DELETEs it.
// Answers req.state. Throws Invalid "watch toggle only supported on GitHub" (nothing sent) and
// Other "github watch toggle failed: {status}" for a status outside 2xx.
std::string forge_watch_set_body(const WatchReq& req);

// Stars or unstars on GitHub, Gitea and GitLab; answers req.starred. Throws Invalid "star not
// supported on this provider" (nothing sent) and Other "{github|gitea|gitlab} star toggle
// failed: {status}".
bool forge_star_set_body(const StarReq& req);

}  // namespace qm::forge
