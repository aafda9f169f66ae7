/*
 * Judges a git action on a repository against the team's rules and reports what it violates.
 * Loading, saving and the test reset share one process-wide cache over the rules file. An
 * evaluation reduces the repository to its lowercase spellings, picks the rules whose pattern
 * occurs in one of them and gathers a reason for each broken demand. When there is at least one
 * reason, it writes a single audit entry, and the violation list later finds those entries again
 * by their kind.
 */
#include "features/security/enforce/enforce.hpp"


#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/call/repo_path.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/security/settings_file.hpp"
#include "git/repository_key.hpp"

namespace qm::security {
namespace fs = std::filesystem;
namespace {

// The static is built on the first call, under C++'s thread-safe initialisation, so every caller
// shares one cache. The path goes in as a function, not as a path worked out here.
detail::CachedSettingsFile<EnforceSet>& enforce_file() {
    static detail::CachedSettingsFile<EnforceSet> file("enforce.toml", &enforce_toml_path, &read_enforce_set_text,
                                                       [] { return EnforceSet{}; });
    return file;
}

// The spellings a repository is matched by: its canonical path and its key (the main work tree
// for a linked one).
std::vector<std::string> repo_spellings(const std::string& repo) {
    std::vector<std::string> out{utf8::ascii_lower(call::canonical_repo_path(repo))};
    std::string key = utf8::ascii_lower(git::repository_key(repo));
    // A main work tree usually gives the same text twice; the second copy would only repeat each
    // comparison in applies_to.
    if (key != out.front()) out.push_back(std::move(key));
    return out;
}

// Expects `repo` already lowercased, as repo_spellings returns it; only the pattern is lowercased
// here. The match is a plain substring test: "app" selects "/src/app" and also "/src/happy".
bool applies_to(const EnforcePolicy& rule, const std::vector<std::string>& repo) {
    const std::string pattern(utf8::trim_white_space(rule.repo_pattern));
    if (pattern.empty() || pattern == "*") return true;
    std::vector<std::string> patterns{utf8::ascii_lower(pattern)};
    // Paths became canonical (links resolved): a pattern naming a folder through a link is read
    // the same way, or it would never match again.
    std::error_code ec;
    // The disk is asked with the pattern's own letter case, since a lowercased name may not exist
    // on a case-sensitive file system. With `ec` given, a failing lookup yields false instead of
    // throwing, and the pattern then counts only as text.
    if (!call::has_nul(pattern) && std::filesystem::is_directory(pattern, ec))
        patterns.push_back(utf8::ascii_lower(call::canonical_repo_path(pattern)));
    for (const auto& p : patterns)
        for (const auto& r : repo)
            if (r.find(p) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string_view enforce_action_text(EnforceAction action) {
    switch (action) {
        case EnforceAction::Push: return "Push";
        case EnforceAction::ForcePush: return "ForcePush";
        case EnforceAction::Merge: return "Merge";
        case EnforceAction::Tag: return "Tag";
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a text.
    return "Push";
}

fs::path enforce_toml_path() { return detail::settings_folder() / "enforce.toml"; }

EnforceSet read_enforce_set_text(std::string_view text) {
    // An empty or blank file is answered before the parser sees it, as a set without rules.
    if (utf8::trim_white_space(text).empty()) return {};
    return records::from_toml_text<EnforceSet>(text);
}

EnforceSet load_enforce_set() { return enforce_file().load(); }

EnforceSet save_enforce_set(const EnforceSet& set) {
    // A failed save throws here, so the set is returned only after it was written.
    enforce_file().save(set);
    return set;
}

std::optional<EnforcementOutcome> evaluate_team_enforcement(const std::string& repo, EnforceAction action,
                                                             const std::vector<OutgoingRange>& outgoing,
                                                             OutgoingScan* scan) {
    // A copy of the set, held for the whole evaluation: the rule names below are references into
    // it.
    EnforceSet set = load_enforce_set();
    // Leaves before any path is resolved, so a team without rules pays nothing more.
    if (set.rules.empty()) return std::nullopt;

    EnforcementOutcome outcome;
    outcome.action = std::string(enforce_action_text(action));
    outcome.repo = repo;
    const std::vector<std::string> spellings = repo_spellings(repo);

    // The scan result is the same for every rule that asks for it: scan once, on first need. A
    // scan that cannot run is its reason, never "clean".
    std::optional<std::size_t> scan_count;
    std::optional<std::string> scan_failure;
    // Declared outside the lambda because `scan` may point into it for the rest of the loop.
    std::optional<OutgoingScan> own;
    auto scan_outgoing = [&] {
        // A failure is kept just like a count: later rules repeat the same reason and the scan is
        // not tried again.
        if (scan_count || scan_failure) return;
        if (!scan) scan = &own.emplace(repo);
        std::vector<OutgoingRange> ranges = outgoing;
        if (ranges.empty()) ranges.push_back(default_outgoing_range(repo, std::nullopt));
        std::size_t count = 0;
        try {
            for (const auto& range : ranges) count += scan->findings(range).size();
            // Set only after every range was read. With findings 2, 0 and 1 the count is 3; if the
            // second range throws, no partial count remains, only the failure.
            scan_count = count;
        } catch (const AppError& e) {
            scan_failure = e.text();
        }
    };

    for (const EnforcePolicy& rule : set.rules) {
        if (!applies_to(rule, spellings)) continue;
        // Both choices are strings inside `set`, so the reference binds without a copy.
        const std::string& name = rule.label.empty() ? rule.repo_pattern : rule.label;
        outcome.matched.push_back(name);
        if (action == EnforceAction::ForcePush && rule.forbid_force_push)
            outcome.reasons.push_back(
                fmt::format("Rule '{}' forbids force-push to repos matching '{}'.", name, rule.repo_pattern));
        // Applies to Push, ForcePush and Merge. A force push can therefore collect two reasons
        // from one rule, this one after the force-push reason.
        if (action != EnforceAction::Tag && rule.require_pr_review) {
            std::string suffix = rule.required_reviewers.empty()
                                     ? std::string()
                                     : fmt::format(" Required reviewers: {}.", fmt::join(rule.required_reviewers, ", "));
            outcome.reasons.push_back(fmt::format("Rule '{}' requires PR review for repos matching '{}'.{}", name,
                                                  rule.repo_pattern, suffix));
        }
        // Merge and Tag never start the scan, even when the rule requires one.
        if ((action == EnforceAction::Push || action == EnforceAction::ForcePush) && rule.require_scan) {
            scan_outgoing();
            if (scan_failure)
                outcome.reasons.push_back(
                    fmt::format("Rule '{}' requires a clean secrets scan; {}", name, *scan_failure));
            else if (*scan_count > 0)
                outcome.reasons.push_back(fmt::format(
                    "Rule '{}' requires a clean secrets scan; pre-push scan found {} finding(s).", name, *scan_count));
        }
    }
    // Rules that matched without a broken demand leave no trace: `matched` is dropped and nothing
    // is audited.
    if (outcome.reasons.empty()) return std::nullopt;
    record_security_audit("enforce", repo, outcome.action, "blocked",
                          nlohmann::ordered_json{{"reasons", outcome.reasons}, {"matched", outcome.matched}});
    return outcome;
}

std::vector<SecurityAuditEntry> enforcement_violations(std::uint32_t limit) {
    const std::size_t wanted = limit == 0 ? 1 : limit;
    std::vector<SecurityAuditEntry> out;
    for (const std::string& day : list_audit_days()) {
        std::vector<SecurityAuditEntry> entries = read_whole_audit_day(day);
        // Walks each day from its last entry to its first. With a limit of 3, two matches in the
        // first day and five in the next, it takes two, then one, and reads no further day. Moving
        // entries out is fine because the vector is local.
        for (auto it = entries.rbegin(); it != entries.rend() && out.size() < wanted; ++it)
            if (it->kind == "enforce") out.push_back(std::move(*it));
        if (out.size() >= wanted) break;
    }
    return out;
}

void reset_enforce_cache_for_tests() { enforce_file().forget(); }

}  // namespace qm::security
