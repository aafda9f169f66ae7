/*
 * Keeps one copy of the policy set in memory and answers questions about single repositories from
 * it. The first load reads the file and fills the cache; later loads copy the cache, so an edit
 * made to the file by hand goes unseen once it is filled. Saves write the file first and then the
 * cache. Where both locks are needed, file_lock is taken before cache_lock.
 */
#include "security/policy_set.hpp"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include <fmt/format.h>

#include "error/app_error.hpp"
#include "platform/utf8.hpp"
#include "records/toml_reader.hpp"
#include "records/toml_writer.hpp"
#include "security/settings_file.hpp"
#include "state/paths.hpp"

namespace qm::security {
namespace fs = std::filesystem;
namespace {

// The cache: held only while a set is copied in or out.
std::shared_mutex cache_lock;
std::optional<PolicySet> cached;

// Held across every read of the file that fills the cache and every load-change-save, so a
// slow first read can never put an older set into the cache after a save stored a newer one.
std::mutex file_lock;

std::optional<PolicySet> cached_copy() {
    std::shared_lock read(cache_lock);
    return cached;
}

void store_in_cache(const PolicySet& set) {
    std::unique_lock write(cache_lock);
    cached = set;
}

// Reads the file; the caller holds file_lock.
PolicySet read_policy_file() {
    fs::path path;
    try {
        path = security_policies_path();
    } catch (const AppError&) {
        // No configuration folder: there can be no file either.
        return default_policy_set();
    }
    return detail::read_settings_file<PolicySet>(path, "security-policies.toml", &read_policy_set_text,
                                                 &default_policy_set);
}

// Needs file_lock held. The cache is looked at again because another thread may have filled it
// while this one waited for the lock. When reading throws, nothing is stored, so the next load
// tries the file again.
PolicySet load_locked() {
    if (auto set = cached_copy()) return *set;
    PolicySet set = read_policy_file();
    store_in_cache(set);
    return set;
}

void save_locked(const PolicySet& set) {
    fs::path path = security_policies_path();
    std::string text;
    try {
        text = records::to_toml(set);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // The cache is stored only after the write returns, so a throw here leaves readers on the
    // earlier set.
    detail::write_settings_file(path, text);
    store_in_cache(set);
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

PolicySet load_policy_set() {
    if (auto set = cached_copy()) return *set;
    std::lock_guard lock(file_lock);
    return load_locked();
}

void save_policy_set(const PolicySet& set) {
    std::lock_guard lock(file_lock);
    save_locked(set);
}

// The callback works on a copy: if it throws, neither file nor cache is touched. It runs with
// file_lock held, and that mutex is not recursive, so it must not call save_policy_set or
// change_policy_set.
PolicySet change_policy_set(const std::function<void(PolicySet&)>& change) {
    std::lock_guard lock(file_lock);
    PolicySet set = load_locked();
    change(set);
    save_locked(set);
    return set;
}

RepoPolicy repo_policy_for(const std::string& repo) {
    PolicySet set = load_policy_set();
    auto it = set.repo_policies.find(repo);
    return it == set.repo_policies.end() ? standard_repo_policy() : it->second;
}

PolicySet update_repo_policy(const std::string& repo, const RepoPolicy& policy) {
    return change_policy_set([&](PolicySet& set) {
        // A policy equal to the standard one is kept as no entry, since repo_policy_for gives the
        // standard for a missing entry.
        if (policy == standard_repo_policy()) set.repo_policies.erase(repo);
        else set.repo_policies[repo] = policy;
    });
}

std::vector<std::string> effective_protected_branches(const std::string& repo) {
    PolicySet set = load_policy_set();
    auto it = set.repo_policies.find(repo);
    const RepoPolicy own = it == set.repo_policies.end() ? standard_repo_policy() : it->second;
    // An empty list in the repository's own policy means the shared list, not that no branch is
    // protected.
    return own.protected_branches.empty() ? set.protected_branches : own.protected_branches;
}

CommitPolicyCheck check_commit_policy(const std::string& repo) {
    RepoPolicy policy = repo_policy_for(repo);
    CommitPolicyCheck check;
    if (policy.read_only) check.reasons.push_back("Repo is marked read-only.");
    if (policy.locked) check.reasons.push_back("Repo is locked.");
    // Only read_only and locked decide this; the two flags below are passed on and do not block.
    check.allowed = check.reasons.empty();
    check.scan_on_pre_commit = policy.scan_on_pre_commit;
    check.require_signed_commits = policy.require_signed_commits;
    return check;
}

void reset_policy_cache_for_tests() {
    std::lock_guard lock(file_lock);
    std::unique_lock write(cache_lock);
    cached.reset();
}

}  // namespace qm::security
