#pragma once
// The model picker: the model used per provider, the choice of one, the whole catalogue, the
// preferred provider, and the provider a feature with none configured would use.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// `provider`: a provider id; the model to use for it.
ipc::Answer ai_provider_model_get(ipc::Call& call);
// `req`: ProviderModelSetReq; the provider's ProviderModelCatalogEntry after the change.
ipc::Answer ai_provider_model_set(ipc::Call& call);
// No arguments: the fourteen ProviderModelCatalogEntry in kind order.
ipc::Answer ai_provider_models_list(ipc::Call& call);
// No arguments: the preferred provider id, or null.
ipc::Answer ai_default_provider_get(ipc::Call& call);
// No arguments: the ActiveProviderChoice, or null when no provider is usable.
ipc::Answer ai_active_provider_resolve(ipc::Call& call);

}  // namespace qm::commands_ai
