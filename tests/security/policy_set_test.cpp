#include "security/policy_set.hpp"

#include <gtest/gtest.h>

#include "temp_env.hpp"

namespace qm::security {
namespace {

// The set is cached for the process: this is the one test of this binary that loads it.
TEST(PolicySet, LoadedOnceFromTheConfigurationFolder) {
    test::TempEnv env;
    auto file = env.config_home() / "quillmoor" / "security-policies.toml";
    test::write_file(file, "idle_lock_minutes = 7\n[repo_policies.\"/r\"]\nrequire_signed = true\n");
    auto set = load_policy_set();
    EXPECT_EQ(set->idle_lock_minutes, 7u);
    EXPECT_EQ(set->document["repo_policies"]["/r"]["require_signed"], true);
    test::write_file(file, "idle_lock_minutes = 9\n");
    EXPECT_EQ(load_policy_set(), set);
}

}  // namespace
}  // namespace qm::security
