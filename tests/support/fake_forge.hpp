#pragma once
// Fake forges for tests: TLS servers on 127.0.0.1 that answer under GitHub's API host and a
// GitLab host, with certificates from a test CA that the program trusts through
// QVX_TEST_EXTRA_CA, reached through QVX_TEST_HOST_MAP. Nothing in them checks what a forge
// would check: a test sets the exact reply for each request it expects and then reads back the
// exact requests that arrived.
//
// Replies are looked up by method and raw request target (path and query exactly as sent, so a
// GitLab project path arrives with its "%2F" still in it). A request without a reply gets 404
// with GitHub's and GitLab's not-found document.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::test {

struct ForgeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones, such as Location
    // A peer that stops answering: `head` never sends the status line, `body` sends the head
    // (chunked) and then nothing. The request is held until the fake is reset or goes.
    enum class Stall { none, head, body };
    Stall stall = Stall::none;
};

struct SeenRequest {
    std::string method;
    std::string target;  // raw, as sent
    std::string host;    // the Host header
    httplib::Headers headers;
    std::string body;

    // The value of a header, "" when it did not come (names compared without regard to case).
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const { return headers.count(name) > 0; }
};

class FakeForge {
public:
    // Serves TLS with a certificate for `names`, issued by `ca`.
    FakeForge(const TestCa& ca, const std::vector<std::string>& names);

    // The reply to `method` on `target`; a later call for the same pair replaces it.
    void on(const std::string& method, const std::string& target, ForgeReply reply);
    // A reply for the next such request only, ahead of on()'s lasting one; several queue up in
    // the order given (a forge that accepts a request and refuses the same one next time).
    void on_once(const std::string& method, const std::string& target, ForgeReply reply);
    // Forgets the replies and the requests seen, and lets held requests go.
    void reset();
    ~FakeForge();
    std::vector<SeenRequest> requests() const;

    // Issues a token for this forge. Once it has one, a request whose "Authorization" ("Bearer
    // X" or "token X") or "PRIVATE-TOKEN" carries a token it did not issue gets 401 and is kept
    // in foreign_tokens(); a request with no token is served as before.
    void issue_token(const std::string& token);
    // The tokens that arrived here without having been issued here, in arrival order.
    std::vector<std::string> foreign_tokens() const;
    // Every token that arrived here, in arrival order.
    std::vector<std::string> tokens_seen() const;

    int port() const { return server_->port(); }

private:
    struct Route {
        std::string method;
        std::string target;
        ForgeReply reply;
    };
    void serve(const httplib::Request& req, httplib::Response& res);
    // Waits, `lock` held on mutex_, until held requests are let go.
    void hold(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable released_cv_;
    int release_round_ = 0;  // bumped by reset() and the destructor
    bool closing_ = false;
    std::vector<Route> routes_;
    std::vector<Route> once_;
    std::vector<SeenRequest> seen_;
    std::vector<std::string> issued_;
    std::vector<std::string> foreign_;
    std::vector<std::string> tokens_;
    std::unique_ptr<LocalServer> server_;
};

// What forge tests share: a CA and a proxy-free environment, a fake GitHub API under
// "api.github.com", a fake GitLab under "gitlab.test" and a second origin "elsewhere.test"
// (for redirects that leave the forge), and "closed.test" mapped to a port nobody listens on.
// Further forges, each its own server: GitHub's web host "github.com" and upload host
// "uploads.github.com", an enterprise GitHub "ghe.test", a second GitLab "gitlab2.test", a Gitea
// "gitea.test" and a Forgejo "forgejo.test". The team services beside them: Slack's Web API
// "slack.com" and its webhooks "hooks.slack.com", the public GitLab "gitlab.com" and Linear's API
// "api.linear.app".
class FakeForges {
public:
    FakeForges();

    FakeForge& github() { return *github_; }
    FakeForge& gitlab() { return *gitlab_; }
    FakeForge& elsewhere() { return *elsewhere_; }
    FakeForge& github_web() { return *github_web_; }
    FakeForge& github_uploads() { return *github_uploads_; }
    FakeForge& github_enterprise() { return *github_enterprise_; }
    FakeForge& gitlab2() { return *gitlab2_; }
    FakeForge& gitea() { return *gitea_; }
    FakeForge& forgejo() { return *forgejo_; }
    FakeForge& slack() { return *slack_; }
    FakeForge& slack_hooks() { return *slack_hooks_; }
    FakeForge& gitlab_com() { return *gitlab_com_; }
    FakeForge& linear() { return *linear_; }
    TempEnv& env() { return no_proxy_.env; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    NoProxy no_proxy_;
    TempDir dir_{"qm-fake-forge"};
    TestCa ca_;
    std::unique_ptr<FakeForge> github_;
    std::unique_ptr<FakeForge> gitlab_;
    std::unique_ptr<FakeForge> elsewhere_;
    std::unique_ptr<FakeForge> github_web_;
    std::unique_ptr<FakeForge> github_uploads_;
    std::unique_ptr<FakeForge> github_enterprise_;
    std::unique_ptr<FakeForge> gitlab2_;
    std::unique_ptr<FakeForge> gitea_;
    std::unique_ptr<FakeForge> forgejo_;
    std::unique_ptr<FakeForge> slack_;
    std::unique_ptr<FakeForge> slack_hooks_;
    std::unique_ptr<FakeForge> gitlab_com_;
    std::unique_ptr<FakeForge> linear_;
};

}  // namespace qm::test
