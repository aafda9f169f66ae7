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

namespace qm::commands_repo_navigation {
namespace pr = qm::productivity;

ipc::Answer prod_repo_sort_mode_set(ipc::Call& call) {
    auto req = ipc::Args(call).req<pr::RepoSortModeSetReq>("req");
    commands::blocking_job([req] { pr::repo_sort_mode_set(req.workspace_id, req.mode); });
    return ipc::record_answer(req.mode);
}

ipc::Answer prod_repo_order_set(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<pr::RepoOrderSetReq>("req");
    args.abs_paths_in("req", req.order);
    commands::blocking_job([req] { pr::repo_order_set(req.workspace_id, req.order); });
    return ipc::record_answer(req.order);
}

ipc::Answer prod_hotkey_slot_set(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<pr::HotkeySlotSetReq>("req");
    args.abs_path_in("req", req.repo_path);
    return ipc::record_answer(commands::blocking_job([req] { return pr::hotkey_slot_set(req.slot, req.repo_path); }));
}

ipc::Answer prod_hotkey_slot_clear(ipc::Call& call) {
    auto slot = ipc::Args(call).req<std::uint8_t>("slot");
    return ipc::record_answer(commands::blocking_job([slot] { return pr::hotkey_slot_clear(slot); }));
}

ipc::Answer prod_hotkey_slots_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return pr::hotkey_slots(pr::productivity_settings_get()); }));
}

ipc::Answer prod_hotkey_resolve(ipc::Call& call) {
    auto slot = ipc::Args(call).req<std::uint8_t>("slot");
    return ipc::record_answer(commands::blocking_job([slot] { return pr::hotkey_resolve(slot); }));
}

ipc::Answer prod_drop_classify(ipc::Call& call) {
    auto payload = ipc::Args(call).req<std::string>("payload");
    return ipc::record_answer(commands::blocking_job([payload] { return pr::classify_drop(payload); }));
}

ipc::Answer prod_recall_unified(ipc::Call& call) {
    ipc::Args args(call);
    auto repo = args.opt_abs_path("repo");
    auto limit = args.opt<std::uint64_t>("limit");
    return ipc::record_answer(commands::blocking_job([repo, limit] { return pr::recall_unified(repo, limit); }));
}

ipc::Answer prod_window_open_for_repo(ipc::Call& call) {
    auto path = ipc::Args(call).abs_path("repoPath");
    std::shared_ptr<pr::RepoWindowShell> shell = call.app ? call.app->state<pr::RepoWindowShell>() : nullptr;
    if (!shell) throw AppError::other("window build failed: this process has no window shell");
    return ipc::record_answer(commands::blocking_job([shell, path] { return pr::open_repo_window(*shell, path); }));
}

}  // namespace qm::commands_repo_navigation
