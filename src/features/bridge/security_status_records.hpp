#pragma once
// What the front end sees of the bridge's access state (`mcp_security_status`,
// `mcp_destructive_approval_grant`): whether capability tokens were issued, when the current
// approval runs out and which destructive request waits for the user. Written only; keys in
// declaration order, absent values as null with the key still written.
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "core/records/fields.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

constexpr auto record_fields(const McpActionDetail*) {
    using namespace records;
    using R = McpActionDetail;
    return record<R>("McpActionDetail", req("name", &R::name), req("value", &R::value));
}

// The public form of a pending request: its id, summary and what it would do (never its body
// digest), so that the user sees what is approved.
struct McpPendingAction {
    std::string id;
    std::string summary;
    std::vector<McpActionDetail> details;
};

constexpr auto record_fields(const McpPendingAction*) {
    using namespace records;
    using R = McpPendingAction;
    return record<R>("McpPendingAction", req("id", &R::id), req("summary", &R::summary), req("details", &R::details));
}

// One attribute of a keyring item, as `secret-tool lookup` takes it: a name and a value, written
// as an action's detail is.
using McpKeyringAttribute = McpActionDetail;

// How a client presents one class of access and where the program keeps its token: the header
// it goes in, the vault item and that item's attributes in the desktop keyring. Never the token.
struct McpTokenPlace {
    std::string access;  // "read", "write" or "approval"
    std::string header;  // the header line up to the token: "Authorization: Bearer", "x-qvx-capability:"
    std::string vault_item;
    std::vector<McpKeyringAttribute> keyring_attributes;
};

constexpr auto record_fields(const McpTokenPlace*) {
    using namespace records;
    using R = McpTokenPlace;
    return record<R>("McpTokenPlace", req("access", &R::access), req("header", &R::header),
                     req("vault_item", &R::vault_item), req("keyring_attributes", &R::keyring_attributes));
}

struct McpSecurityStatus {
    bool authenticated = false;   // tokens have been issued at least once
    bool browser_access = false;  // browser requests are always refused; kept for the front end
    std::uint64_t generation = 0;
    // RFC 3339 text of the live approval's expiry (offset written +00:00); the caller formats it.
    std::optional<std::string> approval_expires_at;
    std::optional<McpPendingAction> pending_action;  // only while the request is fresh
    // Whether tokens and approvals also go to the smoke capability directory: then automated
    // clients complete requests that change things without the user.
    bool smoke_mode = false;
    // Where clients reach the bridge ("127.0.0.1:PORT"), while it listens.
    std::optional<std::string> address;
    // The read, write and approval tokens' headers and keyring places, in that order.
    std::vector<McpTokenPlace> tokens;
};

constexpr auto record_fields(const McpSecurityStatus*) {
    using namespace records;
    using R = McpSecurityStatus;
    return record<R>("McpSecurityStatus", req("authenticated", &R::authenticated),
                     req("browser_access", &R::browser_access), req("generation", &R::generation),
                     opt("approval_expires_at", &R::approval_expires_at),
                     opt("pending_action", &R::pending_action), req("smoke_mode", &R::smoke_mode),
                     opt("address", &R::address), req("tokens", &R::tokens));
}

}  // namespace qm::bridge

namespace qm::bridge {

// The payload of the event "mcp::approval-required": which request waits and what it does.
struct McpApprovalRequired {
    std::string path;
    std::string summary;
    std::vector<McpActionDetail> details;
};

constexpr auto record_fields(const McpApprovalRequired*) {
    using namespace records;
    using R = McpApprovalRequired;
    return record<R>("McpApprovalRequired", req("path", &R::path), req("summary", &R::summary),
                     req("details", &R::details));
}

}  // namespace qm::bridge
