#include "features/ai/commands/model_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/providers/provider_readiness.hpp"

namespace qm::commands_ai {

ipc::Answer ai_provider_model_get(ipc::Call& call) {
    auto provider = ipc::Args(call).req<std::string>("provider");
    return ipc::record_answer(commands::blocking_job([provider] { return ai::resolve_provider_selection(provider); }));
}

ipc::Answer ai_provider_model_set(ipc::Call& call) {
    auto req = ipc::Args(call).req<ai::ProviderModelSetReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return ai::set_provider_model(req); }));
}

ipc::Answer ai_provider_models_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::provider_models_list(); }));
}

ipc::Answer ai_default_provider_get(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::default_provider(); }));
}

ipc::Answer ai_active_provider_resolve(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::resolve_active_provider(); }));
}

}  // namespace qm::commands_ai
