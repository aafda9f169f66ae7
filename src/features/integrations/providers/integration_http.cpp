/*
 * Builds and sends the providers' HTTP requests and checks names before they go into an address. A
 * request comes from the GET or POST builder, then goes through integration_send(), which applies
 * the common limits and returns either an answer or a Transport error. The two name checks return
 * an error to refuse a name and nothing to accept it, so a filled result means stop.
 */
#include "features/integrations/providers/integration_http.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::integrations {

IntegrationResult<IntegrationAnswer> integration_send(http::Request request) {
    // These settings overwrite whatever the caller put into the request, so every exchange runs
    // under the same limits.
    request.connect_timeout = std::chrono::seconds(15);
    request.timeout = std::chrono::seconds(15);
    request.max_redirects = 10;
    request.user_agent.reset();
    request.send_user_agent = true;
    http::Response response;
    try {
        const http::Client client(kIntegrationAgentVersion);
        response = client.send(request);
    } catch (const AppError& e) {
        // Only AppError becomes a Transport result; an exception of another type still reaches the
        // caller.
        return std::unexpected(IntegrationError::transport(e.payload()));
    }
    IntegrationAnswer answer{response.status, std::move(response.body)};
    // Later steps such as JSON decoding work on text, so a body with invalid bytes is repaired,
    // while a valid one is kept unchanged.
    if (!utf8::is_valid(answer.body)) answer.body = utf8::lossy(answer.body);
    return answer;
}

http::Request integration_get(std::string url, const std::optional<std::string>& bearer) {
    http::Request request;
    request.url = std::move(url);
    if (bearer) request.headers.push_back({"Authorization", "Bearer " + *bearer});
    return request;
}

http::Request integration_post_json(std::string url, std::string json_body, const std::optional<std::string>& bearer) {
    // Starts from the GET request so that the bearer header is added in one place.
    http::Request request = integration_get(std::move(url), bearer);
    request.method = "POST";
    request.body = std::move(json_body);
    request.headers.push_back({"Content-Type", "application/json"});
    return request;
}

std::string integration_encode(std::string_view text) { return url::encode_component(text); }

std::optional<IntegrationError> refuse_raw_name(std::string_view name) {
    auto refused = [&] { return IntegrationError::msg(fmt::format("invalid name: {}", name)); };
    std::size_t start = 0;
    // Compares whole segments: "a/../b" is refused at its second segment, while "a..b" passes
    // because dots within a longer segment are harmless to the path.
    while (start <= name.size()) {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment == "." || segment == "..") return refused();
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The index moves by whole characters, so these comparisons see the first byte of each
        // one, never a continuation byte.
        if (c == '?' || c == '#' || c == '%' || c == '\\' || c < 0x20 || c == 0x7F) return refused();
        if (utf8::white_space_at(name, i) > 0) return refused();
        const auto cp = utf8::decode_at(name, i);
        if (!cp) return refused();  // not UTF-8: no text a registry names
        // The control characters U+0080 to U+009F take two bytes in UTF-8, so the byte test above
        // cannot catch them.
        if (cp->value >= 0x80 && cp->value <= 0x9F) return refused();
        i += cp->length;
    }
    return std::nullopt;
}

std::optional<IntegrationError> refuse_host_label(std::string_view name) {
    bool ok = !name.empty();
    for (char c : name) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (ok) return std::nullopt;
    return IntegrationError::msg(fmt::format("invalid name: {}", name));
}

}  // namespace qm::integrations
