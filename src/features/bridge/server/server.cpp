/*
 * Brings the bridge up in a fixed order: build router and guard, bind the port, run the caller's
 * hook, rotate the capabilities, then accept requests. The request handler shares ownership of the
 * router, guard, state and access state with the server object. Failures reach the log and a false
 * return, and exceptions that leave start() or serve() are caught in serve_mcp_bridge.
 */
#include "features/bridge/server/server.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/bridge/server/router.hpp"

namespace qm::bridge {
namespace {

spdlog::logger& logger() { return log::logger("quillmoor_lib::mcp_bridge"); }

}  // namespace

BridgeServer::BridgeServer(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access,
                           std::uint16_t port)
    : state_(std::move(state)), access_(std::move(access)), port_(port) {}

BridgeServer::~BridgeServer() = default;

bool BridgeServer::start(const std::function<void()>& before_tokens) {
    auto router = std::make_shared<const BridgeRouter>(build_mcp_router());
    auto guard = std::make_shared<const McpGuard>(McpGuard{access_, state_, port_});
    // Guard first, then the extension layer (the access state handed to the route), then the
    // route or the fallback.
    server_ = std::make_unique<HttpServer>(
        [router, guard, state = state_, access = access_](const BridgeRequest& request) {
            return (*guard)(request, [&](const BridgeRequest& passed) { return router->dispatch(*state, access, passed); });
        });

    const std::string address = fmt::format("127.0.0.1:{}", port_);
    // Binding comes before the rotation, so new capabilities are issued only once this process
    // holds the port.
    if (auto bound = server_->bind(port_); !bound) {
        for (auto item : {kReadTokenItem, kWriteTokenItem, kApprovalTokenItem}) {
            erase_vault_item(item);
            remove_smoke_capability(item);
        }
        logger().warn("mcp bridge failed to bind {} (port in use? another QVX instance?): {}", address,
                      os_error_text(bound.error()));
        return false;
    }
    // This runs outside the try below, so an exception from the hook leaves start() with the port
    // bound and no capabilities rotated.
    if (before_tokens) before_tokens();
    try {
        // Rotation changes the shared access state, so it needs the exclusive lock, which is
        // released at the end of the try block, before the error is logged.
        std::unique_lock lock(access_->lock);
        rotate_mcp_capabilities(*access_);
    } catch (const AppError& e) {
        logger().error("mcp bridge capability initialization failed: {}", e.text());
        server_->close_listener();
        return false;
    }
    if (auto dir = capability_export_dir())
        logger().warn("mcp bridge smoke mode: QVX_SMOKE_CAP_DIR {} holds the capabilities and a standing approval, so "
                      "local clients can change repositories without asking you",
                      dir->string());
    logger().info("mcp bridge listening on {}", address);
    return true;
}

void BridgeServer::serve() {
    if (!server_) return;
    const bool stopped = server_->serve();
    // Both flags must be false for an error: a serve() that ends after stop() was called is a
    // normal shutdown.
    if (!stopped && !stopping_) logger().error("mcp bridge serve error: {}", "the listener stopped accepting connections");
}

bool BridgeServer::running() const { return server_ && server_->running(); }

void BridgeServer::stop() {
    // Set before the server is told to stop, or serve() could return first and log the shutdown as
    // an error.
    stopping_ = true;
    if (server_) server_->stop();
}

// Blocks the calling thread until serving ends. The server is a local object, so it is destroyed
// on return, and serve() is skipped when start() reports false.
void serve_mcp_bridge(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access,
                      const std::function<void()>& before_tokens) {
    try {
        BridgeServer server(std::move(state), std::move(access), bridge_port());
        if (server.start(before_tokens)) server.serve();
    } catch (const std::exception& e) {
        logger().error("mcp bridge serve error: {}", e.what());
    }
}

}  // namespace qm::bridge
