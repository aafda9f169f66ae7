/*
 * Turns recent commits into Markdown and copies the time tracker's data out of the store. Both
 * commit reports share walk_since, which goes back from each HEAD to a start time, and leave out
 * repositories without commits in that span. The weekly path splits computing from saving:
 * compute_weekly_summary builds the text and weekly_summary stores it afterwards. Both windows
 * roll with the clock and aren't aligned to calendar days.
 */
#include "features/productivity/weekly_digest.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/productivity/suite_records.hpp"
#include "features/productivity/suite_store.hpp"
#include "features/productivity/year_in_git.hpp"
#include "git/head_walk.hpp"

namespace qm::productivity {
namespace {

constexpr std::int64_t kWeekSeconds = 7LL * 86'400;
constexpr std::int64_t kDaySeconds = 86'400;
constexpr std::size_t kWeeklyLinesPerRepo = 5;
constexpr std::size_t kWeeklyAuthorLines = 10;

std::string commit_line(const git::WalkedCommit& c) { return fmt::format("  - {} {}", c.oid.substr(0, 7), c.summary); }

// Walks each path from HEAD, newest first, until the first commit before `start`; `take` sees
// every commit at or after it (future ones included).
template <class Take>
void walk_since(const std::string& path, std::int64_t start, Take&& take) {
    git::walk_head_history(path, {}, [&](const git::WalkedCommit& c) {
        if (c.time < start) return git::WalkControl::stop;
        take(c);
        return git::WalkControl::next;
    });
}

}  // namespace

WeeklySummaryResult compute_weekly_summary(const std::vector<std::string>& repo_paths, std::int64_t now_ms) {
    // Milliseconds become whole seconds to match the commit times: for now_ms 1,700,000,000,000
    // the window opens at 1,699,395,200.
    const std::int64_t start = now_ms / 1000 - kWeekSeconds;
    WeeklySummaryResult out;
    std::vector<CountedName> authors;  // first-seen order
    std::string sections;
    for (const std::string& path : repo_paths) {
        std::uint32_t count = 0;
        std::vector<std::string> lines;
        walk_since(path, start, [&](const git::WalkedCommit& c) {
            ++out.commit_count;
            ++count;
            const std::string author = c.author_name.value_or("unknown");
            auto it = std::ranges::find(authors, author, &CountedName::first);
            if (it == authors.end()) authors.emplace_back(author, 1);
            else ++it->second;
            // History arrives newest first, so these are the five latest commits; count still
            // covers them all.
            if (lines.size() < kWeeklyLinesPerRepo) lines.push_back(commit_line(c));
        });
        if (count == 0) continue;
        ++out.repo_count;
        sections += fmt::format("## {} ({} commits)\n", repo_display_name(path), count);
        for (const std::string& line : lines) sections += line + "\n";
        sections += "\n";
    }
    // Stable, so equal counts keep first-seen order: Ann 2, Bob 3, Cy 2 becomes Bob, Ann, Cy.
    // out.authors keeps everyone, while the Markdown stops at ten.
    std::ranges::stable_sort(authors, std::greater<>{}, &CountedName::second);
    out.authors = authors;

    std::string& md = out.markdown;
    md += fmt::format("# Weekly summary - {}\n\n", utc_day(now_ms / 1000));
    md += fmt::format("Total commits: **{}** across **{}** repos\n\n", out.commit_count, out.repo_count);
    md += "## Authors\n";
    for (std::size_t i = 0; i < authors.size() && i < kWeeklyAuthorLines; ++i)
        md += fmt::format("- {} ({} commits)\n", authors[i].first, authors[i].second);
    md += "\n";
    // Collected apart and added last, because the totals and authors above are known only once
    // every path has been walked.
    md += sections;
    return out;
}

WeeklySummaryResult weekly_summary(const std::vector<std::string>& repo_paths) {
    WeeklySummaryResult out = compute_weekly_summary(repo_paths, suite_now_ms());
    // The walks are finished before this change begins, so the store's lock isn't held during
    // them. If saving throws, the caller gets no result.
    suite_weekly_summary_set(out.markdown);
    out.generated_ts = suite_now_ms();
    return out;
}

DailyDigestResult daily_digest(const std::vector<std::string>& repo_paths) {
    const std::int64_t now_ms = suite_now_ms();
    const std::int64_t start = now_ms / 1000 - kDaySeconds;
    DailyDigestResult out;
    std::vector<std::string> lines = {fmt::format("# Daily digest - {}", utc_day(now_ms / 1000)), ""};
    for (const std::string& path : repo_paths) {
        std::vector<std::string> commits;
        walk_since(path, start, [&](const git::WalkedCommit& c) { commits.push_back(commit_line(c)); });
        if (commits.empty()) continue;
        out.commit_count += static_cast<std::uint32_t>(commits.size());
        ++out.repo_count;
        lines.push_back(fmt::format("## {} ({} commit{})", repo_display_name(path), commits.size(),
                                    commits.size() == 1 ? "" : "s"));
        for (std::string& line : commits) lines.push_back(std::move(line));
        lines.emplace_back();
    }
    if (out.commit_count == 0) lines.emplace_back("_No commits in the last 24 hours._");
    // Newlines go between lines only. After a repository section the last line is empty, so the
    // text ends with a single newline; with no commits it ends right after the notice.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.markdown += '\n';
        out.markdown += lines[i];
    }
    out.generated_ts = suite_now_ms();
    return out;
}

TimeTrackerSnapshot time_tracker_snapshot() {
    ProductivitySuiteStore store = productivity_suite_snapshot();
    TimeTrackerSnapshot out;
    for (const auto& [key, total] : store.time_totals) out.totals.emplace_back(key, total);
    // store is a local copy, so its sessions can be moved out without touching the shared store.
    out.sessions = std::move(store.time_sessions);
    return out;
}

}  // namespace qm::productivity
