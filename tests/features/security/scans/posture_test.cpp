// Runs inside tests/support/with_keyring.sh: the tamper check's baseline lives in a real keyring.
#include "features/security/scans/posture.hpp"

#include <gtest/gtest.h>

#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "cred_env.hpp"
#include "features/security/policy_set.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

// What settings_digest() returns while none of the three settings files exists. The baseline test
// stores it as well, so that an untouched folder counts as matching.
const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The policy cache outlives a single test, so it is reset on both sides of each one. The
// constructor body runs after env_ is built and the destructor body before env_ is torn down, so
// both resets happen while the temporary environment is in place.
class Tamper : public ::testing::Test {
protected:
    Tamper() { reset_policy_cache_for_tests(); }
    ~Tamper() override { reset_policy_cache_for_tests(); }
    fs::path config() { return env_.env().program_config_dir() / "config.toml"; }
    fs::path policies() { return env_.env().program_config_dir() / "security-policies.toml"; }
    fs::path routing() { return env_.env().program_data_dir() / "ai" / "routing.toml"; }
    std::string digest() { return settings_digest().hex; }
    test::CredEnv env_;
};

TEST_F(Tamper, TheDigestCoversTheFilesOneAfterTheOther) {
    EXPECT_EQ(digest(), kEmptySha);
    EXPECT_TRUE(settings_digest().files.empty());

    test::write_file(config(), "ab");
    test::write_file(policies(), "cd");
    // The digest runs over the joined bytes "abcd", with no separator or length between files.
    // That is why "a" followed by "bcd" must give the same value below.
    const std::string both = digest();
    // The same bytes split differently between the files give the same digest.
    test::write_file(config(), "a");
    test::write_file(policies(), "bcd");
    EXPECT_EQ(digest(), both);
    // An empty file adds nothing but its name.
    test::write_file(routing(), "");
    EXPECT_EQ(digest(), both);
    // The list has a fixed order, config, policies, routing, and names the empty routing file
    // although it leaves the digest unchanged.
    EXPECT_EQ(settings_digest().files, (std::vector<std::string>{config().string(), policies().string(), routing().string()}));
    fs::remove(routing());
    EXPECT_EQ(digest(), both);
    fs::remove(config());
    // With config.toml gone only "bcd" is left to hash, so the digest has to move.
    EXPECT_NE(digest(), both);
}

TEST_F(Tamper, TheBaselineDecidesTheMatch) {
    TamperStatus none = policy_config_digest();
    EXPECT_FALSE(none.installed);
    EXPECT_FALSE(none.matches);
    EXPECT_GT(none.last_checked_ms, 0);

    credentials::vault_set(kTamperBaselineItem, std::nullopt, kEmptySha);
    EXPECT_EQ(policy_config_digest().matches, true);
    test::write_file(config(), "[x]\n");
    EXPECT_EQ(policy_config_digest().matches, false);
    credentials::vault_set(kTamperBaselineItem, std::nullopt, digest());
    EXPECT_EQ(policy_config_digest().matches, true);
    // The same digest in capitals is a baseline that is installed but does not match: the
    // comparison is exact, letter case included.
    std::string upper = digest();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    credentials::vault_set(kTamperBaselineItem, std::nullopt, upper);
    TamperStatus s = policy_config_digest();
    EXPECT_TRUE(s.installed);
    EXPECT_EQ(s.matches, false);
}

TEST_F(Tamper, TheDashboardAnswersWhenTheCheckCannot) {
    fs::create_directories(policies());  // a folder where the policy file belongs: it cannot be read
    EXPECT_THROW(policy_config_digest(), AppError);
    SecurityDashboard d = security_dashboard();
    EXPECT_FALSE(d.tamper);
    // With the policies unreadable, the idle limit shown is the one the vault reports, and the
    // failed check leaves tamper empty instead of failing the whole dashboard.
    EXPECT_EQ(d.idle_lock_minutes, d.vault.idle_minutes);
    fs::remove(policies());
    // The folder must go before a file can take its path, and the cache must be dropped so that
    // the new limit of 7 is read rather than an earlier result.
    reset_policy_cache_for_tests();
    test::write_file(policies(), "idle_lock_minutes = 7\n");
    d = security_dashboard();
    ASSERT_TRUE(d.tamper);
    EXPECT_EQ(d.idle_lock_minutes, 7u);
}

}  // namespace
}  // namespace qm::security
