#include "fake_forge.hpp"

#include "core/platform/http_client.hpp"

namespace qm::test {

std::string SeenRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

FakeForge::FakeForge(const TestCa& ca, const std::vector<std::string>& names) {
    ServerCert cert = ca.issue(names);
    server_ = std::make_unique<LocalServer>(
        [this](httplib::Server& s) {
            auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
            s.Get(".*", handler);
            s.Post(".*", handler);
            s.Put(".*", handler);
            s.Delete(".*", handler);
            s.Patch(".*", handler);
        },
        std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
}

void FakeForge::on(const std::string& method, const std::string& target, ForgeReply reply) {
    std::lock_guard lock(mutex_);
    for (auto& route : routes_) {
        if (route.method == method && route.target == target) {
            route.reply = std::move(reply);
            return;
        }
    }
    routes_.push_back({method, target, std::move(reply)});
}

void FakeForge::reset() {
    std::lock_guard lock(mutex_);
    routes_.clear();
    seen_.clear();
}

std::vector<SeenRequest> FakeForge::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void FakeForge::serve(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, req.target, req.get_header_value("Host"), req.headers, req.body});
    for (const auto& route : routes_) {
        if (route.method == req.method && route.target == req.target) {
            res.status = route.reply.status;
            for (const auto& [name, value] : route.reply.headers) res.set_header(name, value);
            if (!route.reply.body.empty() || route.reply.status != 204)
                res.set_content(route.reply.body, route.reply.content_type);
            return;
        }
    }
    res.status = 404;
    res.set_content(R"({"message":"404 Not Found"})", "application/json");
}

FakeForges::FakeForges() {
    ca_.write_pem(dir_.path() / "ca.pem");
    github_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"api.github.com"});
    gitlab_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"gitlab.test"});
    elsewhere_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"elsewhere.test"});
    int closed = 0;
    {
        LocalServer gone([](httplib::Server&) {});
        closed = gone.port();
    }
    auto entry = [](const std::string& host, int port) { return host + "=127.0.0.1:" + std::to_string(port); };
    env().set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
    env().set(http::kTestHostMapVar, entry("api.github.com", github_->port()) + "," +
                                         entry("gitlab.test", gitlab_->port()) + "," +
                                         entry("elsewhere.test", elsewhere_->port()) + "," + entry("closed.test", closed));
}

}  // namespace qm::test
