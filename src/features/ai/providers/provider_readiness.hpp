#pragma once
// Whether the providers that need no key are ready on this computer or account: the hosted
// service for the signed-in account, the local agents signed in, the local model servers
// answering. Each check answers false for anything that goes wrong; none of them throws. All of
// them block: call them from the blocking pool.
#include <optional>

#include "features/ai/model_selection.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// The hosted AI service is available to the account this device is signed in with.
bool hosted_service_available();

// The local agent of that kind (codex_local, claude_local or grok_local) reports itself signed
// in the way it is used here; false for every other kind.
bool local_agent_signed_in(ProviderKind kind);

// An LM Studio server on its usual local address (127.0.0.1, port 1234) lists its models with
// a success status within half a second.
bool lmstudio_detect();

// The hosted service first, then the three local agents at the same time.
ActiveProviderProbes probe_active_provider_candidates();

// Tests only: probe_active_provider_candidates answers `probes` until the guard goes (guards
// nest).
class ActiveProviderProbesOverride {
public:
    explicit ActiveProviderProbesOverride(ActiveProviderProbes probes);
    ~ActiveProviderProbesOverride();
    ActiveProviderProbesOverride(const ActiveProviderProbesOverride&) = delete;
    ActiveProviderProbesOverride& operator=(const ActiveProviderProbesOverride&) = delete;

private:
    ActiveProviderProbes probes_;
    const ActiveProviderProbes* previous_;
};

// The provider a feature with none configured uses: the probes, then choose_active_provider.
std::optional<ActiveProviderChoice> resolve_active_provider();

}  // namespace qm::ai
