#pragma once
// A TLS server on 127.0.0.1 standing in for the maker's event service: the program's requests
// for its host reach it through the HTTP client's host map, trusting the test authority. The
// reply status and a delay are set per test, or replies are held back until the test lets them
// go; the requests that arrived are read back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/http_client.hpp"
#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::test {

struct ServiceRequest {
    std::string path;
    std::string body;
    httplib::Headers headers;
};

class FakeEventService {
public:
    FakeEventService() {
        ca_.write_pem(dir_.path() / "ca.pem");
        ServerCert cert = ca_.issue({"events.zorvharbor.com"});
        server_ = std::make_unique<LocalServer>(
            [this](httplib::Server& s) {
                s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                    {
                        std::lock_guard lock(mutex_);
                        seen_.push_back({req.path, req.body, req.headers});
                    }
                    auto delay = std::chrono::milliseconds(delay_ms_.load());
                    if (delay.count() > 0) std::this_thread::sleep_for(delay);
                    {
                        std::unique_lock lock(mutex_);
                        released_.wait_for(lock, std::chrono::seconds(60), [this] { return !holding_; });
                        ++answered_;
                    }
                    res.status = status_.load();
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
        env().set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        env().set(http::kTestHostMapVar, "events.zorvharbor.com=127.0.0.1:" + std::to_string(server_->port()));
    }

    ~FakeEventService() { release(); }

    void answer(int status) { status_ = status; }
    void delay(std::chrono::milliseconds d) { delay_ms_ = d.count(); }
    // Requests that arrive from now on get no reply until release().
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // How many requests were given their reply.
    int answered() const {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    std::vector<ServiceRequest> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    TempEnv& env() { return no_proxy_.env; }

private:
    NoProxy no_proxy_;
    TempDir dir_{"qm-event-service"};
    TestCa ca_;
    std::atomic<int> status_{200};
    std::atomic<long> delay_ms_{0};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int answered_ = 0;
    std::vector<ServiceRequest> seen_;
    std::unique_ptr<LocalServer> server_;
};

}  // namespace qm::test
