#pragma once
// What the network-reaching deploy and registry providers share: one exchange with the
// integrations' client settings, the reading of an answer, the encoding of values put into an
// address, and the check of names that go into a path as they stand.
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/http_client.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

// The version the integrations' User-Agent names: "quillmoor/3.0.3".
inline constexpr std::string_view kIntegrationAgentVersion = "3.0.3";

struct IntegrationAnswer {
    long status = 0;
    std::string body;  // read whole; bytes that are not UTF-8 replaced
};

// Sends `request` with a client of its own: the integrations' User-Agent and a 15-second limit on
// the whole exchange, from connecting until the body has been read. Transport with the client's
// text when no answer came; any status is an answer.
IntegrationResult<IntegrationAnswer> integration_send(http::Request request);

// A GET (or a POST of JSON text) with "Authorization: Bearer {token}" when a token is given.
http::Request integration_get(std::string url, const std::optional<std::string>& bearer = std::nullopt);
http::Request integration_post_json(std::string url, std::string json_body, const std::optional<std::string>& bearer);

// The body read as one T by the exchange rules (unknown members skipped, a repeated one refused,
// only white space after the value); Decode with the reader's message and position.
template <class T>
IntegrationResult<T> decode_answer(std::string_view body) {
    try {
        return records::from_json<T>(body);
    } catch (const records::ReadError& e) {
        return std::unexpected(IntegrationError::decode(e.what()));
    }
}

// ASCII letters, digits and "-", ".", "_", "~" kept, every other byte "%XX" (upper-case hex).
std::string integration_encode(std::string_view text);

// A name a repository file or the user supplies that goes into an address's path unencoded
// (Docker, GHCR, npm, Homebrew): refused with Message "invalid name: {}" when a "/"-separated
// segment is "." or "..", or when it holds "?", "#", "%", "\", white space or a control character,
// since any of them could carry the request to another path or resource.
std::optional<IntegrationError> refuse_raw_name(std::string_view name);

// A name that becomes part of a host or stands first in a path (a cloud region, an application
// name): only ASCII lower-case letters, digits and "-", at least one; Message "invalid name: {}".
std::optional<IntegrationError> refuse_host_label(std::string_view name);

}  // namespace qm::integrations
