/*
 * Runs and edits repository mirrors for the window, and reads the manifest and the state folder's
 * path. Arguments are read and paths checked before call::blocking_job starts, so a refused
 * argument never reaches the mirror functions.
 */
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

namespace qm::sync::commands {

call::Answer sync_mirror_run_all(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<sync::MirrorRunAllRequest>("req");
    // The opt form is used because the request may leave repo_path out; sync_mirror_upsert
    // requires the path and uses the plain form.
    args.opt_abs_path_in("req", request.repo_path);
    return call::record_answer(
        call::blocking_job([request = std::move(request)] { return sync::run_all_mirrors(request); }));
}

call::Answer sync_mirror_dashboard(call::Call&) {
    return call::record_answer(call::blocking_job([] { return sync::mirror_dashboard(); }));
}

call::Answer sync_mirror_upsert(call::Call& call) {
    const call::Args args(call);
    auto mirror = args.req<sync::MirrorConfig>("m");
    args.abs_path_in("m", mirror.repo_path);
    // The lambda is mutable so that the captured mirror can be moved on into upsert_mirror; in a
    // plain lambda the capture would be const and std::move could not hand over its contents.
    return call::record_answer(
        call::blocking_job([mirror = std::move(mirror)]() mutable { return sync::upsert_mirror(std::move(mirror)); }));
}

call::Answer sync_mirror_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(call::blocking_job([id = std::move(id)] { return sync::remove_mirror(id); }));
}

call::Answer sync_manifest_recent(call::Call& call) {
    auto limit = call::Args(call).req<std::uint64_t>("limit");
    return call::record_answer(
        call::blocking_job([limit] { return sync::read_manifest_entries(static_cast<std::size_t>(limit)); }));
}

call::Answer sync_state_dir_path(call::Call&) {
    // Asking for the folder can create it, hence the job. The text is made valid UTF-8, so a path
    // with other bytes in it comes back altered and is for display rather than for reopening.
    return call::record_answer(call::blocking_job([] { return utf8::lossy(state::sync_state_dir().string()); }));
}

}  // namespace qm::sync::commands
