#pragma once
// One stand-in for every outside service the toolbox reaches, on 127.0.0.1: a TLS server for the
// services' own host names (signed by a test authority, reached through the HTTP client's host
// map) and a plain HTTP server for the addresses a user enters (a Jira site, a chat webhook). It
// records each request (method, host, the raw target as sent, headers and body) and answers what
// the test set for that host, or one of its fixed plays by path:
//   /slow...      nothing for 21 seconds (the client gives up at 20);
//   /loop/N       a redirect to /loop/N+1, without end;
// Header-only: a test that includes it links qm_httplib and qm_test_tls.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/http_client.hpp"
#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::test {

// The services' own hosts, as the toolbox names them.
inline const std::vector<std::string> kToolboxHosts = {
    "api.bitbucket.org", "app.asana.com",    "api.trello.com",  "api.clickup.com", "api.monday.com",
    "api.notion.com",    "www.googleapis.com", "graph.microsoft.com", "api.telegram.org", "registry.npmjs.org",
    "pypi.org",          "crates.io",        "search.maven.org", "hub.docker.com",  "formulae.brew.sh"};

struct FakeRequest {
    std::string method;
    std::string host;    // without the port
    std::string target;  // path and query exactly as sent
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<absent>") : it->second;
    }
    std::size_t header_count(const std::string& name) const { return headers.count(name); }
};

struct FakeReply {
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
};

class FakeToolboxServices {
public:
    // The variables that send the program's requests here go into `env` (the test's own).
    explicit FakeToolboxServices(TempEnv& env) {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
            env.set(name, std::nullopt);
        env.set("no_proxy", "127.0.0.1,localhost");
        env.set("NO_PROXY", "127.0.0.1,localhost");
        ca_.write_pem(dir_.path() / "ca.pem");
        ServerCert cert = ca_.issue(kToolboxHosts);
        auto routes = [this](httplib::Server& s) {
            auto handle = [this](const httplib::Request& q, httplib::Response& r) { serve(q, r); };
            s.Get(".*", handle);
            s.Post(".*", handle);
        };
        tls_ = std::make_unique<LocalServer>(routes, std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
        plain_ = std::make_unique<LocalServer>(routes);
        for (const auto& host : kToolboxHosts) {
            if (!map_.empty()) map_ += ",";
            map_ += host + "=127.0.0.1:" + std::to_string(tls_->port());
        }
        env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        env.set(http::kTestHostMapVar, map_);
    }

    // Requests for `host` (a name no service has, "evil.example") reach the plain server too,
    // which records them under that name: a test sees whatever a hostile address sends there.
    void map_to_plain(TempEnv& env, const std::string& host) {
        map_ += "," + host + "=127.0.0.1:" + std::to_string(plain_->port());
        env.set(http::kTestHostMapVar, map_);
    }
    ~FakeToolboxServices() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

    // The plain server's address, for what a user enters: "http://127.0.0.1:PORT" and `path`.
    std::string plain_url(const std::string& path = "") const { return plain_->origin() + path; }
    int plain_port() const { return plain_->port(); }

    // What requests to `host` (a service host, or "127.0.0.1" for the plain server) are answered.
    void answer(const std::string& host, FakeReply reply) {
        std::lock_guard lock(m_);
        replies_[host] = std::move(reply);
    }

    std::vector<FakeRequest> requests() const {
        std::lock_guard lock(m_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(m_);
        seen_.clear();
    }

private:
    void serve(const httplib::Request& q, httplib::Response& r) {
        std::string host = q.get_header_value("Host");
        if (auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
        FakeReply reply;
        {
            std::lock_guard lock(m_);
            seen_.push_back({q.method, host, q.target, q.headers, q.body});
            if (auto it = replies_.find(host); it != replies_.end()) reply = it->second;
        }
        if (q.path.starts_with("/slow")) {
            std::unique_lock lock(m_);
            wake_.wait_for(lock, std::chrono::seconds(21), [&] { return stopping_; });
            r.status = 200;
            r.set_content("[]", "application/json");
            return;
        }
        if (q.path.starts_with("/loop/")) {
            const int n = std::stoi(q.path.substr(6));
            r.status = 302;
            r.set_header("Location", "/loop/" + std::to_string(n + 1));
            return;
        }
        r.status = reply.status;
        if (!reply.body.empty()) r.set_content(reply.body, reply.content_type);
    }

    TestCa ca_;
    TempDir dir_{"qm-toolbox-fake"};
    mutable std::mutex m_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, FakeReply> replies_;
    std::vector<FakeRequest> seen_;
    std::unique_ptr<LocalServer> tls_;
    std::unique_ptr<LocalServer> plain_;
    std::string map_;
};

}  // namespace qm::test
