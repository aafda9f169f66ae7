#pragma once
// The AI provider settings: storing and removing a provider's API key (for every repository or
// for one), the provider catalog, and whether a local LM Studio server answers.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `provider`: a provider id; `repo`: optional, blank for every repository; `key`. Null.
ipc::Answer ai_provider_key_set(ipc::Call& call);
// `provider`; `repo`: optional. Removes only the key of that scope. Null.
ipc::Answer ai_provider_key_remove(ipc::Call& call);
// `provider`: "custom" or "azure_openai". The endpoint stored for it, or null.
ipc::Answer ai_provider_endpoint_get(ipc::Call& call);
// `provider`; `endpoint`: the address, null or blank to remove it. Null.
ipc::Answer ai_provider_endpoint_set(ipc::Call& call);
// No arguments: the fourteen AiProviderDescriptor in kind order.
ipc::Answer ai_providers_list(ipc::Call& call);
// No arguments: whether LM Studio answers on 127.0.0.1:1234.
ipc::Answer ai_lmstudio_detect(ipc::Call& call);

}  // namespace qm::commands_ai
