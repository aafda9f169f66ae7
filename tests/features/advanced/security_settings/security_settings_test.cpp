// The vault's idle lock, a repository's second factor and the security-key challenges, through
// their command bodies: what is stored in the policy set, what is answered and what is audited.
#include "features/advanced/security_settings/commands/security_settings_commands.hpp"

#include "capture.hpp"
#include "clock.hpp"
#include "features/advanced/security_settings/security_settings.hpp"
#include "features/security/audit.hpp"
#include "features/security/policy_set.hpp"
#include "git_env.hpp"

namespace qm::advanced {
namespace {
using call::Json;

// Every test gets its own data and configuration folders. dir_ comes first because the two
// variables are built from its path.
class SecuritySettings : public ::testing::Test {
protected:
    // The policy set is cached in the process, so without this a test would see what an earlier
    // one had stored, though its folders are new.
    void SetUp() override { security::reset_policy_cache_for_tests(); }
    // Dropped again at the end, so no policy from the deleted folder reaches tests outside this
    // fixture.
    void TearDown() override { security::reset_policy_cache_for_tests(); }
    // Picks the day's entries of one kind and keeps their order, which is why callers can take
    // back() for the latest.
    static std::vector<security::SecurityAuditEntry> audited(const std::string& kind) {
        std::vector<security::SecurityAuditEntry> found;
        for (auto& e : security::read_whole_audit_day(test::today()))
            if (e.kind == kind) found.push_back(e);
        return found;
    }
    test::TempDir dir_{"qm-security-settings"};
    test::ScopedVar data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
    test::ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
};

TEST_F(SecuritySettings, IdleLockMinutesAreStoredAndAnsweredWithTheVaultState) {
    auto a = test::call_body("idle_lock_get", commands::idle_lock_get, Json::object());
    ASSERT_TRUE(a.ok) << a.value;
    // Nothing has been stored yet, so 30 is the default.
    EXPECT_EQ(a.value["idle_lock_minutes"], 30);
    EXPECT_EQ(a.value["vault_state"]["locked"], false);
    // Zero and 4294967295, the largest 32-bit value, are the ends of the range and are stored as
    // given, not clamped. The 15 comes last because the audit check below looks at the final
    // entry.
    for (std::uint32_t minutes : {0u, 4294967295u, 15u}) {
        a = test::call_body("idle_lock_set", commands::idle_lock_set, {{"minutes", minutes}});
        ASSERT_TRUE(a.ok) << a.value;
        EXPECT_EQ(a.value["idle_lock_minutes"], minutes);
        // With the cache dropped, the next load has to read what was written; otherwise the check
        // would pass on the value in memory alone.
        security::reset_policy_cache_for_tests();
        EXPECT_EQ(security::load_policy_set().idle_lock_minutes, minutes);
    }
    const auto entries = audited("security");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.back().action, "idle-lock-set");
    EXPECT_EQ(entries.back().detail->dump(), R"({"minutes":15})");

    // None of these is rounded, parsed from text or taken as the default: each is refused.
    for (const Json& bad : {Json(-1), Json(1.5), Json("5"), Json(nullptr)})
        EXPECT_FALSE(test::call_body("idle_lock_set", commands::idle_lock_set, {{"minutes", bad}}).ok) << bad;
    // Still the three entries of the valid calls, so a refused value leaves no audit line.
    EXPECT_EQ(audited("security").size(), 3u);
}

TEST_F(SecuritySettings, SecondFactorForDestructiveOperationsPerRepository) {
    const std::string repo = (dir_.path() / "repo").string();
    std::filesystem::create_directories(repo);
    auto a = test::call_body("two_fa_destructive_get", commands::two_fa_destructive_get, {{"repo", repo}});
    EXPECT_EQ(a.value, (Json{{"repo", repo}, {"two_fa_destructive", false}}));
    a = test::call_body("two_fa_destructive_set", commands::two_fa_destructive_set, {{"repo", repo}, {"enabled", true}});
    EXPECT_EQ(a.value, (Json{{"repo", repo}, {"two_fa_destructive", true}}));
    // Makes the next line read the stored policy and not the cached one.
    security::reset_policy_cache_for_tests();
    EXPECT_TRUE(security::repo_policy_for(repo).two_fa_destructive);
    test::call_body("two_fa_destructive_set", commands::two_fa_destructive_set, {{"repo", repo}, {"enabled", false}});
    // Back to the standard policy: the repository's entry leaves the set.
    EXPECT_FALSE(security::load_policy_set().repo_policies.contains(repo));
    const auto entries = audited("security");
    ASSERT_EQ(entries.size(), 2u);
    // Both entries come from the same command; the outcome tells switching on from switching off.
    EXPECT_EQ(entries[0].outcome, "enabled");
    EXPECT_EQ(entries[1].outcome, "disabled");
    EXPECT_EQ(entries[1].repo, repo);
}

// A verifier that answers what the test says, counting its questions.
class ScriptedVerifier final : public PresenceVerifier {
public:
    // The answer is fixed for the verifier's lifetime, so each expected outcome needs a verifier
    // of its own.
    explicit ScriptedVerifier(Presence answer) : answer_(answer) {}
    Presence verify_presence(KeyKind kind) override {
        // Noted before the throw, so a question that ends in an exception is counted too.
        asked.push_back(kind);
        if (throws) throw std::runtime_error("device gone");
        return answer_;
    }
    std::vector<KeyKind> asked;
    // Set by a test to act out a device that fails in the middle of the question; the scripted
    // answer is then never given.
    bool throws = false;

private:
    Presence answer_;
};

TEST_F(SecuritySettings, ChallengesAreTrueOnlyForAVerifiedKey) {
    // This build's commands: no key answers, so nothing is confirmed.
    EXPECT_EQ(test::call_body("webauthn_challenge", commands::webauthn_challenge, Json::object()).value, false);
    EXPECT_EQ(test::call_body("yubikey_challenge", commands::yubikey_challenge, Json::object()).value, false);

    struct Case {
        Presence presence;
        bool expected;
        const char* outcome;
    };
    // Three different ways of not being verified give the same false to the caller. Only the audit
    // outcome keeps them apart, and NoKey is written there as "unavailable".
    for (const Case& c : {Case{Presence::Verified, true, "verified"}, Case{Presence::Cancelled, false, "cancelled"},
                          Case{Presence::NoKey, false, "unavailable"}, Case{Presence::Failed, false, "failed"}}) {
        ScriptedVerifier verifier(c.presence);
        EXPECT_EQ(security_key_challenge(KeyKind::Yubikey, verifier), c.expected) << c.outcome;
        // Read after each challenge, so the last entry is the one just written.
        EXPECT_EQ(audited("vault").back().outcome, c.outcome);
    }
    ScriptedVerifier broken(Presence::Verified);
    // The answer stays Verified on purpose: the challenge has to turn the exception into false and
    // must neither let it out nor confirm the key.
    broken.throws = true;
    EXPECT_FALSE(security_key_challenge(KeyKind::Webauthn, broken));

    const auto entries = audited("vault");
    // Two from the commands, four from the table and one from the verifier that throws.
    ASSERT_EQ(entries.size(), 7u);  // one line per challenge, whatever it came to
    EXPECT_EQ(entries[0].action, "webauthn-challenge");
    EXPECT_EQ(entries[0].outcome, "unavailable");
    EXPECT_EQ(entries[1].action, "yubikey-challenge");
    EXPECT_EQ(entries.back().outcome, "failed");
}

}  // namespace
}  // namespace qm::advanced
