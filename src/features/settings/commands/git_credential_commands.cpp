#include "features/settings/commands/git_credential_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"

namespace qm::settings::commands {

call::Answer git_creds_list(call::Call&) { return call::record_answer(call::blocking_job([] { return settings::list_git_credentials(); })); }

call::Answer git_creds_add(call::Call& call) {
    // A NUL is one of the control characters a URL or a user name cannot hold, refused in those words.
    auto req = call::Args(call).req_controls_judged<AddCredentialRequest>("req", {"url", "username"});
    call::blocking_job([req = std::move(req)] { settings::add_git_credential(req); });
    return nullptr;
}

call::Answer git_creds_remove(call::Call& call) {
    call::Args args(call);
    auto url = args.req<std::string>("url");
    auto username = args.req<std::string>("username");
    call::blocking_job([url, username] { settings::remove_git_credential(url, username); });
    return nullptr;
}

}  // namespace qm::settings::commands
