// The call check: which grants of the table match a calling page, and whether its call may go on.
#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "shell/context.hpp"

namespace qm::shell {

namespace {

constexpr std::string_view kFacilityPrefix = "plugin:";

// Splits UTF-8 text into code points so that "?" and "[...]" see whole characters. A byte
// that does not start a valid sequence stands for itself, above the Unicode range, so it never
// equals a real character but still equals the same stray byte.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (auto d = utf8::decode_at(text, i)) {
            out.push_back(d->value);
            i += d->length;
        } else {
            out.push_back(char32_t{0x110000} + static_cast<unsigned char>(text[i]));
            i += 1;
        }
    }
    return out;
}

// Matches one bracket expression starting at pattern[at] == '['. Returns the index just past
// its closing ']', or nothing when the bracket is never closed (then '[' is an ordinary character).
std::optional<std::size_t> match_class(const std::vector<char32_t>& pattern, std::size_t at, char32_t c,
                                       bool& matched) {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < pattern.size() && pattern[i] == U'!') {
        negate = true;
        ++i;
    }
    bool hit = false;
    bool first = true;
    while (i < pattern.size()) {
        const char32_t lo = pattern[i];
        if (lo == U']' && !first) {
            matched = hit != negate;
            return i + 1;
        }
        first = false;
        if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
            const char32_t hi = pattern[i + 2];
            if (lo <= c && c <= hi) hit = true;
            i += 3;
        } else {
            if (lo == c) hit = true;
            ++i;
        }
    }
    return std::nullopt;
}

bool grant_matches(const FacilityGrant& grant, std::string_view window_label, std::string_view webview_label,
                   const CallOrigin& origin) {
    if (grant.origin != origin.kind) return false;
    if (origin.kind == OriginKind::Remote && !glob_match(grant.remote_url_pattern, origin.url)) return false;
    for (const auto& pattern : grant.webview_patterns) {
        if (glob_match(pattern, webview_label)) return true;
    }
    for (const auto& pattern : grant.window_patterns) {
        if (glob_match(pattern, window_label)) return true;
    }
    return false;
}

}  // namespace

bool glob_match(std::string_view pattern_text, std::string_view text_in) {
    const auto pattern = code_points(pattern_text);
    const auto text = code_points(text_in);
    std::size_t p = 0;
    std::size_t t = 0;
    // Where to resume after the last "*": the pattern just past it and the text it may grow over.
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char32_t pc = pattern[p];
            if (pc == U'*') {
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (pc == U'?') {
                ++p;
                ++t;
                continue;
            }
            if (pc == U'[') {
                bool matched = false;
                if (auto next = match_class(pattern, p, text[t], matched)) {
                    if (matched) {
                        p = *next;
                        ++t;
                        continue;
                    }
                } else if (text[t] == U'[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (!star_p) return false;
        p = *star_p;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

std::optional<std::vector<FacilityGrant>> resolve_facility_access(const AccessAuthority& authority,
                                                                  std::string_view key,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const CallOrigin& origin) {
    if (authority.denied.find(key) != authority.denied.end()) return std::nullopt;
    const auto it = authority.allowed.find(key);
    if (it == authority.allowed.end()) return std::nullopt;
    std::vector<FacilityGrant> kept;
    for (const auto& grant : it->second) {
        if (grant_matches(grant, window_label, webview_label, origin)) kept.push_back(grant);
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::optional<std::string> check_call(const AccessAuthority& authority, std::string_view name,
                                      std::string_view window_label, std::string_view webview_label,
                                      const CallOrigin& origin) {
    if (name == kChannelDataCommand) return std::nullopt;
    const bool facility_call = name.starts_with(kFacilityPrefix);
    // The program's own commands from its own pages are not in the table unless it says so.
    if (!facility_call && origin.kind == OriginKind::Local && !authority.app_grants) return std::nullopt;
    if (resolve_facility_access(authority, name, window_label, webview_label, origin)) return std::nullopt;
    return fmt::format("Command {} not allowed by ACL", name);
}

}  // namespace qm::shell
