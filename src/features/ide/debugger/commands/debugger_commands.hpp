#pragma once
// The debugger's commands. Each reads its arguments by camelCase key (a missing or ill-typed one
// fails the call before anything runs), then runs its whole body as one blocking-pool job; a job
// that ends abnormally fails with AppError Other "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::ide::debugger {

// `repoPath`: the debugger state of the repository.
call::Answer ide_debugger_state(call::Call& call);
// `repoPath`, `configId`, optional `relPath`, optional `extraArguments`: the new DebugSession.
call::Answer ide_debugger_start(call::Call& call);
// `repoPath`, `action`, optional `sessionId`: the control result.
call::Answer ide_debugger_control(call::Call& call);
// `repoPath`, `relPath`, `line`, optional `column`, optional `enabled`: the repository's
// breakpoints after the toggle.
call::Answer ide_debugger_toggle_breakpoint(call::Call& call);
// Optional `repoPath`, optional `sessionId`, `expression`, optional `frameId`, optional
// `context`: the evaluation result.
call::Answer ide_debugger_evaluate(call::Call& call);

}  // namespace qm::ide::debugger
