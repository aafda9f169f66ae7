#pragma once
// What a signed-in forge account can see: its organisations (GitLab: groups) and the
// repositories of one of them. Both read the account and its token afresh and change nothing.
#include "core/call/wrapper.hpp"

namespace qm::commands_orgs {

// `accountId`: the account's organisations, a JSON array of ForgeOrg.
ipc::Answer multiforge_orgs_list(ipc::Call& call);
// `req`: OrgsReposReq {account_id, org}; a JSON array of ForgeOrgRepo.
ipc::Answer multiforge_orgs_repos(ipc::Call& call);

}  // namespace qm::commands_orgs
