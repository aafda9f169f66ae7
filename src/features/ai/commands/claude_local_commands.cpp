#include "features/ai/commands/claude_local_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/commands/local_agent_test.hpp"
#include "features/ai/providers/claude_local.hpp"

namespace qm::ai::commands {

call::Answer claude_local_status(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::claude_local_status_body(); }));
}

call::Answer claude_local_test(call::Call& call) {
    static constexpr AgentConnectionTest kConnectionTest{ai::ProviderKind::claude_local, "Claude", "claude-local-test",
                                                         "claude_local_test_v1", ai::extract_claude_test_answer};
    return call::record_answer(call::blocking_job([app = call.app] {
        return run_agent_connection_test(app, kConnectionTest, ai::load_claude_local_settings().model);
    }));
}

call::Answer claude_local_connect(call::Call&) {
    auto program = ai::cli_search_path({"claude"});
    if (!program) throw AppError::other(std::string(ai::kClaudeNotFoundMessage));
    if (auto started = ai::start_official_cli_sign_in(ai::CliCommand{*program, {}}, {"auth", "login"}); !started)
        throw AppError::other(started.error());
    return call::record_answer(
        ai::LocalCliConnectResult{"claude_local", true, std::string(ai::kClaudeConnectStartedMessage)});
}

call::Answer claude_local_settings_get(call::Call&) { return call::record_answer(ai::load_claude_local_settings()); }

call::Answer claude_local_settings_set(call::Call& call) {
    // A NUL is one more text no model of the agent's has, refused in the check's words.
    auto settings = call::Args(call).req_controls_judged<ai::ClaudeLocalSettings>("settings", {"model"});
    if (auto refusal = ai::validate_claude_model(settings.model)) throw AppError::other(*refusal);
    call::blocking_job([settings] { ai::save_claude_local_settings(settings); });
    return call::record_answer(settings);
}

}  // namespace qm::ai::commands
