#pragma once
// The loopback bridge server: one task for the life of the process that builds the router, puts
// the guard around it, binds 127.0.0.1:28765, issues fresh capability tokens and serves. Every
// failure is logged under "quillmoor_lib::mcp_bridge"; the program runs on without a bridge.
// Its port (and the test seam that moves it) is features/bridge/port.hpp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "features/bridge/port.hpp"
#include "features/bridge/server/http_server.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

class BridgeServer {
public:
    BridgeServer(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access, std::uint16_t port);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Binds the listener and issues the tokens. False (logged) when either fails; after a failed
    // bind the capability vault items and smoke files of an earlier run are erased. `before_tokens`
    // runs between the two, once the port is held: a client that connects meanwhile waits in the
    // listener's queue and is served once serve() runs, not refused.
    bool start(const std::function<void()>& before_tokens = {});
    // Serves until stop(); logs an error when serving ends on its own.
    void serve();
    void stop();
    // Whether serve() has begun accepting connections.
    bool running() const;

private:
    std::shared_ptr<McpStateInner> state_;
    std::shared_ptr<McpAccessState> access_;
    std::uint16_t port_;
    std::unique_ptr<HttpServer> server_;
    std::atomic<bool> stopping_ = false;
};

// The task the setup hook spawns once: start, then serve for the life of the process.
// `before_tokens` as for BridgeServer::start.
void serve_mcp_bridge(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access,
                      const std::function<void()>& before_tokens = {});

}  // namespace qm::bridge
