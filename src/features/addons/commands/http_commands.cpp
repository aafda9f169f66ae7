#include "features/addons/commands/http_commands.hpp"

#include "features/addons/commands/host_access.hpp"
#include "features/addons/stores/http_environments.hpp"

namespace qm::commands_addons {

ipc::Answer addon_http_environment_list(ipc::Call& call) {
    const auto t = read_workbench_target(ipc::Args(call));
    auto host = extension_host(call);
    return answer_from_pool([host, t] { return addons::host_http_environment_list(*host, t.addon_id, t.command_id); });
}

ipc::Answer addon_http_environment_save(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    auto input = args.req<extensions::HttpEnvironmentInput>("input");
    auto host = extension_host(call);
    return answer_from_pool(
        [host, t, input] { return addons::host_http_environment_save(*host, t.addon_id, t.command_id, input); });
}

ipc::Answer addon_http_environment_delete(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto name = args.req<std::string>("environmentName");
    auto host = extension_host(call);
    return answer_from_pool(
        [host, t, name] { addons::host_http_environment_delete(*host, t.addon_id, t.command_id, name); });
}

ipc::Answer addon_http_secret_set(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto environment = args.req<std::string>("environmentName");
    const auto secret = args.req<std::string>("secretName");
    const auto value = args.req<std::string>("value");
    auto host = extension_host(call);
    return answer_from_pool([host, t, environment, secret, value] {
        addons::host_http_secret_set(*host, t.addon_id, t.command_id, environment, secret, value);
    });
}

ipc::Answer addon_http_secret_remove(ipc::Call& call) {
    const ipc::Args args(call);
    const auto t = read_workbench_target(args);
    const auto environment = args.req<std::string>("environmentName");
    const auto secret = args.req<std::string>("secretName");
    auto host = extension_host(call);
    return answer_from_pool([host, t, environment, secret] {
        addons::host_http_secret_remove(*host, t.addon_id, t.command_id, environment, secret);
    });
}

}  // namespace qm::commands_addons
