#pragma once
// The "openai" provider: the OpenAI Responses API. One POST of the conversation (every message an
// input item, system messages included), the answer assembled from the reply's message items, and
// the request's stop sequences applied to the answer here, since the Responses API takes none.
#include <optional>
#include <string>

#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// Where a call goes: `base_url` (or the public API host) without trailing "/", followed by
// "/responses" when it already ends in "/v1", else by "/v1/responses".
std::string openai_endpoint(const std::optional<std::string>& base_url);

const AiProvider& openai_provider();

}  // namespace qm::ai
