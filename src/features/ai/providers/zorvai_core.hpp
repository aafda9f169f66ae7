#pragma once
// The maker's hosted AI service, reached as a signed request of the connected account. It keeps
// no key and no endpoint of its own (the call settings are ignored), sends a versioned envelope
// with a fresh request id, bounds request and reply sizes, and accepts an answer only when it
// speaks the expected contract, echoes the request id and names the model that answered.
//
// An exchange that broke off is reported as of unknown outcome: the service may already have
// carried the request out, so retrying could bill it twice.
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

inline constexpr std::size_t kZorvAiCoreMaxRequestBytes = 2u << 20;
inline constexpr std::size_t kZorvAiCoreMaxReplyBytes = 4u << 20;

class ZorvAiCoreProvider final : public AiProvider {
public:
    CompletionResult complete(CompletionRequest request, ProviderCallSettings settings) const override;
};

const AiProvider& zorvai_core_provider();

}  // namespace qm::ai
