#include "features/ai/commands/grok_local_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/commands/local_agent_test.hpp"
#include "features/ai/providers/grok_local.hpp"

namespace qm::commands_ai {

ipc::Answer grok_local_status(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::grok_local_status_probe(); }));
}

ipc::Answer grok_local_test(ipc::Call& call) {
    static constexpr AgentConnectionTest kConnectionTest{ai::ProviderKind::grok_local, "Grok", "grok-local-test",
                                                         "grok_local_test_v1", ai::extract_grok_test_answer};
    return ipc::record_answer(commands::blocking_job([app = call.app] {
        return run_agent_connection_test(app, kConnectionTest, ai::load_grok_local_settings().model);
    }));
}

ipc::Answer grok_local_connect(ipc::Call&) {
    auto program = ai::cli_search_path({"grok"});
    if (!program) throw AppError::other(std::string(ai::kGrokNotFoundMessage));
    if (auto started = ai::start_official_cli_sign_in(ai::CliCommand{*program, {}}, {"login"}); !started)
        throw AppError::other(started.error());
    return ipc::record_answer(
        ai::LocalCliConnectResult{"grok_local", true, std::string(ai::kGrokConnectStartedMessage)});
}

ipc::Answer grok_local_settings_get(ipc::Call&) { return ipc::record_answer(ai::load_grok_local_settings()); }

ipc::Answer grok_local_settings_set(ipc::Call& call) {
    auto settings = ipc::Args(call).req<ai::GrokLocalSettings>("settings");
    if (auto refusal = ai::validate_grok_model(settings.model)) throw AppError::other(*refusal);
    commands::blocking_job([settings] { ai::save_grok_local_settings(settings); });
    return ipc::record_answer(settings);
}

}  // namespace qm::commands_ai
