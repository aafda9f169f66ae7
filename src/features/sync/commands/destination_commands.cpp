/*
 * Turns window calls about backup destinations into calls on the sync functions. A handler reads
 * its arguments from the call first, checks folder paths where the destination has one, then moves
 * the values into a closure run through call::blocking_job, whose result becomes the answer.
 * Requests that arrive under "req" and answer a record share run_request, and request_job adds the
 * reading of the argument for those with nothing to check in between. The closures own what they
 * use, so none refers back to the call.
 */
#include "features/sync/commands/destination_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/utf8.hpp"
#include "features/sync/destination_records.hpp"
#include "features/sync/destinations.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync::commands {

namespace {

// Both the request and the function are held by value in the closure. The closure is not mutable,
// so body receives the request as a const lvalue and has to accept it that way.
template <class Request, class F>
call::Answer run_request(Request request, F body) {
    return call::record_answer(
        call::blocking_job([request = std::move(request), body] { return body(request); }));
}

// Request appears in no parameter, so callers must name it, while F is deduced from the function
// passed.
template <class Request, class F>
call::Answer request_job(call::Call& call, F body) {
    return run_request(call::Args(call).req<Request>("req"), body);
}

// A folder destination's folder as the user typed it (blanks around it are dropped later): an
// absolute path, or for a share its UNC name ("\\server\share", opened once it is mounted).
void check_folder(const call::Args& args, std::string_view key, std::string_view folder, bool share) {
    // The trimmed text serves the check alone; the request keeps what was typed. With share set, "
    // \\nas\backup " trims to a text starting with two backslashes and goes to path_in, while
    // "/mnt/share" falls through to abs_path_in. Without share, a UNC name meets the absolute path
    // rule too.
    const std::string text(utf8::trim_white_space(folder));
    if (share && text.starts_with("\\\\")) {
        args.path_in(key, text);
        return;
    }
    args.abs_path_in(key, text);
}

}  // namespace

call::Answer backup_destination_add_local(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<sync::AddLocalBackupRequest>("req");
    // Has to come before run_request, which takes the request over by move.
    check_folder(args, "req", request.path, false);
    return run_request(std::move(request), sync::add_local_destination);
}

call::Answer backup_destination_add_smb(call::Call& call) {
    const call::Args args(call);
    auto request = args.req<sync::AddSmbBackupRequest>("req");
    check_folder(args, "req", request.unc_or_mount, true);
    return run_request(std::move(request), sync::add_smb_destination);
}

// No folder is involved, so the request goes on without a path check here.
call::Answer backup_destination_add_cloud(call::Call& call) {
    return request_job<sync::AddCloudBackupRequest>(call, sync::add_cloud_destination);
}

call::Answer backup_destination_set_cloud_credentials(call::Call& call) {
    return request_job<sync::CloudBackupCredentialsRequest>(call, sync::set_cloud_credentials);
}

call::Answer backup_destination_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return sync::load_sync_config(); }));
}

call::Answer sync_config_get(call::Call& call) { return backup_destination_list(call); }

call::Answer backup_destination_test(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(call::blocking_job([id = std::move(id)] { return sync::test_destination(id); }));
}

call::Answer backup_destination_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return call::record_answer(call::blocking_job([id = std::move(id)] { return sync::remove_destination(id); }));
}

call::Answer sync_destination_remove(call::Call& call) { return backup_destination_remove(call); }

call::Answer backup_destination_recent(call::Call& call) {
    call::Args args(call);
    auto id = args.req<std::string>("destinationId");
    auto limit = args.req<std::uint64_t>("limit");
    return call::record_answer(call::blocking_job(
        [id = std::move(id), limit] { return sync::recent_destination_entries(id, static_cast<std::size_t>(limit)); }));
}

call::Answer sync_destination_upsert(call::Call& call) {
    const call::Args args(call);
    auto dest = args.req<sync::DestinationConfig>("dest");
    using K = sync::DestinationKind;
    // For these three kinds bucket_or_path holds a folder; for the others it is passed on
    // unchecked here. A UNC name is let through for smb_share alone, so an sshfs destination needs
    // its absolute mount path.
    if (dest.kind == K::local_folder || dest.kind == K::sshfs || dest.kind == K::smb_share)
        check_folder(args, "dest", dest.bucket_or_path, dest.kind == K::smb_share);
    return call::record_answer(
        call::blocking_job([dest = std::move(dest)] { return sync::upsert_destination(dest); }));
}

call::Answer sync_destination_check(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    // Returned without record_answer, unlike the neighbouring handlers: the result becomes the
    // answer directly.
    return call::blocking_job([id = std::move(id)] { return sync::check_destination(id); });
}

call::Answer sync_secret_set(call::Call& call) {
    auto request = call::Args(call).req<sync::SecretSetRequest>("req");
    // The job yields no value, so the handler answers with an empty Answer and nothing of the
    // secret goes back.
    call::blocking_job([request = std::move(request)] { sync::set_destination_secret(request); });
    return {};
}

// Answered in place, without a blocking job.
call::Answer sync_list_destination_kinds(call::Call&) { return call::record_answer(sync::destination_kind_list()); }

}  // namespace qm::sync::commands
