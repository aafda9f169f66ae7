#include "features/ai/commands/grok_local_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/commands/local_agent_test.hpp"
#include "features/ai/providers/grok_local.hpp"

namespace qm::ai::commands {

call::Answer grok_local_status(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::grok_local_status_probe(); }));
}

call::Answer grok_local_test(call::Call& call) {
    static constexpr AgentConnectionTest kConnectionTest{ai::ProviderKind::grok_local, "Grok", "grok-local-test",
                                                         "grok_local_test_v1", ai::extract_grok_test_answer};
    return call::record_answer(call::blocking_job([app = call.app] {
        return run_agent_connection_test(app, kConnectionTest, ai::load_grok_local_settings().model);
    }));
}

call::Answer grok_local_connect(call::Call&) {
    auto program = ai::cli_search_path({"grok"});
    if (!program) throw AppError::other(std::string(ai::kGrokNotFoundMessage));
    if (auto started = ai::start_official_cli_sign_in(ai::CliCommand{*program, {}}, {"login"}); !started)
        throw AppError::other(started.error());
    return call::record_answer(
        ai::LocalCliConnectResult{"grok_local", true, std::string(ai::kGrokConnectStartedMessage)});
}

call::Answer grok_local_settings_get(call::Call&) { return call::record_answer(ai::load_grok_local_settings()); }

call::Answer grok_local_settings_set(call::Call& call) {
    // A NUL is one more text no model of the agent's has, refused in the check's words.
    auto settings = call::Args(call).req_controls_judged<ai::GrokLocalSettings>("settings", {"model"});
    if (auto refusal = ai::validate_grok_model(settings.model)) throw AppError::other(*refusal);
    call::blocking_job([settings] { ai::save_grok_local_settings(settings); });
    return call::record_answer(settings);
}

}  // namespace qm::ai::commands
