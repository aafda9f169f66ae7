/*
 * Turns each debugger command into one blocking-pool job. The arguments are read first and moved
 * into the job's closure, so the job owns what it works on and never touches `call`. The work
 * itself, with its checks of sessions, actions and paths, lies in the launch, control, state and
 * breakpoint functions; nothing is kept here between calls.
 */
#include "features/ide/debugger/commands/debugger_commands.hpp"

#include <optional>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/control.hpp"
#include "features/ide/debugger/launch.hpp"
#include "features/ide/debugger/state_view.hpp"

namespace qm::ide::debugger {

call::Answer ide_debugger_state(call::Call& call) {
    auto repo = call::Args(call).abs_path("repoPath");
    return call::named_blocking_job("ide_debugger_state", [repo = std::move(repo)] { return debug_state(repo); });
}

call::Answer ide_debugger_start(call::Call& call) {
    call::Args args(call);
    LaunchInput input;
    input.repo_path = args.abs_path("repoPath");
    input.config_id = args.req<std::string>("configId");
    input.rel_path = args.opt_path("relPath");
    // Handed on as raw JSON: its shape is not checked here.
    input.extra_arguments = args.opt<Json>("extraArguments");
    return call::record_answer(call::named_blocking_job(
        "ide_debugger_start", [input = std::move(input)] { return debug_launch(input); }));
}

call::Answer ide_debugger_control(call::Call& call) {
    call::Args args(call);
    ControlInput input;
    input.repo_path = args.abs_path("repoPath");
    input.action = args.req<std::string>("action");
    // May be absent or blank; debug_control then takes the repository's first session.
    input.session_id = args.opt<std::string>("sessionId");
    return call::named_blocking_job("ide_debugger_control",
                                        [input = std::move(input)] { return debug_control(input); });
}

call::Answer ide_debugger_toggle_breakpoint(call::Call& call) {
    call::Args args(call);
    auto repo = args.abs_path("repoPath");
    auto rel = args.path("relPath");
    auto line = args.req<std::uint32_t>("line");
    auto column = args.opt<std::uint32_t>("column");
    auto enabled = args.opt<bool>("enabled");
    return call::record_answer(call::named_blocking_job(
        "ide_debugger_toggle_breakpoint", [repo = std::move(repo), rel = std::move(rel), line, column, enabled] {
            // Both steps share one job, so the list is read after the change. When the toggle
            // throws, the list is not read and the error ends the job.
            toggle_breakpoint(repo, rel, line, column, enabled);
            return list_breakpoints(repo);
        }));
}

call::Answer ide_debugger_evaluate(call::Call& call) {
    call::Args args(call);
    EvaluateInput input;
    // Optional, unlike in the other commands, because a session id is enough on its own;
    // debug_evaluate refuses a call that has neither.
    input.repo_path = args.opt_abs_path("repoPath");
    input.session_id = args.opt<std::string>("sessionId");
    input.expression = args.req<std::string>("expression");
    input.frame_id = args.opt<std::int64_t>("frameId");
    input.context = args.opt<std::string>("context");
    return call::named_blocking_job("ide_debugger_evaluate",
                                        [input = std::move(input)] { return debug_evaluate(input); });
}

}  // namespace qm::ide::debugger
