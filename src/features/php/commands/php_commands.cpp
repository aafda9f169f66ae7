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

ipc::Answer ide_php_laravel_state(ipc::Call& call) {
    auto repo = ipc::Args(call).path("repoPath");
    return ipc::record_answer(commands::named_blocking_job(
        "ide_php_laravel_state", [repo = std::move(repo)] { return php_laravel_state(repo); }));
}

ipc::Answer ide_php_laravel_run_tool(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.path("repoPath");
    auto tool = args.req<std::string>("toolId");
    auto rel = args.opt_path("relPath");
    auto timeout = args.opt<std::uint64_t>("timeoutSecs");
    return ipc::record_answer(commands::named_blocking_job(
        "ide_php_laravel_run_tool", [repo = std::move(repo), tool = std::move(tool), rel = std::move(rel), timeout] {
            const auto root = ide::ide_resolve_repo_root(repo);
            require_php_trust(root, "PHP tool runs");
            return run_php_tool(root, tool, rel, timeout);
        }));
}

ipc::Answer ide_php_laravel_artisan(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.path("repoPath");
    auto command = args.req<std::string>("command");
    auto extra = args.opt<std::vector<std::string>>("args").value_or(std::vector<std::string>{});
    auto timeout = args.opt<std::uint64_t>("timeoutSecs");
    return ipc::record_answer(commands::named_blocking_job(
        "ide_php_laravel_artisan", [repo = std::move(repo), command = std::move(command), extra = std::move(extra), timeout] {
            const auto root = ide::ide_resolve_repo_root(repo);
            require_php_trust(root, "Artisan commands");
            return run_artisan_command(root, command, extra, timeout);
        }));
}

}  // namespace qm::php
