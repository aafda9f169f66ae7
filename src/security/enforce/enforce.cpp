/*
 * Checks a Git action against the team rules in enforce.toml. evaluate_team_enforcement loads the
 * rules, gathers a reason from each one that objects and records a block under the kind "enforce",
 * which enforcement_violations later picks out of the audit days. The rule set is cached for the
 * whole process: loading fills the cache, saving replaces it. Where both locks are needed,
 * file_lock is taken before cache_lock.
 */
#include "security/enforce/enforce.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "error/app_error.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"
#include "records/toml_reader.hpp"
#include "records/toml_writer.hpp"
#include "security/settings_file.hpp"

namespace qm::security {
namespace fs = std::filesystem;
namespace {

std::shared_mutex cache_lock;
// Empty means not loaded yet; a loaded set without rules is cached as a value, so it is not read
// again.
std::optional<EnforceSet> cached;
// Held across every read of the file that fills the cache and every save (see policy_set.cpp).
std::mutex file_lock;

// Returns a copy, so the caller can go on using it after the lock is released.
std::optional<EnforceSet> cached_copy() {
    std::shared_lock read(cache_lock);
    return cached;
}

void store_in_cache(const EnforceSet& set) {
    std::unique_lock write(cache_lock);
    cached = set;
}

EnforceSet read_enforce_file(const fs::path& path) {
    return detail::read_settings_file<EnforceSet>(path, "enforce.toml", &read_enforce_set_text,
                                                  [] { return EnforceSet{}; });
}

// An empty pattern or a lone "*" fits every repo; otherwise the pattern is searched as plain text
// anywhere in the repo text, ignoring ASCII case: "acme" fits "Team/Acme-Tools".
bool applies_to(const EnforcePolicy& rule, std::string_view repo) {
    std::string_view pattern = utf8::trim_white_space(rule.repo_pattern);
    if (pattern.empty() || pattern == "*") return true;
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return out;
    };
    return lower(repo).find(lower(pattern)) != std::string::npos;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

}  // namespace

std::string_view enforce_action_text(EnforceAction action) {
    switch (action) {
        case EnforceAction::Push: return "Push";
        case EnforceAction::ForcePush: return "ForcePush";
        case EnforceAction::Merge: return "Merge";
        case EnforceAction::Tag: return "Tag";
    }
    return "Push";
}

fs::path enforce_toml_path() { return detail::settings_folder() / "enforce.toml"; }

EnforceSet read_enforce_set_text(std::string_view text) {
    if (utf8::trim_white_space(text).empty()) return {};
    return records::from_toml_text<EnforceSet>(text);
}

EnforceSet load_enforce_set() {
    if (auto set = cached_copy()) return *set;
    std::lock_guard lock(file_lock);
    // Another thread may have filled the cache while this one waited for file_lock.
    if (auto set = cached_copy()) return *set;
    fs::path path;
    try {
        path = enforce_toml_path();
    } catch (const AppError&) {
        EnforceSet none;
        store_in_cache(none);
        return none;
    }
    // A throw here leaves the cache unfilled, so the next call tries the file again.
    EnforceSet set = read_enforce_file(path);
    store_in_cache(set);
    return set;
}

EnforceSet save_enforce_set(const EnforceSet& set) {
    // Held to the end, so that no load can read the old file and cache it over the new set.
    std::lock_guard lock(file_lock);
    fs::path path = enforce_toml_path();
    std::string text;
    try {
        // The text comes first: a set that cannot be written as TOML fails before any file is
        // touched.
        text = records::to_toml(set);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // The whole set is replaced; a file that cannot be read is kept aside, not overwritten.
    try {
        (void)read_enforce_file(path);
    } catch (const AppError& damaged) {
        fs::path aside = path;
        aside += ".invalid";
        // If the rename fails, the throw comes before the write and the damaged file stays in
        // place. A rename that succeeds replaces an older .invalid file.
        if (std::rename(path.c_str(), aside.c_str()) != 0) throw AppError::io_errno(errno);
        log::logger("quillmoor_lib::security").warn("{} Kept as {}.", damaged.text(), aside.filename().string());
    }
    detail::write_settings_file(path, text);
    // Only after the write: if that throws, the cache keeps what it had.
    store_in_cache(set);
    return set;
}

// Returns nothing when no rule objects; matched also lists rules that apply without objecting. For
// a force-push, one rule can give up to three reasons.
std::optional<EnforcementOutcome> evaluate_team_enforcement(const std::string& repo, EnforceAction action,
                                                             const std::vector<OutgoingRange>& outgoing) {
    EnforceSet set = load_enforce_set();
    if (set.rules.empty()) return std::nullopt;

    EnforcementOutcome outcome;
    outcome.action = std::string(enforce_action_text(action));
    outcome.repo = repo;

    // The scan result is the same for every rule that asks for it: scan once, on first need.
    std::optional<std::size_t> scan_count;
    auto findings_count = [&]() -> std::size_t {
        if (scan_count) return *scan_count;
        std::vector<OutgoingRange> ranges = outgoing;
        // With no ranges given, one is made from HEAD and its upstream branch; only the local copy
        // changes.
        if (ranges.empty()) ranges.push_back(OutgoingRange{"HEAD", "HEAD@{upstream}"});
        std::size_t count = 0;
        for (const auto& range : ranges) {
            try {
                count += scan_diff_for_secrets(repo, range).size();
            } catch (const AppError&) {
                // Git could not be started: the rule counts as satisfied.
            }
        }
        scan_count = count;
        return count;
    };

    for (const EnforcePolicy& rule : set.rules) {
        if (!applies_to(rule, repo)) continue;
        const std::string& name = rule.label.empty() ? rule.repo_pattern : rule.label;
        outcome.matched.push_back(name);
        if (action == EnforceAction::ForcePush && rule.forbid_force_push)
            outcome.reasons.push_back(
                fmt::format("Rule '{}' forbids force-push to repos matching '{}'.", name, rule.repo_pattern));
        if (action != EnforceAction::Tag && rule.require_pr_review) {
            std::string suffix = rule.required_reviewers.empty()
                                     ? std::string()
                                     : fmt::format(" Required reviewers: {}.", join(rule.required_reviewers, ", "));
            outcome.reasons.push_back(fmt::format("Rule '{}' requires PR review for repos matching '{}'.{}", name,
                                                  rule.repo_pattern, suffix));
        }
        if ((action == EnforceAction::Push || action == EnforceAction::ForcePush) && rule.require_scan) {
            if (std::size_t n = findings_count())
                outcome.reasons.push_back(fmt::format(
                    "Rule '{}' requires a clean secrets scan; pre-push scan found {} finding(s).", name, n));
        }
    }
    if (outcome.reasons.empty()) return std::nullopt;
    // Reached only with at least one reason, so an action that passes leaves no entry here.
    record_security_audit("enforce", repo, outcome.action, "blocked",
                          nlohmann::json{{"reasons", outcome.reasons}, {"matched", outcome.matched}});
    return outcome;
}

// Collects up to limit entries, with 0 counting as 1. Days come in the order list_audit_days
// gives, each gone through from its last entry back: with limit 3 and two matches in the first
// day, the third is sought in the following days, and reading stops once it is found.
std::vector<SecurityAuditEntry> enforcement_violations(std::uint32_t limit) {
    const std::size_t wanted = limit == 0 ? 1 : limit;
    std::vector<SecurityAuditEntry> out;
    for (const std::string& day : list_audit_days()) {
        std::vector<SecurityAuditEntry> entries = read_whole_audit_day(day);
        for (auto it = entries.rbegin(); it != entries.rend() && out.size() < wanted; ++it)
            if (it->kind == "enforce") out.push_back(std::move(*it));
        if (out.size() >= wanted) break;
    }
    return out;
}

void reset_enforce_cache_for_tests() {
    // Same lock order as in load_enforce_set, so the two cannot end up waiting for each other.
    std::lock_guard lock(file_lock);
    std::unique_lock write(cache_lock);
    cached.reset();
}

}  // namespace qm::security
