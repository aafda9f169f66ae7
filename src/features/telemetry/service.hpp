#pragma once
// The maker's web service that receives usage events and security events. Tests reach a
// loopback server in its place through the HTTP client's host map (QVX_TEST_HOST_MAP), never by
// changing this address.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/http_client.hpp"

namespace qm::telemetry {

inline constexpr std::string_view kServiceOrigin = "https://events.zorvharbor.com";

// POSTs a JSON body to `path` on the service with a total time-out and the extra headers; the
// answer's status (the body is not read). Throws AppError on a transport failure or time-out.
// `send_user_agent` false leaves the User-Agent header out altogether.
long post_service_json(std::string_view path, const std::string& body, std::chrono::milliseconds timeout,
                       std::vector<http::Header> headers = {}, bool send_user_agent = true);

}  // namespace qm::telemetry
