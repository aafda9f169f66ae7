#include "features/sync/commands/report_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/sync/restore_browse.hpp"
#include "features/sync/sync_health.hpp"

namespace qm::commands_sync_reports {

ipc::Answer sync_health_summary(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return sync::sync_health_summary(); }));
}

ipc::Answer sync_restore_browse(ipc::Call& call) {
    auto request = ipc::Args(call).req<sync::RestoreBrowseRequest>("req");
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request)] { return sync::restore_browse(request); }));
}

}  // namespace qm::commands_sync_reports
