#include "features/forge/oauth_signin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform/base64.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::forge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSignedInPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Quillmoor - sign-in complete</title></head>"
    "<body style='font-family:system-ui;padding:32px;background:#0b0f1a;color:#e6f1ff'>"
    "<h1 style='font-size:1.3rem'>Sign-in complete</h1><p>You can close this tab and return to "
    "Quillmoor.</p></body></html>";

// Past this age a flow without a redirect counts as abandoned.
constexpr std::chrono::seconds kFlowMaxAge{600};
// A browser that connects but never sends its request does not hold the port for good.
constexpr int kRequestReadSeconds = 30;

struct PendingTable {
    std::mutex mutex;
    std::map<std::uint16_t, PendingOAuthFlow> flows;
};

PendingTable& pending_table() {
    static PendingTable table;
    return table;
}

bool blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

std::string authorize_base(ForgeKind provider, std::string_view host) {
    switch (provider) {
        case ForgeKind::github: return "https://" + std::string(kGithubOAuthHost) + "/login/oauth/authorize";
        case ForgeKind::gitea: return "https://" + std::string(host) + "/login/oauth/authorize";
        case ForgeKind::bitbucket: return "https://" + std::string(kBitbucketOAuthHost) + "/site/oauth2/authorize";
        default: return "https://" + std::string(host) + "/oauth/authorize";
    }
}

struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    Socket(Socket&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// A listening socket on 127.0.0.1:port (0: any free port), or the system error.
std::optional<Socket> bind_loopback(std::uint16_t port, std::string& error) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // A port whose last sign-in connection lingers in TIME_WAIT can serve the next one; a port
    // someone listens on still refuses.
    const int one = 1;
    ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd, 4) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return s;
}

// The "code" and "state" of the request line's query, both or nothing.
std::optional<std::pair<std::string, std::string>> redirect_values(std::string_view request) {
    std::string_view line = request.substr(0, request.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The second white-space separated word.
    auto skip_space = [&](std::size_t at) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        return at;
    };
    auto skip_word = [&](std::size_t at) {
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        return at;
    };
    const std::size_t start = skip_space(skip_word(skip_space(0)));
    const std::string_view target = line.substr(start, skip_word(start) - start);
    const std::size_t q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::string_view query = target.substr(q + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = piece.substr(0, eq);
            if (name == "code") code = url::form_decode(piece.substr(eq + 1));
            if (name == "state") state = url::form_decode(piece.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    if (!code || !state) return std::nullopt;
    return std::pair{std::move(*code), std::move(*state)};
}

// Serves the one redirect of a sign-in on the socket bound by oauth_begin, or gives the port
// up when nobody comes before the deadline.
void await_redirect(Socket listener, std::uint16_t port, Clock::time_point deadline) {
    int conn = -1;
    while (conn < 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{listener.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready <= 0) continue;
        conn = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    Socket connection(conn);
    listener = Socket(-1);  // the port is free again once the one request is in
    if (Clock::now() > deadline) return;

    timeval tv{kRequestReadSeconds, 0};
    ::setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Up to 8 KiB, stopping once the request line is complete.
    std::string request;
    char buffer[8192];
    while (request.size() < sizeof buffer && request.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer - request.size(), 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    if (auto values = redirect_values(utf8::lossy(request))) {
        PendingTable& table = pending_table();
        std::lock_guard lock(table.mutex);
        auto it = table.flows.find(port);
        if (it != table.flows.end()) {
            it->second.code = std::move(values->first);
            it->second.returned_state = std::move(values->second);
        }
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(kSignedInPage.size()) + "\r\nConnection: close\r\n\r\n" +
                               std::string(kSignedInPage);
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(connection.fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
}

std::string exchange_failed(const std::string& why) { return "token exchange failed: " + why; }

}  // namespace

std::string oauth_random_token(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t filled = 0;
    while (filled < raw.size()) {
        const ssize_t n = ::getrandom(raw.data() + filled, raw.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AppError::other(std::string("secure random source failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return base64::encode_url_unpadded(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string oauth_code_challenge(std::string_view verifier) {
    return base64::encode_url_unpadded(digest::sha256(verifier));
}

std::string oauth_token_endpoint(ForgeKind provider, std::string_view host) {
    switch (provider) {
        case ForgeKind::github: return "https://" + std::string(kGithubOAuthHost) + "/login/oauth/access_token";
        case ForgeKind::gitea: return "https://" + std::string(host) + "/login/oauth/access_token";
        case ForgeKind::bitbucket: return "https://" + std::string(kBitbucketOAuthHost) + "/site/oauth2/access_token";
        default: return "https://" + std::string(host) + "/oauth/token";
    }
}

OAuthBeginResult oauth_begin(const OAuthBeginRequest& request, std::chrono::milliseconds listen_for) {
    if (blank(request.client_id)) throw AppError::invalid("client_id is required");
    // Checked before any address is built from it, as on every other account path: a host such
    // as "forge.test@elsewhere.test" would send the browser, and then the code, elsewhere.
    const std::string host = checked_forge_host(request.host);

    std::string error;
    std::optional<Socket> listener;
    if (request.preferred_port.value_or(0) != 0) listener = bind_loopback(*request.preferred_port, error);
    if (!listener) listener = bind_loopback(0, error);
    if (!listener) throw AppError::other("oauth: could not bind loopback port: " + error);
    sockaddr_in bound{};
    socklen_t bound_len = sizeof bound;
    if (::getsockname(listener->fd, reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0)
        throw AppError::other(std::strerror(errno));
    const std::uint16_t port = ntohs(bound.sin_port);

    OAuthBeginResult result;
    result.port = port;
    result.redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    result.state = oauth_random_token(24);
    result.code_verifier = oauth_random_token(48);
    const std::string challenge = oauth_code_challenge(result.code_verifier);

    auto base = url::parse(authorize_base(request.provider, host));
    if (!base) throw AppError::other("oauth: cannot parse authorize url: " + base.error());
    std::vector<std::pair<std::string_view, std::string_view>> pairs = {
        {"client_id", request.client_id},   {"redirect_uri", result.redirect_uri},
        {"response_type", "code"},          {"state", result.state},
        {"code_challenge", challenge},      {"code_challenge_method", "S256"}};
    const std::string scope(utf8::trim_white_space(request.scopes.value_or("")));
    if (!scope.empty()) pairs.emplace_back("scope", scope);
    base->query = url::form_serialize(pairs);
    result.authorize_url = base->href();

    PendingTable& table = pending_table();
    const auto now = Clock::now();
    std::optional<PendingOAuthFlow> replaced;
    {
        std::lock_guard lock(table.mutex);
        auto it = table.flows.find(port);
        if (it != table.flows.end()) replaced = it->second;
        table.flows[port] = PendingOAuthFlow{result.state, std::nullopt, std::nullopt, now};
    }
    try {
        std::thread(await_redirect, std::move(*listener), port, now + listen_for).detach();
    } catch (const std::system_error& e) {
        std::lock_guard lock(table.mutex);
        if (replaced) table.flows[port] = *replaced;
        else table.flows.erase(port);
        throw AppError::other(std::string("oauth: could not start the redirect listener: ") + e.what());
    }
    return result;
}

void oauth_save_account(const ForgeAccount& account, const std::string& token) {
    multiforge_account_upsert_body(account, token);
}

std::optional<PendingOAuthFlow> pending_oauth_flow(std::uint16_t port) {
    PendingTable& table = pending_table();
    std::lock_guard lock(table.mutex);
    auto it = table.flows.find(port);
    if (it == table.flows.end()) return std::nullopt;
    return it->second;
}

OAuthCompleteResult oauth_complete(const OAuthCompleteReq& request, const SaveOAuthAccount& save,
                                   std::chrono::milliseconds poll) {
    {
        PendingTable& table = pending_table();
        std::lock_guard lock(table.mutex);
        if (!table.flows.contains(request.port))
            throw AppError::invalid("no pending oauth flow on port " + std::to_string(request.port));
    }
    // The host names the token endpoint: checked before anything waits for a code to send there.
    const std::string host = checked_forge_host(request.host);
    const std::uint64_t secs = std::clamp<std::uint64_t>(request.timeout_secs.value_or(300), 5, 600);
    const auto deadline = Clock::now() + std::chrono::seconds(secs);

    std::string code;
    bool state_ok = false;
    bool timed_out = false;
    while (true) {
        {
            PendingTable& table = pending_table();
            std::lock_guard lock(table.mutex);
            auto it = table.flows.find(request.port);
            if (it == table.flows.end())
                throw AppError::invalid("no pending oauth flow on port " + std::to_string(request.port));
            const PendingOAuthFlow& flow = it->second;
            if (flow.code) {
                code = *flow.code;
                state_ok = flow.returned_state && *flow.returned_state == flow.state;
                break;
            }
            const auto now = Clock::now();
            if (now > deadline || now - flow.created > kFlowMaxAge) {
                timed_out = true;
                break;
            }
        }
        if (Clock::now() > deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(poll);
    }

    OAuthCompleteResult result;
    if (timed_out) {
        result.timed_out = true;
        result.message = "OAuth callback timed out";
        return result;
    }
    if (!state_ok) {
        result.message = "OAuth state mismatch; aborting";
        return result;
    }
    result.state_ok = true;
    try {
        if (blank(code)) throw AppError::invalid("code is required");
        std::vector<std::pair<std::string_view, std::string_view>> pairs = {{"grant_type", "authorization_code"},
                                                                            {"code", code},
                                                                            {"redirect_uri", request.redirect_uri},
                                                                            {"client_id", request.client_id},
                                                                            {"code_verifier", request.code_verifier}};
        if (request.client_secret && !blank(*request.client_secret))
            pairs.emplace_back("client_secret", *request.client_secret);

        const AccountHttpClient client = multiforge_http_client();
        http::Request post;
        post.method = "POST";
        post.url = oauth_token_endpoint(request.provider, host);
        post.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
        post.body = url::form_serialize(pairs);
        post.timeout = std::chrono::seconds(30);
        // The code, the verifier and the client secret go to the token endpoint and nowhere
        // else: a redirect is an answer, never followed with the form.
        post.follow_redirects = false;
        http::Response answer;
        try {
            answer = client.client().send(post);
        } catch (const AppError& e) {
            throw AppError::other(std::string("oauth token exchange failed: ") + e.what());
        }
        if (answer.status < 200 || answer.status > 299)
            throw AppError::other("oauth token exchange returned " + http::status_text(answer.status) + ": " +
                                  utf8::lossy(answer.body));
        nlohmann::json body;
        try {
            body = nlohmann::json::parse(answer.body);
        } catch (const nlohmann::json::exception& e) {
            throw AppError::other(std::string("oauth token exchange json: ") + e.what());
        }
        if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string())
            throw AppError::other("oauth response missing access_token");
        const std::string token = body["access_token"].get<std::string>();

        ForgeAccount account;
        account.id = request.account_id;
        account.provider = request.provider;
        account.host = host;
        account.username = request.username && !blank(*request.username) ? *request.username : "";
        account.label = request.label;
        account.oauth = true;
        if (auto it = body.find("expires_in"); it != body.end() && it->is_number_integer()) {
            // A century either way keeps the sum a representable time.
            constexpr std::int64_t kCentury = 100LL * 366 * 24 * 3600;
            const std::int64_t seconds =
                it->is_number_unsigned()
                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kCentury))
                    : std::clamp<std::int64_t>(it->get<std::int64_t>(), -kCentury, kCentury);
            const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
            account.expires_at = time_text::utc_offset_text(now + std::chrono::seconds(seconds));
        }
        save(account, token);
        result.exchanged = true;
        result.account = OAuthAccountSummary{request.account_id, host, request.provider, account.username};
    } catch (const AppError& e) {
        result.message = exchange_failed(e.what());
    }
    return result;
}

}  // namespace qm::forge
