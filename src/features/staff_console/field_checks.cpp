/*
 * Decides whether identifiers, digests, free texts and links have the exact form the console
 * accepts. The is_ functions and printable_chars answer without throwing, while the require_
 * functions throw an Invalid error on bad text or hand the text back. Only
 * require_native_admin_text changes what it returns, by trimming it. Nothing here keeps state, so
 * the checks can run in any order.
 */
#include "features/staff_console/field_checks.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::staff_console {

bool is_canonical_uuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string require_native_admin_uuid(std::string text, std::string_view label) {
    if (!is_canonical_uuid(text)) throw AppError::invalid(fmt::format("The native admin {} is invalid.", label));
    return text;
}

bool is_canonical_decimal_id(std::string_view id) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    // Parsing settles the range and writing the number back settles the form: "007" parses as 7,
    // whose text "7" differs, so it fails. "12a" stops before the end, and a value past 64 bits
    // sets ec.
    return !id.empty() && ec == std::errc() && end == id.data() + id.size() && n != 0 && std::to_string(n) == id;
}

std::string require_native_admin_decimal_id(std::string text, std::string_view label) {
    if (!is_canonical_decimal_id(text)) throw AppError::invalid(fmt::format("The native admin {} is invalid.", label));
    return text;
}

std::optional<std::size_t> printable_chars(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++chars) {
        auto cp = utf8::decode_at(text, i);
        // Characters are code points, not bytes, so a two-byte letter adds one to the count. Tab
        // and line feed fall below 0x20 and are refused with the rest.
        if (!cp || cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F)) return std::nullopt;
        i += cp->length;
    }
    return chars;
}

bool is_native_admin_text(std::string_view text, std::size_t max_chars) {
    // Trimming comes first, so outer blanks do not use up the limit, while a tab inside the text
    // still fails.
    const std::string_view t = utf8::trim_white_space(text);
    const auto chars = printable_chars(t);
    return !t.empty() && chars && *chars <= max_chars;
}

bool is_native_admin_digest(std::string_view d) {
    return d.size() == 64 && d.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string require_native_admin_text(std::string text, std::size_t max_chars, std::string_view label) {
    if (!is_native_admin_text(text, max_chars))
        throw AppError::invalid(fmt::format("Native admin {} must be between 1 and {} characters.", label, max_chars));
    return std::string(utf8::trim_white_space(text));
}

std::string require_revocation_reason_code(std::string text) {
    bool ok = !text.empty() && text.size() <= 120 && text[0] >= 'a' && text[0] <= 'z';
    for (char c : text) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) throw AppError::invalid("The native admin revocation reason code is invalid.");
    return text;
}

bool is_native_admin_verification_uri(std::string_view uri, std::string_view origin) {
    auto u = url::parse(uri);
    auto o = url::parse(origin);
    if (!u || !o) return false;
    // An absent port counts as the scheme's default, so an https link with port 443 written out
    // matches an https origin that names no port.
    auto port_of = [](const url::Url& x) { return x.port ? x.port : url::default_port(x.scheme); };
    return u->scheme == o->scheme && u->host == o->host && port_of(*u) == port_of(*o) && u->username.empty() &&
           u->password.empty() && u->path.size() >= 9 && u->path.starts_with("/account/") && !u->fragment;
}

}  // namespace qm::staff_console
