// The organisation commands as the front end runs them: through the headless driver, accounts
// in multiforge.toml, tokens in a real keyring (tests/support/with_keyring.sh), the fake forges
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/multiforge.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;

// Only the id, the kind and the host vary between test accounts. The values are given by position,
// so they must follow the field order of ForgeAccount.
ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    return {std::move(id), kind, std::move(host), "ada", "work", std::nullopt, std::nullopt, false};
}

// SetUp writes six accounts to the configuration file and five tokens to the keyring, and the
// tests then name an account by id. An account and its token are joined by kind, host and id
// together, so both parts have to agree for a call to get as far as the forge.
class OrgCommands : public ::testing::Test {
protected:
    void SetUp() override {
        MultiForgeConfig config;
        // Two accounts share the id "dup": the first in the file serves.
        config.accounts = {account("gl", ForgeKind::gitlab, "gitlab.test"),
                           account("gh", ForgeKind::github, "github.com"),
                           account("bb", ForgeKind::bitbucket, "bitbucket.org"),
                           account("bare", ForgeKind::gitlab, "gitlab.test"),
                           account("dup", ForgeKind::gitea, "gitea.test"),
                           account("dup", ForgeKind::github, "github.com")};
        multiforge_config_save(config);
        // The account `bare` gets no token, which the refusal cases rely on. The two `dup`
        // accounts get different ones under the same id, since kind and host are part of the key,
        // so taking the wrong account would show up in the request.
        forge_account_token_store(ForgeKind::gitlab, "gitlab.test", "gl", "glpat-1");
        forge_account_token_store(ForgeKind::github, "github.com", "gh", "ghp-expired");
        forge_account_token_store(ForgeKind::bitbucket, "bitbucket.org", "bb", "bb-1");
        forge_account_token_store(ForgeKind::gitea, "gitea.test", "dup", "gt-1");
        forge_account_token_store(ForgeKind::github, "github.com", "dup", "ghp-dup");
    }

    test::CredEnv cred_;
    test::FakeForges forges_;
};

// Answers are set for GitLab, Gitea and GitHub, then the commands run per account and the replies
// are compared as text. The Bitbucket account has a token, yet both commands answer it with an
// empty list and exit code 0.
TEST_F(OrgCommands, ListsOrganisationsAndTheirRepositoriesPerAccount) {
    forges_.gitlab().on("GET", "/api/v4/groups?per_page=100&min_access_level=10",
                        {200, R"([{"full_path":"grp/sub","name":"Sub","web_url":"https://gitlab.test/groups/grp/sub"}])"});
    // The group path grp/sub must match here as grp%2Fsub. The project in the answer lies one
    // level deeper, in grp/sub/deep, and its `visibility` of `private` becomes `private: true` in
    // the reply.
    forges_.gitlab().on("GET",
                        "/api/v4/groups/grp%2Fsub/projects?per_page=100&order_by=updated_at&include_subgroups=true",
                        {200, R"([{"path_with_namespace":"grp/sub/deep/a","visibility":"private",)"
                              R"("web_url":"https://gitlab.test/grp/sub/deep/a","last_activity_at":"2026-01-01"}])"});
    forges_.gitea().on("GET", "/api/v1/user/orgs?limit=50", {200, R"([{"username":"team"}])"});
    // A 401 is not passed on as an error by this command: the reply is an empty list with exit
    // code 0.
    forges_.github().on("GET", "/user/orgs?per_page=100", {401, R"({"message":"Bad credentials"})"});
    // The file is read after SetUp has written it, so the comparison at the end sees only changes
    // made by the commands.
    const std::string before = test::read_file(multiforge_config_path());

    struct Case {
        const char* cmd;
        Json args;
        std::string reply;
    } cases[] = {
        {"multiforge_orgs_list", {{"accountId", "gl"}},
         R"([{"provider":"gitlab","host":"gitlab.test","account_id":"gl","login":"grp/sub","display_name":"Sub",)"
         R"("kind":"group","repo_count":null,"avatar_url":null,"web_url":"https://gitlab.test/groups/grp/sub"}])"},
        // A subgroup's full path goes out as one encoded segment; its own subgroups' projects come too.
        {"multiforge_orgs_repos", {{"req", {{"account_id", "gl"}, {"org", "grp/sub"}}}},
         R"([{"full_name":"grp/sub/deep/a","description":null,"private":true,"fork":false,"archived":false,)"
         R"("default_branch":null,"stars":0,"forks":0,"web_url":"https://gitlab.test/grp/sub/deep/a","clone_url":"",)"
         R"("ssh_url":null,"updated_at":"2026-01-01"}])"},
        {"multiforge_orgs_list", {{"accountId", "gh"}}, "[]"},  // an expired token lists nothing
        // A slash in a GitHub organisation stays inside its one path segment.
        {"multiforge_orgs_repos", {{"req", {{"account_id", "gh"}, {"org", "a/b"}}}}, "[]"},
        {"multiforge_orgs_list", {{"accountId", "bb"}}, "[]"},
        {"multiforge_orgs_repos", {{"req", {{"account_id", "bb"}, {"org", "x"}}}}, "[]"},
    };
    for (const auto& c : cases) {
        const auto a = test::invoke_text(c.cmd, c.args);
        EXPECT_EQ(a.exit_code, 0) << c.cmd << " " << c.args.dump() << ": " << a.text;
        EXPECT_EQ(a.text, c.reply) << c.cmd << " " << c.args.dump();
    }
    // The first "dup" in the file is the Gitea one.
    const auto dup = test::invoke("multiforge_orgs_list", Json{{"accountId", "dup"}});
    ASSERT_EQ(dup.exit_code, 0) << dup.value.dump();
    ASSERT_EQ(dup.value.size(), 1u);
    EXPECT_EQ(dup.value[0]["provider"], "gitea");
    EXPECT_EQ(dup.value[0]["login"], "team");

    // The three forges take the token in different forms: GitLab in its own header, Gitea after
    // the word `token` and GitHub after `Bearer`.
    for (const auto& r : forges_.gitlab().requests()) EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-1");
    for (const auto& r : forges_.gitea().requests()) EXPECT_EQ(r.header("Authorization"), "token gt-1");
    const auto hub = forges_.github().requests();
    // The two requests are the organisation list and the repositories of a/b, both for the account
    // `gh`. A third would mean that the GitHub account named `dup` had been used. The assertion
    // also protects the access to hub[1].
    ASSERT_EQ(hub.size(), 2u);
    // No answer is registered for this target, so the empty reply alone would not prove how the
    // name was encoded; the recorded target does.
    EXPECT_EQ(hub[1].target, "/orgs/a%2Fb/repos?per_page=100&sort=updated");
    for (const auto& r : hub) EXPECT_EQ(r.header("Authorization"), "Bearer ghp-expired");
    EXPECT_EQ(test::read_file(multiforge_config_path()), before);  // nothing is written
}

// Each case fails at a different step: finding the account, reading its token, reading the fields
// of `req`, or encoding the name. Ids are compared with their letter case, so `GL` does not find
// `gl`. Inside `req` the key is `account_id`, and the `accountId` of the list command counts as
// missing there.
TEST_F(OrgCommands, RefusalsComeBeforeAnyRequest) {
    struct Case {
        const char* cmd;
        Json args;
        std::string error;  // the whole text, or its start when it ends in "..."
    } cases[] = {
        {"multiforge_orgs_list", {{"accountId", "nope"}}, "invalid argument: no such account `nope`"},
        {"multiforge_orgs_list", {{"accountId", "GL"}}, "invalid argument: no such account `GL`"},
        {"multiforge_orgs_list", {{"accountId", "bare"}}, "invalid argument: no stored token for account"},
        {"multiforge_orgs_repos", {{"req", {{"account_id", "bare"}, {"org", "grp"}}}},
         "invalid argument: no stored token for account"},
        {"multiforge_orgs_repos", {{"req", {{"account_id", "gl"}}}},
         "invalid args `req` for command `multiforge_orgs_repos`: missing field `org`"},
        {"multiforge_orgs_repos", {{"req", {{"accountId", "gl"}, {"org", "grp"}}}},
         "invalid args `req` for command `multiforge_orgs_repos`: missing field `account_id`"},
        // Names reach an address only through the checked encoder.
        {"multiforge_orgs_repos", {{"req", {{"account_id", "gl"}, {"org", "grp/../../users"}}}}, "invalid argument: ..."},
        {"multiforge_orgs_repos", {{"req", {{"account_id", "gl"}, {"org", "grp?x=1"}}}}, "invalid argument: ..."},
    };
    for (const auto& c : cases) {
        const auto a = test::invoke(c.cmd, c.args);
        EXPECT_EQ(a.exit_code, 1) << c.cmd << " " << c.args.dump() << ": " << a.value.dump();
        // The error must be a JSON string before it is read as one. Otherwise get would throw and
        // hide which arguments were at fault.
        ASSERT_TRUE(a.value.is_string()) << c.args.dump();
        const std::string text = a.value.get<std::string>();
        // The three dots are cut off and the rest is looked for at position 0 only: `invalid
        // argument: ...` accepts a text that starts with `invalid argument: `, whatever follows.
        if (c.error.ends_with("...")) {
            EXPECT_EQ(text.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.args.dump() << ": " << text;
        } else {
            EXPECT_EQ(text, c.error) << c.args.dump();
        }
    }
    // The names with `..` and `?` belong to an account with a valid token, so only the encoder
    // keeps them from being sent. Empty records show that it refuses before the request is made.
    EXPECT_TRUE(forges_.gitlab().requests().empty());
    EXPECT_TRUE(forges_.github().requests().empty());
}

}  // namespace
}  // namespace qm::forge
