#include "fake_forge.hpp"

#include <algorithm>
#include <optional>

#include "core/platform/http_client.hpp"

namespace qm::test {

// A header that is absent and one sent empty both give ""; has_header() tells them apart.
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

// Targets are compared as exact strings, so "/a?x=1" and "/a?x=2" are two routes. Replacing in
// place keeps one route per pair: serve() takes the first match, so an appended duplicate would
// never be reached.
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

// Duplicates are kept here, unlike in on(): a 201 and then a 409 for one target are used up in
// that order, and a third request falls to the lasting route, or to 404 without one.
void FakeForge::on_once(const std::string& method, const std::string& target, ForgeReply reply) {
    std::lock_guard lock(mutex_);
    once_.push_back({method, target, std::move(reply)});
}

// The token lists stay, so a forge that has issued a token still refuses others after a reset.
void FakeForge::reset() {
    {
        std::lock_guard lock(mutex_);
        routes_.clear();
        once_.clear();
        seen_.clear();
        ++release_round_;
    }
    released_cv_.notify_all();
}

// The lock must be released before the server is stopped, because a thread woken in hold() has to
// retake mutex_ before it can return.
FakeForge::~FakeForge() {
    {
        std::lock_guard lock(mutex_);
        // The new round frees only threads already waiting; a request that reaches hold() later
        // would remember that round and wait for good without this flag.
        closing_ = true;
        ++release_round_;
    }
    released_cv_.notify_all();
    server_.reset();  // stops the server, whose threads may still be leaving hold()
}

// The wait gives up mutex_, so other requests are served meanwhile. Comparing rounds frees just
// the requests held so far: one held in round 0 leaves when reset() makes it 1, while one held
// after that waits for 2.
void FakeForge::hold(std::unique_lock<std::mutex>& lock) {
    const int round = release_round_;
    released_cv_.wait(lock, [&] { return closing_ || release_round_ != round; });
}

std::vector<SeenRequest> FakeForge::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void FakeForge::issue_token(const std::string& token) {
    std::lock_guard lock(mutex_);
    issued_.push_back(token);
}

std::vector<std::string> FakeForge::foreign_tokens() const {
    std::lock_guard lock(mutex_);
    return foreign_;
}

std::vector<std::string> FakeForge::tokens_seen() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

namespace {

// The token a request carries, if any.
std::optional<std::string> carried_token(const httplib::Request& req) {
    // PRIVATE-TOKEN wins when both headers came.
    if (req.has_header("PRIVATE-TOKEN")) return req.get_header_value("PRIVATE-TOKEN");
    if (!req.has_header("Authorization")) return std::nullopt;
    std::string value = req.get_header_value("Authorization");
    for (std::string_view scheme : {"Bearer ", "token "}) {
        if (value.starts_with(scheme)) return value.substr(scheme.size());
    }
    // With any other scheme the whole value counts as the token, so "Basic abc" is compared as it
    // stands.
    return value;
}

}  // namespace

void FakeForge::serve(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    // Logged before any check, so refused, unmatched and still held requests show up in requests()
    // too.
    seen_.push_back({req.method, req.target, req.get_header_value("Host"), req.headers, req.body});
    if (auto token = carried_token(req)) {
        tokens_.push_back(*token);
        // While nothing has been issued, every token passes. A refusal returns before the route
        // lookup and so leaves a queued one-time reply unused.
        if (!issued_.empty() && std::find(issued_.begin(), issued_.end(), *token) == issued_.end()) {
            foreign_.push_back(*token);
            res.status = 401;
            res.set_content(R"({"message":"Bad credentials"})", "application/json");
            return;
        }
    }
    std::optional<Route> once;
    for (auto it = once_.begin(); it != once_.end(); ++it) {
        if (it->method == req.method && it->target == req.target) {
            once = std::move(*it);
            // erase() invalidates the iterator, so the route is moved out first and the loop ends
            // here.
            once_.erase(it);
            break;
        }
    }
    std::vector<Route> lasting;
    if (once) lasting.push_back(std::move(*once));
    // Moving the route out of the optional leaves it engaged, so the test still picks the one-time
    // list.
    for (const auto& route : once ? lasting : routes_) {
        if (route.method == req.method && route.target == req.target) {
            if (route.reply.stall == ForgeReply::Stall::head) {
                // reset() clears routes_ while this waits, so route may dangle afterwards and must
                // not be used again.
                hold(lock);
                return;
            }
            res.status = route.reply.status;
            if (route.reply.stall == ForgeReply::Stall::body) {
                // The provider runs after serve() has returned and dropped its lock, so it takes
                // mutex_ itself. The reply's body and extra headers are not sent in this case.
                res.set_chunked_content_provider(route.reply.content_type, [this](std::size_t, httplib::DataSink&) {
                    std::unique_lock held(mutex_);
                    hold(held);
                    return false;  // ends the connection without the rest of the body
                });
                return;
            }
            for (const auto& [name, value] : route.reply.headers) res.set_header(name, value);
            // Only an empty 204 goes out without a content type; an empty 200 still gets one.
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
    github_web_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"github.com"});
    github_uploads_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"uploads.github.com"});
    github_enterprise_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"ghe.test"});
    gitlab2_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"gitlab2.test"});
    gitea_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"gitea.test"});
    forgejo_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"forgejo.test"});
    slack_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"slack.com"});
    slack_hooks_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"hooks.slack.com"});
    gitlab_com_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"gitlab.com"});
    linear_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"api.linear.app"});
    int closed = 0;
    {
        // Borrows a port and frees it again. The other servers are already running, so none of
        // them can be given that port afterwards.
        LocalServer gone([](httplib::Server&) {});
        closed = gone.port();
    }
    auto entry = [](const std::string& host, int port) { return host + "=127.0.0.1:" + std::to_string(port); };
    env().set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
    env().set(http::kTestHostMapVar, entry("api.github.com", github_->port()) + "," +
                                         entry("gitlab.test", gitlab_->port()) + "," +
                                         entry("elsewhere.test", elsewhere_->port()) + "," + entry("closed.test", closed) +
                                         "," + entry("github.com", github_web_->port()) + "," +
                                         entry("uploads.github.com", github_uploads_->port()) + "," +
                                         entry("ghe.test", github_enterprise_->port()) + "," +
                                         entry("gitlab2.test", gitlab2_->port()) + "," +
                                         entry("gitea.test", gitea_->port()) + "," +
                                         entry("forgejo.test", forgejo_->port()) + "," +
                                         entry("slack.com", slack_->port()) + "," +
                                         entry("hooks.slack.com", slack_hooks_->port()) + "," +
                                         entry("gitlab.com", gitlab_com_->port()) + "," +
                                         entry("api.linear.app", linear_->port()));
}

}  // namespace qm::test
