/*
 * Turns the window's batch calls into runs of the batch runner and relays its progress as app
 * events; the stop call passes no batch identity.
 */
#include "features/repo/batch/commands/batch_commands.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/call/args.hpp"
#include "features/repo/batch/batch_runner.hpp"

namespace qm::repo::commands {

call::Answer batch_run(call::Call& call) {
    call::Args args(call);
    auto op = args.req<repo_batch::BatchOp>("op");
    // A switch's branch sits inside the op object, so it gets its ref-name check separately,
    // before the batch starts.
    if (const auto* sw = std::get_if<repo_batch::BatchSwitchBranch>(&op)) args.ref_name_in("op", sw->branch);
    auto paths = args.abs_paths("paths");
    std::shared_ptr<call::AppHandle> app = call.app;
    // The callback holds its own share of the app handle; without an app, events are dropped and
    // the batch still runs.
    repo_batch::run_batch(op, paths, [app](std::string_view event, const std::string& payload) {
        if (app) app->emit_json(event, payload);
    });
    return nullptr;
}

call::Answer batch_stop(call::Call&) {
    repo_batch::request_batch_stop();
    return nullptr;
}

}  // namespace qm::repo::commands
