/*
 * Lists an account's organisations, or the repositories of one of them. Both handlers take an
 * account id, load the account with its token inside the job, query the forge, and write the
 * result out as JSON there too. The finished text goes through Answer::raw, so these handlers do
 * not use record_answer.
 */
#include "features/forge/commands/org_commands.hpp"

#include <string>
#include <utility>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/org_listings.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge::commands {

call::Answer multiforge_orgs_list(call::Call& call) {
    auto account_id = call::Args(call).req<std::string>("accountId");
    // The accounts file, the keyring and the forge all block.
    return call::Answer::raw(call::blocking_job([account_id = std::move(account_id)] {
        const forge::AccountAndToken who = forge::load_account_and_token(account_id);
        return forge::write_orgs(forge::list_orgs(who.account, who.token));
    }));
}

call::Answer multiforge_orgs_repos(call::Call& call) {
    auto req = call::Args(call).req<forge::OrgsReposReq>("req");
    return call::Answer::raw(call::blocking_job([req = std::move(req)] {
        // The account comes from req.account_id and the organisation from req.org; both stay
        // readable because the lambda owns the whole request.
        const forge::AccountAndToken who = forge::load_account_and_token(req.account_id);
        return forge::write_org_repos(forge::list_org_repos(who.account, who.token, req.org));
    }));
}

}  // namespace qm::forge::commands
