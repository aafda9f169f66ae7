#include "features/security/policy_set.hpp"


#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/security/settings_file.hpp"
#include "core/config/paths.hpp"
#include "git/repository_key.hpp"

namespace qm::security {
namespace fs = std::filesystem;
namespace {

detail::CachedSettingsFile<PolicySet>& policy_file() {
    static detail::CachedSettingsFile<PolicySet> file("security-policies.toml", &security_policies_path,
                                                      &read_policy_set_text, &default_policy_set);
    return file;
}

}  // namespace

RepoPolicy standard_repo_policy() {
    RepoPolicy p;
    p.force_push_requires_confirm = true;
    p.block_force_push_to_protected = true;
    return p;
}

PolicySet default_policy_set() {
    PolicySet set;
    set.protected_branches = {"main", "master", "trunk", "production", "release"};
    return set;
}

fs::path security_policies_path() { return detail::settings_folder() / "security-policies.toml"; }

PolicySet read_policy_set_text(std::string_view text) {
    if (utf8::trim_white_space(text).empty()) return default_policy_set();
    return records::from_toml_text<PolicySet>(text);
}

PolicySet load_policy_set() { return policy_file().load(); }

void save_policy_set(const PolicySet& set) { policy_file().save(set); }

PolicySet change_policy_set(const std::function<void(PolicySet&)>& change) { return policy_file().change(change); }

RepoPolicy policy_in(const PolicySet& set, const std::string& repo) {
    // Every folder of one repository (a linked work tree, a folder below its top, a link to it)
    // pushes the same branches: one policy serves them all.
    const std::string wanted = git::repository_key(repo);
    if (auto it = set.repo_policies.find(wanted); it != set.repo_policies.end()) return it->second;
    // Entries written before paths were keyed this way may hold another spelling of the same
    // repository ("R/", a link to R, one of its work trees): they still apply.
    for (const auto& [key, policy] : set.repo_policies)
        if (git::repository_key(key) == wanted) return policy;
    return standard_repo_policy();
}

std::vector<std::string> protected_branches_in(const PolicySet& set, const RepoPolicy& own) {
    return own.protected_branches.empty() ? set.protected_branches : own.protected_branches;
}

RepoPolicy repo_policy_for(const std::string& repo) { return policy_in(load_policy_set(), repo); }

void put_repo_policy(PolicySet& set, const std::string& repo, const RepoPolicy& policy) {
    const std::string key = git::repository_key(repo);
    // An entry under another spelling would still apply (policy_in finds it), and could bring
    // back a rule just lifted: the entry under the repository's key replaces it.
    std::erase_if(set.repo_policies,
                  [&](const auto& entry) { return entry.first != key && git::repository_key(entry.first) == key; });
    if (policy == standard_repo_policy()) set.repo_policies.erase(key);
    else set.repo_policies[key] = policy;
}

PolicySet update_repo_policy(const std::string& repo, const RepoPolicy& policy) {
    return change_policy_set([&](PolicySet& set) { put_repo_policy(set, repo, policy); });
}

std::vector<std::string> effective_protected_branches(const std::string& repo) {
    PolicySet set = load_policy_set();
    return protected_branches_in(set, policy_in(set, repo));
}

CommitPolicyCheck check_commit_policy(const std::string& repo) {
    RepoPolicy policy = repo_policy_for(repo);
    CommitPolicyCheck check;
    if (policy.read_only) check.reasons.push_back("Repo is marked read-only.");
    if (policy.locked) check.reasons.push_back("Repo is locked.");
    check.allowed = check.reasons.empty();
    check.scan_on_pre_commit = policy.scan_on_pre_commit;
    check.require_signed_commits = policy.require_signed_commits;
    return check;
}

void reset_policy_cache_for_tests() { policy_file().forget(); }

}  // namespace qm::security
