/*
 * Carries the connectors' HTTP traffic and turns its failures into AppError texts. The GET and
 * POST helpers fill in a request and pass it to exchange_body, which adds the bearer token, sends
 * through toolbox_http_exchange and refuses a status outside 200-299. Connectors with their own
 * status texts call toolbox_http_exchange directly and must check the status themselves. Parsing
 * the body is a separate step left to the caller.
 */
#include "features/toolbox/connect/toolbox_http.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"

namespace qm::toolbox {

http::Response toolbox_http_exchange(http::Request request, std::string_view send_prefix, SecretPath secret) {
    // These assignments replace whatever the caller put in the same fields; headers the caller
    // added are kept, after "accept".
    request.timeout = std::chrono::seconds(20);
    request.max_redirects = 10;
    request.send_user_agent = false;
    request.secret_path = secret == SecretPath::yes;
    request.headers.insert(request.headers.begin(), http::Header{"accept", "*/*"});
    http::Response response;
    try {
        response = http::Client().send(request);
    } catch (const AppError& e) {
        throw AppError::other(std::string(send_prefix) + e.payload());
    }
    // Done for error answers too, because their bodies are quoted in messages.
    if (!utf8::is_valid(response.body)) response.body = utf8::lossy(response.body);
    return response;
}

namespace {

std::string exchange_body(http::Request request, const std::optional<std::string>& bearer, SecretPath secret) {
    if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer});
    // Copied before the request is moved away, since the status message below still needs it.
    const std::string url = request.url;
    http::Response response = toolbox_http_exchange(std::move(request), "http send: ", secret);
    if (response.status < 200 || response.status > 299)
        throw AppError::other(fmt::format("{} returned {}: {}", url, http::status_text(response.status), response.body));
    return std::move(response.body);
}

}  // namespace

std::string toolbox_http_get_json(const std::string& url, const std::optional<std::string>& bearer, SecretPath secret) {
    http::Request request;
    request.url = url;
    return exchange_body(std::move(request), bearer, secret);
}

std::string toolbox_http_post_json(const nlohmann::json& body, const std::string& url,
                                   const std::optional<std::string>& bearer, SecretPath secret) {
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.body = body.dump();
    request.headers.push_back({"content-type", "application/json"});
    return exchange_body(std::move(request), bearer, secret);
}

nlohmann::json toolbox_parse_json(const std::string& body) {
    try {
        return records::from_json<nlohmann::json>(body);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
}

std::string require_https_address(std::string_view address, std::string_view provider) {
    auto checked = url::request_target(address, url::Reach::https_or_loopback);
    // Returns the address as the check parsed it, not the caller's text, so what was checked is
    // what gets sent.
    if (checked) return checked->href();
    const std::string& why = checked.error();
    // Both reasons are shown as "must be https"; other reasons, such as a backslash in the
    // address, are shown in their own words.
    const bool not_https = why == url::kNotHttpAddress || why.starts_with(url::kNotValidAddress);
    throw AppError::invalid(fmt::format("{} address {}", provider, not_https ? "must be https" : why));
}

}  // namespace qm::toolbox
