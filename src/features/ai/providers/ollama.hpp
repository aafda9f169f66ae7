#pragma once
// The "ollama" provider: a local Ollama server's chat call, one non-streamed answer with the token
// limit and temperature passed as server options; no key is sent. And the quick check whether a
// local Ollama server answers at all.
#include <optional>
#include <string>

#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// Where a call goes: `base_url` (or "http://127.0.0.1:11434") without trailing "/", followed by
// "/api/chat".
std::string ollama_endpoint(const std::optional<std::string>& base_url);

const AiProvider& ollama_provider();

// Whether an Ollama server on the default local address lists its models with a success status
// within half a second. The configured base is not consulted; never fails.
bool ollama_probe();

}  // namespace qm::ai
