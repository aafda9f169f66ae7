/*
 * Sends single requests to a forge and turns failures into errors that begin with the operation's
 * name. A caller builds the headers for its forge, sends, checks the status and then decodes the
 * body; sending itself does not judge the status. The client object holds only the platform
 * client, so the token travels in each call's headers.
 */
#include "features/forge/forge_client.hpp"

#include <exception>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::forge {

http::Client make_forge_client(std::string_view version) {
    try {
        return http::Client(version);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("http client init failed: {}", e.text()));
    } catch (const std::bad_alloc&) {
        // Running out of memory passes through unchanged; this handler must stand before the one
        // for std::exception, which would otherwise catch it.
        throw;
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("http client init failed: {}", e.what()));
    }
}

ForgeHttpClient::ForgeHttpClient() : client_(make_forge_client(kForgeClientVersion)) {}

http::Response ForgeHttpClient::send(std::string_view op, std::string method, std::string url,
                                     std::vector<http::Header> headers, std::optional<std::string> json_body) const {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeout = kForgeTimeout;
    // The content type is added only together with a body, behind the headers the caller gave.
    if (json_body) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = std::move(*json_body);
    }
    try {
        return client_.send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{} failed: {}", op, e.text()));
    }
}

ForgeHttpClient forge_http_client() { return ForgeHttpClient(); }

std::vector<http::Header> github_headers(std::string_view token) {
    return {
        {"Authorization", fmt::format("Bearer {}", token)},
        {"Accept", "application/vnd.github+json"},
        {"X-GitHub-Api-Version", "2022-11-28"},
    };
}

std::vector<http::Header> gitlab_headers(std::string_view token) { return {{"PRIVATE-TOKEN", std::string(token)}}; }

std::string encode_project_path(std::string_view path) { return url::encode_component(path); }

// Redirect statuses count as failures too: 299 passes, 304 throws. The whole body goes into the
// message.
void expect_success(std::string_view op, const http::Response& response) {
    if (response.status >= 200 && response.status <= 299) return;
    throw AppError::other(
        fmt::format("{} returned {}: {}", op, http::status_text(response.status), utf8::lossy(response.body)));
}

// Does not look at the status, so expect_success has to run first; an error body that is valid
// JSON would otherwise be returned as a result.
nlohmann::json decode_json(std::string_view op, const http::Response& response) {
    try {
        return records::from_json<nlohmann::json>(response.body);
    } catch (const records::ReadError& e) {
        throw AppError::other(fmt::format("{} parse error: {}", op, e.what()));
    }
}

std::vector<nlohmann::json> decode_array(std::string_view op, const http::Response& response) {
    try {
        return records::from_json<std::vector<nlohmann::json>>(response.body);
    } catch (const records::ReadError& e) {
        throw AppError::other(fmt::format("{} parse error: {}", op, e.what()));
    }
}

}  // namespace qm::forge
