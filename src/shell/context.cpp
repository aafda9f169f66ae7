// Parsing of the two structured values of the configuration: the version and the dev address.
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "shell/context.hpp"
#include "platform/text_case.hpp"

namespace qm::shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_digit(c) || is_alpha(c) || c == '-'; }

// A version number: digits only, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones in pre-release texts
// carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        bool numeric = true;
        for (char c : part) {
            if (!is_ident_char(c)) return false;
            if (!is_digit(c)) numeric = false;
        }
        if (numeric && numeric_without_leading_zero && part.size() > 1 && part.front() == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}


// Characters that may not appear in a host name.
bool forbidden_host_char(char c) {
    static constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || kForbidden.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        core = core.substr(0, plus);
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
        core = core.substr(0, dash);
    }
    const auto dot1 = core.find('.');
    if (dot1 == std::string_view::npos) return std::nullopt;
    const auto dot2 = core.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    const auto major = parse_number(core.substr(0, dot1));
    const auto minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto patch = parse_number(core.substr(dot2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::string SemVer::to_string() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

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
    if (text.substr(colon, 3) != "://") return std::nullopt;

    Url url;
    url.scheme = utf8::ascii_lower(text.substr(0, colon));
    const bool web = url.scheme == "http" || url.scheme == "https";
    std::string_view rest = text.substr(colon + 3);

    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // User names and passwords have no place in this record; refuse rather than drop them.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::optional<std::string_view> port_text;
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

    if (port_text && !port_text->empty()) {
        unsigned value = 0;
        for (char c : *port_text) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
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
        url.query = std::string(rest.substr(1, hash == std::string_view::npos ? hash : hash - 1));
        rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
    }
    if (rest.starts_with('#')) url.fragment = std::string(rest.substr(1));
    return url;
}

}  // namespace qm::shell
