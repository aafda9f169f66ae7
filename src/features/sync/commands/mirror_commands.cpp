#include "features/sync/commands/mirror_commands.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/config/paths.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/mirrors.hpp"

namespace qm::commands_sync_mirrors {

ipc::Answer sync_mirror_run_all(ipc::Call& call) {
    const ipc::Args args(call);
    auto request = args.req<sync::MirrorRunAllRequest>("req");
    args.opt_abs_path_in("req", request.repo_path);
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request)] { return sync::run_all_mirrors(request); }));
}

ipc::Answer sync_mirror_dashboard(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return sync::mirror_dashboard(); }));
}

ipc::Answer sync_mirror_upsert(ipc::Call& call) {
    const ipc::Args args(call);
    auto mirror = args.req<sync::MirrorConfig>("m");
    args.abs_path_in("m", mirror.repo_path);
    return ipc::record_answer(
        commands::blocking_job([mirror = std::move(mirror)]() mutable { return sync::upsert_mirror(std::move(mirror)); }));
}

ipc::Answer sync_mirror_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id = std::move(id)] { return sync::remove_mirror(id); }));
}

ipc::Answer sync_manifest_recent(ipc::Call& call) {
    auto limit = ipc::Args(call).req<std::uint64_t>("limit");
    return ipc::record_answer(
        commands::blocking_job([limit] { return sync::read_manifest_entries(static_cast<std::size_t>(limit)); }));
}

ipc::Answer sync_state_dir_path(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return utf8::lossy(state::sync_state_dir().string()); }));
}

}  // namespace qm::commands_sync_mirrors
