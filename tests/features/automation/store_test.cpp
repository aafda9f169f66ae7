// The start-up step of the automation store.
#include <gtest/gtest.h>

#include "features/automation/store.hpp"
#include "features/automation/workflow_records.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

TEST(AutomationStore, ADamagedFileIsSetAsideAndTheStoreStartsEmptyOnce) {
    test::TempEnv env;
    auto file = env.config_home() / "quillmoor" / "automation.json";
    test::write_file(file, "{\"workflows\": [");
    init_automation();
    EXPECT_EQ(automation_store_snapshot().schema_version, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(test::read_file(file.string() + ".invalid"), "{\"workflows\": [");
    reset_automation_workflows_for_tests();
}

}  // namespace
}  // namespace qm::automation
