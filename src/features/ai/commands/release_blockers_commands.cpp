#include "features/ai/commands/release_blockers_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/ai/assist/release_blockers.hpp"

namespace qm::commands_ai {

ipc::Answer ai_release_blockers(ipc::Call& call) {
    auto repo = ipc::Args(call).abs_path("repo");
    return ipc::record_answer(commands::blocking_job([repo = std::move(repo)] { return ai::scan_release_blockers(repo); }));
}

}  // namespace qm::commands_ai
