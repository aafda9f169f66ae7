/*
 * Checks where the idle lock's minutes come from: first from a file given by its path, then from
 * the file in the program's configuration folder, which is read through the process-wide policy
 * cache. The second test clears that cache before each read that follows a change of the file,
 * since a set loaded earlier could otherwise be answered again.
 */
#include "features/security/idle_lock.hpp"

#include <gtest/gtest.h>

#include "features/security/policy_set.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {

TEST(IdleLockMinutes, ReadsThePolicyFileOrFallsBackToThirty) {
    test::TempDir dir;
    auto file = dir.path() / "security-policies.toml";
    EXPECT_EQ(idle_lock_minutes_from(file), 30u);  // no file
    // Zero is a value of its own, not a missing one. 4294967295 is the largest number a uint32
    // holds; one more falls back to 30 instead of wrapping round to 0. In the last row the key
    // stands inside a repository's table, so it does not count as the top-level one.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"", 30},
        {"protected_branches = []\n", 30},
        {"idle_lock_minutes = 0\n", 0},
        {"idle_lock_minutes = 10\n", 10},
        {"protected_branches = [\"main\"]\nidle_lock_minutes = 4294967295\n", 4294967295u},
        {"idle_lock_minutes = -1\n", 30},
        {"idle_lock_minutes = 4294967296\n", 30},
        {"idle_lock_minutes = \"10\"\n", 30},
        {"idle_lock_minutes = 1.5\n", 30},
        {"idle_lock_minutes = 5\nidle_lock_minutes = 6\n", 30},
        {"idle_lock_minutes = \n", 30},
        {"[repo_policies.\"/r\"]\nidle_lock_minutes = 3\n", 30},
    };
    for (const auto& [text, minutes] : cases) {
        test::write_file(file, text);
        EXPECT_EQ(idle_lock_minutes_from(file), minutes) << text;
    }
}

TEST(IdleLockMinutes, ComesFromThePolicySetInTheProgramsConfigurationFolder) {
    test::TempEnv env;
    reset_policy_cache_for_tests();
    EXPECT_EQ(idle_lock_minutes(), 30u);
    reset_policy_cache_for_tests();
    auto file = env.config_home() / "quillmoor" / "security-policies.toml";
    test::write_file(file, "idle_lock_minutes = 7\n");
    EXPECT_EQ(idle_lock_minutes(), 7u);
    // The vault cannot show an error: a damaged file leaves it at the default.
    reset_policy_cache_for_tests();
    test::write_file(file, "idle_lock_minutes = \"7\"\n");
    EXPECT_EQ(idle_lock_minutes(), 30u);
    // Leaves no set from this test's folder in memory for later tests of the same process.
    reset_policy_cache_for_tests();
}

}  // namespace
}  // namespace qm::security
