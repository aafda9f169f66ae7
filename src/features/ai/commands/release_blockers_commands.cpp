/*
 * Two repository commands, each reading one path and running a local function on the blocking
 * pool; neither passes the app handle on.
 */
#include "features/ai/commands/release_blockers_commands.hpp"

#include <chrono>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/release_blockers.hpp"
#include "features/ai/workflow/stash_name.hpp"

namespace qm::ai::commands {

call::Answer ai_release_blockers(call::Call& call) {
    auto repo = call::Args(call).abs_path("repo");
    return call::record_answer(call::blocking_job([repo = std::move(repo)] { return ai::scan_release_blockers(repo); }));
}

call::Answer ai_stash_name(call::Call& call) {
    // The clock is read inside the job, so the names carry the time the work runs, and
    // stash_name_candidates takes that time as a parameter.
    auto repo = call::Args(call).req<std::string>("repo");
    return call::record_answer(call::blocking_job(
        [repo = std::move(repo)] { return ai::stash_name_candidates(repo, std::chrono::system_clock::now()); }));
}

}  // namespace qm::ai::commands
