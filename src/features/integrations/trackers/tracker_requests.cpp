#include "features/integrations/trackers/tracker_requests.hpp"

#include <fmt/format.h>

#include "core/config/bound_secret.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/forge/forge_client.hpp"
#include "features/integrations/trackers/tracker_settings.hpp"

namespace qm::integrations {
namespace {

using nlohmann::json;

// How much of a refusing answer's body the failure quotes, in characters.
constexpr std::size_t kStatusBodyQuote = 400;

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json tracker_request(TrackerKind kind, std::string_view method, std::string_view path, const std::optional<json>& body,
                     const ServiceClient& client) {
    const TrackerNames& names = tracker_names(kind);
    auto stored_base = credentials::vault_get(names.baseurl_item, std::nullopt);
    if (stored_base) check_tracker_base_url(*stored_base);
    // The token only for the origin it was saved for.
    auto token = credentials::vault_get_bound(
        names.id, std::nullopt, tracker_token_origin(kind, stored_base),
        fmt::format("the token of tracker {} was saved for another address: enter it again", names.id));
    if (!token) throw AppError::invalid(fmt::format("no credential stored for tracker {}", names.id));
    std::string base = stored_base ? std::move(*stored_base) : std::string(names.default_base);
    while (base.ends_with('/')) base.pop_back();

    http::Request request;
    request.method = std::string(method);
    switch (kind) {
        case TrackerKind::github:
            request.url = base + std::string(path);
            request.headers = forge::github_headers(*token);
            break;
        case TrackerKind::gitlab:
            request.url = base + "/api/v4" + std::string(path);
            request.headers = {{"PRIVATE-TOKEN", *token}, {"Accept", "application/json"}};
            break;
        case TrackerKind::linear:
            request.url = base + "/graphql";
            request.headers = {{"Authorization", *token}};
            break;
    }
    if (body) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = compact(*body);
    }

    std::optional<long> head;
    http::Response response;
    try {
        response = client.send(std::move(request), &head);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{} {}: {}", names.word, head ? "body" : "request", e.text()));
    }
    const std::string text = utf8::lossy(response.body);
    if (response.status < 200 || response.status > 299)
        throw AppError::other(fmt::format("{} http {}: {}", names.word, http::status_text(response.status),
                                          utf8::first_chars(text, kStatusBodyQuote)));
    if (kind != TrackerKind::linear && utf8::trim_white_space(text).empty()) return nullptr;
    json answer;
    try {
        answer = records::from_json<json>(text);
    } catch (const records::ReadError& e) {
        throw AppError::other(fmt::format("{} json: {}", names.word, e.what()));
    }
    if (kind == TrackerKind::linear && answer.is_object())
        if (auto errors = answer.find("errors"); errors != answer.end())
            throw AppError::other(fmt::format("linear graphql: {}", compact(*errors)));
    return answer;
}

}  // namespace

ServiceClient tracker_http_client() { return {"integrations", kTrackerTimeout}; }

json github_tracker_request(std::string_view method, std::string_view path, const std::optional<json>& body,
                            const ServiceClient& client) {
    return tracker_request(TrackerKind::github, method, path, body, client);
}

json gitlab_tracker_request(std::string_view method, std::string_view path, const std::optional<json>& body,
                            const ServiceClient& client) {
    return tracker_request(TrackerKind::gitlab, method, path, body, client);
}

json linear_graphql_request(std::string_view query, const json& variables, const ServiceClient& client) {
    return tracker_request(TrackerKind::linear, "POST", "/graphql", json{{"query", query}, {"variables", variables}}, client);
}

}  // namespace qm::integrations
