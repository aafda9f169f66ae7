/*
 * Answers the commands about forge hosts, forge kind and tokens, and binds them in one table with
 * the merge request commands. A handler that takes an argument reads it by key first, so a bad
 * argument fails the call before any work starts. The work is then passed to the forge or state
 * code and its result becomes the answer. No handler keeps state here between calls.
 */
#include "commands_settings/forge_commands.hpp"

#include <array>
#include <string>

#include "commands/frame.hpp"
#include "commands_settings/mr_commands.hpp"
#include "forge/forge_hosts.hpp"
#include "forge/kind_detect.hpp"
#include "forge/repo_forge.hpp"
#include "state/app_config.hpp"

namespace qm::commands_settings {

ipc::Answer forge_hosts_list(ipc::Call&) {
    // The settings are read again on each call; nothing is cached here.
    return ipc::record_answer(commands::blocking_job([] { return state::read_config_file().forge_hosts; }));
}

ipc::Answer forge_hosts_add(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::AddForgeHostReq>("req");
    // Moving the request into the closure makes the job its owner, so the job does not lean on
    // this function's local.
    return ipc::record_answer(commands::blocking_job([req = std::move(req)] { return forge::forge_hosts_add_body(req); }));
}

ipc::Answer forge_hosts_remove(ipc::Call& call) {
    auto host = ipc::Args(call).req<std::string>("host");
    return ipc::record_answer(commands::blocking_job([host] { return forge::forge_hosts_remove_body(host); }));
}

ipc::Answer forge_kind_detect(ipc::Call& call) {
    auto host = ipc::Args(call).req<std::string>("host");
    // Called directly, without the blocking_job step the other handlers here go through.
    return ipc::record_answer(forge::detect_forge_kind(host));
}

ipc::Answer forge_for_repo(ipc::Call& call) {
    auto path = ipc::Args(call).req<std::string>("path");
    return ipc::record_answer(commands::blocking_job([path] { return forge::forge_for_repo_body(path); }));
}

ipc::Answer forge_has_token(ipc::Call& call) {
    auto path = ipc::Args(call).req<std::string>("path");
    // The result converts straight to an Answer, so record_answer is not needed.
    return commands::blocking_job([path] { return forge::forge_has_token_body(path); });
}

namespace {

// The entries from list_mrs to mr_pipeline bind handlers defined elsewhere, so renaming one there
// means changing it here too.
constexpr std::array kBindings{
    ipc::CommandBinding{"forge_hosts_list", &ipc::wrap<forge_hosts_list>},
    ipc::CommandBinding{"forge_hosts_add", &ipc::wrap<forge_hosts_add>},
    ipc::CommandBinding{"forge_hosts_remove", &ipc::wrap<forge_hosts_remove>},
    ipc::CommandBinding{"forge_kind_detect", &ipc::wrap<forge_kind_detect>},
    ipc::CommandBinding{"forge_for_repo", &ipc::wrap<forge_for_repo>},
    ipc::CommandBinding{"forge_has_token", &ipc::wrap<forge_has_token>},
    ipc::CommandBinding{"list_mrs", &ipc::wrap<list_mrs>},
    ipc::CommandBinding{"create_mr", &ipc::wrap<create_mr>},
    ipc::CommandBinding{"merge_mr", &ipc::wrap<merge_mr>},
    ipc::CommandBinding{"list_mr_comments", &ipc::wrap<list_mr_comments>},
    ipc::CommandBinding{"post_mr_comment", &ipc::wrap<post_mr_comment>},
    ipc::CommandBinding{"mr_approvals", &ipc::wrap<mr_approvals>},
    ipc::CommandBinding{"mr_approve", &ipc::wrap<mr_approve>},
    ipc::CommandBinding{"mr_pipeline", &ipc::wrap<mr_pipeline>},
};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const ipc::CommandBinding> forge_bindings() { return kBindings; }

}  // namespace qm::commands_settings
