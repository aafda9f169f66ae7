// Retention previews over the manifest: the newest snapshots fill "last_n" and the calendar
// buckets, ISO weeks are right at year boundaries, and a long manifest is read from its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/record.hpp"
#include "features/backup/retention.hpp"
#include "temp_env.hpp"

namespace qm::backup {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'797'638'400'000;  // 2026-12-19T00:00:00Z

sync::ManifestEntry entry(std::int64_t ts, std::string repo = "/r") {
    sync::ManifestEntry e;
    e.ts = ts;
    e.repo_path = std::move(repo);
    e.destination_id = "d";
    e.key = "k" + std::to_string(ts);
    return e;
}

std::int64_t utc(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch()).count();
}

std::vector<std::string> buckets(const RetentionPreview& p) {
    std::vector<std::string> out;
    for (const auto& d : p.decisions) out.push_back(d.bucket);
    return out;
}

TEST(Retention, CalendarKeysInUtcWithIsoWeeksAtYearBoundaries) {
    struct Case {
        std::int64_t ts;
        SnapshotDate want;
    } cases[] = {
        {utc(2021, 1, 3), {2021, 1, 3, 2020, 53}},
        {utc(2020, 12, 28), {2020, 12, 28, 2020, 53}},
        {utc(2021, 1, 4), {2021, 1, 4, 2021, 1}},
        {utc(2024, 12, 30), {2024, 12, 30, 2025, 1}},
        {utc(2027, 1, 1), {2027, 1, 1, 2026, 53}},
        {utc(1969, 12, 31) + kDay - 1, {1969, 12, 31, 1970, 1}},  // before the epoch, rounded down
        {INT64_MAX, {2026, 12, 19, 2026, 51}},                     // past the calendar: today
    };
    for (const auto& c : cases) EXPECT_EQ(snapshot_date(c.ts, kNow), c.want) << c.ts;
}

TEST(Retention, RulesInOrderOverNewestFirstEntries) {
    struct Case {
        const char* name;
        RetentionPolicy policy;
        std::vector<std::int64_t> ts;  // newest first
        std::vector<std::string> want;
    } cases[] = {
        {"last_n takes the first (newest) entries, then the calendar goes on",
         {"/r", 2, 0, 1, 0, 0, 0},
         {kNow - 1, kNow - 2, kNow - 3, kNow - 4},
         {"last_n", "last_n", "daily", "drop"}},
        {"a future entry is age 0; exactly one day old is not recent",
         {"/r", 0, 1, 0, 0, 0, 0},
         {kNow + kDay, kNow - 1, kNow - kDay},
         {"recent_days", "recent_days", "drop"}},
        {"a full day set hands the day's second entry on to the week",
         {"/r", 0, 0, 1, 1, 0, 0},
         {kNow - 1000, kNow - 2000},
         {"daily", "weekly"}},
        {"same ISO week, different years",
         {"/r", 0, 0, 0, 1, 0, 2},
         {utc(2021, 1, 3), utc(2020, 12, 28)},
         {"weekly", "yearly"}},
        {"all counts 0 drop everything",
         {"/r", 0, 0, 0, 0, 0, 0},
         {kNow, kNow - kDay},
         {"drop", "drop"}},
        {"the default policy",
         default_retention_policy("/r"),
         {kNow - 1, kNow - 2, kNow - 8 * kDay, kNow - 40 * kDay, kNow - 400 * kDay},
         {"daily", "weekly", "daily", "daily", "daily"}},
    };
    for (const auto& c : cases) {
        std::vector<sync::ManifestEntry> entries;
        for (auto ts : c.ts) entries.push_back(entry(ts));
        entries.push_back(entry(kNow, "/r/"));  // another repository's entry is not examined
        const auto p = preview_retention(c.policy, "/r", entries, kNow);
        EXPECT_EQ(buckets(p), c.want) << c.name;
        std::uint32_t kept = 0;
        for (const auto& b : c.want) kept += b != "drop";
        EXPECT_EQ(p.kept, kept) << c.name;
        EXPECT_EQ(p.dropped, c.want.size() - kept) << c.name;
    }
}

// 10,000 lines, two repositories interleaved, oldest first as the runners append them, with a
// blank and a broken line: the preview sees the newest 2,048 lines, newest first.
TEST(Retention, ALongManifestKeepsTheNewest) {
    test::TempEnv env;
    const fs::path manifest = env.program_data_dir() / "sync" / "manifest.jsonl";
    fs::create_directories(manifest.parent_path());
    std::string text;
    const std::int64_t first = kNow - 10'000LL * 3'600'000;
    for (int i = 0; i < 10'000; ++i) {
        text += records::to_json(entry(first + i * 3'600'000LL, i % 2 ? "/other" : "/r")) + "\n";
        if (i == 9'990) text += "\n{not json\n";
    }
    test::write_file(manifest, text);

    set_retention_policy({"/r", 3, 0, 2, 0, 0, 0});
    const auto p = retention_preview_now("/r");
    ASSERT_EQ(p.decisions.size(), 1024u);
    // The three newest of /r (every two hours up to 22:00 the day before now), then the newest
    // entry of each of the two newest days.
    EXPECT_EQ(p.decisions[0].entry.ts, kNow - 2 * 3'600'000LL);
    EXPECT_EQ(p.decisions.back().entry.ts, first + (10'000 - 2'048) * 3'600'000LL);
    std::vector<std::string> want(1024, "drop");
    want[0] = want[1] = want[2] = "last_n";
    want[3] = "daily";   // 16:00 on 2026-12-18
    want[12] = "daily";  // 22:00 on 2026-12-17
    EXPECT_EQ(buckets(p), want);
    EXPECT_EQ(p.kept, 5u);
    EXPECT_EQ(p.dropped, 1019u);
}

}  // namespace
}  // namespace qm::backup
