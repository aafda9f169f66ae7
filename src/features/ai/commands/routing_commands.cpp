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
    return ipc::record_answer(
        commands::blocking_job([req = std::move(req)] { return ai::ai_routing_resolve_body(req); }));
}

}  // namespace qm::commands_ai
