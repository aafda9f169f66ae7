#include "features/addons/commands/database_commands.hpp"

#include "features/addons/commands/host_access.hpp"
#include "features/addons/stores/database_profiles.hpp"

namespace qm::commands_addons {

ipc::Answer addon_database_profile_list(ipc::Call& call) {
    const auto t = read_workbench_target(ipc::Args(call));
    auto host = extension_host(call);
    return answer_from_pool([host, t] { return addons::host_database_profile_list(*host, t.addon_id, t.command_id); });
}

ipc::Answer addon_database_profile_save(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    auto input = args.req<extensions::DatabaseProfileInput>("input");
    auto host = extension_host(call);
    return answer_from_pool([host, t, input] { return addons::host_database_profile_save(*host, t.addon_id, t.command_id, input); });
}

ipc::Answer addon_database_profile_delete(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    auto host = extension_host(call);
    return answer_from_pool([host, t, name] { addons::host_database_profile_delete(*host, t.addon_id, t.command_id, name); });
}

ipc::Answer addon_database_password_set(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    const auto password = args.req<std::string>("password");
    auto host = extension_host(call);
    return answer_from_pool([host, t, name, password] {
        addons::host_database_password_set(*host, t.addon_id, t.command_id, name, password);
    });
}

ipc::Answer addon_database_password_remove(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("profileName");
    auto host = extension_host(call);
    return answer_from_pool([host, t, name] { addons::host_database_password_remove(*host, t.addon_id, t.command_id, name); });
}

}  // namespace qm::commands_addons
