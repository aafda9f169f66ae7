// Runs inside tests/support/with_keyring.sh: the forge host tokens, through the headless driver,
// with secrets in a real keyring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::ordered_json;

using Answer = Invoked<Json>;

class ForgeHostCommands : public ::testing::Test {
protected:
    CredEnv env_;
};

TEST_F(ForgeHostCommands, ForgeHostTokensGoToTheKeyringAndNeverIntoReplies) {
    Answer added = invoke("forge_hosts_add", {{"req", {{"host", "GitLab.Corp:8443"}, {"kind", "gitlab"}, {"token", " glpat-x "}}}});
    ASSERT_EQ(added.exit_code, 0) << added.value;
    EXPECT_EQ(added.value.dump().find("glpat"), std::string::npos);
    EXPECT_EQ(invoke("forge_hosts_list").value,
              Json::parse(R"([{"host":"gitlab.corp:8443","kind":"gitlab","has_token":true}])"));
    auto item = credentials::os_credential_get(state::forge_host_credential_key("gitlab.corp:8443"),
                                               state::FORGE_HOST_CREDENTIAL_LABEL);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->password, "glpat-x");

    GitRepo repo(env_.root() / "repo");
    repo.git({"remote", "add", "origin", "git@gitlab.corp:team/app.git"});
    EXPECT_EQ(invoke("forge_has_token", {{"path", repo.path().string()}}).value, false);  // port 443, not 8443
    repo.git({"remote", "set-url", "origin", "https://gitlab.corp:8443/team/app.git"});
    EXPECT_EQ(invoke("forge_has_token", {{"path", repo.path().string()}}).value, true);

    Answer removed = invoke("forge_hosts_remove", {{"host", "gitlab.corp:8443"}});
    EXPECT_EQ(removed.value["forge_hosts"], Json::array());
    EXPECT_FALSE(credentials::os_credential_get(state::forge_host_credential_key("gitlab.corp:8443"),
                                                state::FORGE_HOST_CREDENTIAL_LABEL));
}

}  // namespace
}  // namespace qm::test
