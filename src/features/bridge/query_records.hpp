#pragma once
// The query strings of the bridge routes that take their parameters there rather than in a JSON
// body. A query is read like a body record: a parameter given twice is refused with the
// duplicate-field text, parameters the route does not know are skipped, and an absent one is
// none (the command then uses its own default).
#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/url.hpp"

namespace qm::bridge {

namespace query_detail {

// application/x-www-form-urlencoded: "+" is a space, "%XY" a byte; a "%" not followed by two
// hexadecimal digits stands for itself.
inline std::string decode(std::string_view s) { return url::form_decode(s); }

// Calls `visit(key, value)` for each "key=value" pair of the query, both decoded (a pair without
// "=" has an empty value; empty pairs are skipped); stops at the first text `visit` answers.
template <class Visit>
std::optional<std::string> each_pair(std::string_view query, Visit&& visit) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string key = decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        if (auto stop = visit(key, value)) return stop;
    }
    return std::nullopt;
}

}  // namespace query_detail

// "/identity?nonce=N": the client's challenge (its length and characters are the route's check).
struct IdentityQuery {
    std::string nonce;

    bool operator==(const IdentityQuery&) const = default;
};

inline std::expected<IdentityQuery, std::string> read_identity_query(std::string_view query) {
    std::optional<std::string> nonce;
    auto refused = query_detail::each_pair(query, [&](const std::string& key, const std::string& value) -> std::optional<std::string> {
        if (key != "nonce") return std::nullopt;
        if (nonce) return std::string("duplicate field `nonce`");
        nonce = value;
        return std::nullopt;
    });
    if (refused) return std::unexpected(*refused);
    if (!nonce) return std::unexpected(std::string("missing field `nonce`"));
    return IdentityQuery{std::move(*nonce)};
}

// "/multiforge/expiring?windowDays=N".
struct ExpiringQuery {
    std::optional<std::int64_t> windowDays;

    bool operator==(const ExpiringQuery&) const = default;
};

// The query without its "?". Fails with the text a client is shown.
inline std::expected<ExpiringQuery, std::string> read_expiring_query(std::string_view query) {
    ExpiringQuery out;
    auto refused = query_detail::each_pair(query, [&](const std::string& key, const std::string& value) -> std::optional<std::string> {
        if (key != "windowDays") return std::nullopt;
        if (out.windowDays) return std::string("duplicate field `windowDays`");
        if (value.empty()) return std::string("cannot parse integer from empty string");
        std::int64_t days = 0;
        const char* first = value.data() + (value.front() == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(first, value.data() + value.size(), days);
        if (ec == std::errc::result_out_of_range)
            return std::string(value.front() == '-' ? "number too small to fit in target type"
                                                    : "number too large to fit in target type");
        if (ec != std::errc{} || end != value.data() + value.size() || first == value.data() + value.size())
            return std::string("invalid digit found in string");
        out.windowDays = days;
        return std::nullopt;
    });
    if (refused) return std::unexpected(*refused);
    return out;
}

// "/screenshot?window=W": the window to capture; none when absent, the empty text for "window=".
struct ScreenshotQuery {
    std::optional<std::string> window;

    bool operator==(const ScreenshotQuery&) const = default;
};

inline std::expected<ScreenshotQuery, std::string> read_screenshot_query(std::string_view query) {
    ScreenshotQuery out;
    auto refused = query_detail::each_pair(query, [&](const std::string& key, const std::string& value) -> std::optional<std::string> {
        if (key != "window") return std::nullopt;
        if (out.window) return std::string("duplicate field `window`");
        out.window = value;
        return std::nullopt;
    });
    if (refused) return std::unexpected(*refused);
    return out;
}

// "/notifications/list?include_dismissed=V": the query is a free map of names to texts (the
// last of a repeated name counts); V "true" in any letter case, or "1", includes dismissed and old
// notifications; anything else, or no V, leaves them out.
struct NotificationsQuery {
    bool include_dismissed = false;

    bool operator==(const NotificationsQuery&) const = default;
};

inline std::expected<NotificationsQuery, std::string> read_notifications_query(std::string_view query) {
    NotificationsQuery out;
    query_detail::each_pair(query, [&](const std::string& key, const std::string& value) -> std::optional<std::string> {
        if (key != "include_dismissed") return std::nullopt;
        std::string lower = value;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.include_dismissed = lower == "true" || value == "1";
        return std::nullopt;
    });
    return out;
}

}  // namespace qm::bridge
