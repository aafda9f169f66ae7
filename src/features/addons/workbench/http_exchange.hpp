#pragma once
// Sending one parsed workbench request and capturing what came back: the status, the size and
// SHA-256 of the body, and how long it took. Nothing of the response's headers or body is kept:
// the body is hashed and dropped. Redirects are answers (their targets are never asked for), the
// whole exchange has one time-out, the body is taken as it came (no content decoding) and is
// never held beyond the capture limit.
//
// A request may go to a loopback host over plain HTTP, but never to the port of this program's
// own loopback bridge: refused by name before anything else (check_http_target), and again for
// every connection the client opens, by the address it is about to connect to, so that no name
// which resolves to this machine reaches that port either.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "features/addons/workbench/http_request.hpp"

struct sockaddr;

namespace qm::addons {

inline constexpr std::uint64_t kHttpCaptureLimit = 1048576;
inline constexpr std::chrono::seconds kHttpExchangeTimeout{30};

// AppError Invalid "Secret '{}' is not configured for this environment." when there is no value.
std::string require_secret_value(std::string_view name, std::optional<std::string> value);

// Puts each referenced secret's value in place of its marker, in the header values and the body
// only (never the URL or a header name). Throws the not-configured failure for a referenced
// secret without a value.
void substitute_http_secrets(ParsedHttpRequest& request, const std::map<std::string, std::string>& values);

// Whether the address is this machine (127.0.0.0/8, 0.0.0.0, ::1, ::, or the IPv4-mapped forms
// of the IPv4 ones) on `port`.
bool is_local_address_on_port(const sockaddr& address, std::uint16_t port);

// AppError Invalid "HTTP requests cannot reach the port of Quillmoor's local bridge." when the
// request names a loopback host on `guarded_port`.
void check_http_target(const ParsedHttpRequest& request, std::uint16_t guarded_port);

struct CapturedResponse {
    std::uint16_t status = 0;
    std::uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t elapsed_ms = 0;
};

struct HttpExchangeOptions {
    std::chrono::milliseconds timeout = kHttpExchangeTimeout;
    std::uint16_t guarded_port = 0;  // no connection to this machine on this port
};

// Sends the request. Failures: AppError Other "HTTP request failed: {}" (no response head: the
// connection, a header the client refuses, the time-out), Invalid "The HTTP response is larger
// than the 1 MiB capture limit." (announced, nothing read), Invalid "The HTTP response exceeded
// the 1 MiB capture limit." (while it arrived), Other "HTTP response read failed: {}" (after the
// head), with the client's text in the slot.
CapturedResponse send_http_exchange(const ParsedHttpRequest& request, const HttpExchangeOptions& options);

}  // namespace qm::addons
