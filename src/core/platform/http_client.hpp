#pragma once
// The program's one HTTP client. Synchronous: callers run it on the blocking pool.
//
// Every request verifies TLS against the system's trusted roots, honours the proxy variables,
// sends the User-Agent "quillmoor/<version>" (unless the request asks for none), has connect
// and total time-outs and a cap on the body it accepts, and follows redirects itself so that credentials never leave the origin
// they were meant for. Transport failures throw qm::AppError with a text free of URL
// credentials; an HTTP status of any kind is an answer, not a failure.
//
// Test seam, shared by every client of outside services (forges, AI providers, registries, the
// account service), so that tests can put servers on 127.0.0.1 in place of the hosts the program
// names itself:
//   QVX_TEST_HOST_MAP="api.example.com=127.0.0.1:PORT,other.example=127.0.0.1:PORT2"
//     connects requests for a mapped host (any port, redirect hops included) to that loopback
//     port, without a proxy. The request keeps its URL, so the Host header and the TLS server
//     name (and the name the certificate is checked against) stay the original host's. Only
//     targets on 127.0.0.1 are honoured; every other entry is ignored and logged once.
//   QVX_TEST_EXTRA_CA=/path/ca.pem
//     adds the certificate authorities of that PEM file to the trusted roots. An unreadable file
//     fails the request. Nothing in the seam turns certificate or host-name checks off.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"

struct sockaddr;

namespace qm::http {

// What a failed exchange is thrown as: an AppError Other with the client's text, and what kind of
// failure it was, for callers that word each kind their own way.
class TransportError : public AppError {
public:
    enum class Kind {
        timeout,  // the time-out elapsed
        connect,  // no connection: name resolution, refused or reset connection, TLS handshake
        too_large,  // the body was, or was announced to be, longer than the request's cap
        other,    // anything else, a request that could not be built included
    };
    TransportError(Kind kind, std::string text, bool announced = false)
        : AppError(AppError::other(std::move(text))), kind_(kind), announced_(announced) {}
    Kind kind() const noexcept { return kind_; }
    // For too_large: the server announced a longer body than the cap, and none of it was read
    // (false when the body grew past the cap while it arrived).
    bool announced() const noexcept { return announced_; }

private:
    Kind kind_;
    bool announced_ = false;
};

struct Header {
    std::string name;
    std::string value;
};

// Called for every piece of the final response's body as it arrives: the piece's length and
// the length the server announced (nothing when it announced none).
using ProgressFn = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// Called once the final response's head (status line and headers) has arrived, before any of
// its body: a caller whose transfer then fails knows the answer had begun (its status given).
using HeadFn = std::function<void(long status)>;

// Asked before every connection the client opens (to the server, or to a proxy), with the
// address it is about to connect to: a reason refuses the connection before anything is sent,
// and the request fails with that reason as a connect failure.
using PeerCheckFn = std::function<std::optional<std::string>(const sockaddr& address)>;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
    // The whole exchange, redirects included; zero means no limit (a stalled transfer still
    // ends after a minute without data).
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    std::uint64_t max_body_bytes = 64ull << 20;
    int max_redirects = 5;
    // False answers a redirect as it came (status, headers and body) instead of following it.
    bool follow_redirects = true;
    // False sends no User-Agent header at all, for services that are to learn nothing about
    // the client beyond the body.
    bool send_user_agent = true;
    // The User-Agent sent in place of the client's own (when a User-Agent is sent at all).
    std::optional<std::string> user_agent;
    // True when the address's path carries a secret (a bot token, a webhook's key): the client's
    // log lines then name the scheme and host alone.
    bool secret_path = false;
    // A body streamed from disk instead of held in memory: `body`, then the bytes of this file
    // read as the transfer goes, then `body_suffix`. A file that cannot be opened fails the
    // request; one that shrinks while it is sent fails the transfer.
    std::optional<std::filesystem::path> body_file;
    std::string body_suffix;
    // Seconds without any data in either direction after which the transfer ends; zero keeps the
    // default (a minute, and only when there is no total limit).
    std::chrono::seconds stall_timeout{0};
    // With `stall_timeout`: the transfer counts as stalled below this many bytes per second (an
    // upload that crawls is as stuck as one that stopped).
    long stall_below_bytes_per_second = 1;
    ProgressFn on_progress;
    HeadFn on_head;
    PeerCheckFn check_peer;
    // True connects to the server itself, whatever proxy the environment or the settings name
    // (for a server on this machine, which a proxy would reach as its own neighbour instead).
    bool direct = false;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // of the final response, in the order received
    std::string body;             // empty when the body went to a file
    std::string url;              // the address that answered, without credentials

    // The first header of that name (compared without regard to case).
    std::optional<std::string> header(std::string_view name) const;
};

class Client {
public:
    explicit Client(std::string_view version = app_version());

    const std::string& user_agent() const { return user_agent_; }

    // Sends the request and keeps the body in memory.
    Response send(const Request& request) const;
    // Sends the request and writes the final body to `destination` (a new file gets mode
    // 0600; an existing one is truncated). A failed transfer removes the file.
    Response download(const Request& request, const std::filesystem::path& destination) const;

    Response get(std::string url, std::vector<Header> headers = {}) const;
    Response post(std::string url, std::string body, std::vector<Header> headers = {}) const;

private:
    std::string user_agent_;
};

inline constexpr const char* kTestHostMapVar = "QVX_TEST_HOST_MAP";
inline constexpr const char* kTestExtraCaVar = "QVX_TEST_EXTRA_CA";

// One honoured entry of QVX_TEST_HOST_MAP: requests for `host` (lower case) go to 127.0.0.1:port.
struct HostMapping {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const HostMapping&) const = default;
};

// The honoured entries of a QVX_TEST_HOST_MAP value, in order (the first entry for a host wins).
// An entry is "NAME=127.0.0.1:PORT" with a host name (no ":", "/", "@" or white space) and a port
// from 1 to 65535; white space around entries is ignored. Every other entry is left out and
// logged once per process.
std::vector<HostMapping> parse_test_host_map(std::string_view value);

// Whether `a` and `b` name the same origin (scheme, host and port, the default port filled in).
bool same_origin(std::string_view a, std::string_view b);

// The address as it may appear in a message or log: no credentials, no query, no fragment.
std::string loggable_url(std::string_view url);

}  // namespace qm::http
