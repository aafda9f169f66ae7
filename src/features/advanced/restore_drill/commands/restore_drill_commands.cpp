/*
 * Reads two absolute paths and a 32-bit file limit from the call and hands answer_job a drill with
 * copies of them; a limit of 0 passes through and gets its default in run_restore_drill.
 */
#include "features/advanced/restore_drill/commands/restore_drill_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/restore_drill/restore_drill.hpp"

namespace qm::advanced::commands {

call::Answer backup_restore_drill(call::Call& call) {
    call::Args args(call);
    auto destination = args.abs_path("destination");
    auto restore_to = args.abs_path("restoreTo");
    const auto max_files = args.req<std::uint32_t>("maxFiles");
    return qm::call::answer_job([destination, restore_to, max_files] {
        return advanced::backup_restore_drill(destination, restore_to, max_files);
    });
}

}  // namespace qm::advanced::commands
