/*
 * Picks the commits worth checking first after a breakage by matching their summaries against an
 * ordered keyword table. what_broke_summary reads the log, then the status, asks suspect_reason
 * about each commit and falls back to the newest one when no keyword hits. The bullet points and
 * headline come last, because they quote the branch, the dirty flag and the final suspect list.
 */
#include "features/advanced/learning/what_broke.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/core.h>

#include "core/error/app_error.hpp"
#include "git/log.hpp"
#include "git/status.hpp"

namespace qm::advanced {
namespace {

// Both members view string literals, which live as long as the program; a keyword or reason taken
// from a temporary string would dangle.
struct SuspectRule {
    std::vector<std::string_view> keywords;
    std::string_view reason;
};

constexpr std::string_view kWip = "Work-in-progress commit: may be incomplete.";

// Tried in order; "fixup!" comes before the fix rule so that such a commit reads as unfinished.
const std::array<SuspectRule, 7>& suspect_rules() {
    // Built on the first call and kept afterwards, so the reference handed out stays valid for
    // callers.
    static const std::array<SuspectRule, 7> rules{{
        {{"revert"}, "Revert commit: an earlier change was undone here."},
        {{"merge"}, "Merge commit: a branch was joined in."},
        {{"fixup!"}, kWip},
        {{"fix", "bug", "hotfix"}, "Fix commit: was the previous one breaking things?"},
        {{"wip", "squash!"}, kWip},
        {{"rebase", "rewrite"}, "History rewrite: hashes around here have changed."},
        {{"deps", "bump", "upgrade"}, "Dependency bump: a library version changed."},
    }};
    return rules;
}

// Changes A to Z and leaves other bytes alone, so multi-byte UTF-8 letters stay intact and the
// locale has no influence.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

}  // namespace

std::optional<std::string> suspect_reason(const std::string& summary) {
    const std::string text = lower(summary);
    // The first hit wins by rule order, not by position in the text: "Fix merge of parser" holds
    // both words but gets the merge reason, as that rule is tried earlier. Keywords match as
    // substrings, so "Merged" hits as well.
    for (const SuspectRule& rule : suspect_rules())
        for (std::string_view keyword : rule.keywords)
            if (text.find(keyword) != std::string::npos) return std::string(rule.reason);
    return std::nullopt;
}

WhatBrokeSummary what_broke_summary(const std::string& repo, std::optional<std::uint32_t> limit) {
    const std::uint32_t count = std::clamp<std::uint32_t>(limit.value_or(10), 1, 50);
    std::vector<git::CommitInfo> commits = git::repo_commit_log(repo, count);

    WhatBrokeSummary out;
    out.repo = repo;
    try {
        git::RepoStatus status = git::repo_status_summary(repo);
        out.branch = status.branch;
        out.status_dirty = status.dirty.staged + status.dirty.unstaged + status.dirty.untracked != 0;
    } catch (const AppError&) {
        // Advice without the status is still worth having: the tree counts as clean.
    }

    for (const git::CommitInfo& c : commits)
        if (auto reason = suspect_reason(c.summary))
            out.suspect_commits.push_back({c.short_oid, c.summary, c.author_name, c.timestamp, *reason});
    // When no keyword hit, the newest commit stands in, so from here on the suspect list is empty
    // only if the log gave no commits.
    if (out.suspect_commits.empty() && !commits.empty()) {
        const git::CommitInfo& c = commits.front();
        out.suspect_commits.push_back(
            {c.short_oid, c.summary, c.author_name, c.timestamp, "Most recent commit: start your bisect here."});
    }

    out.bullet_points.push_back(fmt::format("Scanned the last {} commits on {}.", commits.size(), out.branch.value_or("HEAD")));
    out.bullet_points.push_back(out.status_dirty
                                    ? "Working tree is dirty: uncommitted edits may be masking the real regression."
                                    : "Working tree is clean.");
    const auto& suspects = out.suspect_commits;
    if (suspects.size() == 1)
        out.bullet_points.push_back(fmt::format("One suspect commit flagged: {}.", suspects.front().short_oid));
    else if (suspects.size() > 1)
        out.bullet_points.push_back(
            fmt::format("{} suspect commits flagged - try `git bisect start` between them.", suspects.size()));
    out.bullet_points.push_back("Run the failing command / test against each suspect; pivot with bisect to narrow it down.");

    if (suspects.empty()) {
        out.headline = "No obvious culprits in the last commits.";
    } else {
        std::string ids;
        // The separator is added once ids holds something: a1b2c3d and e4f5a6b become "a1b2c3d,
        // e4f5a6b".
        for (const SuspectCommit& s : suspects) ids += (ids.empty() ? "" : ", ") + s.short_oid;
        out.headline = "Likely starting points: " + ids + ".";
    }
    out.generated_at =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return out;
}

}  // namespace qm::advanced
