#pragma once
// A real bridge server on an ephemeral loopback port, serving from a thread of its own until the
// fixture goes, and an HTTP client for it.
#include <httplib.h>

#include <thread>

#include "features/bridge/server/server.hpp"
#include "local_server.hpp"
#include "ports.hpp"

namespace qm::test {

class RunningBridge {
public:
    RunningBridge(std::shared_ptr<mcp_bridge::McpStateInner> state, std::shared_ptr<mcp_bridge::McpAccessState> access)
        : port_(static_cast<std::uint16_t>(free_port())), server_(std::move(state), std::move(access), port_) {}
    ~RunningBridge() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    // Starts the server; false when it did not come up.
    bool start() {
        if (!server_.start()) return false;
        thread_ = std::thread([this] { server_.serve(); });
        while (!server_.running()) std::this_thread::yield();
        return true;
    }
    std::uint16_t port() const { return port_; }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(30, 0);
        return c;
    }
    // The Host header the bridge accepts.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::uint16_t port_;
    mcp_bridge::BridgeServer server_;
    std::thread thread_;
};

}  // namespace qm::test
