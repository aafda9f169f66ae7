#include "features/forge/commands/account_health_commands.hpp"

#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/oauth_signin.hpp"

namespace qm::forge::commands {

call::Answer forge_oauth_flow_begin(call::Call& call) {
    auto request = call::Args(call).req<forge::OAuthBeginRequest>("req");
    // Binding the port and starting the listener thread are blocking work.
    return call::record_answer(
        call::blocking_job([request = std::move(request)] { return forge::oauth_begin(request); }));
}

call::Answer forge_oauth_flow_complete(call::Call& call) {
    auto request = call::Args(call).req<forge::OAuthCompleteReq>("req");
    // The wait sleeps between looks at the pending table, then the exchange and the save (file
    // and keyring) block: all of it stays off the dispatcher's threads.
    return call::record_answer(
        call::blocking_job([request = std::move(request)] { return forge::oauth_complete(request); }));
}

call::Answer forge_account_list_with_health(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::account_list_with_health(); }));
}

call::Answer forgejo_detect_and_add_account(call::Call& call) {
    auto request = call::Args(call).req<forge::ForgejoStubReq>("req");
    return call::record_answer(
        call::blocking_job([request = std::move(request)] { return forge::forgejo_detect_and_add(request); }));
}

}  // namespace qm::forge::commands
