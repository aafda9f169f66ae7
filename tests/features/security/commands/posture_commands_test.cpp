// What the scan, signing and release commands answer and write to the audit trail.
#include <sstream>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "features/security/audit.hpp"
#include "features/insights/commands/timeline_commands.hpp"
#include "features/security/commands/scan_commands.hpp"
#include "features/security/commands/signing_commands.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using call::Json;

// Joining each entry into one string lets a test compare the whole trail with one list, which also
// catches entries that should not be there.
class SecurityCommands : public ::testing::Test {
protected:
    // (kind, action, outcome) of every entry of today's audit file.
    std::vector<std::string> audited() {
        std::vector<std::string> out;
        auto days = security::list_audit_days();
        if (days.empty()) return out;
        // The limit of 1000 lies far above the two entries a test here expects, so nothing is cut
        // off.
        for (const auto& e : security::read_security_audit_day(days[0], 1000))
            out.push_back(e.kind + "/" + e.action + "/" + e.outcome);
        return out;
    }
    test::TempEnv env_;
};

TEST_F(SecurityCommands, ComplianceCategoriesAreCheckedFirst) {
    // The repository exists and could be scanned, so the refusal comes from the category alone.
    auto bad = test::call_body("sec_compliance_scan_repo", security::commands::sec_compliance_scan_repo,
                               {{"repo", env_.root().string()}, {"category", "phi"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "invalid argument: unknown category: phi");
    test::write_file(env_.root() / "cards.txt", "4111 1111 1111 1111");
    // The category is accepted in upper case and comes back in lower case.
    auto good = test::call_body("sec_compliance_scan_repo", security::commands::sec_compliance_scan_repo,
                                {{"repo", env_.root().string()}, {"category", "PCI"}});
    ASSERT_TRUE(good.ok) << good.value;
    const Json& v = good.value;
    EXPECT_EQ(v["category"], "pci");
    // The answer masks the number: the first two and last two digits remain, so the finding does
    // not repeat what it found.
    EXPECT_EQ(v["findings"][0]["snippet"], "41...11");
}

TEST_F(SecurityCommands, BackupVerificationIsAudited) {
    const fs::path src = env_.root() / "src", dst = env_.root() / "dst";
    test::write_file(src / "a", "1");
    test::write_file(dst / "a", "1");
    // File b exists at the source alone, which gives the one missing file expected below, while a
    // is the same on both sides.
    test::write_file(src / "b", "2");
    auto ok = test::call_body("sec_backup_verify", security::commands::sec_backup_verify,
                              {{"source", src.string()}, {"destination", dst.string()}, {"sampleSize", 0}});
    ASSERT_TRUE(ok.ok) << ok.value;
    EXPECT_EQ(ok.value["missing_at_dest"], 1);
    // The usb directory is never created. A missing destination is an error with advice, not a
    // backup with every file missing.
    auto unmounted = test::call_body("sec_backup_verify", security::commands::sec_backup_verify,
                                     {{"source", src.string()}, {"destination", (env_.root() / "usb").string()}, {"sampleSize", 0}});
    EXPECT_FALSE(unmounted.ok);
    EXPECT_NE(unmounted.value.get<std::string>().find("mount the backup target first"), std::string::npos) << unmounted.value;
    // Zero is an accepted sample size, as the first call shows, but a negative one is refused.
    auto negative = test::call_body("sec_backup_verify", security::commands::sec_backup_verify,
                                    {{"source", src.string()}, {"destination", dst.string()}, {"sampleSize", -1}});
    EXPECT_FALSE(negative.ok);
    // The run that compared the trees is recorded as a mismatch, though the command succeeded. The
    // two refused calls leave no entry.
    EXPECT_EQ(audited(), (std::vector<std::string>{"backup/verify/mismatch"}));
}

TEST_F(SecurityCommands, FailedSigningChangesAreAuditedAsFailed) {
    // A plain directory without a repository, so there is no local git configuration to change.
    const fs::path plain = env_.root() / "plain";
    fs::create_directories(plain);
    test::GitRepo repo(env_.root() / "repo");
    auto clear = test::call_body("sec_identity_clear", security::commands::sec_identity_clear, {{"repo", plain.string()}});
    EXPECT_FALSE(clear.ok);
    auto enforce = test::call_body("sec_signed_enforce", security::commands::sec_signed_enforce,
                                   {{"path", repo.path().string()}, {"on", true}});
    EXPECT_TRUE(enforce.ok) << enforce.value;
    // Success carries no value: the answer is null.
    EXPECT_TRUE(enforce.value.is_null());
    auto set = test::call_body("sec_identity_set", security::commands::sec_identity_set,
                               {{"repo", plain.string()}, {"name", "A"}, {"email", "a@x"}});
    EXPECT_FALSE(set.ok);
    // Entries stand in the order of the calls. The clear that failed is recorded with its outcome,
    // and the refused sec_identity_set adds nothing.
    EXPECT_EQ(audited(), (std::vector<std::string>{"identity/clear/failed", "signed/enforce/enabled"}));
}

TEST_F(SecurityCommands, TimelineLimitsAndDefaults) {
    test::GitRepo repo(env_.root() / "repo");
    repo.commit_file("a", "1", "one");
    // This limit fits an unsigned 32-bit number (up to 4294967295) but not a signed one (up to
    // 2147483647), so it must not be read as signed.
    auto t = test::call_body("viz_commit_timeline", insights::commands::viz_commit_timeline,
                             {{"path", repo.path().string()}, {"limit", 4'000'000'000u}});
    ASSERT_TRUE(t.ok) << t.value;
    const Json& v = t.value;
    // No granularity was passed, so this is the default.
    EXPECT_EQ(v["granularity"], "week");
    EXPECT_EQ(v["total_commits"], 1);
    // A negative limit is refused instead of wrapping round to a huge unsigned one.
    auto neg = test::call_body("viz_commit_timeline", insights::commands::viz_commit_timeline,
                               {{"path", repo.path().string()}, {"limit", -1}});
    EXPECT_FALSE(neg.ok);
}

}  // namespace
}  // namespace qm
