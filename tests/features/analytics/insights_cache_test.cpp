// The insights cache is loaded once per process; this binary holds the one test that loads it.
#include <gtest/gtest.h>

#include "features/analytics/store.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::analytics {
namespace {

TEST(InsightsCache, ADamagedCacheStartsEmptyWithOneWarningAndIsLoadedOnce) {
    test::TempEnv env;
    test::write_file(env.config_home() / "quillmoor" / "analytics" / "cache.json", "{\"repos\": [1,");
    test::LogCapture logs;
    init_analytics();
    EXPECT_EQ(insights_cache().entries, nlohmann::json::object());
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("analytics cache load failed, starting empty: ", 0), 0u) << warnings[0];
    // The file is kept for whoever wants it; the cache is not read again.
    test::write_file(env.config_home() / "quillmoor" / "analytics" / "cache.json", "{\"repos\": {}}");
    EXPECT_EQ(insights_cache().entries, nlohmann::json::object());
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
}

}  // namespace
}  // namespace qm::analytics
