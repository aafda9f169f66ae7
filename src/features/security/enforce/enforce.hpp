#pragma once
// Team enforcement: team-wide push rules kept in "enforce.toml", each selecting repositories by
// a text in their path. A rule can forbid force pushes, demand review through pull requests and
// demand a clean secret scan of what is pushed. The push gate applies them after the
// repository's own policy has let a push through.
//
// The rules are read once and cached. A file that exists but cannot be read or parsed is never
// taken for "no rules": loading and every evaluation fail with an AppError naming the problem,
// and the file is read again on the next use, so fixing it takes effect without a restart.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/security/audit.hpp"
#include "features/security/secrets/secret_scan.hpp"

namespace qm::security {

enum class EnforceAction { Push, ForcePush, Merge, Tag };

// "Push", "ForcePush", "Merge", "Tag".
std::string_view enforce_action_text(EnforceAction action);

struct EnforcePolicy {
    std::string repo_pattern;
    bool require_scan = false;
    bool require_pr_review = false;
    std::vector<std::string> required_reviewers;
    bool forbid_force_push = false;
    std::string label;  // shown instead of repo_pattern when not empty

    bool operator==(const EnforcePolicy&) const = default;
};

constexpr auto record_fields(const EnforcePolicy*) {
    using namespace records;
    return record<EnforcePolicy>("EnforcePolicy",
                                 req("repo_pattern", &EnforcePolicy::repo_pattern),
                                 def("require_scan", &EnforcePolicy::require_scan),
                                 def("require_pr_review", &EnforcePolicy::require_pr_review),
                                 def("required_reviewers", &EnforcePolicy::required_reviewers),
                                 def("forbid_force_push", &EnforcePolicy::forbid_force_push),
                                 def("label", &EnforcePolicy::label))
        .settings_rules();
}

struct EnforceSet {
    std::vector<EnforcePolicy> rules;

    bool operator==(const EnforceSet&) const = default;
};

constexpr auto record_fields(const EnforceSet*) {
    using namespace records;
    return record<EnforceSet>("EnforceSet", def("rules", &EnforceSet::rules)).settings_rules();
}

struct EnforcementOutcome {
    std::string action;
    std::string repo;
    std::vector<std::string> reasons;  // rule order; within a rule: force push, review, scan
    std::vector<std::string> matched;  // display names of every rule that selected the repository

    bool operator==(const EnforcementOutcome&) const = default;
};

constexpr auto record_fields(const EnforcementOutcome*) {
    using namespace records;
    return record<EnforcementOutcome>("EnforcementOutcome",
                                      req("action", &EnforcementOutcome::action),
                                      req("repo", &EnforcementOutcome::repo),
                                      req("reasons", &EnforcementOutcome::reasons),
                                      req("matched", &EnforcementOutcome::matched));
}

// "enforce.toml" in the "quillmoor" folder of the user's configuration folder (created when it
// cannot be examined). Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path enforce_toml_path();

// The rules a file's text holds; blank text holds none. Throws records::ReadError.
EnforceSet read_enforce_set_text(std::string_view text);

// The cached rules, read on first use; a missing file (or no configuration folder) means none.
// Throws AppError Other when the file exists but cannot be read or parsed.
EnforceSet load_enforce_set();

// Writes the set (atomically, 0600) and caches it; returns it. A file that could not be read is
// first kept beside it as "enforce.toml.invalid", so the user's text is not lost. Throws
// AppError (TomlSer, Io, or the path's).
EnforceSet save_enforce_set(const EnforceSet& set);

// The rules `repo` violates by `action`, or nothing. A rule applies when its trimmed pattern is
// empty or "*", or occurs (ASCII case ignored) in the repository's canonical path or its key
// (git/repository_key.hpp, so that every work tree of a repository is judged alike); a pattern
// that names an existing folder is also compared in its canonical spelling, as repository paths
// are. For Push and ForcePush a rule with `require_scan` scans what is pushed (`outgoing`; when
// empty, HEAD to its remote) through `scan` (a scan of its own when none is given); a scan that
// cannot run violates the rule with its reason. A violation is written to the audit trail (kind
// "enforce"). Throws load_enforce_set's error.
std::optional<EnforcementOutcome> evaluate_team_enforcement(const std::string& repo, EnforceAction action,
                                                             const std::vector<OutgoingRange>& outgoing = {},
                                                             OutgoingScan* scan = nullptr);

// The newest `limit` (0 means 1) audit entries of kind "enforce", newest first, newest day
// first. Throws the audit trail's AppError.
std::vector<SecurityAuditEntry> enforcement_violations(std::uint32_t limit);

// Empties the cache (tests only).
void reset_enforce_cache_for_tests();

}  // namespace qm::security
