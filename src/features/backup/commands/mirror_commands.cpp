#include "features/backup/commands/mirror_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/backup/forge_migration.hpp"
#include "features/backup/mirror_flavors.hpp"

namespace qm::commands_backup {

ipc::Answer mirror_flavor_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return backup::list_mirror_flavors(); }));
}

ipc::Answer mirror_flavor_upsert(ipc::Call& call) {
    const ipc::Args args(call);
    auto flavor = args.req<backup::MirrorFlavor>("flavor");
    args.abs_path_in("flavor", flavor.repo_path);
    return ipc::record_answer(commands::blocking_job([flavor] { return backup::upsert_mirror_flavor(flavor); }));
}

ipc::Answer mirror_flavor_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id] { return backup::remove_mirror_flavor(id); }));
}

ipc::Answer mirror_flavor_plan(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return ipc::record_answer(commands::blocking_job([id] { return backup::mirror_flavor_plan_of(id); }));
}

ipc::Answer forge_migration_plan(ipc::Call& call) {
    const ipc::Args args(call);
    auto req = args.req<backup::ForgeMigrationRequest>("req");
    args.abs_path_in("req", req.repo_path);
    return ipc::record_answer(commands::blocking_job([req] { return backup::forge_migration_plan_now(req); }));
}

}  // namespace qm::commands_backup
