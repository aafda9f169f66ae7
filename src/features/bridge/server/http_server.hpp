#pragma once
// The bridge's own HTTP/1.1 server on the loopback interface: connections kept alive for as many
// requests as the client sends, replies sent without delay (TCP_NODELAY) and never compressed.
// Any method reaches the handler. A request head is at most 16 KiB (431 beyond) and must arrive
// within 10 s of the connection or of the previous reply; a body (Content-Length or chunked) is
// received only when the handler reads it (one that arrived whole with its head is handed over as
// it is), and a client that asked "Expect: 100-continue" is told to send it then. At most 256 connections are open at once; further clients wait in the listen
// queue. The handler runs on the blocking pool, so the network threads never wait for it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "features/bridge/server/exchange.hpp"

namespace qm::bridge {

struct HttpLimits {
    std::size_t max_head_bytes = 16 * 1024;
    std::size_t max_connections = 256;
    std::chrono::milliseconds head_timeout{10'000};
    // Longest pause while a body is received.
    std::chrono::milliseconds body_timeout{10'000};
    // A body the handler did not read is skipped, to keep the connection, up to this length;
    // a longer one (or an unread chunked one) closes the connection after the reply.
    std::size_t drain_limit = 1024 * 1024;
    unsigned network_threads = 2;
};

using HttpHandler = std::function<BridgeHttpReply(const BridgeRequest&)>;

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler, HttpLimits limits = {});
    // Stops serving and waits for the handlers still running.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). The error is the operating system's errno.
    // Connections wait in the listen queue until serve().
    std::expected<void, int> bind(std::uint16_t port);
    std::uint16_t port() const;
    // Closes the listener before serving, so nothing is accepted at all.
    void close_listener();

    // Serves until stop(); false when it ended for another reason.
    bool serve();
    void stop();
    bool running() const { return running_; }
    // Connections now open (for tests and diagnostics).
    std::size_t open_connections() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    std::atomic<bool> running_ = false;
};

}  // namespace qm::bridge
