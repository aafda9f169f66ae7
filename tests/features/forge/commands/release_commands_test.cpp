// The release commands through the headless driver: those of a local repository's forge project
// (list, create with files, attach files) and those addressed through a stored account (list,
// create, delete), with tokens in a real keyring and the fake forges on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::FakeForge;
using test::invoke;

constexpr const char* kGlReleases = "/api/v4/projects/group%2Fsub%2Fapp/releases";

Json body_of(const test::SeenRequest& r) { return Json::parse(r.body); }

class RepoReleaseCommands : public ::testing::Test {
protected:
    void SetUp() override {
        forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
        forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-secret"});
        hub_ = repo("hub", "git@github.com:octo/app.git");
        lab_ = repo("lab", "https://gitlab.test/group/sub/app.git");
    }
    std::string repo(const std::string& name, const std::string& origin) {
        test::GitRepo r(cred_.root() / "repos" / name);
        r.git({"remote", "add", "origin", origin});
        return r.path().string();
    }
    std::string file(const std::string& name, const std::string& content) {
        fs::create_directories(cred_.root() / "files");
        const fs::path p = cred_.root() / "files" / name;
        test::write_file(p, content);
        return p.string();
    }
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    FakeForge& uploads() { return forges_.github_uploads(); }

    test::CredEnv cred_;
    test::FakeForges forges_;
    std::string hub_;
    std::string lab_;
};

TEST_F(RepoReleaseCommands, CreateWithThreeFilesOneMissingOnGithubAndGitlab) {
    const std::string a = file("a.zip", "AAAA");
    const std::string missing = (cred_.root() / "files" / "b.bin").string();
    const std::string c = file("c.txt", "cc");

    gh().on("POST", "/repos/octo/app/releases", {201, R"({"id":77,"html_url":"https://github.com/octo/app/releases/v1"})"});
    uploads().on("POST", "/repos/octo/app/releases/77/assets?name=a.zip",
                 {201, R"({"id":1,"name":"a.zip","size":4,"url":"U1","browser_download_url":"D1","content_type":"application/zip"})"});
    uploads().on("POST", "/repos/octo/app/releases/77/assets?name=c.txt",
                 {201, R"({"id":2,"name":"c.txt","size":2,"url":"U2","browser_download_url":"D2","content_type":"text/plain"})"});
    gl().on("POST", kGlReleases, {201, R"({"tag_name":"v1","_links":{"self":"https://gitlab.test/group/sub/app/-/releases/v1"}})"});
    gl().on("POST", "/api/v4/projects/group%2Fsub%2Fapp/uploads", {201, R"({"url":"/uploads/x/f"})"});
    gl().on("POST", std::string(kGlReleases) + "/v1/assets/links", {201, R"({"id":5,"url":"L"})"});

    const Json req_tail{{"tag", "v1"}, {"name", "One"}, {"body", "notes"}, {"prerelease", true},
                        {"target_commitish", "main"}, {"file_paths", {a, missing, c}}};
    const std::string missing_error = "invalid argument: file does not exist: " + missing;

    Json hub_req = req_tail;
    hub_req["repo_path"] = hub_;
    auto hub = invoke("forge_release_create_with_assets", Json{{"req", hub_req}});
    ASSERT_EQ(hub.exit_code, 0) << hub.value;
    EXPECT_EQ(hub.value, Json::parse(R"({"release_id":77,"tag":"v1","html_url":"https://github.com/octo/app/releases/v1",)"
                                     R"("uploaded":[{"id":1,"name":"a.zip","size":4,"url":"U1","browser_download_url":"D1","content_type":"application/zip"},)"
                                     R"({"id":2,"name":"c.txt","size":2,"url":"U2","browser_download_url":"D2","content_type":"text/plain"}],)"
                                     R"("failures":[{"file_path":")" + missing + R"(","error":")" + missing_error + R"("}]})"));
    auto created = gh().requests();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(body_of(created[0]), (Json{{"body", "notes"}, {"draft", false}, {"name", "One"}, {"prerelease", true},
                                         {"tag_name", "v1"}, {"target_commitish", "main"}}));
    EXPECT_EQ(created[0].header("Authorization"), "Bearer ghp-secret");
    EXPECT_EQ(created[0].header("X-GitHub-Api-Version"), "2022-11-28");
    ASSERT_EQ(uploads().requests().size(), 2u);
    EXPECT_EQ(uploads().requests()[1].body, "cc");

    Json lab_req = req_tail;
    lab_req["repo_path"] = lab_;
    lab_req["draft"] = true;
    auto lab = invoke("forge_release_create_with_assets", Json{{"req", lab_req}});
    ASSERT_EQ(lab.exit_code, 0) << lab.value;
    EXPECT_EQ(lab.value["release_id"], 0);
    EXPECT_EQ(lab.value["html_url"], "https://gitlab.test/group/sub/app/-/releases/v1");
    ASSERT_EQ(lab.value["uploaded"].size(), 2u);
    EXPECT_EQ(lab.value["uploaded"][0]["name"], "a.zip");
    EXPECT_EQ(lab.value["uploaded"][1]["name"], "c.txt");
    EXPECT_EQ(lab.value["failures"], Json::parse(R"([{"file_path":")" + missing + R"(","error":")" + missing_error + R"("}])"));
    auto lab_seen = gl().requests();
    ASSERT_EQ(lab_seen.size(), 5u);  // the release, then upload and link for each file
    EXPECT_EQ(lab_seen[0].target, kGlReleases);
    EXPECT_EQ(body_of(lab_seen[0]), (Json{{"description", "notes"}, {"name", "One"}, {"ref", "main"}, {"tag_name", "v1"}}));
    EXPECT_EQ(lab_seen[0].header("PRIVATE-TOKEN"), "glpat-secret");
}

TEST_F(RepoReleaseCommands, CreateSendsOnlyWhatIsGivenAndStopsWhenRefused) {
    gh().on("POST", "/repos/octo/app/releases", {201, "not json"});
    auto bare = invoke("forge_release_create_with_assets", Json{{"req", {{"repo_path", hub_}, {"tag", ""}}}});
    ASSERT_EQ(bare.exit_code, 0) << bare.value;
    EXPECT_EQ(bare.value, Json::parse(R"({"release_id":0,"tag":"","html_url":"","uploaded":[],"failures":[]})"));
    EXPECT_EQ(body_of(gh().requests().at(0)), (Json{{"draft", false}, {"prerelease", false}, {"tag_name", ""}}));

    gh().reset();
    gh().on("POST", "/repos/octo/app/releases", {422, R"({"message":"Validation Failed"})"});
    const std::string a = file("a.zip", "A");
    auto refused = invoke("forge_release_create_with_assets", Json{{"req", {{"repo_path", hub_}, {"tag", "v1"}, {"file_paths", {a}}}}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.value.get<std::string>().rfind("github create release returned 422 Unprocessable Entity: ", 0), 0u)
        << refused.value;
    EXPECT_TRUE(uploads().requests().empty());

    // Array form in field order; a release_id that is not an integer is refused before any work.
    gl().on("POST", kGlReleases, {201, "{}"});
    auto positional = invoke("forge_release_create_with_assets", Json{{"req", Json::array({lab_, "v2", nullptr, "n"})}});
    ASSERT_EQ(positional.exit_code, 0) << positional.value;
    EXPECT_EQ(body_of(gl().requests().at(0)), (Json{{"description", "n"}, {"tag_name", "v2"}}));
}

TEST_F(RepoReleaseCommands, UploadToAnExistingRelease) {
    const std::string a = file("a.zip", "A");
    const std::string b = file("b.zip", "B");
    test::GitRepo none(cred_.root() / "repos" / "none");
    struct Case {
        Json req;
        Json want;  // the reply, or the error text
        int exit_code;
    } cases[] = {
        // Refused before the repository is even looked at.
        {{{"repo_path", none.path().string()}, {"file_paths", Json::array()}}, "invalid argument: file_paths is empty", 1},
        {{{"repo_path", hub_}, {"file_paths", {a, b}}},
         Json::parse(R"({"uploaded":[],"failures":[{"file_path":")" + a +
                     R"(","error":"invalid argument: GitHub upload needs a numeric release_id"},{"file_path":")" + b +
                     R"(","error":"invalid argument: GitHub upload needs a numeric release_id"}]})"),
         0},
        {{{"repo_path", lab_}, {"file_paths", {a}}, {"release_id", 9}},
         Json::parse(R"({"uploaded":[],"failures":[{"file_path":")" + a +
                     R"(","error":"invalid argument: GitLab upload needs the release tag"}]})"),
         0},
        {{{"repo_path", hub_}, {"file_paths", {a}}, {"release_id", nullptr}},
         "invalid args `req` for command `forge_release_assets_upload`: invalid type: null, expected i64", 1},
        {{{"repo_path", hub_}, {"file_paths", {a}}, {"release_id", 1.5}},
         "invalid args `req` for command `forge_release_assets_upload`: invalid type: floating point `1.5`, expected i64", 1},
        {{{"repo_path", hub_}}, "invalid args `req` for command `forge_release_assets_upload`: missing field `file_paths`", 1},
    };
    for (const auto& c : cases) {
        auto got = invoke("forge_release_assets_upload", Json{{"req", c.req}});
        EXPECT_EQ(got.exit_code, c.exit_code) << c.req;
        EXPECT_EQ(got.value, c.want) << c.req;
    }
    EXPECT_TRUE(gh().requests().empty());
    EXPECT_TRUE(uploads().requests().empty());

    uploads().on("POST", "/repos/octo/app/releases/12/assets?name=b.zip", {201, R"({"id":8,"name":"b.zip"})"});
    auto ok = invoke("forge_release_assets_upload", Json{{"req", {{"repo_path", hub_}, {"release_id", 12}, {"file_paths", {b}}}}});
    ASSERT_EQ(ok.exit_code, 0) << ok.value;
    EXPECT_EQ(ok.value["uploaded"][0]["id"], 8);
    EXPECT_EQ(ok.value["failures"], Json::array());
}

TEST_F(RepoReleaseCommands, ListFirstPage) {
    gh().on("GET", "/repos/octo/app/releases?per_page=50",
            {200, R"([{"id":5,"tag_name":"v1","draft":true,"html_url":"H","created_at":"2026-01-01T00:00:00Z"},7,)"
                  R"({"id":9223372036854775808,"name":"N","prerelease":"yes"}])"});
    EXPECT_EQ(invoke("forge_releases_list_for_repo", Json{{"repoPath", hub_}}).value,
              Json::parse(R"([{"id":5,"tag":"v1","name":"","draft":true,"prerelease":false,"html_url":"H","created_at":"2026-01-01T00:00:00Z"},)"
                          R"({"id":0,"tag":"","name":"","draft":false,"prerelease":false,"html_url":"","created_at":""},)"
                          R"({"id":0,"tag":"","name":"N","draft":false,"prerelease":false,"html_url":"","created_at":""}])"));

    gl().on("GET", std::string(kGlReleases) + "?per_page=50",
            {200, R"([{"tag_name":"v2","name":"Two","upcoming_release":true,"_links":{"self":"S"},"created_at":"C"},{"tag_name":"v1"}])"});
    EXPECT_EQ(invoke("forge_releases_list_for_repo", Json{{"repoPath", lab_}}).value,
              Json::parse(R"([{"id":0,"tag":"v2","name":"Two","draft":false,"prerelease":true,"html_url":"S","created_at":"C"},)"
                          R"({"id":0,"tag":"v1","name":"","draft":false,"prerelease":false,"html_url":"","created_at":""}])"));

    // A refused or odd answer is an empty list, not an error.
    gh().on("GET", "/repos/octo/app/releases?per_page=50", {404, R"({"message":"Not Found"})"});
    EXPECT_EQ(invoke("forge_releases_list_for_repo", Json{{"repoPath", hub_}}).value, Json::array());
    gl().on("GET", std::string(kGlReleases) + "?per_page=50", {200, R"({"releases":[]})"});
    EXPECT_EQ(invoke("forge_releases_list_for_repo", Json{{"repoPath", lab_}}).value, Json::array());

    const std::string unknown = repo("tea", "https://gitea.test/o/r.git");
    EXPECT_EQ(invoke("forge_releases_list_for_repo", Json{{"repoPath", unknown}}).value, "invalid argument: forge is unknown");
}

class AccountReleaseCommands : public ::testing::Test {
protected:
    void SetUp() override {
        using state::ForgeKind;
        forge::multiforge_account_upsert_body({"hub", ForgeKind::github, "github.com", "u", "", {}, {}, false}, std::string("tok-hub"));
        forge::multiforge_account_upsert_body({"lab", ForgeKind::gitlab, "gitlab.test", "u", "", {}, {}, false}, std::string("tok-lab"));
        forge::multiforge_account_upsert_body({"tea", ForgeKind::gitea, "gitea.test", "u", "", {}, {}, false}, std::string("tok-tea"));
        forge::multiforge_account_upsert_body({"bb", ForgeKind::bitbucket, "bitbucket.org", "u", "", {}, {}, false}, std::string("tok-bb"));
        forge::multiforge_account_upsert_body({"bare", ForgeKind::github, "github.com", "u2", "", {}, {}, false}, std::nullopt);
    }
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    FakeForge& tea() { return forges_.gitea(); }
    std::size_t sent() { return gh().requests().size() + gl().requests().size() + tea().requests().size(); }

    test::CredEnv cred_;
    test::FakeForges forges_;
};

TEST_F(AccountReleaseCommands, ListPagesAndReaders) {
    struct Case {
        Json req;
        FakeForge* forge;
        std::string target;
    } cases[] = {
        {{{"account_id", "hub"}, {"repo", "octo/app"}}, &gh(), "/repos/octo/app/releases?per_page=30"},
        {{{"account_id", "hub"}, {"repo", "octo/app"}, {"limit", 0}}, &gh(), "/repos/octo/app/releases?per_page=1"},
        {{{"account_id", "lab"}, {"repo", "group/sub/proj"}, {"limit", 250}}, &gl(),
         "/api/v4/projects/group%2Fsub%2Fproj/releases?per_page=100"},
        {{{"account_id", "tea"}, {"repo", "o/r"}, {"limit", 7}}, &tea(), "/api/v1/repos/o/r/releases?limit=7"},
    };
    for (const auto& c : cases) {
        c.forge->reset();
        auto got = invoke("forge_release_list", Json{{"req", c.req}});
        EXPECT_EQ(got.value, Json::array()) << c.req;  // nothing set: the fake's 404
        ASSERT_EQ(c.forge->requests().size(), 1u) << c.req;
        EXPECT_EQ(c.forge->requests()[0].target, c.target);
    }
    EXPECT_EQ(tea().requests()[0].header("Authorization"), "token tok-tea");

    gh().on("GET", "/repos/octo/app/releases?per_page=30",
            {200, R"([{"id":3,"tag_name":"v3","name":null,"body":"b","author":{"login":"ann"},"draft":true,)"
                  R"("published_at":"P","html_url":"H"},{"tag_name":"v2","name":""}])"});
    EXPECT_EQ(invoke("forge_release_list", Json{{"req", {{"account_id", "hub"}, {"repo", "octo/app"}}}}).value,
              Json::parse(R"([{"id":3,"tag":"v3","name":"v3","body":"b","author":"ann","draft":true,"prerelease":false,"published_at":"P","web_url":"H"},)"
                          R"({"id":0,"tag":"v2","name":"","body":"","author":"","draft":false,"prerelease":false,"published_at":"","web_url":""}])"));
    tea().on("GET", "/api/v1/repos/o/r/releases?limit=30",
             {200, R"([{"id":4,"tag_name":"t","name":null,"url":"API","html_url":"WEB","author":{"login":"x"},"prerelease":true}])"});
    EXPECT_EQ(invoke("forge_release_list", Json{{"req", {{"account_id", "tea"}, {"repo", "o/r"}}}}).value,
              Json::parse(R"([{"id":4,"tag":"t","name":"","body":"","author":"x","draft":false,"prerelease":true,"published_at":"","web_url":"API"}])"));
    gl().on("GET", "/api/v4/projects/g%2Fp/releases?per_page=30",
            {200, R"([{"tag_name":"v1","description":"d","author":{"username":"bob"},"upcoming_release":true,)"
                  R"("released_at":"R","_links":{"self":"S"},"id":99}])"});
    EXPECT_EQ(invoke("forge_release_list", Json{{"req", {{"account_id", "lab"}, {"repo", "g/p"}}}}).value,
              Json::parse(R"([{"id":0,"tag":"v1","name":"","body":"d","author":"bob","draft":false,"prerelease":true,"published_at":"R","web_url":"S"}])"));

    struct Refusal {
        Json req;
        std::string error;
    } refusals[] = {
        {{{"account_id", "bb"}, {"repo", "o/r"}}, "invalid argument: provider not supported for releases"},
        {{{"account_id", "nobody"}, {"repo", "o/r"}}, "invalid argument: no such account `nobody`"},
        {{{"account_id", "bare"}, {"repo", "o/r"}}, "invalid argument: no stored token for account"},
        {{{"account_id", "hub"}, {"repo", "octo/../admin"}}, "invalid argument: invalid forge name: octo/../admin"},
        {{{"account_id", "hub"}, {"repo", "o/r"}, {"limit", -1}},
         "invalid args `req` for command `forge_release_list`: invalid value: integer `-1`, expected u32"},
    };
    const std::size_t before = sent();
    for (const auto& r : refusals) {
        auto got = invoke("forge_release_list", Json{{"req", r.req}});
        EXPECT_EQ(got.exit_code, 1) << r.req;
        EXPECT_EQ(got.value, r.error) << r.req;
    }
    EXPECT_EQ(sent(), before);
}

TEST_F(AccountReleaseCommands, CreateBodiesPerForge) {
    gh().on("POST", "/repos/octo/app/releases", {201, R"({"id":11,"tag_name":"v1","name":null,"html_url":"H"})"});
    tea().on("POST", "/api/v1/repos/o/r/releases", {201, R"({"id":12,"tag_name":"v1","url":"U"})"});
    gl().on("POST", "/api/v4/projects/group%2Fsub%2Fproj/releases", {201, "not json"});

    auto hub = invoke("forge_release_create", Json{{"req", {{"account_id", "hub"}, {"repo", "octo/app"}, {"tag", "v1"}, {"name", "  "}, {"draft", true}}}});
    ASSERT_EQ(hub.exit_code, 0) << hub.value;
    EXPECT_EQ(hub.value, Json::parse(R"({"id":11,"tag":"v1","name":"","body":"","author":"","draft":false,"prerelease":false,"published_at":"","web_url":"H"})"));
    EXPECT_EQ(gh().requests().at(0).body, R"({"draft":true,"prerelease":false,"tag_name":"v1"})");

    auto gitea = invoke("forge_release_create", Json{{"req", {{"account_id", "tea"}, {"repo", "o/r"}, {"tag", "v1"}, {"name", "  "}}}});
    ASSERT_EQ(gitea.exit_code, 0) << gitea.value;
    EXPECT_EQ(gitea.value["web_url"], "U");
    EXPECT_EQ(tea().requests().at(0).body,
              R"({"body":"","draft":false,"name":"  ","prerelease":false,"tag_name":"v1","target_commitish":""})");

    auto lab = invoke("forge_release_create", Json{{"req", {{"account_id", "lab"}, {"repo", "group/sub/proj"}, {"tag", "v1"},
                                                            {"body", "notes"}, {"target", "main"}, {"prerelease", true}}}});
    ASSERT_EQ(lab.exit_code, 0) << lab.value;
    EXPECT_EQ(lab.value, Json::parse(R"({"id":0,"tag":"","name":"","body":"","author":"","draft":false,"prerelease":true,"published_at":"","web_url":""})"));
    EXPECT_EQ(gl().requests().at(0).body, R"({"description":"notes","ref":"main","tag_name":"v1"})");

    gh().on("POST", "/repos/octo/app/releases", {422, R"({"message":"already_exists"})"});
    auto refused = invoke("forge_release_create", Json{{"req", {{"account_id", "hub"}, {"repo", "octo/app"}, {"tag", "v1"}}}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.value.get<std::string>().rfind("github create release 422 Unprocessable Entity: ", 0), 0u) << refused.value;

    const std::size_t before = sent();
    struct Refusal {
        Json req;
        std::string error;
    } refusals[] = {
        {{{"account_id", "nobody"}, {"repo", "o/r"}, {"tag", "   "}}, "invalid argument: release tag is required"},
        {{{"account_id", "bb"}, {"repo", "o/r"}, {"tag", "v1"}}, "invalid argument: provider not supported for release create"},
        {{{"account_id", "hub"}, {"repo", "o/r"}, {"tag", "v1"}, {"draft", nullptr}},
         "invalid args `req` for command `forge_release_create`: invalid type: null, expected a boolean"},
    };
    for (const auto& r : refusals) {
        auto got = invoke("forge_release_create", Json{{"req", r.req}});
        EXPECT_EQ(got.exit_code, 1) << r.req;
        EXPECT_EQ(got.value, r.error) << r.req;
    }
    EXPECT_EQ(sent(), before);
}

TEST_F(AccountReleaseCommands, DeleteByIdOrEncodedTag) {
    gh().on("DELETE", "/repos/octo/app/releases/-4", {204, ""});
    gl().on("DELETE", "/api/v4/projects/group%2Fsub%2Fproj/releases/release%2F1.0", {200, "{}"});
    tea().on("DELETE", "/api/v1/repos/o/r/releases/8", {204, ""});
    struct Case {
        Json req;
        Json want;
    } cases[] = {
        {{{"account_id", "hub"}, {"repo", "octo/app"}, {"release_id", -4}, {"tag", "ignored"}}, nullptr},
        {{{"account_id", "lab"}, {"repo", "group/sub/proj"}, {"tag", "release/1.0"}, {"release_id", 3}}, nullptr},
        {{{"account_id", "tea"}, {"repo", "o/r"}, {"release_id", 8}}, nullptr},
        {{{"account_id", "hub"}, {"repo", "octo/app"}, {"tag", "v1"}}, "invalid argument: github delete needs release_id"},
        {{{"account_id", "tea"}, {"repo", "o/r"}, {"release_id", 0}}, "invalid argument: gitea delete needs release_id"},
        {{{"account_id", "lab"}, {"repo", "g/p"}, {"release_id", 3}, {"tag", " "}}, "invalid argument: gitlab delete needs tag"},
        {{{"account_id", "lab"}, {"repo", "g/p"}, {"tag", "../../x"}}, "invalid argument: invalid forge name: ../../x"},
        {{{"account_id", "bb"}, {"repo", "o/r"}, {"release_id", 1}}, "invalid argument: provider not supported"},
        {{{"account_id", "lab"}, {"repo", "g/p"}, {"tag", "gone"}}, "gitlab delete release 404 Not Found"},
    };
    for (const auto& c : cases) {
        auto got = invoke("forge_release_delete", Json{{"req", c.req}});
        EXPECT_EQ(got.exit_code, c.want.is_null() ? 0 : 1) << c.req;
        EXPECT_EQ(got.value, c.want) << c.req;
    }
    ASSERT_EQ(gh().requests().size(), 1u);
    EXPECT_EQ(gh().requests()[0].header("Authorization"), "Bearer tok-hub");
    ASSERT_EQ(gl().requests().size(), 2u);  // the encoded tag and the missing release
    EXPECT_EQ(gl().requests()[0].target, "/api/v4/projects/group%2Fsub%2Fproj/releases/release%2F1.0");
    EXPECT_EQ(tea().requests().size(), 1u);
}

}  // namespace
}  // namespace qm::forge
