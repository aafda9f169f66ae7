#pragma once
// The one HTTP exchange of a toolbox connector: a request with the connectors' fixed settings
// (a 20-second limit on the whole exchange, at most 10 redirects followed, no User-Agent, "accept:
// */*"), the answer's body as text (invalid UTF-8 replaced), and the failure texts the connectors
// show: "http send: {}" for a request that did not get an answer, "{} returned {}: {}" for a
// status outside 200-299.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "core/platform/url.hpp"

namespace qm::toolbox {

// Text made safe for one URL path segment or query value: ASCII letters, digits and "-", ".",
// "_", "~" stay, every other byte becomes "%XX".
inline std::string percent_encode(std::string_view text) { return url::encode_component(text); }

// Whether a request to `address` carries a secret in its path (a bot token, a webhook's key): its
// log lines then name the host alone.
enum class SecretPath { no, yes };

// Sends `request` with the connectors' settings and answers the final response, its body made
// UTF-8. A request that gets no answer (unparsable address, connection, TLS, too many
// redirects, the time limit) throws AppError Other `send_prefix` followed by the client's text.
http::Response toolbox_http_exchange(http::Request request, std::string_view send_prefix = "http send: ",
                                     SecretPath secret = SecretPath::no);

// One GET (with "Authorization: Bearer <token>" when a token is given); the body text of a 2xx
// answer. Throws AppError Other: "http send: {}", or "<url> returned <status>: <body>".
std::string toolbox_http_get_json(const std::string& url, const std::optional<std::string>& bearer,
                                  SecretPath secret = SecretPath::no);
// One POST of `body` as compact JSON ("content-type: application/json"), as toolbox_http_get_json.
std::string toolbox_http_post_json(const nlohmann::json& body, const std::string& url,
                                   const std::optional<std::string>& bearer, SecretPath secret = SecretPath::no);

// The answer body parsed as one JSON value. Throws AppError Json with the reader's message.
nlohmann::json toolbox_parse_json(const std::string& body);

// The form of an address a secret is sent to (a site the token goes to, a webhook that is the
// secret itself) that is sent: https, or plain http to this machine, with nothing in it that a
// reader could take to another host (url::request_target). Throws AppError Invalid "<provider>
// address must be https", or "<provider> address holds a backslash" (a user name or password,
// white space or a control character) before anything is sent.
std::string require_https_address(std::string_view address, std::string_view provider);

}  // namespace qm::toolbox
