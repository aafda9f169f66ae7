#pragma once
// A fake OAuth authorization server with PKCE over TLS on 127.0.0.1, reached under the forge host
// names a test maps to it (QVX_TEST_HOST_MAP, QVX_TEST_EXTRA_CA). The authorize endpoint checks
// the client id, the loopback redirect URI and the S256 method, then redirects to the redirect URI
// with a fresh code and the state it was given; the token endpoint checks the code, redirect URI,
// client id and that the verifier hashes to the challenge of that code. Header-only; link
// qm_httplib and OpenSSL::Crypto.
#include <openssl/evp.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "local_server.hpp"
#include "test_ca.hpp"

namespace qm::test {

// Unpadded URL-safe base64 of SHA-256(text), computed with OpenSSL alone.
inline std::string s256_challenge(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    unsigned char out[128] = {};
    const int n = EVP_EncodeBlock(out, digest, static_cast<int>(len));
    std::string b64(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return b64;
}

struct OAuthSeen {
    std::string method;
    std::string host;    // Host header
    std::string target;  // path and query as sent
    std::string body;
    std::string content_type;
    std::string accept;
};

class FakeOAuthServer {
public:
    FakeOAuthServer(const TestCa& ca, const std::vector<std::string>& names, std::string client_id)
        : client_id_(std::move(client_id)) {
        ServerCert cert = ca.issue(names);
        server_ = std::make_unique<LocalServer>(
            [this](httplib::Server& s) {
                s.Get(R"(/(oauth|login/oauth|site/oauth2)/authorize)",
                      [this](const httplib::Request& req, httplib::Response& res) { authorize(req, res); });
                s.Post(R"(/(oauth/token|login/oauth/access_token|site/oauth2/access_token))",
                       [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    }

    int port() const { return server_->port(); }

    // Replaces the token endpoint's answer to a request that passed every check.
    void token_reply(int status, std::string body, std::string content_type = "application/json") {
        std::lock_guard lock(mutex_);
        reply_status_ = status;
        reply_body_ = std::move(body);
        reply_type_ = std::move(content_type);
    }
    // Makes the token endpoint answer every request that did not come to `to_host` with a
    // redirect to the same path there (status 307 keeps the method and the form).
    void token_redirect(std::string to_host) {
        std::lock_guard lock(mutex_);
        redirect_host_ = std::move(to_host);
    }
    std::vector<OAuthSeen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<OAuthSeen> token_requests() const {
        std::vector<OAuthSeen> out;
        for (auto& s : seen())
            if (s.method == "POST") out.push_back(s);
        return out;
    }

private:
    struct Grant {
        std::string challenge;
        std::string redirect_uri;
    };

    void record(const httplib::Request& req) {
        seen_.push_back({req.method, req.get_header_value("Host"), req.target, req.body,
                         req.get_header_value("Content-Type"), req.get_header_value("Accept")});
    }

    static std::string param(const httplib::Request& req, const char* name) {
        return req.has_param(name) ? req.get_param_value(name) : std::string();
    }

    void authorize(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        record(req);
        const std::string redirect = param(req, "redirect_uri");
        if (redirect.rfind("http://127.0.0.1:", 0) != 0 || redirect.find("/callback") == std::string::npos) {
            res.status = 400;
            res.set_content("bad redirect_uri", "text/plain");
            return;
        }
        std::string error;
        if (param(req, "client_id") != client_id_) error = "unauthorized_client";
        else if (param(req, "response_type") != "code") error = "unsupported_response_type";
        else if (param(req, "code_challenge_method") != "S256" || param(req, "code_challenge").size() != 43)
            error = "invalid_request";
        const std::string state = httplib::detail::encode_query_param(param(req, "state"));
        if (!error.empty()) {
            res.status = 302;
            res.set_header("Location", redirect + "?error=" + error + "&state=" + state);
            return;
        }
        const std::string code = "code-" + std::to_string(++issued_);
        grants_[code] = {param(req, "code_challenge"), redirect};
        res.status = 302;
        res.set_header("Location", redirect + "?code=" + code + "&state=" + state);
    }

    void token(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        record(req);
        if (!redirect_host_.empty() && req.get_header_value("Host").rfind(redirect_host_, 0) != 0) {
            res.status = 307;
            res.set_header("Location", "https://" + redirect_host_ + req.path);
            return;
        }
        auto refuse = [&](const char* why) {
            res.status = 400;
            res.set_content(std::string("{\"error\":\"") + why + "\"}", "application/json");
        };
        auto it = grants_.find(param(req, "code"));
        if (param(req, "grant_type") != "authorization_code" || it == grants_.end()) return refuse("invalid_grant");
        if (param(req, "client_id") != client_id_) return refuse("invalid_client");
        if (param(req, "redirect_uri") != it->second.redirect_uri) return refuse("invalid_grant");
        if (s256_challenge(param(req, "code_verifier")) != it->second.challenge) return refuse("invalid_grant");
        grants_.erase(it);  // a code is good once
        res.status = reply_status_;
        res.set_content(reply_body_, reply_type_.c_str());
    }

    std::string client_id_;
    mutable std::mutex mutex_;
    std::vector<OAuthSeen> seen_;
    std::map<std::string, Grant> grants_;
    int issued_ = 0;
    int reply_status_ = 200;
    std::string reply_body_ = R"({"access_token":"tok-oauth-1","token_type":"bearer","expires_in":7200})";
    std::string reply_type_ = "application/json";
    std::string redirect_host_;
    std::unique_ptr<LocalServer> server_;
};

}  // namespace qm::test
