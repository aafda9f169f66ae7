#pragma once
// The security policy set of "security-policies.toml": the protected branches, the vault's idle
// lock, the global force-push switch and one RepoPolicy per repository that has its own settings.
//
// The set is read once and cached for the process. A file that exists but cannot be read or
// parsed is never taken for the defaults: every lookup then fails with an AppError naming the
// problem (so a damaged file cannot silently drop a repository's lock or read-only rule), and
// the file is read again on the next lookup, so fixing it takes effect without a restart.
// Changes are made under one process-wide lock across load, change and save, and the file is
// replaced atomically (temporary sibling, rename).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

struct RepoPolicy {
    bool read_only = false;
    bool confirm_before_push = false;
    bool block_push_to_main = false;
    bool force_push_requires_confirm = false;
    bool block_force_push_to_protected = false;
    bool require_signed_commits = false;
    bool locked = false;
    bool two_fa_destructive = false;
    bool scan_on_pre_commit = false;
    std::vector<std::string> protected_branches;  // when not empty, replaces the global list

    bool operator==(const RepoPolicy&) const = default;
};

constexpr auto record_fields(const RepoPolicy*) {
    using namespace records;
    return record<RepoPolicy>("RepoPolicy",
                              def("read_only", &RepoPolicy::read_only),
                              def("confirm_before_push", &RepoPolicy::confirm_before_push),
                              def("block_push_to_main", &RepoPolicy::block_push_to_main),
                              def("force_push_requires_confirm", &RepoPolicy::force_push_requires_confirm),
                              def("block_force_push_to_protected", &RepoPolicy::block_force_push_to_protected),
                              def("require_signed_commits", &RepoPolicy::require_signed_commits),
                              def("locked", &RepoPolicy::locked),
                              def("two_fa_destructive", &RepoPolicy::two_fa_destructive),
                              def("scan_on_pre_commit", &RepoPolicy::scan_on_pre_commit),
                              def("protected_branches", &RepoPolicy::protected_branches))
        .settings_rules();
}

// The policy of a repository without an entry: both force-push guards on, all else off.
RepoPolicy standard_repo_policy();

struct PolicySet {
    std::vector<std::string> protected_branches;
    std::uint32_t idle_lock_minutes = 30;  // 0: the vault never locks itself
    bool global_block_force_push = false;
    std::map<std::string, RepoPolicy> repo_policies;  // keyed by repository path (see policy_in)

    bool operator==(const PolicySet&) const = default;
};

constexpr auto record_fields(const PolicySet*) {
    using namespace records;
    return record<PolicySet>("PolicySet",
                             def("protected_branches", &PolicySet::protected_branches),
                             def("idle_lock_minutes", &PolicySet::idle_lock_minutes),
                             def("global_block_force_push", &PolicySet::global_block_force_push),
                             def("repo_policies", &PolicySet::repo_policies))
        .settings_rules();
}

// What the program uses when there is no file (or only white space in it): "main", "master",
// "trunk", "production" and "release" protected, idle lock 30, no global force-push block.
PolicySet default_policy_set();

struct CommitPolicyCheck {
    std::vector<std::string> reasons;
    bool allowed = true;
    bool scan_on_pre_commit = false;
    bool require_signed_commits = false;

    bool operator==(const CommitPolicyCheck&) const = default;
};

constexpr auto record_fields(const CommitPolicyCheck*) {
    using namespace records;
    return record<CommitPolicyCheck>("CommitPolicyCheck",
                                     req("reasons", &CommitPolicyCheck::reasons),
                                     req("allowed", &CommitPolicyCheck::allowed),
                                     req("scan_on_pre_commit", &CommitPolicyCheck::scan_on_pre_commit),
                                     req("require_signed_commits", &CommitPolicyCheck::require_signed_commits));
}

// "security-policies.toml" in the "quillmoor" folder of the user's configuration folder; creates
// that folder when it cannot be examined. Throws AppError Other "could not resolve OS config dir"
// or Io.
std::filesystem::path security_policies_path();

// The set a file's text holds: blank text gives default_policy_set(); a key missing from a
// non-blank text takes the per-key default (so no `protected_branches` means none). Throws
// records::ReadError when the text is not a PolicySet.
PolicySet read_policy_set_text(std::string_view text);

// The cached set, read from the file on first use. A missing file (or no configuration folder)
// gives default_policy_set(), which is then cached. Throws AppError Other when the file exists
// but cannot be read or parsed; nothing is cached then.
PolicySet load_policy_set();

// Writes the set to the file (atomically, 0600) and caches it. Throws AppError (TomlSer, Io, or
// the path's).
void save_policy_set(const PolicySet& set);

// Load, change and save under the one update lock, so that overlapping changes never lose each
// other. Returns the saved set. Throws load_policy_set's and save_policy_set's errors; on a
// failure nothing is written and the cache keeps its value.
PolicySet change_policy_set(const std::function<void(PolicySet&)>& change);

// The repository's stored policy in `set`, or standard_repo_policy() when it has none. Paths are
// compared by their repository key (git/repository_key.hpp) on both sides, so an entry stored
// under another spelling of the same repository ("R/", a symbolic link to R, a linked work tree
// or a folder below R's top) applies, and one policy serves every work tree of a repository; an
// entry stored under the key itself wins over the others.
RepoPolicy policy_in(const PolicySet& set, const std::string& repo);

// The repository's own protected list when not empty, else the set's list (never merged).
std::vector<std::string> protected_branches_in(const PolicySet& set, const RepoPolicy& own);

// policy_in of the saved set. Throws load_policy_set's error.
RepoPolicy repo_policy_for(const std::string& repo);

// Puts the policy into `set` under the path's repository key (a policy equal to the standard one
// removes the entry instead), dropping entries stored under other spellings of the same
// repository.
void put_repo_policy(PolicySet& set, const std::string& repo, const RepoPolicy& policy);

// put_repo_policy on the saved set; returns the whole saved set. Throws change_policy_set's errors.
PolicySet update_repo_policy(const std::string& repo, const RepoPolicy& policy);

// The repository's own protected list when not empty, else the set's list (never merged).
std::vector<std::string> effective_protected_branches(const std::string& repo);

// Whether a commit may be made: "Repo is marked read-only." and "Repo is locked." refuse it.
// Throws load_policy_set's error (a damaged file refuses the commit rather than allowing it).
CommitPolicyCheck check_commit_policy(const std::string& repo);

// Empties the cache (tests only: each test starts from its own configuration folder).
void reset_policy_cache_for_tests();

}  // namespace qm::security
