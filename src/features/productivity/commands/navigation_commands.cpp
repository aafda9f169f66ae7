/*
 * Reads a command's arguments, runs the store or view function in call::blocking_job and turns the
 * result into an answer with record_answer once the job is back. Path fields inside a request
 * record go through the path checks before the lambda copies the record, so the job works on the
 * checked values. The setters of sort mode and order answer with the value from the request, since
 * their jobs return nothing.
 */
#include "features/productivity/commands/navigation_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/productivity/navigation_store.hpp"
#include "features/productivity/navigation_views.hpp"
#include "features/productivity/slot_request_records.hpp"

namespace qm::productivity::commands {
namespace pr = qm::productivity;

call::Answer prod_repo_sort_mode_set(call::Call& call) {
    auto req = call::Args(call).req<pr::RepoSortModeSetReq>("req");
    // The lambda copies req instead of moving it, because req.mode is still needed for the answer
    // below.
    call::blocking_job([req] { pr::repo_sort_mode_set(req.workspace_id, req.mode); });
    return call::record_answer(req.mode);
}

call::Answer prod_repo_order_set(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<pr::RepoOrderSetReq>("req");
    args.abs_paths_in("req", req.order);
    call::blocking_job([req] { pr::repo_order_set(req.workspace_id, req.order); });
    return call::record_answer(req.order);
}

call::Answer prod_hotkey_slot_set(call::Call& call) {
    const call::Args args(call);
    auto req = args.req<pr::HotkeySlotSetReq>("req");
    args.abs_path_in("req", req.repo_path);
    return call::record_answer(call::blocking_job([req] { return pr::hotkey_slot_set(req.slot, req.repo_path); }));
}

call::Answer prod_hotkey_slot_clear(call::Call& call) {
    auto slot = call::Args(call).req<std::uint8_t>("slot");
    return call::record_answer(call::blocking_job([slot] { return pr::hotkey_slot_clear(slot); }));
}

call::Answer prod_hotkey_slots_list(call::Call&) {
    // The settings are read inside the job, not before it, so that this read is part of the
    // blocking work as well.
    return call::record_answer(call::blocking_job([] { return pr::hotkey_slots(pr::productivity_settings_get()); }));
}

call::Answer prod_hotkey_resolve(call::Call& call) {
    auto slot = call::Args(call).req<std::uint8_t>("slot");
    return call::record_answer(call::blocking_job([slot] { return pr::hotkey_resolve(slot); }));
}

call::Answer prod_drop_classify(call::Call& call) {
    auto payload = call::Args(call).req<std::string>("payload");
    return call::record_answer(call::blocking_job([payload] { return pr::classify_drop(payload); }));
}

call::Answer prod_recall_unified(call::Call& call) {
    call::Args args(call);
    auto repo = args.opt_abs_path("repo");
    auto limit = args.opt<std::uint64_t>("limit");
    // An absent repo or limit travels on as an empty optional; what that means is left to
    // recall_unified.
    return call::record_answer(call::blocking_job([repo, limit] { return pr::recall_unified(repo, limit); }));
}

call::Answer prod_window_open_for_repo(call::Call& call) {
    auto path = call::Args(call).abs_path("repoPath");
    // A call can come without an application, and an application without a shell; both leave shell
    // null and end in the error below before a job starts. The job holds its own copy of the
    // shared pointer, so the shell stays alive while the window is opened.
    std::shared_ptr<pr::RepoWindowShell> shell = call.app ? call.app->state<pr::RepoWindowShell>() : nullptr;
    if (!shell) throw AppError::other("window build failed: this process has no window shell");
    return call::record_answer(call::blocking_job([shell, path] { return pr::open_repo_window(*shell, path); }));
}

}  // namespace qm::productivity::commands
