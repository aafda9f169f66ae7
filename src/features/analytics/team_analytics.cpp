/*
 * Computes team figures straight from git: churn per file, weekly velocity, commits per author,
 * cycle times and a risk score for a diff. The collectors run git, split its text output into
 * lines and fields, and gather them in ordered maps or sample lists; durations then go through one
 * shared summary for average and percentiles. A git log that fails gives an empty or zero result
 * and no error, so one bad repository does not stop a report. The export at the end runs the
 * collectors it is asked for, renders CSV or JSON and writes the file. Nothing is kept between
 * calls.
 */
#include "features/analytics/team_analytics.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/text.hpp"
#include "core/platform/csv.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/analytics/git_text.hpp"
#include "git/runner.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;
using credentials::text::words;
namespace {

// Keeps a window of 0 from reaching git as "0 days ago"; it becomes one day or one week.
std::uint32_t or_one(std::uint32_t v) { return v == 0 ? 1 : v; }

// The test is rearranged so that it cannot overflow itself: for a = 4294967290 and b = 10 the room
// left is 5, so the result stays at the maximum instead of wrapping to 4.
std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

// A numstat count: "-" (binary) or anything unreadable counts as 0.
std::uint32_t count_of(std::string_view text) { return parse_u32(text).value_or(0); }

// `path` is only a view into git's output, so it must be copied before that output goes away.
struct Numstat {
    std::uint32_t added = 0;
    std::uint32_t deleted = 0;
    std::string_view path;
};

// Splits a line such as 12, 3 and src/a.cpp, separated by tabs. Anything with fewer than three
// fields is not a numstat line, which is how callers skip other text.
std::optional<Numstat> numstat_line(std::string_view line) {
    auto parts = split_all(line, '\t');
    if (parts.size() < 3) return std::nullopt;
    return Numstat{count_of(parts[0]), count_of(parts[1]), parts[2]};
}

// The index 0.5 (or 0.9) × (n − 1), computed in 32-bit floats and rounded half away from zero.
std::size_t rank_index(float share, std::size_t n) {
    // n must be at least 1, or n - 1 would wrap around. For n = 4 the median index is 1.5, rounded
    // to 2, and the 0.9 index is 2.7, rounded to 3. The min below guards against a float that
    // rounds up past the end for very large n.
    const float at = share * static_cast<float>(n - 1);
    return std::min(static_cast<std::size_t>(std::lround(at)), n - 1);
}

// All zeros means there were no samples; `n` tells that apart from real durations of zero.
struct Summary {
    std::uint32_t n = 0;
    float avg = 0, p50 = 0, p90 = 0;
};

// Takes its own copy to sort. For 8, 2, 4 the sorted list is 2, 4, 8: the average is about 4.67,
// the median index 1 gives 4, and the 0.9 index 1.8 rounds to 2 and gives 8.
Summary summarise(std::vector<float> samples) {
    Summary s;
    if (samples.empty()) return s;
    // Plain < with a NaN in the data breaks the strict weak ordering that sort requires, and its
    // behaviour would then be undefined.
    std::ranges::sort(samples, [](float a, float b) {
        // the total order: a value that is not a number sorts after every number
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
    // Adding up after the sort makes the rounding of the float sum independent of the order in
    // which samples came in.
    float sum = 0.0f;
    for (float v : samples) sum += v;
    s.n = static_cast<std::uint32_t>(samples.size());
    // + 0.0f: never a negative zero in a result
    s.avg = sum / static_cast<float>(samples.size()) + 0.0f;
    s.p50 = samples[rank_index(0.5f, samples.size())] + 0.0f;
    s.p90 = samples[rank_index(0.9f, samples.size())] + 0.0f;
    return s;
}

std::string since_days(std::uint32_t days) { return fmt::format("--since={}.days.ago", or_one(days)); }

// The committer time of one commit, or nothing when `git log -1` fails or prints no time stamp.
std::optional<std::int64_t> commit_time(const std::string& repo, std::string_view hash) {
    auto out = git::run_git(repo, {"log", "--no-show-signature", "-1", "--pretty=%cI", std::string(hash)}, plain_read_options());
    if (!succeeded(out)) return std::nullopt;
    return rfc3339_seconds(out.stdout);
}

// Durations from each merge's second parent to the merge, in `unit` seconds, below `limit` units.
// `fields` says where the parents and the date stand in a line of the merge listing.
std::vector<float> merge_durations(const std::string& repo, const std::vector<std::string>& listing, std::size_t parents_at,
                                   std::size_t date_at, float unit, float limit) {
    std::vector<float> samples;
    auto out = git::run_git(repo, listing, plain_read_options());
    if (!succeeded(out)) return samples;
    for (std::string_view line : output_lines(out.stdout)) {
        auto parts = split_all(line, '\t');
        // Both columns are indexed below, so the line must reach past the larger of the two.
        if (parts.size() <= std::max(parents_at, date_at)) continue;
        auto parents = words(parts[parents_at]);
        if (parents.size() < 2) continue;
        // One more git process runs for each merge listed, so the cost grows with the number of
        // merges in the window. Of a merge with more than two parents only the second is looked
        // at.
        auto tip = commit_time(repo, parents[1]);
        auto merged = rfc3339_seconds(parts[date_at]);
        if (!tip || !merged) continue;
        // The subtraction is done on 64-bit integers before the conversion. A float near today's
        // Unix time can only step by 128 seconds, so converting first would blur short durations.
        const float d = static_cast<float>(*merged - *tip) / unit;
        // A negative value arises when the branch tip carries a later committer time than the
        // merge; it is dropped, while exactly 0 is kept.
        if (d >= 0.0f && d < limit) samples.push_back(d);
    }
    return samples;
}

// The week key of a strict ISO 8601 time stamp, from its date as written (in its own offset).
std::optional<std::string> week_of_stamp(std::string_view stamp) {
    stamp = trimmed(stamp);
    // The full parse comes first, so the fixed positions cut below are known to belong to a date.
    // It also rejects numstat lines, and velocity_burndown relies on that to tell the two kinds of
    // line apart. A stamp 2024-12-30T23:30:00-05:00 counts as 30 December, although it is already
    // the 31st in UTC.
    if (!rfc3339_seconds(stamp) || stamp.size() < 10) return std::nullopt;
    auto y = parse_plus_decimal(stamp.substr(0, 4), 9999);
    auto m = parse_plus_decimal(stamp.substr(5, 2), 12);
    auto d = parse_plus_decimal(stamp.substr(8, 2), 31);
    if (!y || !m || !d) return std::nullopt;
    return iso_week_key(static_cast<int>(*y), static_cast<unsigned>(*m), static_cast<unsigned>(*d));
}

// One CSV field: a text a spreadsheet would run as a formula gets a "'" first, and a field holding
// a comma, quote or line break is quoted with its quotes doubled.
std::string csv_field(std::string_view text) {
    // The "'" goes in before the quoting test, so that in a quoted field it ends up inside the
    // quotes.
    std::string field = csv::spreadsheet_text(text);
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    return csv::quoted(field);
}

// Two decimals of the float's exact binary value, ties to even.
std::string two_decimals(float v) {
    // The largest float has 39 digits before the point, so with sign, point and two decimals it
    // fits. Adding 0.0 turns a negative zero into a plain one, which would otherwise print as
    // -0.00.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v) + 0.0);
    return buf;
}

}  // namespace

// Monday 30 December 2024 moves to Thursday 2 January 2025, one day after New Year, and gives
// 2025-W01. Friday 1 January 2021 moves back to 31 December 2020, 365 days after that year's
// start, and gives 2020-W53. The zero padding matters: sorting these keys as text puts the weeks
// in time order.
std::string iso_week_key(int year, unsigned month, unsigned day) {
    namespace chr = std::chrono;
    const chr::sys_days date{chr::year{year} / chr::month{month} / chr::day{day}};
    // The ISO week is the one of the Thursday of the same Monday-to-Sunday week.
    const chr::sys_days thursday = date + chr::days{4 - static_cast<int>(chr::weekday{date}.iso_encoding())};
    const chr::year iso_year = chr::year_month_day{thursday}.year();
    const auto week = (thursday - chr::sys_days{iso_year / chr::January / 1}).count() / 7 + 1;
    return fmt::format("{:04}-W{:02}", static_cast<int>(iso_year), week);
}

CycleStats cycle_stats(std::vector<float> samples) {
    const Summary s = summarise(std::move(samples));
    return {s.n, s.avg, s.p50, s.p90};
}

// The empty pretty format leaves only numstat lines, with blank lines between commits. Line counts
// are added at once, while the paths of the commit being read wait in `current` until a blank line
// settles them.
std::vector<FileChurn> code_churn(const std::string& repo, std::uint32_t days) {
    auto out = git::run_git(repo, {"log", "--no-show-signature", since_days(days), "--numstat", "--pretty=format:"}, plain_read_options());
    if (!succeeded(out)) return {};
    std::map<std::string, FileChurn, std::less<>> files;
    std::set<std::string, std::less<>> current;
    // Being a set, `current` adds at most one commit per path. Clearing it makes repeated blank
    // lines harmless.
    auto settle = [&] {
        for (const auto& path : current) files[path].commits = sat_add(files[path].commits, 1);
        current.clear();
    };
    for (std::string_view line : output_lines(out.stdout)) {
        if (trimmed(line).empty()) {
            settle();
            continue;
        }
        auto n = numstat_line(line);
        if (!n) continue;
        auto [it, added] = files.try_emplace(std::string(n->path));
        // The row gets its own copy of the path, since the map keys are lost when the rows are
        // moved out.
        it->second.file = it->first;
        it->second.additions = sat_add(it->second.additions, n->added);
        it->second.deletions = sat_add(it->second.deletions, n->deleted);
        current.insert(it->first);
    }
    // The last commit need not be followed by a blank line, so it is settled here.
    settle();
    std::vector<FileChurn> rows;
    rows.reserve(files.size());
    for (auto& [path, row] : files) rows.push_back(std::move(row));
    // Rows leave the map in path order and the sort is stable, so equal churn stays in path order.
    // The sum is widened to 64 bits because two counts near the 32-bit maximum would wrap.
    std::ranges::stable_sort(rows, [](const FileChurn& a, const FileChurn& b) {
        return std::uint64_t{a.additions} + a.deletions > std::uint64_t{b.additions} + b.deletions;
    });
    // Cutting has to wait until after the sort, or it would drop files by name instead of by
    // churn.
    if (rows.size() > kChurnRows) rows.resize(kChurnRows);
    return rows;
}

std::vector<VelocityWeek> velocity_burndown(const std::string& repo, std::uint32_t weeks) {
    auto out = git::run_git(repo, {"log", "--no-show-signature", fmt::format("--since={}.weeks.ago", or_one(weeks)), "--pretty=%cI", "--numstat"},
                             plain_read_options());
    if (!succeeded(out)) return {};
    std::map<std::string, VelocityWeek> by_week;
    // Points into the map at the week of the last date line read. std::map nodes do not move, so
    // it stays valid when other weeks are inserted.
    VelocityWeek* current = nullptr;
    for (std::string_view line : output_lines(out.stdout)) {
        if (trimmed(line).empty()) continue;
        // Each commit prints its date line first and its numstat lines after it, so a date line
        // both counts a commit and switches the week for the lines that follow.
        if (auto week = week_of_stamp(line)) {
            current = &by_week[*week];
            current->week = *week;
            current->commits = sat_add(current->commits, 1);
            continue;
        }
        auto n = numstat_line(line);
        // Counts that appear before any date line have no week to go to and are dropped.
        if (!n || !current) continue;
        current->additions = sat_add(current->additions, n->added);
        current->deletions = sat_add(current->deletions, n->deleted);
    }
    std::vector<VelocityWeek> rows;
    // Key order is time order here, oldest week first. A week without commits has no row; gaps are
    // not filled.
    for (auto& [key, row] : by_week) rows.push_back(std::move(row));
    return rows;
}

TeamRollup team_rollup(const std::vector<std::string>& repos) {
    TeamRollup r;
    // Counts the repositories asked for, including those skipped below because the folder is
    // missing or git fails.
    r.total_repos = static_cast<std::uint32_t>(std::min<std::size_t>(repos.size(), UINT32_MAX));
    std::map<std::string, std::uint32_t> per_author;
    for (const auto& repo : repos) {
        // A folder that is not there (moved, not mounted) adds nothing; the others still count.
        std::error_code ec;
        // The error_code overload does not throw, so an unreadable path is skipped just like a
        // missing one.
        if (!fs::is_directory(repo, ec)) continue;
        // Merge commits are included here, as nothing filters them out. Authors are told apart by
        // name alone: one name in two repositories is one author, and two spellings are two.
        auto out = git::run_git(repo, {"log", "--no-show-signature", "--since=30.days.ago", "--pretty=%an"}, plain_read_options());
        if (!succeeded(out)) continue;
        for (std::string_view line : output_lines(out.stdout)) {
            std::string_view name = trimmed(line);
            if (name.empty()) continue;
            auto& n = per_author[std::string(name)];
            n = sat_add(n, 1);
            r.total_commits_30d = sat_add(r.total_commits_30d, 1);
        }
    }
    r.active_authors = static_cast<std::uint32_t>(per_author.size());
    for (auto& [name, commits] : per_author) r.per_author.push_back({name, commits});
    // The map delivers names in ascending order and the sort is stable, so authors with equal
    // counts stay in name order.
    std::ranges::stable_sort(r.per_author, [](const AuthorCommits& a, const AuthorCommits& b) { return a.commits > b.commits; });
    return r;
}

// An issue opens at the earliest commit that mentions it and closes at a commit with a closing
// word. With "work on #12" at 08:00 and "fixes #12" at 14:00 the sample is 6 hours. An issue
// mentioned only once, by its closing commit, gives 0 hours and still counts.
CycleStats issue_cycle_time(const std::string& repo, std::uint32_t days) {
    auto out = git::run_git(repo, {"log", "--no-show-signature", since_days(days), "--pretty=%cI%x09%s"}, plain_read_options());
    if (!succeeded(out)) return {};
    // Both ends are optional because either may not be found in the window; an issue lacking one
    // of them gives no sample.
    struct Span {
        std::optional<std::int64_t> opened, closed;
    };
    std::map<std::string, Span> issues;
    for (std::string_view line : output_lines(out.stdout)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::optional<std::int64_t> when = rfc3339_seconds(line.substr(0, tab));
        const std::string_view subject = line.substr(tab + 1);
        for (std::string_view word : words(subject)) {
            if (word.starts_with('#')) {
                Span& s = issues[std::string(word.substr(1))];
                // git log lists newest commits first by default, so a later line is usually an
                // older mention and must be able to move the opening back.
                if (!s.opened) s.opened = when;
                else if (when && *when < *s.opened) s.opened = when;
            }
            // Matching by prefix lets "Closes:" and "FIXES" through, but not "fix" or "fixed".
            const std::string lower = utf8::ascii_lower(word);
            if (!lower.starts_with("closes") && !lower.starts_with("fixes") && !lower.starts_with("resolves")) continue;
            const std::size_t hash = subject.find('#');
            if (hash == std::string_view::npos) continue;
            std::string_view after = subject.substr(hash + 1);
            after = after.substr(0, after.find('#'));
            std::size_t digits = 0;
            while (digits < after.size() && after[digits] >= '0' && after[digits] <= '9') ++digits;
            if (digits == 0) continue;
            issues[std::string(after.substr(0, digits))].closed = when;
        }
    }
    std::vector<float> samples;
    for (const auto& [key, s] : issues) {
        if (!s.opened || !s.closed) continue;
        const float hours = static_cast<float>(*s.closed - *s.opened) / 3600.0f;
        // Drops issues that seem to close before they open, and spans of 365 days (8760 hours) or
        // more.
        if (hours >= 0.0f && hours < 8760.0f) samples.push_back(hours);
    }
    return cycle_stats(std::move(samples));
}

// The listing prints the date in field 0 and the parents in field 1, and the two indexes must
// change together with that format. Durations are in hours, and merges that took 1440 hours (60
// days) or longer are left out.
CycleStats pr_cycle_time(const std::string& repo, std::uint32_t days) {
    return cycle_stats(
        merge_durations(repo, {"log", "--no-show-signature", "--merges", since_days(days), "--pretty=%cI%x09%P"}, 1, 0, 3600.0f, 1440.0f));
}

// For "3 files changed, 40 insertions(+), 10 deletions(-)" the score is 40 * 0.2 + 3 * 2 + 10 *
// 0.3 = 17, which is "low". git leaves out a part that is zero, so a missing piece simply keeps
// the default.
RiskSummary risk_from_shortstat(std::string_view shortstat) {
    RiskSummary r;
    for (std::string_view piece : split_all(shortstat, ',')) {
        piece = trimmed(piece);
        auto first_word = [&] {
            auto w = words(piece);
            return w.empty() ? std::uint32_t{0} : count_of(w[0]);
        };
        // 14 and 13 are the lengths of the two endings, plural and singular, including the leading
        // space; what remains is the number.
        if (piece.ends_with(" files changed")) r.files_changed = count_of(piece.substr(0, piece.size() - 14));
        else if (piece.ends_with(" file changed")) r.files_changed = count_of(piece.substr(0, piece.size() - 13));
        else if (piece.find("insertion") != std::string_view::npos) r.lines_added = first_word();
        else if (piece.find("deletion") != std::string_view::npos) r.lines_removed = first_word();
    }
    const float raw = (static_cast<float>(r.lines_added) * 0.2f + static_cast<float>(r.files_changed) * 2.0f) +
                      static_cast<float>(r.lines_removed) * 0.3f;
    // Capping at 100 before the conversion keeps a huge diff within the 8-bit score.
    const float rounded = std::round(std::min(raw, 100.0f));
    r.score = static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
    // The level follows the rounded score, with exclusive upper bounds: 24.5 rounds to 25 and is
    // "medium", and 60 is "high".
    r.level = r.score < 25 ? "low" : r.score < 60 ? "medium" : "high";
    r.explanation = fmt::format("files*2 + adds*0.2 + dels*0.3 (capped at 100) = {}", r.score);
    return r;
}

RiskSummary risk_summary(const std::string& repo, const std::string& base, const std::string& head) {
    // Checked before git runs, because `base` opens the argument and a leading dash would make git
    // read it as an option. The two dots compare the two revisions directly, not from their merge
    // base.
    refuse_option_like_revision("base", base);
    refuse_option_like_revision("head", head);
    // Only the output counts: a revision that does not exist reads as no change.
    return risk_from_shortstat(git::run_git(repo, {"diff", "--shortstat", fmt::format("{}..{}", base, head)}).stdout);
}

// Here the listing starts with the hash, so the parents are in field 1 and the date in field 2.
// The unit is a day and the limit 180 days. `branch` is only copied to the result; the figures
// come from merges in the history of HEAD.
BranchEstimate branch_estimate(const std::string& repo, const std::string& branch) {
    const Summary s = summarise(merge_durations(
        repo, {"log", "--no-show-signature", "--merges", "--since=180.days.ago", "--pretty=%H%x09%P%x09%cI"}, 1, 2, 86400.0f, 180.0f));
    BranchEstimate e;
    e.branch = branch;
    e.sample_size = s.n;
    e.avg_days_to_merge = s.avg;
    e.p50_days = s.p50;
    e.p90_days = s.p90;
    e.note = s.n > 0 ? "based on first-parent merge durations" : "no merge history in last 180 days";
    return e;
}

// One file holds up to three tables with their own headers, separated by blank lines. The first
// two headers appear even without rows, while the cycle table is left out entirely when there is
// no value.
std::string analytics_report_csv(const std::vector<VelocityWeek>& velocity, const std::vector<FileChurn>& churn,
                                 const std::optional<CycleStats>& cycle) {
    std::string out = "# velocity\nweek,commits,additions,deletions\n";
    for (const auto& v : velocity)
        out += fmt::format("{},{},{},{}\n", csv_field(v.week), v.commits, v.additions, v.deletions);
    out += "\n# churn\nfile,commits,additions,deletions\n";
    for (const auto& c : churn)
        out += fmt::format("{},{},{},{}\n", csv_field(c.file), c.commits, c.additions, c.deletions);
    if (cycle) {
        out += "\n# pr_cycle_time\nsamples,avg_hours,p50_hours,p90_hours\n";
        out += fmt::format("{},{},{},{}\n", cycle->samples, two_decimals(cycle->avg_hours),
                           two_decimals(cycle->p50_hours), two_decimals(cycle->p90_hours));
    }
    return out;
}

std::string analytics_report_json(const std::vector<VelocityWeek>& velocity, const std::vector<FileChurn>& churn,
                                  const std::optional<CycleStats>& cycle) {
    // The default nlohmann object sorts its keys, so the output order is churn, cycle, velocity
    // whatever the order of the assignments.
    nlohmann::json doc = nlohmann::json::object();
    doc["churn"] = nlohmann::json::array();
    for (const auto& c : churn)
        doc["churn"].push_back({{"file", c.file}, {"commits", c.commits}, {"additions", c.additions}, {"deletions", c.deletions}});
    doc["velocity"] = nlohmann::json::array();
    for (const auto& v : velocity)
        doc["velocity"].push_back({{"week", v.week}, {"commits", v.commits}, {"additions", v.additions}, {"deletions", v.deletions}});
    // The key is present in any case, so a reader finds null and not a missing field when cycle
    // times were not asked for.
    doc["cycle"] = nullptr;
    if (cycle) {
        // The double shows the float's exact value, so 0.1f appears as 0.10000000149011612. Adding
        // 0.0 removes a negative zero.
        auto widen = [](float f) { return static_cast<double>(f) + 0.0; };
        doc["cycle"] = {{"samples", cycle->samples},
                        {"avg_hours", widen(cycle->avg_hours)},
                        {"p50_hours", widen(cycle->p50_hours)},
                        {"p90_hours", widen(cycle->p90_hours)}};
    }
    // dump throws on a string that is not valid UTF-8, which a file path can be; the catch turns
    // that into the application's own error type.
    try {
        return doc.dump(2);
    } catch (const nlohmann::json::exception& e) {
        throw AppError::other(fmt::format("encode json: {}", e.what()));
    }
}

// A part that is not requested stays empty but keeps its place in the report, except for the cycle
// table in CSV. The cycle time shares the churn window and has no setting of its own.
ReportExportResult analytics_report_export(const ReportRequest& req) {
    std::vector<VelocityWeek> velocity;
    std::vector<FileChurn> churn;
    std::optional<CycleStats> cycle;
    if (req.include_velocity) velocity = velocity_burndown(req.repo, req.weeks);
    if (req.include_churn) churn = code_churn(req.repo, req.churn_days);
    if (req.include_cycle) cycle = pr_cycle_time(req.repo, req.churn_days);
    // Only "csv", in any letter case, selects CSV; every other format text gives JSON. The text is
    // complete before the file is touched, so a rendering error leaves an existing file as it was.
    const std::string text = utf8::to_lower(req.format) == "csv" ? analytics_report_csv(velocity, churn, cycle)
                                                                  : analytics_report_json(velocity, churn, cycle);
    if (auto w = files::write_file(req.out_path, text, 0666); !w) throw AppError::io_errno(w.error());
    struct stat st{};
    // The size reported is the one the file system gives after writing. If this call fails the
    // error is thrown, though the file has already been written.
    if (::stat(req.out_path.c_str(), &st) != 0) throw AppError::io_errno(errno);
    return {req.out_path, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace qm::analytics
