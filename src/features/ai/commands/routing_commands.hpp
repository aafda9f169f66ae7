#pragma once
// Feature routing: the rules and fallback chain as stored, replacing them, and which provider
// and model a feature would use.
#include "core/call/wrapper.hpp"

namespace qm::ai::commands {

// No arguments: the RoutingConfig read from its file (which also becomes the engine's copy).
call::Answer ai_routing_get(call::Call& call);
// `cfg`: RoutingConfig; stored and answered unchanged.
call::Answer ai_routing_set(call::Call& call);
// `req`: AiRoutingResolveRequest; the AiRoutingResolution.
call::Answer ai_routing_resolve(call::Call& call);

}  // namespace qm::ai::commands
