#pragma once
// Where the account service is and how every request to it is made: its origin (a constant of
// the build), URLs as origin and path byte for byte, the one HTTP client setting of all account
// requests (eight seconds for the whole exchange, redirects answered rather than followed), the
// installation identity from config.toml, and the small checks the account client shares.
#include <string>
#include <string_view>

#include "core/platform/http_client.hpp"
#include "features/account/credential_records.hpp"

namespace qm::account {

// "https://" and a host, no trailing slash.
std::string_view account_api_origin();

// The origin immediately followed by the path; nothing inserted, removed or re-encoded.
std::string join_account_url(std::string_view origin, std::string_view path);

// The client of every account request: the program's User-Agent.
http::Client account_http_client();

// A request with the account client's settings: eight seconds from connecting until the body
// has been read, no redirect followed, no cap on the body.
http::Request account_http_request(std::string method, std::string url);

// The installation's `telemetry_installation_id`, checked to be canonical. Throws AppError:
// the config file's own error, Other "The QVX installation identity is unavailable." when it
// is absent, Invalid "The QVX installation ID is invalid." when it is not canonical.
std::string installation_identity();

// The text when it is the canonical lower-case hyphenated spelling of a UUID; else throws
// AppError Invalid "The {label} ID is invalid.".
std::string require_canonical_uuid(std::string_view text, std::string_view label);

// 1 to 128 bytes, no surrounding Unicode white space, no C0 or C1 control character, no DEL.
bool is_clean_identifier(std::string_view text);

// Whether a token the service issued can be sent back as it is: not empty, and no CR, LF or NUL,
// which no header may carry (a token holding one would be stored and then fail every request).
bool is_sendable_token(std::string_view token);

// Whether the pending sign-in's expiry is unreadable or has come.
bool is_expired_now(const PendingAccountAuthorization& pending);

}  // namespace qm::account
