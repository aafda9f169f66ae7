#pragma once
// A real bridge server on an ephemeral loopback port, serving from a thread of its own until the
// fixture goes, and an HTTP client for it.
#include <httplib.h>

#include <functional>
#include <thread>

#include "core/config/vault.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/server.hpp"
#include "local_server.hpp"
#include "ports.hpp"

namespace qm::test {

class RunningBridge {
public:
    RunningBridge(std::shared_ptr<bridge::McpStateInner> state, std::shared_ptr<bridge::McpAccessState> access)
        : port_(static_cast<std::uint16_t>(free_port())), server_(std::move(state), std::move(access), port_) {}
    ~RunningBridge() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    // Starts the server (`before_tokens` as BridgeServer::start takes it); false when it did not
    // come up.
    bool start(const std::function<void()>& before_tokens = {}) {
        if (!server_.start(before_tokens)) return false;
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
    bridge::BridgeServer server_;
    std::thread thread_;
};

// A reply as a client reads it: its status and its JSON body (discarded when it is none).
struct ClientReply {
    int status = 0;
    nlohmann::json body;
};

// One request as a client holding both tokens sends it (`body` null: a GET); a request the guard
// holds for the user (428) is approved as the window approves it and sent once more, which
// `approvals` counts. Status 0 when no reply came.
inline ClientReply client_request(const RunningBridge& bridge, bridge::McpAccessState& access,
                                  const std::string& method, const std::string& target, const nlohmann::json& body,
                                  int* approvals = nullptr) {
    httplib::Client c = bridge.client();
    const httplib::Headers tokens{{"Authorization", "Bearer " + *access.read_token},
                                  {"x-qvx-capability", *access.write_token}};
    auto once = [&](const httplib::Headers& headers) {
        return method == "GET" ? c.Get(target, headers) : c.Post(target, headers, body.dump(), "application/json");
    };
    auto r = once(tokens);
    if (r && r->status == 428) {
        std::string id;
        {
            std::shared_lock lock(access.lock);
            id = access.pending ? access.pending->id : "";
        }
        bridge::grant_destructive_approval(access, true, id);
        httplib::Headers approved = tokens;
        approved.emplace("x-qvx-user-approval",
                         credentials::vault_get(bridge::kApprovalTokenItem, std::nullopt).value_or(""));
        r = once(approved);
        if (approvals) ++*approvals;
    }
    if (!r) return {};
    return {r->status, nlohmann::json::parse(r->body, nullptr, false)};
}

}  // namespace qm::test
