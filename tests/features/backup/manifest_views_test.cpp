// The read-only views over the sync manifest besides retention: the storage-tier plan and the
// snapshot time machine, judged on tables of ages and bounds and over a generated manifest of
// 10,000 lines of which only the newest are read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/backup/storage_tiers.hpp"
#include "features/backup/time_machine.hpp"
#include "temp_env.hpp"

namespace qm::backup {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'797'638'400'000;  // 2026-12-19T00:00:00Z

sync::ManifestEntry entry(std::int64_t ts, std::string dest = "hot1", bool ok = true, std::string repo = "/r") {
    sync::ManifestEntry e;
    e.ts = ts;
    e.repo_path = std::move(repo);
    e.destination_id = std::move(dest);
    e.key = "k" + std::to_string(ts);
    e.bytes = 10;
    e.sha256_hex = std::string(64, 'a');
    e.ok = ok;
    return e;
}

void write_manifest(const test::TempEnv& env, const std::vector<sync::ManifestEntry>& entries) {
    const fs::path manifest = env.program_data_dir() / "sync" / "manifest.jsonl";
    fs::create_directories(manifest.parent_path());
    std::string text;
    for (const auto& e : entries) text += records::to_json(e) + "\n";
    test::write_file(manifest, text);
}

TEST(StorageTiers, MovesByAgeAndCurrentTier) {
    const TierPolicy policy{"/r", {"hot1"}, {"warm1", "both"}, {"cold1", "both"}, 30, 90};
    const TierPolicy inverted{"/r", {}, {}, {}, 60, 10};
    struct Case {
        const char* name;
        TierPolicy policy;
        sync::ManifestEntry e;
        std::optional<StorageTier> to;  // none: no move
        std::uint32_t age = 0;
    } cases[] = {
        {"hot, 29 days", policy, entry(kNow - 29 * kDay - 1), {}},
        {"hot, 30 days", policy, entry(kNow - 30 * kDay), StorageTier::warm, 30},
        {"hot, 90 days", policy, entry(kNow - 90 * kDay), StorageTier::cold, 90},
        {"unlisted counts as hot", policy, entry(kNow - 31 * kDay, "elsewhere"), StorageTier::warm, 31},
        {"future", policy, entry(kNow + kDay), {}},
        {"warm already", policy, entry(kNow - 50 * kDay, "warm1"), {}},
        {"warm, past cold", policy, entry(kNow - 100 * kDay, "warm1"), StorageTier::cold, 100},
        {"in both lists is cold", policy, entry(kNow - 100 * kDay, "both"), {}},
        {"cold, between thresholds", policy, entry(kNow - 50 * kDay, "cold1"), StorageTier::warm, 50},
        {"failed runs never move", policy, entry(kNow - 400 * kDay, "hot1", false), {}},
        {"other repository", policy, entry(kNow - 400 * kDay, "hot1", true, "/r/"), {}},
        {"cold rule first", inverted, entry(kNow - 20 * kDay), StorageTier::cold, 20},
        {"below both", inverted, entry(kNow - 5 * kDay), {}},
        {"both off", TierPolicy{"/r", {}, {}, {}, 0, 0}, entry(kNow - 4000 * kDay), {}},
        {"very old ages stay large", TierPolicy{"/r", {}, {}, {}, 0, 1}, entry(INT64_MIN), StorageTier::cold,
         UINT32_MAX},
    };
    for (const auto& c : cases) {
        const TierPlan plan = plan_tiers(c.policy, "/r", {c.e}, kNow);
        ASSERT_EQ(plan.moves.size(), c.to ? 1u : 0u) << c.name;
        if (!c.to) continue;
        EXPECT_EQ(plan.moves[0].to_tier, *c.to) << c.name;
        EXPECT_EQ(plan.moves[0].age_days, c.age) << c.name;
        EXPECT_EQ(plan.moves[0].from_destination, c.e.destination_id) << c.name;
        EXPECT_EQ(plan.moves[0].entry, c.e) << c.name;
    }
}

TEST(StorageTiers, PlanReadsTheNewestEntriesOfALongManifest) {
    test::TempEnv env;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // No policy: no moves, and the manifest is not even read (here it cannot be).
    fs::create_directories(env.program_data_dir() / "sync" / "manifest.jsonl");
    EXPECT_TRUE(tier_plan_now("/r").moves.empty());
    set_tier_policy({"/r", {}, {}, {"c"}, 0, 2});
    EXPECT_THROW(tier_plan_now("/r"), AppError);
    fs::remove(env.program_data_dir() / "sync" / "manifest.jsonl");

    // 10,000 lines, oldest first, one per hour: the newest 1,024 are the last 1,024 hours.
    std::vector<sync::ManifestEntry> entries;
    for (int i = 0; i < 10'000; ++i) entries.push_back(entry(now - (10'000 - i) * 3'600'000LL));
    write_manifest(env, entries);
    const TierPlan plan = tier_plan_now("/r");
    // Of the last 1,024 hours, those at least two days old move to cold, in manifest order.
    std::size_t old_enough = 0;
    for (std::size_t i = entries.size() - 1024; i < entries.size(); ++i) old_enough += now - entries[i].ts >= 2 * kDay;
    ASSERT_EQ(plan.moves.size(), old_enough);
    EXPECT_EQ(plan.moves.front().entry, entries[entries.size() - 1024]);
    EXPECT_LT(plan.moves.front().entry.ts, plan.moves.back().entry.ts);
}

TEST(TimeMachine, LabelsInUtcAlsoBeforeTheEpoch) {
    struct Case {
        std::int64_t ts;
        const char* label;
    } cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {-1, "1969-12-31 23:59:59 UTC"},
        {1'709'285'405'999, "2024-03-01 09:30:05 UTC"},
        {951'782'400'000, "2000-02-29 00:00:00 UTC"},
        {INT64_MAX, ""},
        {INT64_MIN, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_label(c.ts), c.label) << c.ts;
}

TEST(TimeMachine, BoundsLimitAndOrderOverTheNewestEntries) {
    // Written out of order, with failures and other repositories between them.
    const std::vector<sync::ManifestEntry> few = {entry(2000), entry(1000), entry(1500, "d", false),
                                                  entry(1200, "d", true, "/r/"), entry(3000)};
    auto q = [&](std::optional<std::int64_t> since, std::optional<std::int64_t> until, std::uint64_t limit = 256) {
        std::vector<std::int64_t> out;
        for (const auto& e : query_time_machine({"/r", since, until, limit}, few).entries) out.push_back(e.ts);
        return out;
    };
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(q({}, {}), (V{1000, 2000, 3000}));
    EXPECT_EQ(q(2000, 3000), (V{2000, 3000}));  // both bounds included
    EXPECT_EQ(q(3001, {}), V{});
    EXPECT_EQ(q(2500, 1500), V{});
    EXPECT_EQ(q({}, {}, 0), V{});
    EXPECT_EQ(q({}, {}, 2), (V{1000, 3000}));  // the latest written two, then by time
    const TimeMachineResult r = query_time_machine({"/r", {}, {}, 256}, few);
    EXPECT_EQ(r.min_ts, 1000);
    EXPECT_EQ(r.max_ts, 3000);
    EXPECT_EQ(r.entries[0].label, "1970-01-01 00:00:01 UTC");
    EXPECT_EQ(r.entries[0].key, "k1000");
    const TimeMachineResult none = query_time_machine({"/x", {}, {}, 256}, few);
    EXPECT_EQ(none, (TimeMachineResult{"/x", 0, 0, {}}));

    // Over 10,000 lines: the default limit keeps the newest 256 successful ones, and a line older
    // than the newest 4,096 is never seen, whatever the bounds.
    test::TempEnv env;
    EXPECT_EQ(time_machine_query_now({"/r", {}, {}, 256}).entries.size(), 0u);  // no manifest yet
    std::vector<sync::ManifestEntry> entries;
    for (int i = 0; i < 10'000; ++i) entries.push_back(entry(kNow + i * 60'000LL, "d", i % 3 != 0));
    write_manifest(env, entries);
    const TimeMachineResult all = time_machine_query_now({"/r", {}, {}, 256});
    ASSERT_EQ(all.entries.size(), 256u);
    EXPECT_EQ(all.max_ts, entries[9998].ts);  // the last line failed
    for (std::size_t i = 1; i < all.entries.size(); ++i) EXPECT_LT(all.entries[i - 1].ts, all.entries[i].ts);
    for (const auto& e : all.entries) EXPECT_TRUE(e.ok);
    const TimeMachineResult early = time_machine_query_now({"/r", {}, kNow + 5'000 * 60'000LL, 100'000});
    EXPECT_TRUE(early.entries.empty());  // lines 0..5000 lie before the newest 4,096
    const TimeMachineResult window = time_machine_query_now({"/r", {}, {}, 100'000});
    EXPECT_EQ(window.min_ts, entries[10'000 - 4096 + 1].ts);  // the first successful line read
}

}  // namespace
}  // namespace qm::backup
