// The forge commands that need no keyring, run as the front end runs them: through the headless
// driver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using Answer = Invoked<Json>;

using RepoForgeCommands = InvokeTest;

// Three repositories cover three outcomes: a remote on a known forge gives a record, a remote that
// is only a local path gives null, and a repository without an origin is an error.
TEST_F(RepoForgeCommands, ForgeOfARepository) {
    GitRepo lab(base_ / "lab");
    lab.git({"remote", "add", "origin", "https://user:pw@gitlab.com/group/sub/app.git"});
    GitRepo plain(base_ / "plain");
    plain.git({"remote", "add", "origin", "/srv/plain.git"});
    GitRepo none(base_ / "none");

    // The user and password in the remote must not reach the answer: base_url and web_url start at
    // the host. The .git suffix is dropped and the subgroup stays, so project_path is
    // group/sub/app.
    EXPECT_EQ(invoke("forge_for_repo", {{"path", lab.path().string()}}).value,
              Json::parse(R"({"kind":"git_lab","host":"gitlab.com","base_url":"https://gitlab.com",)"
                          R"("project_path":"group/sub/app","web_url":"https://gitlab.com/group/sub/app"})"));
    EXPECT_EQ(invoke("forge_for_repo", {{"path", plain.path().string()}}).value, nullptr);
    Answer missing = invoke("forge_for_repo", {{"path", none.path().string()}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.value, "invalid argument: repo has no 'origin' remote");
    // Both answers are a plain false. The path remote, which has no forge, is not an error here
    // either.
    EXPECT_EQ(invoke("forge_has_token", {{"path", lab.path().string()}}).value, false);
    EXPECT_EQ(invoke("forge_has_token", {{"path", plain.path().string()}}).value, false);
}

TEST_F(RepoForgeCommands, ForgeHostsWithoutTokensAndTheRequestRecord) {
    EXPECT_EQ(invoke("forge_hosts_list").value, Json::array());
    // The host is trimmed and lower-cased before it is stored, so " Git.Corp " becomes git.corp.
    // The has_token in the request has no effect: no token came with it, and the answer says
    // false.
    Answer added = invoke("forge_hosts_add", {{"req", {{"host", " Git.Corp "}, {"kind", "gitlab"}, {"has_token", true}}}});
    ASSERT_EQ(added.exit_code, 0) << added.value;
    EXPECT_EQ(added.value["forge_hosts"], Json::parse(R"([{"host":"git.corp","kind":"gitlab","has_token":false}])"));
    EXPECT_EQ(added.value["gitlab_hosts"], Json::parse(R"(["git.corp"])"));
    // The request may also be an array, read by position as host, kind and token. The null stands
    // for no token.
    Answer array_form = invoke("forge_hosts_add", {{"req", Json::parse(R"(["gitea.corp","gitea",null])")}});
    EXPECT_EQ(array_form.exit_code, 0) << array_form.value;
    EXPECT_EQ(invoke("forge_hosts_list").value,
              Json::parse(R"([{"host":"git.corp","kind":"gitlab","has_token":false},)"
                          R"({"host":"gitea.corp","kind":"gitea","has_token":false}])"));
    // Removal ignores case. The gitea entry stays while gitlab_hosts becomes empty, because that
    // list holds only the hosts of kind gitlab.
    Answer removed = invoke("forge_hosts_remove", {{"host", "GIT.corp"}});
    EXPECT_EQ(removed.value["forge_hosts"], Json::parse(R"([{"host":"gitea.corp","kind":"gitea","has_token":false}])"));
    EXPECT_EQ(removed.value["gitlab_hosts"], Json::array());

    const std::string prefix = "invalid args `req` for command `forge_hosts_add`: ";
    // Each request fails while it is decoded, so the error is the shared prefix plus the detail.
    // Variant names are case-sensitive, and the array form needs exactly three elements.
    struct Case {
        Json req;
        std::string detail;
    } cases[] = {
        {{{"kind", "gitlab"}}, "missing field `host`"},
        {Json::object(), "missing field `host`"},
        {{{"host", "h"}, {"kind", "Gitea"}},
         "unknown variant `Gitea`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {{{"host", "h"}, {"kind", "forgejo"}},
         "unknown variant `forgejo`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {{{"host", "h"}, {"kind", "gitlab"}, {"token", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"host", nullptr}, {"kind", "gitlab"}}, "invalid type: null, expected a string"},
        {Json::parse(R"(["h","gitea"])"), "invalid length 2, expected struct AddForgeHostReq with 3 elements"},
        {Json::parse(R"(["h","gitea",null,1])"), "invalid length 4, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        Answer a = invoke("forge_hosts_add", {{"req", c.req}});
        EXPECT_EQ(a.exit_code, 1) << c.req;
        EXPECT_EQ(a.value, prefix + c.detail) << c.req;
    }
    // Two spaces decode as a valid string and are refused only afterwards, so this error lacks the
    // decoding prefix.
    Answer blank = invoke("forge_hosts_add", {{"req", {{"host", "  "}, {"kind", "gitlab"}}}});
    EXPECT_EQ(blank.value, "invalid argument: host is required");
}

TEST_F(RepoForgeCommands, KindDetectionWithoutARequest) {
    // A blank host is answered with custom here, whereas adding one is refused.
    EXPECT_EQ(invoke("forge_kind_detect", {{"host", " "}}).value, "custom");
    EXPECT_EQ(invoke("forge_kind_detect", {{"host", "GitHub.com"}}).value, "github");
    EXPECT_EQ(invoke("forge_kind_detect", Json::object()).value,
              "invalid args `host` for command `forge_kind_detect`: command forge_kind_detect missing required key host");
}

}  // namespace
}  // namespace qm::test
