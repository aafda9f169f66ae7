/*
 * Reads, replaces and resolves the routing configuration, with the file access and the resolution
 * both on the blocking pool.
 */
#include "features/ai/commands/routing_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/routing.hpp"
#include "features/ai/routing_request_records.hpp"

namespace qm::ai::commands {

call::Answer ai_routing_get(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::load_routing_config(); }));
}

call::Answer ai_routing_set(call::Call& call) {
    auto cfg = call::Args(call).req<ai::RoutingConfig>("cfg");
    // The save comes first, so a save that throws never yields an answer that looks stored. The
    // captured configuration is const in this lambda, so the return copies it.
    return call::record_answer(call::blocking_job([cfg = std::move(cfg)] {
        ai::save_routing_config(cfg);
        return cfg;
    }));
}

// Works from the request alone; no configuration is passed in here.
call::Answer ai_routing_resolve(call::Call& call) {
    auto req = call::Args(call).req<ai::AiRoutingResolveRequest>("req");
    return call::record_answer(
        call::blocking_job([req = std::move(req)] { return ai::ai_routing_resolve_body(req); }));
}

}  // namespace qm::ai::commands
