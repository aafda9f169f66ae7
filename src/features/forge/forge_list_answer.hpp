#pragma once
// The forgiving read of a forge listing that the repository tools share: one GET, and the
// answer's elements only when the forge accepted (2xx) and answered a JSON array.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/forge/forge_request_context.hpp"

namespace qm::forge {

// The elements at `url` (the account's headers sent); none for a refusal, an unreadable body or
// one that is no JSON array. Throws only what sending throws (Other when no answer came).
inline std::vector<nlohmann::json> fetch_listed(const ForgeRequestContext& ctx, const std::string& url) {
    http::Response response = ctx.send("GET", url);
    if (!is_success(response.status)) return {};
    auto body = parse_body(response);
    if (!body || !body->is_array()) return {};
    return body->get<std::vector<nlohmann::json>>();
}

}  // namespace qm::forge
