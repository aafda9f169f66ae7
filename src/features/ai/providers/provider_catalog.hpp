#pragma once
// The provider catalog the AI settings draw: each provider's names, whether a key is stored,
// whether it was found ready, how it signs in and bills, and which generation controls it takes.
#include <string>
#include <vector>

#include "features/ai/routing_request_records.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The sentence with which the key commands refuse a provider that keeps no key (the hosted
// service, the local agents and the local servers); empty for the others.
std::string provider_key_note(ProviderKind kind);

// The fourteen descriptors in kind order. The readiness probes run first (Ollama beside the
// hosted service and then the three local agents); each model is the user's choice or the
// provider's default; a key lookup that fails counts as no key. Blocking; never throws.
std::vector<AiProviderDescriptor> ai_provider_catalog();

}  // namespace qm::ai
