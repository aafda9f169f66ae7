#pragma once
// The text side of the HTTP workbench: checking an environment before it is stored, and reading
// one named request out of a request source bundle with the environment's values put in.
//
// A bundle holds request blocks, each begun by a line "### <name>":
//
//   ### list users
//   # comment lines and blank lines before the request line are skipped
//   GET https://api.example.com/users?team={{TEAM}}
//   Authorization: Bearer {{secret:API_TOKEN}}
//
//   optional body
//
// Plain variables are put in here; a secret placeholder is only checked against the names the
// environment declares and stays in the request as the marker "{{secret:NAME}}", which the sender
// replaces (in header values and the body only) at the last moment. Secret values never pass
// through this code.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/url.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

inline constexpr std::size_t kHttpBundleLimit = 2097152;
inline constexpr std::size_t kHttpBodyLimit = 262144;
inline constexpr std::size_t kHttpHeaderLimit = 100;

struct ParsedHttpRequest {
    std::string request_name;
    std::string method;  // OPTIONS, GET, POST, PUT, DELETE, HEAD or PATCH
    url::Url url;
    std::string host;  // the URL's host, ASCII lower-cased (an IPv6 address in brackets)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::set<std::string> referenced_secrets;
};

// The marker a secret placeholder leaves in the request.
std::string secret_marker(std::string_view name);

// The environment as it is stored: the name trimmed, the secret names sorted without repeats.
// Throws AppError Invalid with the text of the first rule it breaks; a variable value holding a
// carriage return or a line feed is refused like an over-long one, since it would end a header
// line and start another.
HttpEnvironmentInput validate_http_environment(HttpEnvironmentInput environment);

// The request named `request_name` (trimmed) from the bundle, with `variables` put in and the
// secrets checked against `secret_names`. Throws AppError Invalid with the text of the first
// rule it breaks.
ParsedHttpRequest parse_http_request(std::string_view bundle, std::string_view request_name,
                                     const std::map<std::string, std::string>& variables,
                                     const std::vector<std::string>& secret_names);

}  // namespace qm::addons
