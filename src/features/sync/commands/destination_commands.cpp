#include "features/sync/commands/destination_commands.hpp"

#include <cstdint>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/sync/destination_records.hpp"
#include "features/sync/destinations.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::commands_sync_destinations {

namespace {

template <class Request, class F>
ipc::Answer request_job(ipc::Call& call, F body) {
    auto request = ipc::Args(call).req<Request>("req");
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request), body] { return body(request); }));
}

}  // namespace

ipc::Answer backup_destination_add_local(ipc::Call& call) {
    return request_job<sync::AddLocalBackupRequest>(call, sync::add_local_destination);
}

ipc::Answer backup_destination_add_smb(ipc::Call& call) {
    return request_job<sync::AddSmbBackupRequest>(call, sync::add_smb_destination);
}

ipc::Answer backup_destination_add_cloud(ipc::Call& call) {
    return request_job<sync::AddCloudBackupRequest>(call, sync::add_cloud_destination);
}

ipc::Answer backup_destination_set_cloud_credentials(ipc::Call& call) {
    return request_job<sync::CloudBackupCredentialsRequest>(call, sync::set_cloud_credentials);
}

ipc::Answer backup_destination_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return sync::load_sync_config(); }));
}

ipc::Answer sync_config_get(ipc::Call& call) { return backup_destination_list(call); }

ipc::Answer backup_destination_test(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id = std::move(id)] { return sync::test_destination(id); }));
}

ipc::Answer backup_destination_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id = std::move(id)] { return sync::remove_destination(id); }));
}

ipc::Answer sync_destination_remove(ipc::Call& call) { return backup_destination_remove(call); }

ipc::Answer backup_destination_recent(ipc::Call& call) {
    ipc::Args args(call);
    auto id = args.req<std::string>("destinationId");
    auto limit = args.req<std::uint64_t>("limit");
    return ipc::record_answer(commands::blocking_job(
        [id = std::move(id), limit] { return sync::recent_destination_entries(id, static_cast<std::size_t>(limit)); }));
}

ipc::Answer sync_destination_upsert(ipc::Call& call) {
    auto dest = ipc::Args(call).req<sync::DestinationConfig>("dest");
    return ipc::record_answer(
        commands::blocking_job([dest = std::move(dest)] { return sync::upsert_destination(dest); }));
}

ipc::Answer sync_destination_check(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return commands::blocking_job([id = std::move(id)] { return sync::check_destination(id); });
}

ipc::Answer sync_secret_set(ipc::Call& call) {
    auto request = ipc::Args(call).req<sync::SecretSetRequest>("req");
    commands::blocking_job([request = std::move(request)] { sync::set_destination_secret(request); });
    return {};
}

ipc::Answer sync_list_destination_kinds(ipc::Call&) { return ipc::record_answer(sync::destination_kind_list()); }

}  // namespace qm::commands_sync_destinations
