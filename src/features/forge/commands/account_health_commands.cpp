#include "features/forge/commands/account_health_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/oauth_signin.hpp"

namespace qm::commands_forge_accounts {

ipc::Answer forge_oauth_flow_begin(ipc::Call& call) {
    auto request = ipc::Args(call).req<forge::OAuthBeginRequest>("req");
    // Binding the port and starting the listener thread are blocking work.
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request)] { return forge::oauth_begin(request); }));
}

ipc::Answer forge_oauth_flow_complete(ipc::Call& call) {
    auto request = ipc::Args(call).req<forge::OAuthCompleteReq>("req");
    // The wait sleeps between looks at the pending table, then the exchange and the save (file
    // and keyring) block: all of it stays off the dispatcher's threads.
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request)] { return forge::oauth_complete(request); }));
}

ipc::Answer forge_account_list_with_health(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::account_list_with_health(); }));
}

ipc::Answer forgejo_detect_and_add_account(ipc::Call& call) {
    auto request = ipc::Args(call).req<forge::ForgejoStubReq>("req");
    return ipc::record_answer(
        commands::blocking_job([request = std::move(request)] { return forge::forgejo_detect_and_add(request); }));
}

}  // namespace qm::commands_forge_accounts
