#include "features/forge/commands/forge_commands.hpp"

#include <array>
#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/commands/mr_commands.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/forge/kind_detect.hpp"
#include "features/forge/repo_forge.hpp"
#include "core/config/app_config.hpp"

namespace qm::commands_settings {

ipc::Answer forge_hosts_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return state::read_config_file().forge_hosts; }));
}

ipc::Answer forge_hosts_add(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::AddForgeHostReq>("req");
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return forge::forge_hosts_add_body(req); }));
}

ipc::Answer forge_hosts_remove(ipc::Call& call) {
    auto host = ipc::Args(call).req<std::string>("host");
    return ipc::record_answer(commands::blocking_job([host] { return forge::forge_hosts_remove_body(host); }));
}

ipc::Answer forge_kind_detect(ipc::Call& call) {
    auto host = ipc::Args(call).req<std::string>("host");
    return ipc::record_answer(forge::detect_forge_kind(host));
}

ipc::Answer forge_for_repo(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(commands::blocking_job([path] { return forge::forge_for_repo_body(path); }));
}

ipc::Answer forge_has_token(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return commands::blocking_job([path] { return forge::forge_has_token_body(path); });
}

}  // namespace qm::commands_settings
