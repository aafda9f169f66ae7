#pragma once
// The AI provider settings: storing and removing a provider's API key (for every repository or
// for one), the provider catalog, and whether a local LM Studio server answers.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `provider`: a provider id; `repo`: optional, blank for every repository; `key`. Null.
call::Answer ai_provider_key_set(call::Call& call);
// `provider`; `repo`: optional. Removes only the key of that scope. Null.
call::Answer ai_provider_key_remove(call::Call& call);
// `provider`: "custom" or "azure_openai". The endpoint stored for it, or null.
call::Answer ai_provider_endpoint_get(call::Call& call);
// `provider`; `endpoint`: the address, null or blank to remove it. True when the key saved for
// every repository was for another server and is removed (it goes only where it was saved for).
call::Answer ai_provider_endpoint_set(call::Call& call);
// No arguments: the fourteen AiProviderDescriptor in kind order.
call::Answer ai_providers_list(call::Call& call);
// No arguments: whether LM Studio answers on 127.0.0.1:1234.
call::Answer ai_lmstudio_detect(call::Call& call);

}  // namespace qm::ai::commands
