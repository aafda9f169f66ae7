// Runs inside tests/support/with_keyring.sh: the unified lists over the stored accounts and their
// tokens in a real keyring, against a fake GitHub and a fake GitLab on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::forge {
namespace {

using forge::ForgeAccount;
using nlohmann::json;
using state::ForgeKind;

// Username and label are the same for each account here, so tests tell accounts apart by id.
// Fields not assigned keep their defaults.
ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Me";
    return a;
}

// The fixture writes accounts and tokens to the real stores, so default_inbox_sources() reads them
// the way the program does, while requests end at the two fakes.
class UnifiedInboxKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        forge::MultiForgeConfig config;
        config.accounts = {account("gh", ForgeKind::github, "github.com"),
                           account("gl", ForgeKind::gitlab, "gitlab.test"),
                           account("empty", ForgeKind::gitlab, "gitlab.test")};
        forge::multiforge_config_save(config);
        // The token holds a two-byte UTF-8 letter and a space, so it shows that the keyring and
        // the header carry the bytes unchanged. The account "empty" deliberately gets no token.
        forge::forge_account_token_store(ForgeKind::github, "github.com", "gh", "ghp-\xc3\xa4 one");
        forge::forge_account_token_store(ForgeKind::gitlab, "gitlab.test", "gl", "glpat-two");
    }
    // Tokens go first: the saved configuration is the list of what to erase, so emptying it
    // earlier would leave them in the keyring.
    void TearDown() override {
        for (const auto& a : forge::multiforge_config_snapshot().accounts)
            forge::forge_account_token_erase(a.provider, a.host, a.id);
        forge::multiforge_config_save({});
    }

    test::CredEnv env_;
    test::FakeForges forges_;
};

TEST_F(UnifiedInboxKeyring, StoredTokensGoEachToTheirOwnForge) {
    forges_.github().on("GET", "/issues?filter=all&state=open&per_page=50",
                        {200, json::array({{{"number", 1}, {"title", "from github"}, {"updated_at", "2"}}}).dump()});
    forges_.gitlab().on("GET", "/api/v4/issues?scope=assigned_to_me&state=opened&per_page=50",
                        {200, json::array({{{"iid", 2}, {"title", "from gitlab"}, {"updated_at", "1"}}}).dump()});
    const auto items = unified_issues_body(std::nullopt, default_inbox_sources());
    ASSERT_EQ(items.size(), 2u);
    // Items are sorted by updated_at, newest first: "2" from GitHub comes before "1" from GitLab.
    EXPECT_EQ(items[0].account_id, "gh");
    EXPECT_EQ(items[1].account_id, "gl");
    const auto github = forges_.github().requests();
    ASSERT_EQ(github.size(), 1u);
    EXPECT_EQ(github[0].header("Authorization"), "Bearer ghp-\xc3\xa4 one");
    // The account without a stored token sends nothing.
    const auto gitlab = forges_.gitlab().requests();
    ASSERT_EQ(gitlab.size(), 1u);
    EXPECT_EQ(gitlab[0].header("PRIVATE-TOKEN"), "glpat-two");
    EXPECT_FALSE(gitlab[0].has_header("Authorization"));
}

TEST_F(UnifiedInboxKeyring, UnreachableKeyringFailsTheListWithItsError) {
    env_.keyring_unreachable();
    EXPECT_EQ(test::error_of([] { unified_issues_body(std::nullopt, default_inbox_sources()); }), test::kUnreachable);
    EXPECT_EQ(test::error_of([] { unified_pull_requests(std::nullopt, default_inbox_sources()); }), test::kUnreachable);
    // The error comes from reading the first token, before a request is sent.
    EXPECT_TRUE(forges_.github().requests().empty());
    EXPECT_TRUE(forges_.gitlab().requests().empty());
    // TearDown erases tokens from the keyring, so it must be reachable again before the test ends.
    env_.keyring_back();
}

}  // namespace
}  // namespace qm::forge
