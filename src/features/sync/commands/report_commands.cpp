/*
 * Answers the health summary and the restore browser by running the matching sync function in a
 * blocking job.
 */
#include "features/sync/commands/report_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/sync/restore_browse.hpp"
#include "features/sync/sync_health.hpp"

namespace qm::sync::commands {

call::Answer sync_health_summary(call::Call&) {
    // The sync:: prefix matters: unqualified, the name would find this handler itself, since both
    // functions share it.
    return call::record_answer(call::blocking_job([] { return sync::sync_health_summary(); }));
}

call::Answer sync_restore_browse(call::Call& call) {
    auto request = call::Args(call).req<sync::RestoreBrowseRequest>("req");
    return call::record_answer(
        call::blocking_job([request = std::move(request)] { return sync::restore_browse(request); }));
}

}  // namespace qm::sync::commands
