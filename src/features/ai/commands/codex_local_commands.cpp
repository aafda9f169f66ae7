#include "features/ai/commands/codex_local_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/commands/local_agent_test.hpp"
#include "features/ai/providers/codex_local.hpp"

namespace qm::ai::commands {

call::Answer codex_local_status(call::Call&) {
    return call::record_answer(call::blocking_job([] { return ai::codex_local_status_body(); }));
}

call::Answer codex_local_test(call::Call& call) {
    static constexpr AgentConnectionTest kConnectionTest{ai::ProviderKind::codex_local, "Codex", "codex-local-test",
                                                         "codex_local_test_v1", ai::extract_codex_test_answer};
    return call::record_answer(call::blocking_job([app = call.app] {
        ai::CodexLocalSettings settings = ai::load_codex_local_settings();
        ai::LocalCliTestResult tested = run_agent_connection_test(app, kConnectionTest, settings.model);
        return ai::CodexLocalTestResult{std::move(tested.message), std::move(tested.model),
                                        std::move(settings.reasoning_effort), std::move(settings.speed),
                                        tested.latency_ms};
    }));
}

call::Answer codex_local_connect(call::Call&) {
    auto command = ai::resolve_codex_cli();
    if (!command) throw AppError::other(std::string(ai::kCodexNotFoundMessage));
    if (auto started = ai::start_official_cli_sign_in(*command, {"login"}); !started)
        throw AppError::other(started.error());
    return call::record_answer(
        ai::LocalCliConnectResult{"codex_local", true, std::string(ai::kCodexConnectStartedMessage)});
}

call::Answer codex_local_settings_get(call::Call&) { return call::record_answer(ai::load_codex_local_settings()); }

call::Answer codex_local_settings_set(call::Call& call) {
    // A NUL is one more text no model, reasoning effort or speed of the agent's has, refused in the
    // check's words.
    auto settings =
        call::Args(call).req_controls_judged<ai::CodexLocalSettings>("settings", {"model", "reasoning_effort", "speed"});
    if (auto refusal = ai::validate_codex_local_settings(settings)) throw AppError::other(*refusal);
    call::blocking_job([settings] { ai::save_codex_local_settings(settings); });
    return call::record_answer(settings);
}

}  // namespace qm::ai::commands
