/*
 * Builds two text reports from git activity and can have a model reword them. read_repos gathers a
 * log and a status per configured repository, the local builders keep commits inside a time window
 * and turn status counts into capped bullet lists, and the ai_ functions hand the finished text to
 * polished. A model's answer replaces text blocks only; the lists stay as the local builders made
 * them.
 */
#include "features/ai/workflow/day_reports.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/discovery/configured_repos.hpp"
#include "git/log.hpp"
#include "git/status.hpp"

namespace qm::ai {

namespace {

// Limits the log by count before the builders filter by time, so a repository with 30 commits in
// the window still offers 20 at most.
constexpr std::uint32_t kLogLimit = 20;

// Keeps the front of the list, so earlier repositories win: when the first one fills the cap,
// later ones do not appear.
void cap(std::vector<std::string>& lines, std::size_t n) {
    if (lines.size() > n) lines.resize(n);
}

// Every bullet ends in a newline, and an empty list still gives one bullet holding `none`, so a
// section is not left blank and the next heading starts on its own line.
std::string bullets(const std::vector<std::string>& lines, std::string_view none) {
    std::string out;
    for (const std::string& l : lines) out += fmt::format("- {}\n", l);
    return lines.empty() ? fmt::format("- {}\n", none) : out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is not itself searched again.
    // `from` must not be empty: an empty text is found at every position and the loop would not
    // end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::vector<RepoActivity> read_repos(const std::optional<std::vector<std::string>>& only) {
    std::vector<RepoActivity> out;
    for (auto& repo : discovery::discover_configured_repos()) {
        // Paths are compared as exact text, so another spelling of the same folder does not match.
        // An absent list keeps every repository, an empty one keeps none.
        if (only && std::ranges::find(*only, repo.path) == only->end()) continue;
        // Only the name is moved out; repo.path is still needed for both reads below.
        RepoActivity a{std::move(repo.name), std::nullopt, std::nullopt};
        // The log and the status are tried separately, so losing one does not cost the other.
        try {
            a.commits = git::repo_commit_log(repo.path, kLogLimit);
        } catch (const AppError&) {
            // No log: no commits from this repository.
        }
        try {
            a.status = git::repo_status_summary(repo.path);
        } catch (const AppError&) {
            // No status: nothing pending from it.
        }
        out.push_back(std::move(a));
    }
    return out;
}

// The text polished by the named provider; nothing when none is named or the call fails.
std::optional<std::string> polished(const std::shared_ptr<call::AppHandle>& app, const std::optional<std::string>& provider,
                                    const std::optional<std::string>& model, FeaturePrompt prompt) {
    if (!provider || provider->empty()) return std::nullopt;
    // Resolved outside the try, so an AppError for a bad provider name reaches the caller instead
    // of passing as a plain report.
    const ProviderKind kind = resolve_feature_provider(*provider, FrameForm::other);
    try {
        return complete_feature(app, kind, frame_model(FrameForm::other, model, kind), prompt).text;
    } catch (const AppError&) {
        return std::nullopt;  // the plain report still answers
    }
}

}  // namespace

EodDigest eod_local_digest(const std::vector<RepoActivity>& repos, std::int64_t now) {
    // The bound is inclusive: with now = 1000000 the cutoff is 913600, and a commit stamped 913600
    // counts. There is no upper bound, so a commit stamped later than `now` counts too.
    const std::int64_t cutoff = now - kEodWindowSecs;
    EodDigest d;
    for (const RepoActivity& r : repos) {
        if (r.commits)
            for (const git::CommitInfo& c : *r.commits)
                if (c.timestamp >= cutoff) d.shipped.push_back(fmt::format("[{}] {} ({})", r.name, c.summary, c.short_oid));
        // Comes after the commits, so a repository without a readable status still adds to the
        // shipped list.
        if (!r.status) continue;
        if (r.status->ahead != 0)
            d.pending_review.push_back(fmt::format("[{}] {} commits ahead waiting on push/review", r.name, r.status->ahead));
        // failed_ci is filled from the status's conflict count; no CI result is consulted.
        if (r.status->dirty.conflicted != 0)
            d.failed_ci.push_back(fmt::format("[{}] {} conflicts pending", r.name, r.status->dirty.conflicted));
    }
    // Capped before the Markdown is put together, so the text shows the same entries as the lists.
    cap(d.shipped, 20);
    cap(d.pending_review, 10);
    cap(d.failed_ci, 10);
    d.markdown = "# End of Day\n\n## Shipped\n" + bullets(d.shipped, "nothing shipped today") +
                 "\n## Pending review\n" + bullets(d.pending_review, "none") + "\n## Failed CI / blockers\n" +
                 bullets(d.failed_ci, "none");
    return d;
}

StandupDraft standup_local_draft(const std::vector<RepoActivity>& repos, std::int64_t now) {
    // The window is 36 hours: a note made at 09:00 reaches back to 21:00 two evenings before.
    const std::int64_t cutoff = now - kStandupWindowSecs;
    StandupDraft s;
    for (const RepoActivity& r : repos) {
        if (r.commits)
            for (const git::CommitInfo& c : *r.commits)
                if (c.timestamp >= cutoff) s.did_yesterday.push_back(fmt::format("[{}] {}", r.name, c.summary));
        if (!r.status) continue;
        const git::DirtyCounts& dirty = r.status->dirty;
        // Added in 64 bits, so the sum of the counts does not wrap at a narrower width. Conflicts
        // are left out and go to blocked_by: 2 staged, 1 unstaged and 3 untracked give "6 files".
        const std::uint64_t total = std::uint64_t{dirty.staged} + dirty.unstaged + dirty.untracked;
        if (total != 0) {
            // The detached flag wins even when a branch name is present, and a missing name is
            // caught before it is dereferenced.
            const std::string branch =
                r.status->detached || !r.status->branch ? std::string("(detached)") : *r.status->branch;
            s.doing_today.push_back(fmt::format("[{}] in-progress on {} ({} files)", r.name, branch, total));
        }
        if (dirty.conflicted != 0)
            s.blocked_by.push_back(fmt::format("[{}] {} conflict(s) pending", r.name, dirty.conflicted));
        if (r.status->behind != 0)
            s.blocked_by.push_back(fmt::format("[{}] {} commits behind upstream", r.name, r.status->behind));
    }
    cap(s.did_yesterday, 15);
    cap(s.doing_today, 10);
    cap(s.blocked_by, 10);
    s.slack_block = "*Yesterday*\n" + bullets(s.did_yesterday, "(no commits in window)") + "\n*Today*\n" +
                    bullets(s.doing_today, "(clean trees, picking up new work)") + "\n*Blocked*\n" +
                    bullets(s.blocked_by, "none");
    // Differs from slack_block in the headings alone. The three search texts must match the
    // headings written above exactly, or the Slack form stays in this block.
    s.linear_block = replace_all(replace_all(replace_all(s.slack_block, "*Yesterday*", "## Yesterday"), "*Today*",
                                             "## Today"),
                                 "*Blocked*", "## Blocked");
    return s;
}

EodDigest ai_eod_digest(const std::shared_ptr<call::AppHandle>& app, const AiEodReq& req, std::int64_t now) {
    EodDigest d = eod_local_digest(read_repos(std::nullopt), now);
    FeaturePrompt prompt;
    prompt.feature = "ai-eod";
    prompt.system = "You polish an EOD digest into short, scannable Markdown. Keep facts; trim fluff.";
    // Copied, not moved, so the plain text is still in place when polished returns nothing.
    prompt.user = d.markdown;
    prompt.max_tokens = 500;
    prompt.temperature = 0.2F;
    if (auto text = polished(app, req.provider, req.model, std::move(prompt))) {
        d.markdown = std::move(*text);
        // Set only when a model's text was taken, which lets a caller tell it from the plain
        // report.
        d.used_provider = req.provider;
    }
    return d;
}

StandupDraft ai_standup_generate(const std::shared_ptr<call::AppHandle>& app, const AiStandupReq& req,
                                 std::int64_t now) {
    StandupDraft s = standup_local_draft(read_repos(req.repos), now);
    FeaturePrompt prompt;
    prompt.feature = "ai-standup";
    prompt.system = "You polish raw standup bullets. Keep brevity. No greetings. No closing line.";
    prompt.user = fmt::format(
        "Tighten this standup into 3 bullets per section (Did, Doing, Blocked). Keep it factual; no fluff.\n\n{}",
        s.slack_block);
    prompt.max_tokens = 400;
    prompt.temperature = 0.2F;
    if (auto text = polished(app, req.provider, req.model, std::move(prompt))) {
        // One answer fills both blocks, so they no longer differ in their headings. The copy has
        // to come before the move.
        s.slack_block = *text;
        s.linear_block = std::move(*text);
        s.used_provider = req.provider;
    }
    return s;
}

}  // namespace qm::ai
