#include "features/ai/commands/release_blockers_commands.hpp"

#include <chrono>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/release_blockers.hpp"
#include "features/ai/workflow/stash_name.hpp"

namespace qm::commands_ai {

ipc::Answer ai_release_blockers(ipc::Call& call) {
    auto repo = ipc::Args(call).abs_path("repo");
    return ipc::record_answer(commands::blocking_job([repo = std::move(repo)] { return ai::scan_release_blockers(repo); }));
}

ipc::Answer ai_stash_name(ipc::Call& call) {
    auto repo = ipc::Args(call).req<std::string>("repo");
    return ipc::record_answer(commands::blocking_job(
        [repo = std::move(repo)] { return ai::stash_name_candidates(repo, std::chrono::system_clock::now()); }));
}

}  // namespace qm::commands_ai
