// The analytics start-up step: the folder, the first use of the insights cache, maintenance.
#include <gtest/gtest.h>

#include "features/analytics/store.hpp"
#include "features/insights/cache_records.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::analytics {
namespace {

TEST(InsightsCache, ADamagedCacheIsSetAsideAndReportedAtStartUp) {
    test::TempEnv env;
    const auto file = env.config_home() / "quillmoor" / "analytics" / "cache.json";
    // The array breaks off in the middle, so no JSON parser can accept this text.
    test::write_file(file, "{\"repos\": [1,");
    test::LogCapture logs;
    init_analytics(&insights::load_insights_cache);
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_FALSE(warnings.empty());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the detail after it free.
    EXPECT_EQ(warnings.front().rfind("analytics cache parse failed, starting empty: ", 0), 0u) << warnings.front();
    // The damaged bytes have to survive unchanged under the new name.
    EXPECT_EQ(test::read_file(file.string() + ".invalid"), "{\"repos\": [1,");
    EXPECT_EQ(insights::insights_cache_entry("tech_debt:30"), std::nullopt);
    insights::reset_insights_cache_for_tests();
}

}  // namespace
}  // namespace qm::analytics
