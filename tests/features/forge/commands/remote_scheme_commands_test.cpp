// The origin's SSH or HTTPS form, shown, recommended and switched through the headless driver on
// real repositories; every switch is checked with git itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_agent.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using RemoteSchemeCommands = InvokeTest;

std::string origin_of(const GitRepo& repo) { return chomp(repo.git({"remote", "get-url", "origin"})); }

TEST_F(RemoteSchemeCommands, GetShowsBothFormsWithoutCredentials) {
    struct Case {
        std::string origin;
        std::string current_url;
        std::string scheme;
        Json ssh_url;
        Json https_url;
    } cases[] = {
        {"https://alice:s3cret@gitlab.test/team/app", "https://gitlab.test/team/app", "https",
         "git@gitlab.test:team/app.git", "https://gitlab.test/team/app"},
        {"git@github.com:team/app.git", "git@github.com:team/app.git", "ssh", "git@github.com:team/app.git",
         "https://github.com/team/app.git"},
        {"git@gitlab.test:group/sub/app.git.git", "git@gitlab.test:group/sub/app.git.git", "ssh",
         "git@gitlab.test:group/sub/app.git.git", "https://gitlab.test/group/sub/app.git"},
        {"ssh://git@gitlab.test:2222/group/sub/app.git", "ssh://git@gitlab.test:2222/group/sub/app.git", "ssh",
         "ssh://git@gitlab.test:2222/group/sub/app.git", "https://gitlab.test:2222/group/sub/app.git"},
        {"https://gitlab.test:8443/group/sub/app.git.git", "https://gitlab.test:8443/group/sub/app.git.git", "https",
         "git@gitlab.test:group/sub/app.git", "https://gitlab.test:8443/group/sub/app.git.git"},
        // Only "ssh://git@" has an HTTPS form; the password of another scheme is never shown.
        {"ssh://deploy:pw@gitlab.test/team/app.git", "ssh://deploy@gitlab.test/team/app.git", "ssh",
         "ssh://deploy@gitlab.test/team/app.git", nullptr},
        {"HTTPS://gitlab.test/team/app.git", "HTTPS://gitlab.test/team/app.git", "unknown",
         "git@gitlab.test:team/app.git", nullptr},
        // The user information goes whatever the letter case of the scheme: a token as user name.
        {"HTTPS://ghp_T0KEN@gitlab.test/team/app.git", "HTTPS://gitlab.test/team/app.git", "unknown",
         "git@gitlab.test:team/app.git", nullptr},
        {"/srv/git/app.git", "/srv/git/app.git", "unknown", nullptr, nullptr},
        {"file:///srv/git/app.git", "file:///srv/git/app.git", "unknown", nullptr, nullptr},
    };
    GitRepo repo(base_ / "repo");
    repo.git({"remote", "add", "origin", "x"});
    for (const auto& c : cases) {
        repo.git({"remote", "set-url", "origin", c.origin});
        auto got = invoke("origin_url_scheme_get", Json{{"repoPath", repo.path().string() + "/"}});
        ASSERT_EQ(got.exit_code, 0) << c.origin << ": " << got.value;
        Json want{{"repo_path", repo.path().string() + "/"},
                  {"current_url", c.current_url},
                  {"current_scheme", c.scheme},
                  {"ssh_url", c.ssh_url},
                  {"https_url", c.https_url}};
        EXPECT_EQ(got.value, want) << c.origin;
    }
}

TEST_F(RemoteSchemeCommands, ReadErrors) {
    GitRepo none(base_ / "none");
    auto missing = invoke("origin_url_scheme_get", Json{{"repoPath", none.path().string()}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.value, "invalid argument: repo has no 'origin' remote");
    auto recommend = invoke("origin_url_scheme_recommend", Json{{"repoPath", none.path().string()}});
    EXPECT_EQ(recommend.value, "invalid argument: repo has no 'origin' remote");
    auto no_repo = invoke("origin_url_scheme_get", Json{{"repoPath", (base_ / "nothing").string()}});
    EXPECT_EQ(no_repo.exit_code, 1);
    EXPECT_EQ(invoke("origin_url_scheme_get", Json::object()).exit_code, 1);
}

TEST_F(RemoteSchemeCommands, RecommendFollowsAgentAndHelper) {
    const std::string key_reason =
        "ssh-agent has a key loaded and no git credential helper is configured. SSH avoids password prompts.";
    const std::string helper_reason =
        "Git credential helper is configured but no ssh-agent identity is loaded. HTTPS will be smoother.";
    const std::string both_reason =
        "Both SSH and HTTPS auth are ready. Stick with the current scheme unless you have a specific reason to change.";
    const std::string neither_reason =
        "Neither ssh-agent nor a credential helper are configured. Set one up before pushing.";
    struct Case {
        bool key;
        bool helper;
        std::string origin;
        Json want;
    } cases[] = {
        {true, false, "https://bob:tok@gitlab.test/team/app.git",
         {{"recommended", "ssh"}, {"current", "https"}, {"reason", key_reason},
          {"suggested_url", "git@gitlab.test:team/app.git"},
          {"alternatives", {{"ssh_url", "git@gitlab.test:team/app.git"}, {"https_url", "https://gitlab.test/team/app.git"}}}}},
        {true, false, "git@gitlab.test:team/app.git",
         {{"recommended", "ssh"}, {"current", "ssh"}, {"reason", key_reason}, {"suggested_url", nullptr},
          {"alternatives", {{"ssh_url", "git@gitlab.test:team/app.git"}, {"https_url", "https://gitlab.test/team/app.git"}}}}},
        // The suggestion keeps the path as it is; the alternative always ends in ".git".
        {false, true, "git@gitlab.test:team/app",
         {{"recommended", "https"}, {"current", "ssh"}, {"reason", helper_reason},
          {"suggested_url", "https://gitlab.test/team/app"},
          {"alternatives", {{"ssh_url", "git@gitlab.test:team/app"}, {"https_url", "https://gitlab.test/team/app.git"}}}}},
        // No rewrite exists: no suggestion rather than an empty one.
        {true, false, "/srv/git/app.git",
         {{"recommended", "ssh"}, {"current", "unknown"}, {"reason", key_reason}, {"suggested_url", nullptr},
          {"alternatives", {{"ssh_url", nullptr}, {"https_url", nullptr}}}}},
        {true, true, "ssh://git@gitlab.test:2222/team/app.git",
         {{"recommended", "ssh"}, {"current", "ssh"}, {"reason", both_reason}, {"suggested_url", nullptr},
          {"alternatives", {{"ssh_url", "ssh://git@gitlab.test:2222/team/app.git"},
                            {"https_url", "https://gitlab.test:2222/team/app.git"}}}}},
        {false, false, "https://gitlab.test/team/app.git",
         {{"recommended", "https"}, {"current", "https"}, {"reason", neither_reason}, {"suggested_url", nullptr},
          {"alternatives", {{"ssh_url", "git@gitlab.test:team/app.git"}, {"https_url", "https://gitlab.test/team/app.git"}}}}},
    };
    FakeAgentBin bin;
    GitRepo repo(base_ / "repo");
    repo.git({"remote", "add", "origin", "x"});
    for (const auto& c : cases) {
        bin.write("ssh-add", c.key ? "exit 0\n" : "echo 'The agent has no identities.'; exit 1\n");
        write_file(env_.home() / ".gitconfig", c.helper ? "[credential]\n\thelper = store\n" : "");
        repo.git({"remote", "set-url", "origin", c.origin});
        auto got = invoke("origin_url_scheme_recommend", Json{{"repoPath", repo.path().string()}});
        ASSERT_EQ(got.exit_code, 0) << c.origin << ": " << got.value;
        EXPECT_EQ(got.value, c.want) << c.origin;
    }

    // The plain recommendation takes the URL as given: a leading blank makes it "unknown".
    bin.write("ssh-add", "exit 0\n");
    write_file(env_.home() / ".gitconfig", "");
    auto plain = invoke("multiforge_remote_scheme_recommend", Json{{"remoteUrl", " git@gitlab.test:a/b"}});
    EXPECT_EQ(plain.value, (Json{{"recommended", "ssh"}, {"current", "unknown"}, {"reason", key_reason},
                                 {"suggested_url", nullptr}}));
    auto https = invoke("multiforge_remote_scheme_recommend", Json{{"remoteUrl", "https://u:p@gitlab.test:8443/a/b"}});
    EXPECT_EQ(https.value["suggested_url"], "git@gitlab.test:a/b");
}

TEST_F(RemoteSchemeCommands, ApplyChangesOnlyTheOriginFetchUrl) {
    GitRepo repo(base_ / "repo");
    repo.git({"remote", "add", "origin", "https://alice:s3cret@gitlab.test/team/app.git"});
    repo.git({"remote", "set-url", "--push", "origin", "https://push.test/team/app.git"});
    repo.git({"remote", "add", "upstream", "https://gitlab.test/up/app.git"});

    struct Case {
        std::string new_url;
        Json want;
    } cases[] = {
        {"git@gitlab.test:team/app.git",
         {{"previous_url", "https://gitlab.test/team/app.git"}, {"new_url", "git@gitlab.test:team/app.git"}, {"scheme", "ssh"}}},
        {"https://carol:pw@gitlab.test:8443/group/sub/app.git",
         {{"previous_url", "git@gitlab.test:team/app.git"}, {"new_url", "https://gitlab.test:8443/group/sub/app.git"},
          {"scheme", "https"}}},
        {"ssh://git:pw@gitlab.test:2222/group/sub/app.git",
         {{"previous_url", "https://gitlab.test:8443/group/sub/app.git"},
          {"new_url", "ssh://git@gitlab.test:2222/group/sub/app.git"}, {"scheme", "ssh"}}},
    };
    for (const auto& c : cases) {
        auto got = invoke("origin_url_scheme_apply", Json{{"req", {{"repo_path", repo.path().string()}, {"new_url", c.new_url}}}});
        ASSERT_EQ(got.exit_code, 0) << c.new_url << ": " << got.value;
        EXPECT_EQ(got.value, c.want);
        EXPECT_EQ(origin_of(repo), c.new_url);  // stored exactly as given
    }
    EXPECT_EQ(chomp(repo.git({"remote", "get-url", "--push", "origin"})), "https://push.test/team/app.git");
    EXPECT_EQ(chomp(repo.git({"remote", "get-url", "upstream"})), "https://gitlab.test/up/app.git");

    // Refusals leave the URL as it was and run no git.
    const std::string before = origin_of(repo);
    struct Refusal {
        Json req;
        std::string error;
    } refusals[] = {
        {{{"repo_path", repo.path().string()}, {"new_url", "   "}}, "invalid argument: new_url is empty"},
        {{{"repo_path", repo.path().string()}, {"new_url", "-c"}}, "invalid argument: new_url must not start with '-'"},
        {{{"repo_path", repo.path().string()}, {"new_url", " --upload-pack=touch /tmp/x"}},
         "invalid argument: new_url must not start with '-'"},
        {{{"repo_path", repo.path().string()}}, "invalid args `req` for command `origin_url_scheme_apply`: missing field `new_url`"},
    };
    for (const auto& r : refusals) {
        auto got = invoke("origin_url_scheme_apply", Json{{"req", r.req}});
        EXPECT_EQ(got.exit_code, 1) << r.req;
        EXPECT_EQ(got.value, r.error) << r.req;
        EXPECT_EQ(origin_of(repo), before);
    }

    GitRepo none(base_ / "none");
    auto no_origin = invoke("origin_url_scheme_apply", Json{{"req", {{"repo_path", none.path().string()}, {"new_url", "git@h:a/b"}}}});
    EXPECT_EQ(no_origin.value, "invalid argument: repo has no 'origin' remote");
    EXPECT_TRUE(none.git_result({"remote", "get-url", "origin"}).exit_code != 0);
}

TEST_F(RemoteSchemeCommands, ApplyReportsGitsFailure) {
    GitRepo repo(base_ / "repo");
    repo.git({"remote", "add", "origin", "git@gitlab.test:team/app.git"});
    // A lock left by another git makes the config write fail.
    write_file(repo.path() / ".git" / "config.lock", "");
    auto got = invoke("origin_url_scheme_apply", Json{{"req", {{"repo_path", repo.path().string()}, {"new_url", "git@h:a/b.git"}}}});
    EXPECT_EQ(got.exit_code, 1);
    ASSERT_TRUE(got.value.is_string());
    EXPECT_EQ(got.value.get<std::string>().rfind("git remote set-url failed: ", 0), 0u) << got.value;
    fs::remove(repo.path() / ".git" / "config.lock");
    EXPECT_EQ(origin_of(repo), "git@gitlab.test:team/app.git");
}

}  // namespace
}  // namespace qm::test
