// Adding a self-hosted Gitea or Forgejo account by token through the headless driver: the server
// is asked what it runs (without the token), the account is saved with a note naming it and its
// token goes to a real keyring (tests/support/with_keyring.sh), never into the accounts file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/multiforge.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;

Json stub(const std::string& host, const std::string& id, const std::string& token) {
    return {{"req", {{"host", host}, {"account_id", id}, {"label", "home"}, {"username", "ada"}, {"token", token}}}};
}

TEST(ForgejoAddCommand, DetectsTheServerThenSavesTheAccountWithItsToken) {
    test::CredEnv cred;
    test::FakeForges forges;
    forges.forgejo().on("GET", "/api/v1/version", {.body = R"({"version":"7.0.1+gitea-1.22.0"})", .headers = {{"Server", "Forgejo"}}});
    forges.gitea().on("GET", "/api/v1/version", {.body = R"({"version":"1.22.3"})"});

    struct Case {
        std::string host, id, token, kind, version, note;
        bool is_forgejo;
    } cases[] = {
        {"forgejo.test", "fj", "fj-token-1", "forgejo", "7.0.1+gitea-1.22.0", "Forgejo 7.0.1+gitea-1.22.0", true},
        {"gitea.test", "gt", "gt-token-2", "gitea", "1.22.3", "Gitea 1.22.3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto added = test::invoke("forgejo_detect_and_add_account", stub(c.host, c.id, c.token));
        ASSERT_EQ(added.exit_code, 0) << added.value.dump();
        EXPECT_EQ(added.value["detected_kind"], c.kind);
        EXPECT_EQ(added.value["is_forgejo"], c.is_forgejo);
        EXPECT_EQ(added.value["version"], c.version);
        const auto account = find_account(multiforge_config_load(), c.id);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->provider, ForgeKind::gitea);
        EXPECT_EQ(account->note.value_or(""), c.note);
        EXPECT_EQ(forge_account_token_get(ForgeKind::gitea, c.host, c.id).value_or(""), c.token);
        EXPECT_EQ(test::read_file(multiforge_config_path()).find(c.token), std::string::npos);
    }
    // The version was asked without the token.
    for (auto* forge : {&forges.forgejo(), &forges.gitea()})
        for (const auto& r : forge->requests()) EXPECT_EQ(r.header("Authorization"), "") << r.target;

    // A server that cannot be reached adds nothing.
    const std::string before = test::read_file(multiforge_config_path());
    const auto down = test::invoke("forgejo_detect_and_add_account", stub("127.0.0.1:1", "down", "t"));
    EXPECT_NE(down.exit_code, 0);
    EXPECT_NE(down.value.dump().find("forgejo detect"), std::string::npos) << down.value.dump();
    EXPECT_EQ(test::read_file(multiforge_config_path()), before);
}

}  // namespace
}  // namespace qm::forge
