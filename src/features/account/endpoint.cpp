#include "features/account/endpoint.hpp"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

#ifndef QM_ACCOUNT_API_ORIGIN
#define QM_ACCOUNT_API_ORIGIN "https://account.zorvharbor.com"
#endif

namespace qm::account {

namespace {
constexpr std::chrono::seconds kAccountTimeout{8};
}  // namespace

std::string_view account_api_origin() { return QM_ACCOUNT_API_ORIGIN; }

std::string join_account_url(std::string_view origin, std::string_view path) {
    std::string url(origin);
    url += path;
    return url;
}

http::Client account_http_client() { return http::Client(app_version()); }

http::Request account_http_request(std::string method, std::string url) {
    http::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    // One limit for the whole exchange; connecting may take all of it.
    r.timeout = kAccountTimeout;
    r.connect_timeout = kAccountTimeout;
    r.follow_redirects = false;
    r.max_body_bytes = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return r;
}

std::string installation_identity() {
    state::AppConfig config = state::read_config_file();
    if (!config.telemetry_installation_id) throw AppError::other("The QVX installation identity is unavailable.");
    return require_canonical_uuid(*config.telemetry_installation_id, "QVX installation");
}

std::string require_canonical_uuid(std::string_view text, std::string_view label) {
    auto bytes = uuid::parse(text);
    if (!bytes || uuid::format(*bytes) != text) throw AppError::invalid(fmt::format("The {} ID is invalid.", label));
    return std::string(text);
}

bool is_clean_identifier(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    if (utf8::trim_white_space(text).size() != text.size()) return false;
    for (std::size_t at = 0; at < text.size();) {
        auto cp = utf8::decode_at(text, at);
        if (!cp) return false;
        if (cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F)) return false;
        at += cp->length;
    }
    return true;
}

bool is_sendable_token(std::string_view token) {
    return !token.empty() && token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_expired_now(const PendingAccountAuthorization& pending) {
    auto at = time_text::parse_rfc3339(pending.expires_at);
    if (!at) return true;
    return std::chrono::system_clock::now() >= *at;
}

}  // namespace qm::account
