/*
 * Five handlers for the model picker, built to one shape: arguments are read first, the work then
 * goes to the blocking pool, and the result becomes the answer through call::record_answer. Two of
 * them read an argument; the other three ignore the call, so their jobs capture nothing.
 */
#include "features/ai/commands/model_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/providers/provider_readiness.hpp"

namespace qm::ai::commands {

call::Answer ai_provider_model_get(call::Call& call) {
    auto provider = call::Args(call).req<std::string>("provider");
    return call::record_answer(call::blocking_job([provider] { return ai::resolve_provider_selection(provider); }));
}

call::Answer ai_provider_model_set(call::Call& call) {
    // The request is moved into the closure, so the job owns its data and refers to nothing in
    // this frame.
    auto req = call::Args(call).req<ai::ProviderModelSetReq>("req");
    return call::record_answer(call::blocking_job([req = std::move(req)] { return ai::set_provider_model(req); }));
}

call::Answer ai_provider_models_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::provider_models_list(); }));
}

call::Answer ai_default_provider_get(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::default_provider(); }));
}

call::Answer ai_active_provider_resolve(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::resolve_active_provider(); }));
}

}  // namespace qm::ai::commands
