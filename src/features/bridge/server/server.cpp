#include "features/bridge/server/server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>

#include <httplib.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/bridge/server/router.hpp"

namespace qm::mcp_bridge {
namespace {

spdlog::logger& logger() { return log::logger("quillmoor_lib::mcp_bridge"); }

BridgeRequest to_bridge_request(const httplib::Request& req, std::shared_ptr<RequestBody> body) {
    BridgeRequest out;
    out.method = req.method;
    // The raw target, so that paths match byte for byte as sent (no decoding).
    const std::string& target = req.target.empty() ? req.path : req.target;
    out.path = target.substr(0, target.find('?'));
    for (const auto& [name, value] : req.headers) out.headers.emplace_back(name, value);
    out.body = std::move(body);
    return out;
}

void write_reply(httplib::Response& res, const BridgeHttpReply& reply) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.content_type.empty() || !reply.body.empty()) res.set_content(reply.body, reply.content_type);
}

}  // namespace

std::uint16_t bridge_port() {
    auto value = env::get(kTestBridgePortVar);
    if (!value || value->empty()) return kBridgePort;
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), port);
    if (ec != std::errc() || end != value->data() + value->size() || port == 0 || port > 65535) return kBridgePort;
    return static_cast<std::uint16_t>(port);
}

BridgeServer::BridgeServer(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access,
                           std::uint16_t port)
    : state_(std::move(state)), access_(std::move(access)), port_(port), server_(std::make_unique<httplib::Server>()) {}

BridgeServer::~BridgeServer() = default;

bool BridgeServer::start() {
    auto router = std::make_shared<const BridgeRouter>(build_mcp_router());
    auto guard = std::make_shared<const McpGuard>(McpGuard{access_, state_, port_});
    auto state = state_;
    auto access = access_;
    // Guard first, then the extension layer (the access state handed to the route), then the
    // route or the fallback.
    auto handle = [router, guard, state, access](const httplib::Request& req, httplib::Response& res,
                                                 std::shared_ptr<RequestBody> body) {
        BridgeRequest request = to_bridge_request(req, std::move(body));
        write_reply(res, (*guard)(request, [&](const BridgeRequest& passed) {
            return router->dispatch(*state, access, passed);
        }));
    };
    auto plain = [handle](const httplib::Request& req, httplib::Response& res) {
        handle(req, res, std::make_shared<RequestBody>(RequestBody::of(req.body)));
    };
    // Bodies are received only when the guard or a route reads them, and never past the limit.
    auto streamed = [handle](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
        auto body = std::make_shared<RequestBody>([&reader](std::string& into, std::size_t cap) {
            bool over = false;
            const bool ok = reader([&](const char* data, std::size_t n) {
                into.append(data, n);
                if (into.size() > cap) over = true;
                return !over;
            });
            return ok && !over;
        });
        handle(req, res, std::move(body));
    };
    server_->Get(".*", plain);
    server_->Options(".*", plain);
    server_->Post(".*", streamed);
    server_->Put(".*", streamed);
    server_->Patch(".*", streamed);
    server_->Delete(".*", streamed);
    // The library's default shares the port with any later socket of the same user
    // (SO_REUSEPORT): a second instance, or another program, would then receive part of the
    // bridge's connections. Only a socket in TIME_WAIT may be reused.
    server_->set_socket_options([this](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listener_ = sock;
    });

    const std::string address = fmt::format("127.0.0.1:{}", port_);
    errno = 0;
    if (!server_->bind_to_port("127.0.0.1", port_)) {
        const int err = errno;
        for (auto item : {kReadTokenItem, kWriteTokenItem, kApprovalTokenItem}) {
            erase_vault_item(item);
            remove_smoke_capability(item);
        }
        logger().warn("mcp bridge failed to bind {} (port in use? another QVX instance?): {}", address,
                      err ? os_error_text(err) : std::string("address unavailable"));
        return false;
    }
    try {
        std::unique_lock lock(access_->lock);
        rotate_mcp_capabilities(*access_);
    } catch (const AppError& e) {
        logger().error("mcp bridge capability initialization failed: {}", e.text());
        // The library closes its listener only once it serves; no request may be accepted.
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
            ::close(listener_);
        }
        return false;
    }
    logger().info("mcp bridge listening on {}", address);
    return true;
}

void BridgeServer::serve() {
    const bool ended = server_->listen_after_bind();
    if (!ended && !stopping_) logger().error("mcp bridge serve error: {}", "the listener stopped accepting connections");
}

bool BridgeServer::running() const { return server_->is_running(); }

void BridgeServer::stop() {
    stopping_ = true;
    server_->stop();
}

void serve_mcp_bridge(std::shared_ptr<McpStateInner> state, std::shared_ptr<McpAccessState> access) {
    try {
        BridgeServer server(std::move(state), std::move(access), bridge_port());
        if (server.start()) server.serve();
    } catch (const std::exception& e) {
        logger().error("mcp bridge serve error: {}", e.what());
    }
}

}  // namespace qm::mcp_bridge
