#pragma once
// One request to an issue tracker: GitHub's REST API, GitLab's REST API v4 or Linear's GraphQL
// API. Each call reads the tracker's token and base address from the vault, sends one request
// with a client of its own, reads the whole answer and gives it as parsed JSON. No retry, no
// paging, nothing kept.
//
// The token goes only into its header, and only to the base address's origin: a redirect to
// another origin is followed without it. Failures, each beginning with the tracker's word:
//   "{word} request: {}"   not sent, or no answer (the time limit included)
//   "{word} body: {}"      the answer broke off
//   "{word} http {}: {}"   a status outside 200-299, with the body's first 400 characters
//   "{word} json: {}"      the body is not JSON
//   "linear graphql: {}"   Linear answered with an "errors" member
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/integrations/service_client.hpp"

namespace qm::integrations {

inline constexpr std::chrono::seconds kTrackerTimeout{30};

// "quillmoor/integrations", 30 seconds for each whole exchange.
ServiceClient tracker_http_client();

// `path` begins with "/" and carries any query string; it is sent as given (callers encode what
// needs it). An empty 2xx body gives null. Throws AppError: the vault's failure, Invalid "no
// credential stored for tracker {item}" or the base address check's text (nothing sent in either
// case), or one of the texts above.
nlohmann::json github_tracker_request(std::string_view method, std::string_view path,
                                      const std::optional<nlohmann::json>& body,
                                      const ServiceClient& client = tracker_http_client());
// As GitHub, `path` below "/api/v4".
nlohmann::json gitlab_tracker_request(std::string_view method, std::string_view path,
                                      const std::optional<nlohmann::json>& body,
                                      const ServiceClient& client = tracker_http_client());
// POSTs {"query", "variables"} to "/graphql" and gives the whole answer object.
nlohmann::json linear_graphql_request(std::string_view query, const nlohmann::json& variables,
                                      const ServiceClient& client = tracker_http_client());

}  // namespace qm::integrations
