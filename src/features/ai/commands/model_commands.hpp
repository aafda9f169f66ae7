#pragma once
// The model picker: the model used per provider, the choice of one, the whole catalogue, the
// preferred provider, and the provider a feature with none configured would use.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// `provider`: a provider id; the model to use for it.
call::Answer ai_provider_model_get(call::Call& call);
// `req`: ProviderModelSetReq; the provider's ProviderModelCatalogEntry after the change.
call::Answer ai_provider_model_set(call::Call& call);
// No arguments: the fourteen ProviderModelCatalogEntry in kind order.
call::Answer ai_provider_models_list(call::Call& call);
// No arguments: the preferred provider id, or null.
call::Answer ai_default_provider_get(call::Call& call);
// No arguments: the ActiveProviderChoice, or null when no provider is usable.
call::Answer ai_active_provider_resolve(call::Call& call);

}  // namespace qm::ai::commands
