#pragma once
// Feature routing: the rules and fallback chain as stored, replacing them, and which provider
// and model a feature would use.
#include "core/call/wrapper.hpp"

namespace qm::commands_ai {

// No arguments: the RoutingConfig read from its file (which also becomes the engine's copy).
ipc::Answer ai_routing_get(ipc::Call& call);
// `cfg`: RoutingConfig; stored and answered unchanged.
ipc::Answer ai_routing_set(ipc::Call& call);
// `req`: AiRoutingResolveRequest; the AiRoutingResolution.
ipc::Answer ai_routing_resolve(ipc::Call& call);

}  // namespace qm::commands_ai
