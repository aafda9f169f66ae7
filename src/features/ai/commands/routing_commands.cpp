#include "features/ai/commands/routing_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/routing.hpp"
#include "features/ai/routing_request_records.hpp"

namespace qm::commands_ai {

ipc::Answer ai_routing_get(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::load_routing_config(); }));
}

ipc::Answer ai_routing_set(ipc::Call& call) {
    auto cfg = ipc::Args(call).req<ai::RoutingConfig>("cfg");
    return ipc::record_answer(commands::blocking_job([cfg = std::move(cfg)] {
        ai::save_routing_config(cfg);
        return cfg;
    }));
}

ipc::Answer ai_routing_resolve(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::AiRoutingResolveRequest>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] {
        const ai::ProviderKind provider = ai::parse_provider_id(req.default_provider);
        ai::ResolvedRoute route = ai::resolve_route(req.feature, provider, req.default_model, req.default_base_url);
        return ai::AiRoutingResolution{std::string(ai::provider_id(route.provider)), std::move(route.model),
                                       std::move(route.base_url), std::move(route.rule_matched)};
    }));
}

}  // namespace qm::commands_ai
