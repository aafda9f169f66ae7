/*
 * Adapts three panel calls to the state reader and the two tool runners. The arguments are taken
 * out of the call before the job is built and moved into its lambda, so the job owns what it uses
 * and does not refer back to the call. The commands that start programs resolve the root first and
 * then require trust, both inside the job.
 */
#include "features/php/commands/php_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ide/path_gate.hpp"
#include "features/php/laravel_state.hpp"
#include "features/php/tool_run.hpp"
#include "features/php/toolchain.hpp"

namespace qm::php {

call::Answer ide_php_laravel_state(call::Call& call) {
    auto repo = call::Args(call).path("repoPath");
    return call::record_answer(call::named_blocking_job(
        "ide_php_laravel_state", [repo = std::move(repo)] { return php_laravel_state(repo); }));
}

call::Answer ide_php_laravel_run_tool(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto tool = args.req<std::string>("toolId");
    auto rel = args.opt_path("relPath");
    auto timeout = args.opt<std::uint64_t>("timeoutSecs");
    return call::record_answer(call::named_blocking_job(
        "ide_php_laravel_run_tool", [repo = std::move(repo), tool = std::move(tool), rel = std::move(rel), timeout] {
            // Trust is asked for the resolved root, the same value handed to the runner, so the
            // folder judged and the folder used cannot differ.
            const auto root = ide::ide_resolve_repo_root(repo);
            require_php_trust(root, "PHP tool runs");
            return run_php_tool(root, tool, rel, timeout);
        }));
}

call::Answer ide_php_laravel_artisan(call::Call& call) {
    call::Args args(call);
    auto repo = args.path("repoPath");
    auto command = args.req<std::string>("command");
    // A call without this key gives an empty list, so the runner treats absent and empty alike.
    auto extra = args.opt<std::vector<std::string>>("args").value_or(std::vector<std::string>{});
    auto timeout = args.opt<std::uint64_t>("timeoutSecs");
    return call::record_answer(call::named_blocking_job(
        "ide_php_laravel_artisan", [repo = std::move(repo), command = std::move(command), extra = std::move(extra), timeout] {
            const auto root = ide::ide_resolve_repo_root(repo);
            require_php_trust(root, "Artisan commands");
            return run_artisan_command(root, command, extra, timeout);
        }));
}

}  // namespace qm::php
