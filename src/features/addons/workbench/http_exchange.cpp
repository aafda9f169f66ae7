/*
 * Fills secrets into a parsed request, sends it and reduces the answer to a status, size, hash and
 * duration. send_http_exchange calls neither substitute_http_secrets nor check_http_target, so its
 * caller must run both first; a marker left in place would go out as literal text. The guarded
 * port is tested twice: by host name in check_http_target, and by numeric address in the hook
 * given to the client.
 */
#include "features/addons/workbench/http_exchange.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/http_client.hpp"

namespace qm::addons {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value that contains its own marker is not
    // expanded again and cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool is_local_ipv4(const unsigned char* b) { return b[0] == 127 || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0); }

}  // namespace

std::string require_secret_value(std::string_view name, std::optional<std::string> value) {
    if (!value) throw AppError::invalid(fmt::format("Secret '{}' is not configured for this environment.", name));
    return std::move(*value);
}

void substitute_http_secrets(ParsedHttpRequest& request, const std::map<std::string, std::string>& values) {
    // Goes by the names the request refers to, so a declared but unused secret needs no value. A
    // missing value throws after earlier secrets may already be filled in; such a request must not
    // be sent.
    for (const auto& name : request.referenced_secrets) {
        const auto it = values.find(name);
        const std::string value =
            require_secret_value(name, it == values.end() ? std::nullopt : std::optional<std::string>(it->second));
        const std::string marker = secret_marker(name);
        for (auto& header : request.headers) replace_all(header.second, marker, value);
        replace_all(request.body, marker, value);
    }
}

// The reference must lead to storage as large as its family's own structure, because the whole
// structure is copied out of it.
bool is_local_address_on_port(const sockaddr& address, std::uint16_t port) {
    if (address.sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, &address, sizeof in);
        const auto* b = reinterpret_cast<const unsigned char*>(&in.sin_addr);
        return ntohs(in.sin_port) == port && is_local_ipv4(b);
    }
    if (address.sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &address, sizeof in6);
        if (ntohs(in6.sin6_port) != port) return false;
        const in6_addr& a = in6.sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) return is_local_ipv4(a.s6_addr + 12);
    }
    return false;
}

void check_http_target(const ParsedHttpRequest& request, std::uint16_t guarded_port) {
    const std::uint16_t port = request.url.port.value_or(url::default_port(request.url.scheme).value_or(0));
    if (url::is_loopback_host(request.host) && port == guarded_port)
        throw AppError::invalid("HTTP requests cannot reach the port of Quillmoor's local bridge.");
}

CapturedResponse send_http_exchange(const ParsedHttpRequest& request, const HttpExchangeOptions& options) {
    http::Request r;
    r.method = request.method;
    r.url = request.url.href();
    for (const auto& [name, value] : request.headers) r.headers.push_back({name, value});
    r.body = request.body;
    r.timeout = options.timeout;
    r.connect_timeout = options.timeout;
    r.max_body_bytes = kHttpCaptureLimit;
    r.follow_redirects = false;
    r.direct = url::is_loopback_host(request.host);
    bool head_arrived = false;
    // Set as soon as a response head arrives; the handler below uses it to tell a failed request
    // from a failed read.
    r.on_head = [&](long) { head_arrived = true; };
    r.check_peer = [port = options.guarded_port](const sockaddr& address) -> std::optional<std::string> {
        if (is_local_address_on_port(address, port))
            return std::string("the address is the port of Quillmoor's local bridge");
        return std::nullopt;
    };

    const auto started = std::chrono::steady_clock::now();
    http::Response response;
    try {
        response = http::Client().send(r);
    } catch (const AppError& e) {
        // Null for an AppError that is not a transport error, which then takes the general message
        // below.
        const auto* transport = dynamic_cast<const http::TransportError*>(&e);
        if (transport && transport->kind() == http::TransportError::Kind::too_large)
            throw AppError::invalid(transport->announced() ? "The HTTP response is larger than the 1 MiB capture limit."
                                                           : "The HTTP response exceeded the 1 MiB capture limit.");
        throw AppError::other((head_arrived ? "HTTP response read failed: " : "HTTP request failed: ") + e.payload());
    }
    CapturedResponse out;
    out.status = static_cast<std::uint16_t>(response.status);
    out.bytes = response.body.size();
    out.sha256 = digest::sha256_hex(response.body);
    // Read after hashing, so the figure covers connecting, the transfer and the digest.
    out.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return out;
}

}  // namespace qm::addons
