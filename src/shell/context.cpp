// Parsing of the two structured values of the configuration: the version and the dev address.
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "shell/context.hpp"
#include "core/platform/text_case.hpp"

namespace qm::shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that may not appear in a host name.
bool forbidden_host_char(char c) {
    // Brackets are in the list because a bracketed address takes its own branch in parse and never
    // comes through here.
    static constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || kForbidden.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // No blanks or control characters anywhere: a URL carrying them is not taken as meant.
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text.front())) return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // Forms without "//", such as "mailto:x", are refused.
    if (text.substr(colon, 3) != "://") return std::nullopt;

    Url url;
    url.scheme = utf8::ascii_lower(text.substr(0, colon));
    // Only these two schemes need a host and have it lowered; other schemes keep theirs as
    // written.
    const bool web = url.scheme == "http" || url.scheme == "https";
    std::string_view rest = text.substr(colon + 3);

    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // User names and passwords have no place in this record; refuse rather than drop them.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::optional<std::string_view> port_text;
    // A bracketed address contains colons itself, so the port is looked for only after the "]".
    // The characters inside are checked, not the form of the address, and the brackets stay in the
    // host.
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        for (char c : host.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
        }
        const std::string_view after = host.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port_text = after.substr(1);
        }
        host = host.substr(0, close + 1);
    } else {
        // Split at the last colon: "a:b:80" leaves "a:b" as host, which the check below then
        // refuses for its colon.
        if (const auto c = host.rfind(':'); c != std::string_view::npos) {
            port_text = host.substr(c + 1);
            host = host.substr(0, c);
        }
        for (char c : host) {
            if (forbidden_host_char(c)) return std::nullopt;
        }
    }
    if (host.empty() && (web || port_text)) return std::nullopt;
    url.host = web ? utf8::ascii_lower(host) : std::string(host);

    // A colon with nothing after it leaves the port unset.
    if (port_text && !port_text->empty()) {
        unsigned value = 0;
        for (char c : *port_text) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Checked after each digit, so value never exceeds 655359 and cannot overflow however
            // long the text is.
            if (value > 65535) return std::nullopt;
        }
        url.port = static_cast<std::uint16_t>(value);
    }

    const auto query_at = rest.find_first_of("?#");
    const std::string_view path = rest.substr(0, query_at);
    url.path = path.empty() ? std::string(1, '/') : std::string(path);
    rest = query_at == std::string_view::npos ? std::string_view{} : rest.substr(query_at);
    if (rest.starts_with('?')) {
        const auto hash = rest.find('#');
        // The "?" sits at index 0, so the query is hash - 1 characters long: in "?a=1#x" hash is 4
        // and three are taken. Without a "#", npos as the count takes the rest. A lone "?" gives
        // an empty query, not an absent one.
        url.query = std::string(rest.substr(1, hash == std::string_view::npos ? hash : hash - 1));
        rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
    }
    if (rest.starts_with('#')) url.fragment = std::string(rest.substr(1));
    return url;
}

}  // namespace qm::shell
