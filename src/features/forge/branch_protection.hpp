#pragma once
// The protection rules of one branch on GitHub (branch protection) and GitLab (protected
// branches), read and written through one forge-neutral record, BranchProtection.
//
// Writing keeps what the editor does not show: on GitHub the push restrictions read before the
// PUT are sent back with it; on GitLab, where a rule is changed by deleting it and creating it
// anew, a refused creation re-creates the rule that stood before, so a failed change never
// leaves the branch unprotected.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/forge/account_records.hpp"

namespace qm::forge {

class ForgeRequestContext;

// The branch's rules as the forge reports them. Gitea, Bitbucket and custom accounts, a refused
// read (404 for an unprotected branch) and an unreadable answer all give the all-default record;
// only a request that cannot be sent fails (AppError Other), and a repository or branch name the
// checked encoder refuses (Invalid, nothing sent).
BranchProtection get_branch_protection(const ForgeRequestContext& ctx, std::string_view repo, std::string_view branch);

// Writes the rules and answers them as read back afterwards. Throws Invalid "branch protection
// editor only supports GitHub and GitLab" for the other kinds, Other "github protection set
// failed: {status} {body}" or "gitlab protection set failed: {status} {body}" when the forge
// refuses (on GitLab after the old rule was re-created), Other when a request cannot be sent.
BranchProtection set_branch_protection(const ForgeRequestContext& ctx, std::string_view repo, std::string_view branch,
                                       const BranchProtection& rules);

// A GitHub protection answer as the record; anything missing or ill-typed takes its default.
BranchProtection branch_protection_from_github(const nlohmann::json& answer);
// A GitLab protected-branch answer as the record: force push and code-owner approval only.
BranchProtection branch_protection_from_gitlab(const nlohmann::json& answer);

// The GitHub PUT body, compact with keys in byte order. `restrictions` is the member of the
// rule read before (null when there was none), reduced to the login and slug lists GitHub takes.
std::string github_protection_body(const BranchProtection& rules, const nlohmann::json& restrictions);
// GitHub's read form of restrictions ({"users":[{"login":..}],"teams":[{"slug":..}],...}) as its
// write form ({"users":[logins],"teams":[slugs],"apps":[slugs]}); null for anything but an object.
nlohmann::json github_restrictions_for_put(const nlohmann::json& read_restrictions);

// The GitLab POST body for `branch` (its name unescaped).
std::string gitlab_protection_body(const BranchProtection& rules, std::string_view branch);
// The POST body that re-creates a GitLab rule as it was read: the same force-push and code-owner
// settings and the same push, merge and unprotect access entries.
std::string gitlab_restore_body(const nlohmann::json& old_rule, std::string_view branch);

}  // namespace qm::forge
