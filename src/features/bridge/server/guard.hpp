#pragma once
// The request guard, the outermost layer around every bridge request whatever its path: browser
// traffic is refused, every request needs the read capability (but the identity probe), requests
// that change something the write capability, destructive ones a single-use approval the user
// granted for exactly that request. Refusals are recorded as security events. Every reply of a
// request it lets through leaves scrubbed of credentials and secrets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "features/bridge/server/exchange.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

enum class McpAccessClass { Read = 0, Write = 1, Destructive = 2 };

// "/screenshot" is destructive; any other GET or HEAD is read; other methods go by a fixed list of
// read and write paths, and everything else (a path without a route too) is destructive.
McpAccessClass mcp_access_class(std::string_view method, std::string_view path);

// An Origin, sec-fetch-site or sec-fetch-dest header, or a Host other than
// "127.0.0.1:PORT" / "localhost:PORT" of the bridge's port.
bool is_hostile_origin(const BridgeRequest& request, std::uint16_t port);

// Records the refusal as the security event "app_integrity_failed" (critical, family
// "mcp_loopback") on a task of its own; the caller neither waits nor learns the outcome.
void record_mcp_security_event(std::string_view reason_code);

// Destructive request bodies are received up to this; a longer one gets 413.
inline constexpr std::size_t kDestructiveBodyLimit = 4 * 1024 * 1024;

using NextLayer = std::function<BridgeHttpReply(const BridgeRequest&)>;

struct McpGuard {
    std::shared_ptr<McpAccessState> access;
    std::shared_ptr<McpStateInner> state;
    std::uint16_t port = 0;  // the port the bridge listens on (the Host header names it)
    // Where refusals are reported, by reason code.
    std::function<void(std::string_view)> record_refusal = record_mcp_security_event;

    // Never fails: every outcome is a reply.
    BridgeHttpReply operator()(const BridgeRequest& request, const NextLayer& next) const;
};

// The scrubbing of a passed reply: a route's unwritten JSON value scrubbed and written compact
// with sorted keys; a JSON body parsed, scrubbed and written again the same way (a whole record
// in its own member order); another UTF-8 body scrubbed as text; other bytes unchanged. Either
// form of the same value leaves as the same bytes.
BridgeHttpReply scrub_bridge_reply(BridgeHttpReply reply);

}  // namespace qm::bridge
