/*
 * Parses and prints versions of the form major.minor.patch with optional pre-release and build
 * parts. SemVer::parse cuts the text from the back, build first and pre-release next, and hands
 * the three remaining pieces to parse_number; one bad part fails the whole parse. to_string joins
 * the same pieces again, so a text that parsed prints back unchanged.
 */
#include "features/updater/semver.hpp"

#include <charconv>

#include <fmt/format.h>

namespace qm::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_digit(c) || is_alpha(c) || c == '-'; }

// A version number: digits only, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that is no digit, so "3x" is caught
    // by the end test, and a number beyond 64 bits by the error code.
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
        // Without a further dot the count is npos, which substr takes as the rest of the text.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        bool numeric = true;
        for (char c : part) {
            if (!is_ident_char(c)) return false;
            if (!is_digit(c)) numeric = false;
        }
        // With the strict rule "rc.01" fails, while "rc.0" and "rc.01a" pass, the last because a
        // letter makes it non-numeric.
        if (numeric && numeric_without_leading_zero && part.size() > 1 && part.front() == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // The build part must go first because it may hold a "-" itself: in "1.2.3+a-b" a search for
    // the dash would otherwise find a pre-release "b".
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        core = core.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-a-b" has the pre-release "a-b"; a dash with nothing
    // after it fails as an empty identifier.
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

}  // namespace qm::updater
