// The automation store is loaded once per process; this binary holds the one test that loads it.
#include <gtest/gtest.h>

#include "features/automation/store.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

TEST(AutomationStore, ADamagedFileIsSetAsideAndTheStoreStartsEmptyOnce) {
    test::TempEnv env;
    auto file = env.config_home() / "quillmoor" / "automation.json";
    test::write_file(file, "{\"workflows\": [");
    init_automation();
    EXPECT_EQ(automation_store_snapshot(), nlohmann::json::object());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(test::read_file(file.string() + ".invalid"), "{\"workflows\": [");
    // Loaded once: a file appearing later is not read behind the store's back.
    test::write_file(file, "{\"workflows\": []}");
    EXPECT_EQ(automation_store_snapshot(), nlohmann::json::object());
}

}  // namespace
}  // namespace qm::automation
