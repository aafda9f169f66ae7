#pragma once
// The program's one HTTP client. Synchronous: callers run it on the blocking pool.
//
// Every request verifies TLS against the system's trusted roots, honours the proxy variables,
// sends the User-Agent "quillmoor/<version>", has connect and total time-outs and a cap on the
// body it accepts, and follows redirects itself so that credentials never leave the origin
// they were meant for. Transport failures throw qm::AppError with a text free of URL
// credentials; an HTTP status of any kind is an answer, not a failure.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::http {

inline constexpr std::string_view kDefaultVersion = "3.0.3";

struct Header {
    std::string name;
    std::string value;
};

// Called for every piece of the final response's body as it arrives: the piece's length and
// the length the server announced (nothing when it announced none).
using ProgressFn = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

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
    ProgressFn on_progress;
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
    explicit Client(std::string_view version = kDefaultVersion);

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

// Whether `a` and `b` name the same origin (scheme, host and port, the default port filled in).
bool same_origin(std::string_view a, std::string_view b);

// The address as it may appear in a message or log: no credentials, no query, no fragment.
std::string loggable_url(std::string_view url);

}  // namespace qm::http
