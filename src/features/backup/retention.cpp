/*
 * Sorts a repository's recorded snapshots into kept and dropped under its retention policy, and
 * stores those policies. retention_preview_now picks the policy, turns the manifest entries newest
 * first and hands them to preview_retention, which offers each entry to the buckets in a fixed
 * order and stops at the first that takes it. That order of entries matters, because a bucket
 * keeps whichever snapshot reaches it first.
 */
#include "features/backup/retention.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <tuple>

#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {
namespace chr = std::chrono;

namespace {

// Counted before entries are filtered by repository, so those of other repositories use up part of
// it.
constexpr std::size_t kPreviewLimit = 2048;

std::optional<SnapshotDate> date_of(std::int64_t ts_ms) {
    // Both steps round down: -1 ms becomes second -1 and day -1, 31 December 1969, where
    // truncation would give 1 January 1970.
    const std::int64_t days = floor_div(floor_div(ts_ms, 1000), 86400);
    // Outside what a calendar year can hold the date is not representable.
    if (days < -11'000'000 || days > 11'000'000) return std::nullopt;
    const chr::sys_days d{chr::days{days}};
    const chr::year_month_day ymd{d};
    if (!ymd.ok()) return std::nullopt;
    // The ISO week is the one of the Thursday of the same Monday-to-Sunday week.
    const unsigned iso_wd = chr::weekday{d}.iso_encoding();  // 1 Monday .. 7 Sunday
    // For Friday 1 January 2021, iso_wd is 5 and the Thursday is 31 December 2020, 365 days after
    // 1 January; 365 / 7 + 1 makes it week 53 of 2020.
    const chr::sys_days thursday = d + chr::days{4 - static_cast<int>(iso_wd)};
    const chr::year iso_year = chr::year_month_day{thursday}.year();
    const chr::sys_days jan1{iso_year / chr::January / 1};
    const auto week = static_cast<std::uint32_t>((thursday - jan1).count() / 7 + 1);
    return SnapshotDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(ymd.day()), static_cast<int>(iso_year), week};
}

}  // namespace

RetentionPolicy default_retention_policy(const std::string& repo_path) {
    // Filled by position: the two zeros are keep_last_n and keep_days, so reordering the fields of
    // RetentionPolicy changes this default.
    return RetentionPolicy{repo_path, 0, 0, 7, 4, 12, 5};
}

SnapshotDate snapshot_date(std::int64_t ts_ms, std::int64_t now) {
    if (auto d = date_of(ts_ms)) return *d;
    if (auto d = date_of(now)) return *d;
    return {};
}

RetentionPreview preview_retention(const RetentionPolicy& policy, const std::string& repo_path,
                                   const std::vector<sync::ManifestEntry>& entries, std::int64_t now) {
    RetentionPreview out{repo_path, 0, 0, {}};
    std::uint32_t last_n = 0;
    std::set<std::tuple<int, unsigned, unsigned>> days;
    // Keyed by ISO year, so that 31 December 2020 and 1 January 2021 share one week.
    std::set<std::pair<int, unsigned>> weeks;
    std::set<std::pair<int, unsigned>> months;
    std::set<int> years;
    // A bucket with room that has not seen this key takes the entry.
    auto take = [](auto& set, std::uint32_t limit, const auto& key) {
        // A refusal is not yet a drop, as the entry goes on to the next coarser bucket.
        if (limit == 0 || set.size() >= limit || set.contains(key)) return false;
        set.insert(key);
        return true;
    };
    for (const sync::ManifestEntry& e : entries) {
        if (e.repo_path != repo_path) continue;
        // An age past 32 bits still compares as larger than any count.
        const std::uint64_t age_days = age_in_days(now, e.ts);
        const SnapshotDate d = snapshot_date(e.ts, now);
        const char* bucket = "drop";
        // Entries kept here or as recent days leave the calendar sets untouched, so an older
        // snapshot of the same day can still be taken as daily.
        if (policy.keep_last_n > 0 && last_n < policy.keep_last_n) {
            ++last_n;
            bucket = "last_n";
        } else if (age_days < policy.keep_days) {
            // With keep_days 7, an age of 6 days is kept and 7 goes on; 0 matches nothing because
            // the age is unsigned.
            bucket = "recent_days";
        } else if (take(days, policy.keep_daily, std::make_tuple(d.year, d.month, d.day))) {
            bucket = "daily";
        } else if (take(weeks, policy.keep_weekly, std::make_pair(d.iso_year, d.iso_week))) {
            bucket = "weekly";
        } else if (take(months, policy.keep_monthly, std::make_pair(d.year, d.month))) {
            bucket = "monthly";
        } else if (take(years, policy.keep_yearly, d.year)) {
            bucket = "yearly";
        }
        const bool keep = std::string_view(bucket) != "drop";
        (keep ? out.kept : out.dropped) += 1;
        out.decisions.push_back({e, keep, bucket});
    }
    return out;
}

std::vector<RetentionPolicy> list_retention_policies() { return load_backup_mirroring_store().retention_policies; }

std::vector<RetentionPolicy> set_retention_policy(const RetentionPolicy& policy) {
    require_key(policy.repo_path, "repo_path required");
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               upsert_by_key(s.retention_policies, policy, &RetentionPolicy::repo_path);
           })
        .retention_policies;
}

RetentionPreview retention_preview_now(const std::string& repo_path) {
    const auto store = load_backup_mirroring_store();
    RetentionPolicy policy = default_retention_policy(repo_path);
    for (const RetentionPolicy& p : store.retention_policies) {
        if (p.repo_path == repo_path) {
            // The first match wins, the same entry that upsert_by_key replaces if a path is stored
            // twice.
            policy = p;
            break;
        }
    }
    // The reader gives the newest entries oldest first; the newest are examined first, so that
    // "last_n" and the calendar buckets keep the latest snapshots.
    auto entries = sync::read_manifest_entries(kPreviewLimit);
    std::reverse(entries.begin(), entries.end());
    return preview_retention(policy, repo_path, entries, time_text::unix_now_ms());
}

}  // namespace qm::backup
