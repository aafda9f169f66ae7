/*
 * Turns rate-limit answers from GitHub and GitLab into rows of one shape. forge_rate_limits_body
 * walks the configured accounts, sends one request for each that has a token, and hands the answer
 * to github_rate_rows, which reads the JSON body, or to gitlab_rate_row, which reads the headers.
 * Both start from row_of for the account's identity, then fill in the numbers and turn the reset
 * second into text through rfc3339_utc_seconds. No state is kept between calls.
 */
#include "features/forge/rate_limits.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/multiforge.hpp"

namespace qm::forge {
namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01, so that a leap day falls at the end of the counted year. For z =
    // 0 this gives 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which comes out as
    // 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so a negative z is shifted first to get the floor; otherwise
    // doe would be negative before its cast to unsigned.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970 in the example above.
    if (m <= 2) ++y;
}

// A header's value as a whole signed 64-bit decimal ("+" or "-" allowed); printable ASCII and
// tabs only.
std::optional<std::int64_t> header_int(const http::Response& response, std::string_view name) {
    auto value = response.header(name);
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
    std::string_view text = *value;
    // from_chars takes a leading "-" but no "+", so the plus is removed by hand. A second sign is
    // refused here, or "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text has to be used up: "60" is read, while "60, 60" or "60 " gives nothing.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return out;
}

// Fills in only what identifies the row; the numbers stay 0 and reset_at stays null until the
// caller sets them.
RateLimitRow row_of(const forge::ForgeAccount& account, std::string_view category) {
    RateLimitRow row;
    row.provider = account.provider;
    row.host = account.host;
    row.account_id = account.id;
    row.account_label = account.label;
    row.category = category;
    return row;
}

}  // namespace

std::optional<std::string> rfc3339_utc_seconds(std::int64_t seconds) {
    // The calendar's range: years -262143 to 262142 either side of the epoch, as far as the
    // usual date libraries go.
    constexpr std::int64_t kMaxDays = 95026601LL;  // about 262142 years
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Rounds toward the earlier day for times before the epoch: -1 gives day 0 and rest -1,
    // corrected to day -1 and rest 86399, which is 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    if (days > kMaxDays || days < -kMaxDays - 719468) return std::nullopt;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    // Years from 0 to 9999 take four digits; others carry a sign, so -5 is "-0005" and 12345 is
    // "+12345".
    std::string year = y >= 0 && y <= 9999 ? fmt::format("{:04}", y)
                       : y < 0             ? fmt::format("-{:04}", -y)
                                           : fmt::format("+{}", y);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", year, m, d, rest / 3600, rest % 3600 / 60, rest % 60);
}

std::vector<RateLimitRow> github_rate_rows(const forge::ForgeAccount& account, const nlohmann::json& body) {
    std::vector<RateLimitRow> rows;
    const nlohmann::json* resources = json_member(body, "resources");
    // Goes by the fixed category list, not by the answer's members, so the row count and order
    // stay the same and a category absent from the answer keeps its zeros.
    for (std::string_view category : kGithubRateCategories) {
        RateLimitRow row = row_of(account, category);
        const nlohmann::json* cat = resources ? json_member(*resources, category) : nullptr;
        if (cat) {
            row.limit = json_int(*cat, "limit").value_or(0);
            row.remaining = json_int(*cat, "remaining").value_or(0);
            row.used = json_int(*cat, "used").value_or(0);
            // A reset no calendar date can hold becomes an empty text here, while an absent one
            // stays null; gitlab_rate_row leaves null in both cases.
            if (auto reset = json_int(*cat, "reset")) row.reset_at = rfc3339_utc_seconds(*reset).value_or("");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Looks at the headers alone and not at the status, so an error answer that carries the limit
// still gives a row. An absent or unreadable limit counts as 0 and gives none.
std::optional<RateLimitRow> gitlab_rate_row(const forge::ForgeAccount& account, const http::Response& response) {
    std::int64_t limit = header_int(response, "RateLimit-Limit").value_or(0);
    if (limit <= 0) return std::nullopt;
    RateLimitRow row = row_of(account, "api");
    row.limit = limit;
    row.remaining = header_int(response, "RateLimit-Remaining").value_or(0);
    row.used = header_int(response, "RateLimit-Observed").value_or(0);
    if (auto reset = header_int(response, "RateLimit-Reset")) row.reset_at = rfc3339_utc_seconds(*reset);
    return row;
}

std::vector<RateLimitRow> forge_rate_limits_body() {
    auto config = forge::multiforge_config_load();
    auto client = forge::multiforge_http_client();
    std::vector<RateLimitRow> rows;
    for (const auto& account : config.accounts) {
        // Read outside the try block and before the provider test, so a credential store error for
        // an account of any provider ends the whole call.
        auto token = forge::forge_account_token_get(account.provider, account.host, account.id);
        if (!token) continue;
        if (account.provider != ForgeKind::github && account.provider != ForgeKind::gitlab) continue;
        ForgeRequestContext ctx({account, *token}, client);
        try {
            if (account.provider == ForgeKind::github) {
                auto response = ctx.send("GET", ctx.api_base() + "/rate_limit");
                if (!is_success(response.status)) continue;
                // A 2xx answer whose body cannot be parsed is passed on as JSON null and still
                // gives the account its rows, all zeros.
                auto got = github_rate_rows(account, parse_body(response).value_or(nullptr));
                rows.insert(rows.end(), got.begin(), got.end());
            } else {
                // The content of the user answer is not used; the request is made for the rate
                // headers that come with it.
                auto response = ctx.send("GET", ctx.api_base() + "/user");
                if (auto row = gitlab_rate_row(account, response)) rows.push_back(std::move(*row));
            }
        } catch (const AppError&) {
            // A request that cannot be sent only leaves this account out.
        }
    }
    return rows;
}

}  // namespace qm::forge
