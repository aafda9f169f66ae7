/*
 * Builds a yearly commit summary from the histories of the given paths and keeps it in the suite
 * store, one entry per year. Commits are tallied by repository name and by UTC day; the day texts
 * written by utc_day are read back by parse_utc_day to find consecutive days. Computing and
 * storing are separate, so the history walks end before year_in_git_compute starts the store
 * change. Lookups answer from the store and don't recompute.
 */
#include "features/productivity/year_in_git.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/platform/time_text.hpp"
#include "features/productivity/suite_records.hpp"
#include "features/productivity/suite_store.hpp"
#include "git/head_walk.hpp"

namespace qm::productivity {
namespace {

namespace chr = std::chrono;

// 31,622,400 seconds, enough for a leap year. The window of 2023 ends at 2024-01-02 00:00 UTC,
// exclusive.
constexpr std::int64_t kYearWindowSeconds = 366LL * 86'400;
constexpr std::size_t kTopCount = 10;

// A tally in first-seen order, so equal counts keep a stable order.
using Tally = std::vector<CountedName>;

void bump(Tally& tally, const std::string& name) {
    auto it = std::ranges::find(tally, name, &CountedName::first);
    if (it == tally.end()) tally.emplace_back(name, 1);
    else ++it->second;
}

// Works on its own copy, so the caller's tally stays complete for the repository count and
// longest_run.
Tally top(Tally tally) {
    std::ranges::stable_sort(tally, std::greater<>{}, &CountedName::second);
    if (tally.size() > kTopCount) tally.resize(kTopCount);
    return tally;
}

std::uint32_t longest_run(const Tally& days) {
    std::vector<std::string> texts;
    for (const auto& [day, count] : days) texts.push_back(day);
    // The fixed-width day text sorts in date order, and bump has made each day unique. 2024-02-28,
    // 2024-02-29, 2024-03-01 and 2024-03-05 give runs of 1, 2, 3 and 1, so the result is 3; an
    // empty tally gives 0.
    std::ranges::sort(texts);
    std::uint32_t run = 0;
    std::uint32_t best = 0;
    std::optional<std::int64_t> previous;
    for (const std::string& text : texts) {
        auto day = parse_utc_day(text);
        if (!day) continue;
        run = (previous && *day == *previous + 1) ? run + 1 : 1;
        previous = day;
        best = std::max(best, run);
    }
    return best;
}

}  // namespace

std::string utc_day(std::int64_t unix_seconds) {
    // floor rounds towards the past, so -1 gives 1969-12-31; truncation would give 1970-01-01.
    const chr::sys_days day = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{unix_seconds}});
    const chr::year_month_day ymd{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

std::optional<std::int64_t> parse_utc_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    for (std::size_t i : {0u, 1u, 2u, 3u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        y = y * 10 + (text[i] - '0');
    }
    for (std::size_t i : {5u, 6u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        m = m * 10 + static_cast<unsigned>(text[i] - '0');
    }
    for (std::size_t i : {8u, 9u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        d = d * 10 + static_cast<unsigned>(text[i] - '0');
    }
    const chr::year_month_day ymd{chr::year{y}, chr::month{m}, chr::day{d}};
    // Needed before the conversion, which would roll 2023-02-29 over to 1 March.
    if (!ymd.ok()) return std::nullopt;
    return chr::sys_days{ymd}.time_since_epoch().count();
}

std::string repo_display_name(const std::string& path) {
    // Trailing slashes go first because filename() of "/work/app/" is empty; "/" itself is kept
    // and returned as given.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const std::string name = std::filesystem::path(trimmed).filename().string();
    if (name.empty() || name == "." || name == "..") return path;
    return name;
}

YearInGit compute_year_in_git(std::int32_t year, const std::vector<std::string>& repo_paths, std::int64_t now_ms) {
    std::int64_t start = now_ms / 1000;
    // The year is formatted without padding, so 999 gives a three-digit year that doesn't parse,
    // and start stays at now_ms.
    if (auto parsed = time_text::parse_rfc3339_parts(fmt::format("{}-01-01T00:00:00Z", year)))
        start = parsed->unix_seconds;
    const std::int64_t end = start + kYearWindowSeconds;

    std::uint32_t commits = 0;
    Tally repos;
    Tally days;
    for (const std::string& path : repo_paths) {
        const std::string name = repo_display_name(path);
        git::walk_head_history(path, {}, [&](const git::WalkedCommit& c) {
            if (c.time < start) return git::WalkControl::stop;
            // Newer commits come first, so those past the window are stepped over rather than
            // ending the walk.
            if (c.time >= end) return git::WalkControl::next;
            ++commits;
            // Paths with the same final component share one entry: /a/app and /b/app count as a
            // single repository.
            bump(repos, name);
            bump(days, utc_day(c.time));
            return git::WalkControl::next;
        });
    }

    YearInGit out;
    out.year = year;
    out.commits = commits;
    out.repos = static_cast<std::uint32_t>(repos.size());
    out.top_repos = top(repos);
    out.top_days = top(days);
    // Takes the full tally, since top_days holds at most ten days and could break up a run.
    out.longest_streak = longest_run(days);
    // Read from the clock here; now_ms serves only as the fallback start.
    out.generated_ts = suite_now_ms();

    std::string& md = out.summary_md;
    md += fmt::format("# Your year in git ({})\n\n", year);
    md += fmt::format("- **{}** commits across **{}** repos\n", out.commits, out.repos);
    md += fmt::format("- Longest streak: **{}** days\n\n", out.longest_streak);
    if (!out.top_repos.empty()) {
        md += "## Top repos\n";
        for (const auto& [name, count] : out.top_repos) md += fmt::format("- {} ({} commits)\n", name, count);
        md += "\n";
    }
    if (!out.top_days.empty()) {
        md += "## Busiest days\n";
        for (const auto& [day, count] : out.top_days) md += fmt::format("- {} ({} commits)\n", day, count);
    }
    return out;
}

YearInGit year_in_git_compute(std::int32_t year, const std::vector<std::string>& repo_paths) {
    return suite_year_put(compute_year_in_git(year, repo_paths, suite_now_ms()));
}

std::optional<YearInGit> year_in_git_get(std::int32_t year) {
    ProductivitySuiteStore store = productivity_suite_snapshot();
    auto it = store.year_in_git.find(year);
    if (it == store.year_in_git.end()) return std::nullopt;
    return it->second;
}

}  // namespace qm::productivity
