#pragma once
// The "anthropic" provider: the Anthropic Messages API. System messages travel apart from the
// conversation in the "system" member, the output limit defaults to 1024 tokens, and the answer
// is the reply's text blocks joined by line feeds.
#include <optional>
#include <string>

#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// Where a call goes: `base_url` (or the public API host) without trailing "/", followed by
// "/v1/messages" (a base that already ends in "/v1" gets it twice).
std::string anthropic_endpoint(const std::optional<std::string>& base_url);

const AiProvider& anthropic_provider();

}  // namespace qm::ai
