// The suite's pure list rules and the smart-file ranking, with a fixed clock.
#include <gtest/gtest.h>

#include "features/productivity/smart_files.hpp"
#include "features/productivity/suite_store.hpp"

namespace qm::productivity {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

std::vector<std::string> rel_paths(const std::vector<SmartFileSuggestion>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.rel_path);
    return out;
}

TEST(SmartFiles, DecayedCountsRankBestFirstInStoredOrderOnTies) {
    std::vector<SmartTouch> list = {
        {"/r", "old3", kNow - 35 * kDay, 3},     // about 0.934
        {"/r", "now1", kNow, 1},                 // 1.0
        {"/r", "month3", kNow - 30 * kDay, 3},   // about 1.104
        {"/r/", "other", kNow, 9},               // another repository path
        {"/r", "tie", kNow, 1},                  // equal to now1, touched first later
        {"/r", "full", kNow, 4294967295u},       // never listed
    };
    auto rows = rank_smart_files(list, "/r", 10, static_cast<double>(kNow));
    EXPECT_EQ(rel_paths(rows), (std::vector<std::string>{"month3", "now1", "tie", "old3"}));
    EXPECT_NEAR(*rows[0].score, 3 * std::exp(-1.0), 1e-5);
    EXPECT_NEAR(*rows[3].score, 0.934, 1e-3);
    EXPECT_EQ(*rows[1].score, 1.0F);
    EXPECT_EQ(rows[0].last_ts, kNow - 30 * kDay);
    EXPECT_EQ(rank_smart_files(list, "/r", 0, kNow).size(), 3u);
    EXPECT_TRUE(rank_smart_files(list, "/x", 5, kNow).empty());
    // A last touch far in the future overflows a 32-bit float: written as null, ranked last.
    std::vector<SmartTouch> future = {{"/r", "a", kNow, 1}, {"/r", "b", kNow + 400'000 * kDay, 5}};
    auto f = rank_smart_files(future, "/r", 3, kNow);
    EXPECT_EQ(rel_paths(f), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(f[1].score.has_value());
}

TEST(SuiteListRules, TouchesAchievementsAndTheCap) {
    std::vector<SmartTouch> touches;
    touch_file(touches, "/r", "a", 1);
    touch_file(touches, "/r", "a", 2);
    touch_file(touches, "/r", "b", 3);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0], (SmartTouch{"/r", "a", 2, 2}));
    // A count at its ceiling is left alone and the pair starts again at the end.
    touches[1].touches = 4294967295u;
    touch_file(touches, "/r", "b", 4);
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[2], (SmartTouch{"/r", "b", 4, 1}));
    // The 501st pair pushes out the first touched, even when it was touched a moment ago.
    touches.clear();
    for (int i = 0; i < 500; ++i) touch_file(touches, "/r", std::to_string(i), i);
    touch_file(touches, "/r", "0", 600);
    touch_file(touches, "/r", "new", 601);
    ASSERT_EQ(touches.size(), 500u);
    EXPECT_EQ(touches.front().rel_path, "1");
    EXPECT_EQ(touches.back().rel_path, "new");

    std::vector<CrossRepoAchievement> got = {{"a", "stored label", 5, std::nullopt}};
    auto merged = merge_achievements(got, {{"b", "B", "d"}, {"a", "new label", {}}, {"c", "C", {}}, {"b", "B2", {}}}, 9);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].label, "stored label");
    EXPECT_EQ(merged[1], (CrossRepoAchievement{"b", "B", 9, "d"}));
    EXPECT_EQ(merged[2].awarded_ts, 9);

    EXPECT_EQ(clamp_reading_scale(10.0F), 4.0F);
    EXPECT_EQ(clamp_reading_scale(0.1F), 0.5F);
    EXPECT_EQ(clamp_reading_scale(std::nanf("")), 0.5F);
}

}  // namespace
}  // namespace qm::productivity
