#include "features/addons/commands/task_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/addons/tasks/task_run.hpp"

namespace qm::addons::commands {

call::Answer addon_registry_run_task(call::Call& call) {
    const call::Args args(call);
    addons::TaskRunRequest request;
    request.addon_id = args.req<std::string>("addonId");
    request.command_id = args.req<std::string>("commandId");
    request.repository_path = args.req<std::string>("repositoryPath");
    request.profile = args.req<addons::TaskProfile>("profile");
    request.selection = args.req<addons::TaskSelection>("selection");
    auto host = call.app->state<addons::ExtensionHost>();
    if (!host) throw AppError::other("extension host is not available");
    // The runner may take minutes: it runs on the blocking pool, not on the command's thread.
    std::string output = call::blocking_job([host, request] { return addons::run_addon_task(*host, request); });
    return call::record_answer(output);
}

call::Answer addon_registry_cancel_task(call::Call& call) {
    const call::Args args(call);
    const auto addon_id = args.req<std::string>("addonId");
    const auto command_id = args.req<std::string>("commandId");
    auto host = call.app->state<addons::ExtensionHost>();
    if (!host) throw AppError::other("extension host is not available");
    // Only the task table's lock is taken: this answers at once, even while the task runs.
    return call::record_answer(addons::cancel_addon_task(*host, addon_id, command_id));
}

}  // namespace qm::addons::commands
