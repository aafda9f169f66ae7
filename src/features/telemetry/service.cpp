/*
 * Builds one JSON POST to the service's fixed origin and answers its status, with `timeout`
 * limiting the connecting as well as the whole request.
 */
#include "features/telemetry/service.hpp"

namespace qm::telemetry {

long post_service_json(std::string_view path, const std::string& body, std::chrono::milliseconds timeout,
                       std::vector<http::Header> headers, bool send_user_agent) {
    http::Request request;
    request.method = "POST";
    request.url = std::string(kServiceOrigin) + std::string(path);
    headers.push_back({"Content-Type", "application/json"});
    request.headers = std::move(headers);
    request.body = body;
    request.timeout = timeout;
    request.connect_timeout = timeout;
    // With no redirect followed, the body and the caller's headers go to no other address.
    request.max_redirects = 0;
    request.max_body_bytes = 1 << 20;
    request.send_user_agent = send_user_agent;
    return http::Client(app_version()).send(request).status;
}

}  // namespace qm::telemetry
