#pragma once
// A cpp-httplib server on 127.0.0.1 (or another loopback address, "::1") with an ephemeral port, serving from a thread of its own
// until the object goes. Routes are set before the first request can arrive. Header-only: a test
// that includes it links qm_httplib.
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "temp_env.hpp"

namespace qm::test {

// What a handler saw, read after the client call returned.
struct Seen {
    std::mutex m;
    std::map<std::string, std::string> values;
    void put(const std::string& k, const std::string& v) {
        std::lock_guard lock(m);
        values[k] = v;
    }
    std::string get(const std::string& k) {
        std::lock_guard lock(m);
        auto it = values.find(k);
        return it == values.end() ? "<absent>" : it->second;
    }
};

// Keeps a proxy configured on the machine from standing between the tests and their servers.
struct NoProxy {
    TempEnv env;
    NoProxy() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) env.set(name, std::nullopt);
        env.set("no_proxy", "127.0.0.1,localhost");
        env.set("NO_PROXY", "127.0.0.1,localhost");
    }
};

class LocalServer {
public:
    explicit LocalServer(const std::function<void(httplib::Server&)>& routes,
                         std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                         const std::string& address = "127.0.0.1")
        : server_(std::move(server)), host_(address.find(':') == std::string::npos ? address : "[" + address + "]") {
        routes(*server_);
        port_ = server_->bind_to_any_port(address);
        if (port_ <= 0) throw std::runtime_error("no port for the test server");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only reaches a server that has begun listening.
        while (!server_->is_running()) std::this_thread::yield();
    }
    ~LocalServer() {
        server_->stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return port_; }
    std::string origin(const std::string& scheme = "http") const {
        return scheme + "://" + host_ + ":" + std::to_string(port_);
    }
    std::string url(const std::string& path) const { return origin() + path; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::string host_;  // as a URL writes it
    int port_ = 0;
    std::thread thread_;
};

}  // namespace qm::test
