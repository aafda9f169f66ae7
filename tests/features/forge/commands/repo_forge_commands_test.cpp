// Discovery, the working-tree viewer and the forge commands, run as the front end runs them:
// through the headless driver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Answer {
    int exit_code;
    Json value;
};

Answer invoke(const std::string& name, const Json& args = Json::object()) {
    auto r = run_command({(build_dir() / "bin" / "quillmoor-invoke").string(), name, args.dump()});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << name << ": " << r.err;
    return {r.exit_code, r.out.empty() ? Json() : Json::parse(r.out)};
}

class RepoForgeCommands : public ::testing::Test {
protected:
    void SetUp() override { base_ = fs::canonical(env_.root()) / "work"; }

    TempEnv env_;
    fs::path base_;
};

TEST_F(RepoForgeCommands, DiscoverReposTakesItsThreeArguments) {
    GitRepo(base_ / "b-repo");
    GitRepo(base_ / "group/A-repo");
    Answer found = invoke("discover_repos", {{"roots", {base_.string()}}, {"extras", Json::array()}, {"maxDepth", 2}});
    ASSERT_EQ(found.exit_code, 0) << found.value;
    EXPECT_EQ(found.value, Json::parse(R"([{"path":")" + (base_ / "group/A-repo").string() + R"(","name":"A-repo","parent":")" +
                                       (base_ / "group").string() + R"("},{"path":")" + (base_ / "b-repo").string() +
                                       R"(","name":"b-repo","parent":")" + base_.string() + R"("}])"));
    EXPECT_EQ(invoke("discover_repos", {{"roots", Json::array()}, {"extras", Json::array()}, {"maxDepth", 0}}).value,
              Json::array());
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {{{"roots", Json::array()}, {"extras", Json::array()}},
         "invalid args `maxDepth` for command `discover_repos`: command discover_repos missing required key maxDepth"},
        {{{"roots", Json::array()}, {"extras", Json::array()}, {"maxDepth", -1}},
         "invalid args `maxDepth` for command `discover_repos`: invalid value: integer `-1`, expected u32"},
        {{{"roots", "/src"}, {"extras", Json::array()}, {"maxDepth", 1}},
         "invalid args `roots` for command `discover_repos`: invalid type: string \"/src\", expected a sequence"},
    };
    for (const auto& c : cases) {
        Answer a = invoke("discover_repos", c.args);
        EXPECT_EQ(a.exit_code, 1);
        EXPECT_EQ(a.value, c.error);
    }
}

TEST_F(RepoForgeCommands, ViewerAndBrowserAnswerRecordsAndRefuseOutsideTheTree) {
    GitRepo repo(base_ / "repo");
    write_file(base_ / "repo/src/main.rs", "fn main() {}\n");
    write_file(base_ / "secret.txt", "secret");
    const std::string path = repo.path().string();

    Answer file = invoke("repo_view_file", {{"path", path}, {"rel", "src\\main.rs"}});
    EXPECT_EQ(file.value, Json::parse(R"({"kind":"text","rel_path":"src\\main.rs","size":13,"language_hint":"rust",)"
                                      R"("content":"fn main() {}\n","truncated":false})"));
    Answer dir = invoke("repo_browse_dir", {{"path", path}, {"rel", ""}});
    ASSERT_EQ(dir.exit_code, 0) << dir.value;
    EXPECT_EQ(dir.value["rel_path"], ".");
    ASSERT_EQ(dir.value["entries"].size(), 1u);  // never .git
    EXPECT_EQ(dir.value["entries"][0]["rel_path"], "src");

    struct Case {
        std::string command, repo, rel, error;
    } cases[] = {
        {"repo_view_file", path, "../secret.txt", "invalid argument: path '../secret.txt' escapes the repo root"},
        {"repo_view_file", path, ".git/config", "invalid argument: path '.git/config' is inside the .git folder"},
        {"repo_browse_dir", path, ".git", "invalid argument: path '.git' is inside the .git folder"},
        {"repo_browse_dir", base_.string(), ".", "invalid argument: not a git working tree"},
        {"repo_view_file", base_.string(), "secret.txt", "invalid argument: not a git working tree"},
    };
    for (const auto& c : cases) {
        Answer a = invoke(c.command, {{"path", c.repo}, {"rel", c.rel}});
        EXPECT_EQ(a.exit_code, 1) << c.command << " " << c.rel;
        EXPECT_EQ(a.value, c.error) << c.command << " " << c.rel;
    }
    EXPECT_EQ(invoke("repo_view_file", {{"path", path}}).value,
              "invalid args `rel` for command `repo_view_file`: command repo_view_file missing required key rel");
}

TEST_F(RepoForgeCommands, ForgeOfARepository) {
    GitRepo lab(base_ / "lab");
    lab.git({"remote", "add", "origin", "https://user:pw@gitlab.com/group/sub/app.git"});
    GitRepo plain(base_ / "plain");
    plain.git({"remote", "add", "origin", "/srv/plain.git"});
    GitRepo none(base_ / "none");

    EXPECT_EQ(invoke("forge_for_repo", {{"path", lab.path().string()}}).value,
              Json::parse(R"({"kind":"git_lab","host":"gitlab.com","base_url":"https://gitlab.com",)"
                          R"("project_path":"group/sub/app","web_url":"https://gitlab.com/group/sub/app"})"));
    EXPECT_EQ(invoke("forge_for_repo", {{"path", plain.path().string()}}).value, nullptr);
    Answer missing = invoke("forge_for_repo", {{"path", none.path().string()}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.value, "invalid argument: repo has no 'origin' remote");
    EXPECT_EQ(invoke("forge_has_token", {{"path", lab.path().string()}}).value, false);
    EXPECT_EQ(invoke("forge_has_token", {{"path", plain.path().string()}}).value, false);
}

TEST_F(RepoForgeCommands, ForgeHostsWithoutTokensAndTheRequestRecord) {
    EXPECT_EQ(invoke("forge_hosts_list").value, Json::array());
    Answer added = invoke("forge_hosts_add", {{"req", {{"host", " Git.Corp "}, {"kind", "gitlab"}, {"has_token", true}}}});
    ASSERT_EQ(added.exit_code, 0) << added.value;
    EXPECT_EQ(added.value["forge_hosts"], Json::parse(R"([{"host":"git.corp","kind":"gitlab","has_token":false}])"));
    EXPECT_EQ(added.value["gitlab_hosts"], Json::parse(R"(["git.corp"])"));
    Answer array_form = invoke("forge_hosts_add", {{"req", Json::parse(R"(["gitea.corp","gitea",null])")}});
    EXPECT_EQ(array_form.exit_code, 0) << array_form.value;
    EXPECT_EQ(invoke("forge_hosts_list").value,
              Json::parse(R"([{"host":"git.corp","kind":"gitlab","has_token":false},)"
                          R"({"host":"gitea.corp","kind":"gitea","has_token":false}])"));
    Answer removed = invoke("forge_hosts_remove", {{"host", "GIT.corp"}});
    EXPECT_EQ(removed.value["forge_hosts"], Json::parse(R"([{"host":"gitea.corp","kind":"gitea","has_token":false}])"));
    EXPECT_EQ(removed.value["gitlab_hosts"], Json::array());

    const std::string prefix = "invalid args `req` for command `forge_hosts_add`: ";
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
    Answer blank = invoke("forge_hosts_add", {{"req", {{"host", "  "}, {"kind", "gitlab"}}}});
    EXPECT_EQ(blank.value, "invalid argument: host is required");
}

TEST_F(RepoForgeCommands, KindDetectionWithoutARequest) {
    EXPECT_EQ(invoke("forge_kind_detect", {{"host", " "}}).value, "custom");
    EXPECT_EQ(invoke("forge_kind_detect", {{"host", "GitHub.com"}}).value, "github");
    EXPECT_EQ(invoke("forge_kind_detect", Json::object()).value,
              "invalid args `host` for command `forge_kind_detect`: command forge_kind_detect missing required key host");
}

}  // namespace
}  // namespace qm::test
