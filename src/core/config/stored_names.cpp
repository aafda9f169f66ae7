/*
 * Judges hosts, names and URLs before they are stored: a check returns quietly or throws AppError
 * Invalid with a message that names the value through `what`. check_stored_host splits its input
 * and leaves each part to the small predicates above it. Size limits are tested before the limited
 * text is decoded or parsed, so oversized input costs little. No state is kept between calls.
 */
#include "core/config/stored_names.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::credentials {
namespace {

bool is_ascii_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Letters of any script are allowed beyond ASCII; white space and controls are not.
bool is_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        if (is_ascii_name_char(name[i])) {
            ++i;
            continue;
        }
        auto d = utf8::decode_at(name, i);
        // An ASCII character reaching this point was already refused by the list above, hence the
        // test against 0x80. Bytes that do not decode are refused too.
        if (!d || d->value < 0x80 || is_control(d->value) || utf8::white_space_at(name, i) != 0) return false;
        i += d->length;
    }
    return true;
}

bool is_ipv6(std::string_view inside) {
    if (inside.empty()) return false;
    for (char c : inside)
        if (!is_hex(c) && c != ':' && c != '.') return false;
    return inside.find(':') != std::string_view::npos;
}

// True for empty text, which check_stored_host relies on when a host has no port.
bool is_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_port(std::string_view port) {
    // Five digits at most keep the sum below 100000, so it cannot overflow. Leading zeros pass:
    // "00080" counts as 80.
    if (port.empty() || port.size() > 5 || !is_digits(port)) return false;
    unsigned value = 0;
    for (char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    return value >= 1 && value <= 65535;
}

}  // namespace

void check_stored_host(std::string_view host, std::string_view what) {
    std::string_view name = host;
    std::string_view port;
    bool has_port = false;
    bool bracketed = !host.empty() && host.front() == '[';
    if (bracketed) {
        std::size_t close = host.find(']');
        // The brackets stay part of the name: "[::1]:22" gives name "[::1]" and port "22". Without
        // a closing bracket the whole host becomes the name and fails the shape test below.
        name = close == std::string_view::npos ? host : host.substr(0, close + 1);
        if (close != std::string_view::npos && close + 1 < host.size()) {
            has_port = host[close + 1] == ':';
            port = host.substr(close + 2);
            if (!has_port) name = host;  // something else follows the bracket
        }
    } else if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        // The first colon splits, so a bare "::1" leaves an empty name and is refused with the
        // hint about brackets.
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        has_port = true;
    }
    if (name.size() > kMaxHostBytes) {
        throw AppError::invalid(
            fmt::format("{} is longer than {} bytes; give the server's name, such as gitlab.example.com", what,
                        kMaxHostBytes));
    }
    // The size test precedes the subtraction, which would otherwise wrap for a name under two
    // bytes.
    bool shaped = (bracketed ? name.size() >= 2 && name.back() == ']' && is_ipv6(name.substr(1, name.size() - 2))
                             : is_name(name)) &&
                  is_digits(port);
    if (!shaped) {
        throw AppError::invalid(fmt::format(
            "{} may hold only letters, digits, '-', '_' and '.', then ':' and a port number; an IPv6 address goes in "
            "brackets",
            what));
    }
    // Needs has_port, not just the digits: "host:" has an empty port, which passes the shape test
    // and is refused here, as is "host:70000".
    if (has_port && !is_port(port))
        throw AppError::invalid(fmt::format("{} has a port that is not a number from 1 to 65535", what));
}

void check_stored_name(std::string_view name, std::string_view what) {
    if (name.size() > kMaxNameBytes)
        throw AppError::invalid(fmt::format("{} is longer than {} bytes", what, kMaxNameBytes));
    if (!utf8::is_valid(name)) throw AppError::invalid(fmt::format("{} is not UTF-8 text", what));
    check_no_control_characters(name, what);
}

void check_stored_url_size(std::string_view url, std::string_view what) {
    if (url.size() > kMaxUrlBytes) throw AppError::invalid(fmt::format("{} is longer than {} bytes", what, kMaxUrlBytes));
    // Text that does not parse, or has no host, passes; only the sizes are judged here.
    auto parsed = url::parse(url);
    if (parsed && parsed->host && parsed->host->size() > kMaxHostBytes)
        throw AppError::invalid(fmt::format("{} has a host longer than {} bytes", what, kMaxHostBytes));
}

void check_no_control_characters(std::string_view text, std::string_view what) {
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode_at(text, i);
        char32_t cp = d ? d->value : static_cast<unsigned char>(text[i]);
        // A byte that does not decode is judged alone, without the C1 range, since 0x80 to 0x9F
        // also occur as parts of longer UTF-8 sequences. Properly encoded, U+0085 is refused.
        if (d ? is_control(cp) : cp < 0x20 || cp == 0x7F)
            throw AppError::invalid(fmt::format("{} cannot contain control characters", what));
        i += d ? d->length : 1;
    }
}

}  // namespace qm::credentials
