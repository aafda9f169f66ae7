#pragma once
// The PHP panel's commands. Each reads its arguments by camelCase key (a missing or ill-typed one
// fails the call before anything runs) and runs its body as one blocking-pool job, the repository
// root resolved first; the two that start programs need project trust. A job that ends
// abnormally fails with AppError Other "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::php {

// `repoPath`: PhpLaravelState.
call::Answer ide_php_laravel_state(call::Call& call);
// `repoPath`, `toolId`, optional `relPath`, optional `timeoutSecs`: PhpToolRun.
call::Answer ide_php_laravel_run_tool(call::Call& call);
// `repoPath`, `command`, optional `args`, optional `timeoutSecs`: PhpToolRun.
call::Answer ide_php_laravel_artisan(call::Call& call);

}  // namespace qm::php
