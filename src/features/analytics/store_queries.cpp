/*
 * Turns the commit, file-change and tag rows of one repository into activity reports. The public
 * functions work on a connection they are handed and keep no state between calls, so a result
 * depends only on the rows and the arguments. Row and bucket readers sit at the bottom: the trend
 * series and the week comparison are built from the commit buckets, while the hot/cold report and
 * the delivery metrics share the commit count. SQL does the grouping and the first sort, and C++
 * then applies what needs the file tree, the deployments or calendar weeks. Text columns that are
 * NULL become empty strings, and counts are cut to 32 bits.
 */
#include "features/analytics/store_queries.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/platform/sqlite.hpp"
#include "core/platform/text_case.hpp"
#include "features/analytics/store.hpp"

namespace qm::analytics {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;

// Counts read from SQL keep their low 32 bits.
std::uint32_t low32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// The result is the strftime pattern whose output serves as the GROUP BY key. The year is part of
// every pattern, so March of two different years lands in two buckets. The return after the switch
// covers a value cast into the enum from outside its range and falls back to days.
const char* bucket_format(Granularity g) {
    switch (g) {
        case Granularity::day: return "%Y-%m-%d";
        case Granularity::week: return "%Y-%W";
        case Granularity::month: return "%Y-%m";
    }
    return "%Y-%m-%d";
}

// C++ division truncates toward zero, which would put times before 1970 on the wrong day. For -1 /
// 86400 the quotient is 0 with remainder -1; the signs differ, so q drops to -1, the day before
// the epoch. Exact divisions are left as they are. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The prefix has to be written in lower case, because only the message has been lowered.
bool starts_with_lower(const std::string& lower, std::string_view prefix) { return lower.starts_with(prefix); }

// Lower bounds are inclusive and tested from the top down, so the order of the lines matters. Four
// deployments in 28 days give about 0.143 and "High"; one in 30 days gives about 0.033 and "Low".
// Only a frequency of exactly 0 is "unknown".
const char* tier_of_frequency(float per_day) {
    if (per_day >= 1.0f) return "Elite";
    if (per_day >= 0.14f) return "High";
    if (per_day >= 0.034f) return "Medium";
    if (per_day > 0.0f) return "Low";
    return "unknown";
}

// Here smaller is better and upper bounds are exclusive: 86399 seconds is "Elite", 86400 is
// "High". Zero has to be tested first, since it stands for no value and would otherwise pass as
// "Elite".
const char* tier_of_lead_time(std::uint64_t secs) {
    if (secs == 0) return "unknown";
    if (secs < 86400) return "Elite";
    if (secs < 604800) return "High";
    if (secs < 2592000) return "Medium";
    return "Low";
}

// Same scheme as the lead time, with tighter bounds: 3600 seconds is already "High", and 0 means
// there was nothing to measure.
const char* tier_of_mttr(std::uint64_t secs) {
    if (secs == 0) return "unknown";
    if (secs < 3600) return "Elite";
    if (secs < 86400) return "High";
    if (secs < 604800) return "Medium";
    return "Low";
}

// Bounds are inclusive here, and there is no "unknown": a rate of 0, which the caller also passes
// for a window without commits, gives "Elite".
const char* tier_of_failure_rate(float rate) {
    if (rate <= 0.05f) return "Elite";
    if (rate <= 0.10f) return "High";
    if (rate <= 0.15f) return "Medium";
    return "Low";
}

}  // namespace

// These labels go into the trend series as its bucket name, so they are part of the output and not
// only display text.
const char* granularity_label(Granularity g) {
    switch (g) {
        case Granularity::day: return "day";
        case Granularity::week: return "week";
        case Granularity::month: return "month";
    }
    return "day";
}

// For t = 0 the day number is 0 and since_monday is 3, giving -259200, which is Monday 29 December
// 1969. The second modulo keeps the weekday in 0..6 when the day number is negative: for t = -1,
// days is -1, since_monday is 2, and the result is the same Monday.
std::int64_t week_start_utc(std::int64_t t) {
    const std::int64_t days = floor_div(t, kDay);
    // 1970-01-01 was a Thursday: three days after a Monday.
    const std::int64_t since_monday = ((days + 3) % 7 + 7) % 7;
    return (days - since_monday) * kDay;
}

// Grouping is by the exact e-mail, so two spellings that differ in letter case give two rows. If
// one e-mail was used with several names, MAX picks the one that sorts last, which keeps the
// result stable between runs.
std::vector<AuthorRow> store_author_rows(sqlite::Database& db, const std::string& repo, std::int64_t since) {
    auto q = db.prepare(
        "SELECT\n"
        "MAX(author_name) AS author,\n"
        "author_email,\n"
        "COUNT(*) AS commits,\n"
        "COALESCE(SUM(additions), 0) AS additions,\n"
        "COALESCE(SUM(deletions), 0) AS deletions,\n"
        "MIN(ts) AS first_ts,\n"
        "MAX(ts) AS last_ts\n"
        "FROM commits\n"
        "WHERE repo_path = ?1 AND ts >= ?2 AND is_merge = 0\n"
        "GROUP BY author_email\n"
        "ORDER BY commits DESC");
    q.bind(1, repo).bind(2, since);
    std::vector<AuthorRow> rows;
    while (q.step()) {
        rows.push_back({q.text(0).value_or(std::string()), q.text(1).value_or(std::string()), low32(q.int64(2)),
                        low32(q.int64(3)), low32(q.int64(4)), q.int64(5), q.int64(6)});
    }
    return rows;
}

std::vector<TrendPoint> store_commit_buckets(sqlite::Database& db, const std::string& repo, std::int64_t since,
                                             Granularity granularity, const std::optional<std::string>& email) {
    // The plain ? marks are numbered in the order they appear in the text, and the pattern in the
    // SELECT list comes first: pattern 1, repository 2, since 3, e-mail 4. Moving a clause means
    // renumbering the binds below.
    std::string sql =
        "SELECT MIN(ts) AS bucket_start_ts,\n"
        "COUNT(*) AS commits,\n"
        "COALESCE(SUM(additions), 0) AS additions,\n"
        "COALESCE(SUM(deletions), 0) AS deletions,\n"
        "COUNT(DISTINCT author_email) AS authors_unique,\n"
        "strftime(?, ts, 'unixepoch') AS bkey\n"
        "FROM commits\n"
        "WHERE repo_path = ? AND ts >= ? AND is_merge = 0";
    // The condition must be appended before GROUP BY, and its value is bound only under the same
    // test, so that the number of marks and of binds agree.
    if (email) sql += " AND author_email = ?";
    // Sorting goes by the earliest commit and not by the text key, so the points are in time order
    // whatever the pattern looks like.
    sql += " GROUP BY bkey ORDER BY bucket_start_ts ASC";
    auto q = db.prepare(sql);
    q.bind(1, bucket_format(granularity)).bind(2, repo).bind(3, since);
    if (email) q.bind(4, *email);
    std::vector<TrendPoint> points;
    while (q.step()) {
        points.push_back({q.int64(0), low32(q.int64(1)), low32(q.int64(2)), low32(q.int64(3)), low32(q.int64(4))});
    }
    return points;
}

std::uint32_t store_count_commits(sqlite::Database& db, const std::string& repo, std::int64_t since) {
    auto q = db.prepare("SELECT COUNT(*) FROM commits WHERE repo_path = ?1 AND ts >= ?2 AND is_merge = 0");
    q.bind(1, repo).bind(2, since);
    return q.step() ? low32(q.int64(0)) : 0;
}

HotColdReport store_hot_cold_files(sqlite::Database& db, const std::string& repo, std::uint32_t window_days,
                                   std::uint64_t limit, const std::vector<std::string>& tracked, std::int64_t now) {
    // A window of 0 days would make `since` equal to `now`. The raised value is also what the
    // report states as its window.
    const std::uint32_t days = std::max<std::uint32_t>(window_days, 1);
    const std::int64_t since = now - static_cast<std::int64_t>(days) * kDay;
    // SQLite reads a negative LIMIT as no limit. Clamping keeps a huge unsigned limit from turning
    // negative in the cast; a limit of 0 still yields no rows.
    const auto bound_limit = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
    HotColdReport report;
    report.repo_path = repo;
    report.window_days = days;
    {
        // The join is there for two things file rows lack: the merge flag and the author. A file
        // row without a matching commit row is therefore not counted as a touch.
        auto q = db.prepare(
            "SELECT\n"
            "fc.file_path AS file_path,\n"
            "COUNT(*) AS touches,\n"
            "COALESCE(SUM(fc.additions), 0) AS additions,\n"
            "COALESCE(SUM(fc.deletions), 0) AS deletions,\n"
            "MAX(fc.ts) AS last_touched_ts,\n"
            "COUNT(DISTINCT c.author_email) AS authors_unique\n"
            "FROM file_changes fc\n"
            "JOIN commits c\n"
            "ON c.repo_path = fc.repo_path AND c.oid = fc.commit_oid\n"
            "WHERE fc.repo_path = ?1\n"
            "AND fc.ts >= ?2\n"
            "AND c.is_merge = 0\n"
            "GROUP BY fc.file_path\n"
            "ORDER BY touches DESC, last_touched_ts DESC\n"
            "LIMIT ?3");
        q.bind(1, repo).bind(2, since).bind(3, bound_limit);
        while (q.step()) {
            HotFile f;
            f.path = q.text(0).value_or(std::string());
            f.touches = low32(q.int64(1));
            f.additions = low32(q.int64(2));
            f.deletions = low32(q.int64(3));
            f.last_touched_ts = q.int64(4);
            // Only the number of distinct e-mails is queried, so the list is filled with that many
            // empty strings and its size carries the count.
            f.authors.assign(low32(q.int64(5)), std::string());
            report.hot.push_back(std::move(f));
        }
    }
    {
        // Every path's last change, oldest first (ties in path order); the paths of the tree now
        // are kept. The repository's rows are read in the order they lie in the file, between its
        // first and its last: a grouping by path through the path index reads each row from
        // somewhere else in the file.
        const std::unordered_set<std::string_view> in_tree(tracked.begin(), tracked.end());
        // This set, in_tree and last_change hold views into the strings of `tracked`, which avoids
        // copying every path. They are valid only as long as that vector is neither changed nor
        // destroyed.
        std::unordered_set<std::string_view> changed;
        const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
        std::unordered_map<std::string_view, std::int64_t> last_change;
        {
            // An aggregate without GROUP BY returns one row even when nothing matches, with NULL
            // in both columns. So a successful step proves nothing by itself, and the text(0) test
            // is what detects a repository without file rows.
            auto range = db.prepare("SELECT MIN(rowid), MAX(rowid) FROM file_changes WHERE repo_path = ?1");
            range.bind(1, repo);
            if (range.step() && range.text(0)) {
                // The unary plus keeps SQLite from using an index on repo_path, which leaves the
                // rowid range as the way in. The comparison is still needed, because rows of other
                // repositories can lie inside that range.
                auto q = db.prepare("SELECT file_path, ts FROM file_changes WHERE rowid BETWEEN ?2 AND ?3 AND +repo_path = ?1");
                q.bind(1, repo).bind(2, range.int64(0)).bind(3, range.int64(1));
                while (q.step()) {
                    const std::optional<std::string> path = q.text(0);
                    auto it = in_tree.find(path.value_or(std::string()));
                    if (it == in_tree.end()) continue;
                    const std::int64_t ts = q.int64(1);
                    // The key must be *it, the view into `tracked`. `path` is destroyed at the end
                    // of each turn, and a view of it would dangle.
                    auto [entry, fresh] = last_change.try_emplace(*it, ts);
                    // Rows arrive in file order, not in time order, so the newest time has to be
                    // kept by comparison.
                    if (!fresh && ts > entry->second) entry->second = ts;
                }
            }
        }
        std::vector<std::pair<std::string_view, std::int64_t>> oldest_first(last_change.begin(), last_change.end());
        std::ranges::sort(oldest_first, [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        for (const auto& [path, last] : oldest_first) {
            // The path is recorded before the window and limit tests, and the loop goes on instead
            // of stopping. Otherwise a recently changed file would be missing here and the next
            // loop would list it as never changed.
            changed.insert(path);
            if (last >= since || report.cold.size() >= cap) continue;
            ColdFile f;
            f.path = std::string(path);
            f.last_touched_ts = last;
            // Whole days, rounded down: a file last changed 45 and a half days ago is 45 days
            // cold.
            f.days_cold = std::max<std::int64_t>((now - last) / kDay, 0);
            report.cold.push_back(std::move(f));
        }
        // A file of the tree that no stored commit changed (one a merge brought in).
        for (const std::string& path : tracked) {
            if (report.cold.size() >= cap) break;
            if (changed.contains(path)) continue;
            // The sum is done in 64 bits, so the largest window cannot wrap. With a window of 30
            // days such a file shows 31.
            report.cold.push_back({.path = path, .last_touched_ts = std::nullopt, .days_cold = std::int64_t{days} + 1});
        }
    }
    report.scanned_commits = store_count_commits(db, repo, since);
    report.tracked_files = low32(static_cast<std::int64_t>(tracked.size()));
    return report;
}

DoraMetrics dora_metrics_from_store(sqlite::Database& db, const std::string& repo, std::uint32_t window_days,
                                    std::int64_t now) {
    const std::uint32_t days = std::max<std::uint32_t>(window_days, 1);
    const std::int64_t window = static_cast<std::int64_t>(days) * kDay;
    const std::int64_t since = now - window;

    std::vector<DeploymentTag> tags;
    {
        auto q = db.prepare(
            "SELECT name, target_oid, ts\n"
            "FROM tags\n"
            "WHERE repo_path = ?1 AND ts >= ?2\n"
            "ORDER BY ts ASC");
        q.bind(1, repo).bind(2, since);
        while (q.step()) tags.push_back({q.text(0).value_or(std::string()), q.text(1).value_or(std::string()), q.int64(2)});
    }
    std::vector<std::int64_t> deployed;
    // The binary search further down needs ascending times. It relies on the ORDER BY above and on
    // deployment_tags keeping that order.
    for (const DeploymentTag* t : deployment_tags(tags)) deployed.push_back(t->ts);

    DoraMetrics m;
    m.repo_path = repo;
    m.window_days = days;
    m.deployment_count = static_cast<std::uint32_t>(deployed.size());
    m.total_commits = store_count_commits(db, repo, since);

    std::vector<std::int64_t> lead_samples;
    std::unordered_set<std::string> failures;
    {
        auto q = db.prepare(
            "SELECT oid, ts, parent_count, message\n"
            "FROM commits\n"
            "WHERE repo_path = ?1 AND ts >= ?2 AND is_merge = 0\n"
            "ORDER BY ts ASC");
        q.bind(1, repo).bind(2, since);
        while (q.step()) {
            const std::int64_t ts = q.int64(1);
            // Only the first deployment at or after the commit is looked at.
            auto next = std::lower_bound(deployed.begin(), deployed.end(), ts);
            // For a commit at 1000 and deployments at 900 and 5000, the search finds 5000 and the
            // sample is 4000 seconds. A commit after the last deployment gives no sample, and
            // neither does a wait of 365 days or more.
            if (next != deployed.end() && *next - ts < 31536000) lead_samples.push_back(*next - ts);
            // A commit without parents has already given its lead time sample but is never counted
            // as a failure.
            if (q.int64(2) <= 0) continue;
            const std::string lower = utf8::ascii_lower(q.text(3).value_or(std::string()));
            // Only the start of the message counts: "Fix: crash" and "Revert ..." match, while
            // "fix(ui): crash" does not, as its colon comes later.
            if (starts_with_lower(lower, "revert") || starts_with_lower(lower, "hotfix") ||
                starts_with_lower(lower, "fix:") || starts_with_lower(lower, "rollback")) {
                failures.insert(q.text(0).value_or(std::string()));
            }
        }
    }
    m.deployment_frequency_per_day = static_cast<float>(m.deployment_count) / static_cast<float>(days);
    if (!lead_samples.empty()) {
        std::ranges::sort(lead_samples);
        // With an even number of samples this takes the upper of the middle two: for 10, 20, 30,
        // 40 the index is 2 and the median 30.
        m.lead_time_median_secs = static_cast<std::uint64_t>(lead_samples[lead_samples.size() / 2]);
    }
    m.change_failure_count = static_cast<std::uint32_t>(failures.size());
    if (m.change_failure_count >= 1 && m.total_commits >= 2)
        m.mttr_median_secs = static_cast<std::uint64_t>(window / static_cast<std::int64_t>(m.total_commits));
    // The test avoids a division by zero when the window holds no commits.
    m.change_failure_rate = m.total_commits == 0 ? 0.0f
                                                 : static_cast<float>(m.change_failure_count) /
                                                       static_cast<float>(m.total_commits);
    m.tier_deployment_frequency = tier_of_frequency(m.deployment_frequency_per_day);
    m.tier_lead_time = tier_of_lead_time(m.lead_time_median_secs);
    m.tier_mttr = tier_of_mttr(m.mttr_median_secs);
    m.tier_change_failure = tier_of_failure_rate(m.change_failure_rate);
    return m;
}

TrendSeries store_trend_series(sqlite::Database& db, const std::string& repo, Granularity granularity,
                               std::int64_t window_secs, const std::optional<std::string>& email, std::int64_t now) {
    // The window slides back from `now` and is not aligned to a bucket, so the oldest point may
    // cover only part of its day, week or month.
    const std::int64_t since = now - window_secs;
    TrendSeries s;
    s.repo_path = repo;
    s.bucket = granularity_label(granularity);
    s.points = store_commit_buckets(db, repo, since, granularity, email);
    s.authors = store_author_rows(db, repo, since);
    if (email) {
        const std::string wanted = utf8::ascii_lower(*email);
        std::erase_if(s.authors, [&](const AuthorRow& a) { return utf8::ascii_lower(a.email) != wanted; });
    }
    // Totals are summed from the points and not from the author rows, so with an e-mail they
    // follow the exact match the points use.
    for (const TrendPoint& p : s.points) {
        s.total_commits += p.commits;
        s.total_additions += p.additions;
        s.total_deletions += p.deletions;
    }
    return s;
}

CompareLastWeek store_compare_last_week(sqlite::Database& db, const std::string& repo, std::int64_t now) {
    const std::int64_t this_start = week_start_utc(now);
    const std::int64_t last_start = this_start - kWeek;
    // An `end` of 0 means no upper bound. Buckets are judged by their earliest commit, which works
    // because week buckets never cross a Monday and `start` is one.
    auto window = [](const char* label, std::int64_t start, const std::vector<TrendPoint>& points,
                     std::int64_t end) {
        CompareWindow w;
        w.label = label;
        w.start_ts = start;
        for (const TrendPoint& p : points) {
            if (p.bucket_start_ts < start || (end != 0 && p.bucket_start_ts >= end)) continue;
            w.commits += p.commits;
            w.additions += p.additions;
            w.deletions += p.deletions;
            // A week that holds 1 January comes as two buckets, and one author may be in both. The
            // larger count is taken, since a sum could count that author twice.
            w.authors_unique = std::max(w.authors_unique, p.authors_unique);
        }
        return w;
    };
    CompareLastWeek c;
    c.repo_path = repo;
    c.this_week = window("this_week", this_start,
                         store_commit_buckets(db, repo, this_start, Granularity::week, std::nullopt), 0);
    // This query has no upper bound and returns the current week's buckets too; passing this_start
    // as the end drops them.
    c.last_week = window("last_week", last_start,
                         store_commit_buckets(db, repo, last_start, Granularity::week, std::nullopt), this_start);
    // The cast to a signed type makes a decline negative: 3 commits after a week with 5 give -2.
    c.delta_commits = static_cast<std::int32_t>(c.this_week.commits - c.last_week.commits);
    c.delta_additions = static_cast<std::int32_t>(c.this_week.additions - c.last_week.additions);
    c.delta_deletions = static_cast<std::int32_t>(c.this_week.deletions - c.last_week.deletions);
    return c;
}

}  // namespace qm::analytics
