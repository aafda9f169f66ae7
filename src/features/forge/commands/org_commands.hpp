#pragma once
// What a signed-in forge account can see: its organisations (GitLab: groups) and the
// repositories of one of them. Both read the account and its token afresh and change nothing.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `accountId`: the account's organisations, a JSON array of ForgeOrg.
call::Answer multiforge_orgs_list(call::Call& call);
// `req`: OrgsReposReq {account_id, org}; a JSON array of ForgeOrgRepo.
call::Answer multiforge_orgs_repos(call::Call& call);

}  // namespace qm::forge::commands
