// The forge of a repository, read from its origin remote and the settings.
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/forge/repo_forge.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {
namespace fs = std::filesystem;
using test::error_of;

constexpr const char* kSettings =
    "roots = []\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\nauto_fetch = false\ntheme = \"dark\"\n"
    "gitlab_hosts = [\"gitlab.corp\", \"GITLAB.OTHER:8443\"]\n"
    "telemetry_installation_id = \"0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e\"\n"
    "[[forge_hosts]]\nhost = \"gitlab.corp\"\nkind = \"gitlab\"\nhas_token = true\n"
    "[[forge_hosts]]\nhost = \"git.self.host\"\nkind = \"gitea\"\nhas_token = true\n"
    "[[forge_hosts]]\nhost = \"gitlab.other:8443\"\nkind = \"gitlab\"\nhas_token = false\n";

class RepoForge : public ::testing::Test {
protected:
    void SetUp() override { test::write_file(env_.program_config_dir() / "config.toml", kSettings); }
    std::string repo_with_origin(const std::string& url) {
        test::GitRepo repo(dir_.path() / ("r" + std::to_string(++count_)));
        if (!url.empty()) repo.git({"remote", "add", "origin", url});
        return repo.path().string();
    }

    test::TempEnv env_;
    test::TempDir dir_{"qm-repo-forge"};
    int count_ = 0;
};

TEST_F(RepoForge, ForgeForRepoAnswersTheParsedOriginWhateverItsKind) {
    auto info = forge_for_repo_body(repo_with_origin("ssh://git@gitlab.other:2222/team/app.git"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, RemoteForgeKind::git_lab);  // listed in capitals with another port
    EXPECT_EQ(info->host, "gitlab.other:2222");
    EXPECT_EQ(forge_for_repo_body(repo_with_origin("https://git.self.host/a/b"))->kind, RemoteForgeKind::unknown);
    EXPECT_FALSE(forge_for_repo_body(repo_with_origin("/srv/plain/path.git")));
}

TEST_F(RepoForge, FailuresNameWhatIsMissing) {
    const std::string no_origin = repo_with_origin("");
    const std::string plain = repo_with_origin("/srv/plain/path.git");
    const std::string unknown = repo_with_origin("https://git.self.host/a/b.git");
    const std::string github = repo_with_origin("git@github.com:o/r.git");
    const std::string other_port = repo_with_origin("https://gitlab.corp:2222/g/p.git");
    const std::string no_token = repo_with_origin("https://gitlab.other:8443/g/p.git");
    test::GitRepo bad_url(dir_.path() / "bad-url");
    bad_url.git({"config", "remote.origin.url", "https://gitlab.corp/\xFF"});
    const std::string not_repo = (dir_.path() / "nothing").string();
    fs::create_directories(not_repo);

    struct Case {
        std::string repo, error;
    } cases[] = {
        {no_origin, "invalid argument: repo has no 'origin' remote"},
        {bad_url.path().string(), "invalid argument: origin remote has no URL"},
        {not_repo, "repo not found at " + not_repo},
        {plain, "invalid argument: could not detect forge from origin URL"},
        {unknown,
         "invalid argument: unknown forge host 'git.self.host'. Add it to Settings if it's a self-hosted GitLab."},
        {github, "invalid argument: no GitHub token configured. Set one in Settings."},
        // The token saved for gitlab.corp (port 443) is not handed to another port of the host.
        {other_port, "invalid argument: no GitLab token configured for host 'gitlab.corp:2222'. Set one in Settings."},
        {no_token, "invalid argument: no GitLab token configured for host 'gitlab.other:8443'. Set one in Settings."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of([&] { resolve_forge_for_repo(c.repo); }), c.error) << c.repo;
    EXPECT_EQ(error_of([&] { forge_for_repo_body(no_origin); }), "invalid argument: repo has no 'origin' remote");
    EXPECT_EQ(error_of([&] { forge_has_token_body(not_repo); }), "repo not found at " + not_repo);
}

TEST_F(RepoForge, HasTokenLooksAtTheSettingsOnly) {
    struct Case {
        std::string url;
        bool has;
    } cases[] = {
        {"git@gitlab.corp:g/p.git", true},             // has_token set, no keyring item needed
        {"https://GITLAB.corp:443/g/p", true},
        {"https://gitlab.corp:2222/g/p", false},       // another port
        {"https://git.self.host/g/p", false},          // a token, but the forge is unknown here
        {"https://gitlab.other:8443/g/p", false},      // listed without a token
        {"git@github.com:o/r.git", false},
        {"/srv/plain", false},
    };
    for (const auto& c : cases) EXPECT_EQ(forge_has_token_body(repo_with_origin(c.url)), c.has) << c.url;
}

}  // namespace
}  // namespace qm::forge
