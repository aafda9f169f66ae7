#pragma once
// The bridge as it serves, for the bridge benchmarks: guard, router (with every route of the
// table and whatever a benchmark adds), scrubbing, on a loopback port of its own. The tokens are
// set by hand; no keyring is needed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/bridge/server/http_server.hpp"
#include "features/bridge/server/router.hpp"

namespace bench {

// An HTTP server serving `handler` from a thread of its own until it goes.
struct Running {
    std::unique_ptr<qm::bridge::HttpServer> server;
    std::thread thread;
    explicit Running(qm::bridge::HttpHandler handler)
        : server(std::make_unique<qm::bridge::HttpServer>(std::move(handler))) {
        if (!server->bind(0)) {
            std::fprintf(stderr, "bridge bench: cannot bind a loopback port\n");
            std::exit(1);
        }
        thread = std::thread([this] { server->serve(); });
        while (!server->running()) std::this_thread::yield();
    }
    ~Running() {
        server->stop();
        thread.join();
    }
    std::uint16_t port() const { return server->port(); }
};

// The guarded bridge; routes added to `router` before serve() is called take part.
struct LoopbackBridge {
    std::shared_ptr<qm::bridge::McpStateInner> state = std::make_shared<qm::bridge::McpStateInner>();
    std::shared_ptr<qm::bridge::McpAccessState> access = qm::bridge::new_mcp_access_state();
    std::string token = qm::bridge::new_capability_token();  // the read token
    qm::bridge::BridgeRouter router = qm::bridge::build_mcp_router();
    qm::bridge::McpGuard guard{access, state, 0, [](std::string_view) {}};
    std::unique_ptr<Running> running;

    LoopbackBridge() {
        access->read_token = std::make_shared<const std::string>(token);
        access->write_token = std::make_shared<const std::string>(qm::bridge::new_capability_token());
        access->generation = 1;
    }
    void serve() {
        running = std::make_unique<Running>([this](const qm::bridge::BridgeRequest& r) {
            return guard(r, [this](const qm::bridge::BridgeRequest& passed) {
                return router.dispatch(*state, access, passed);
            });
        });
        guard.port = running->port();
    }
    std::uint16_t port() const { return running->port(); }
};

}  // namespace bench
