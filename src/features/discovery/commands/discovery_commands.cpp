/*
 * Answers a discovery call by reading its three arguments and running the folder walk as a
 * blocking job.
 */
#include "features/discovery/commands/discovery_commands.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/discovery/find_repos.hpp"

namespace qm::discovery::commands {

call::Answer discover_repos(call::Call& call) {
    call::Args args(call);
    auto roots = args.abs_paths("roots");
    auto extras = args.abs_paths("extras");
    auto max_depth = args.req<std::uint32_t>("maxDepth");
    // The job takes over both lists by move, so it needs neither the call nor these locals when it
    // runs.
    return call::record_answer(call::blocking_job(
        [roots = std::move(roots), extras = std::move(extras), max_depth] {
            return discovery::find_repos(roots, extras, max_depth);
        }));
}

}  // namespace qm::discovery::commands
