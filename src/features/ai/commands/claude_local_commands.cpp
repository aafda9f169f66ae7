#include "features/ai/commands/claude_local_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/commands/local_agent_test.hpp"
#include "features/ai/providers/claude_local.hpp"

namespace qm::commands_ai {

ipc::Answer claude_local_status(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return ai::claude_local_status_body(); }));
}

ipc::Answer claude_local_test(ipc::Call& call) {
    static constexpr AgentConnectionTest kConnectionTest{ai::ProviderKind::claude_local, "Claude", "claude-local-test",
                                                         "claude_local_test_v1", ai::extract_claude_test_answer};
    return ipc::record_answer(commands::blocking_job([app = call.app] {
        return run_agent_connection_test(app, kConnectionTest, ai::load_claude_local_settings().model);
    }));
}

ipc::Answer claude_local_connect(ipc::Call&) {
    auto program = ai::cli_search_path({"claude"});
    if (!program) throw AppError::other(std::string(ai::kClaudeNotFoundMessage));
    if (auto started = ai::start_official_cli_sign_in(ai::CliCommand{*program, {}}, {"auth", "login"}); !started)
        throw AppError::other(started.error());
    return ipc::record_answer(
        ai::LocalCliConnectResult{"claude_local", true, std::string(ai::kClaudeConnectStartedMessage)});
}

ipc::Answer claude_local_settings_get(ipc::Call&) { return ipc::record_answer(ai::load_claude_local_settings()); }

ipc::Answer claude_local_settings_set(ipc::Call& call) {
    auto settings = ipc::Args(call).req<ai::ClaudeLocalSettings>("settings");
    if (auto refusal = ai::validate_claude_model(settings.model)) throw AppError::other(*refusal);
    commands::blocking_job([settings] { ai::save_claude_local_settings(settings); });
    return ipc::record_answer(settings);
}

}  // namespace qm::commands_ai
