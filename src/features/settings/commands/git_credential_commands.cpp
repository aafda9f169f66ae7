#include "features/settings/commands/git_credential_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"

namespace qm::commands_settings {

ipc::Answer git_creds_list(ipc::Call&) { return ipc::record_answer(commands::blocking_job([] { return settings::list_git_credentials(); })); }

ipc::Answer git_creds_add(ipc::Call& call) {
    auto req = ipc::Args(call).req<AddCredentialRequest>("req");
    commands::blocking_job([req = std::move(req)] { settings::add_git_credential(req); });
    return nullptr;
}

ipc::Answer git_creds_remove(ipc::Call& call) {
    ipc::Args args(call);
    auto url = args.req<std::string>("url");
    auto username = args.req<std::string>("username");
    commands::blocking_job([url, username] { settings::remove_git_credential(url, username); });
    return nullptr;
}

}  // namespace qm::commands_settings
