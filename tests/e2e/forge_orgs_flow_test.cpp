// A forge account's organisations in the real program: a GitHub account on the (fake) forge
// lists its organisations, one organisation's repositories, and one of them is cloned through
// the clone form into the searched folder (git then has it, with its origin). A self-hosted
// server is asked what it runs before an account is added for it, and the repository's Forge
// tab says which scheme this machine is ready for, for an address typed there; its Releases tab
// lists and makes releases through the account.
#include "background.hpp"
#include "forge_window_fixture.hpp"
#include "git_repo.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

const std::string kToken = "ghp_e2eOrgsToken5521";

class ForgeOrgsFlow : public ForgeWindowTest {
protected:
    void SetUp() override {
        start_forge(kToken);
        if (HasFatalFailure()) return;
        // A self-hosted server next to the GitHub API, both on loopback.
        home_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"git.home.test"});
        home_->on("GET", "/api/v1/version", {200, R"({"version":"7.0.1+gitea-1.21.10"})", "application/json", {{"Server", "Forgejo"}}});
        env_.set("QVX_TEST_HOST_MAP", "api.github.com=127.0.0.1:" + std::to_string(github_->port()) +
                                          ",git.home.test=127.0.0.1:" + std::to_string(home_->port()));

        // The repository the forge lists is served from a bare repository on this machine.
        served_ = env_.root() / "served" / "tool.git";
        GitRepo work(env_.root() / "tool-work");
        work.commit_file("tool.txt", "tool\n", "Start tool");
        run_command({"git", "clone", "-q", "--bare", work.path().string(), served_.string()});

        github_->on("GET", "/user/orgs?per_page=100",
                    {200, R"([{"login":"acme","description":"Acme tools","public_repos":2},{"login":"side","description":null}])"});
        github_->on("GET", "/orgs/acme/repos?per_page=100&sort=updated",
                    {200, json::array({{{"full_name", "acme/tool"}, {"description", "The tool"}, {"private", true}, {"fork", false},
                                        {"archived", false}, {"default_branch", "main"}, {"stargazers_count", 4}, {"forks_count", 1},
                                        {"html_url", "https://github.com/acme/tool"}, {"clone_url", "file://" + served_.string()},
                                        {"ssh_url", "git@github.com:acme/tool.git"}, {"updated_at", "2026-12-10T09:00:00Z"}},
                                       {{"full_name", "acme/site"}, {"html_url", "https://github.com/acme/site"},
                                        {"clone_url", "https://github.com/acme/site.git"}, {"updated_at", "2026-11-01T09:00:00Z"}}})
                         .dump()});

        github_->on("GET", "/repos/acme/tool/releases?per_page=30",
                    {200, R"([{"id":31,"tag_name":"v0.9","name":"Preview","body":"First cut.","author":{"login":"bob"},
                              "draft":false,"prerelease":true,"published_at":"2026-12-01T09:00:00Z",
                              "html_url":"https://github.com/acme/tool/releases/tag/v0.9"}])"});
        github_->on("POST", "/repos/acme/tool/releases",
                    {201, R"({"id":32,"tag_name":"v1.0","name":"One","body":"","author":{"login":"ann"},"draft":false,
                              "prerelease":false,"published_at":"2026-12-19T09:00:00Z",
                              "html_url":"https://github.com/acme/tool/releases/tag/v1.0"})"});

        // The keyring's credential helper is configured and no agent holds a key: HTTPS is the
        // easier way on this machine.
        env_.set("SSH_AUTH_SOCK", std::nullopt);

        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        invoke_ok("multiforge_account_upsert",
                  {{"req", {{"account", {{"id", "ann"}, {"provider", "github"}, {"host", "github.com"}, {"username", "ann"}, {"label", "Ann"}}},
                            {"token", kToken}}}});
    }

    std::unique_ptr<FakeForge> home_;
    std::filesystem::path served_;
};

TEST_F(ForgeOrgsFlow, OrganisationsReposCloneAndScheme) {
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-accounts"));
    const std::string row = "li[aria-label=\"Ann on github.com\"]";
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "token stored"); }));

    // The account's organisations, then acme's repositories.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Organisations of Ann\"]"));
    ASSERT_TRUE(shows("section[aria-label=\"Organisations of Ann\"]", [](const std::string& t) {
        return has(t, "Acme tools") && has(t, "2 repositories") && has(t, "side");
    }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Repositories of acme\"]"));
    const std::string tool = "li[aria-label=\"Repository acme/tool\"]";
    ASSERT_TRUE(shows(tool, [](const std::string& t) { return has(t, "The tool") && has(t, "private"); }));
    EXPECT_TRUE(shows("li[aria-label=\"Repository acme/site\"]", [](const std::string& t) { return has(t, "acme/site"); }));
    screenshots_in_both_themes("forge-orgs");

    // Cloned through the clone form, which starts with the forge's address and the searched folder.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Clone acme/tool\"]"));
    ASSERT_TRUE(shows(".qm-dialog", [](const std::string& t) { return has(t, "Clone a repository"); }));
    EXPECT_EQ(wd_->execute("return document.querySelector('.qm-dialog input').value;"), "file://" + served_.string());
    ASSERT_TRUE(click_text(".qm-dialog button", "Clone"));
    const auto cloned = code_ / "tool";
    ASSERT_TRUE(shows("div[aria-label=\"Repositories of acme\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "Cloned into ~/code/tool"); }));
    EXPECT_EQ(run_command({"git", "-C", cloned.string(), "remote", "get-url", "origin"}).out, "file://" + served_.string() + "\n");
    EXPECT_EQ(read_file(cloned / "tool.txt"), "tool\n");

    // Both listings went out with the account's token, and nothing else reached the fake.
    std::vector<std::string> targets;
    for (const auto& r : github_->requests()) {
        targets.push_back(r.method + " " + r.target);
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken) << r.target;
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"GET /user/orgs?per_page=100", "GET /orgs/acme/repos?per_page=100&sort=updated"}));

    // A self-hosted server, asked before an account is added for it (without any token).
    const std::string form = "Add with a token";
    ASSERT_TRUE(set_by_label(form, "Forge", "gitea"));
    ASSERT_TRUE(set_by_label(form, "Host", "git.home.test"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Detect the server\"]"));
    EXPECT_TRUE(shows(".forge-detect [role=\"status\"]",
                      [](const std::string& t) { return t == "git.home.test runs Forgejo 7.0.1+gitea-1.21.10."; }));
    ASSERT_EQ(home_->requests().size(), 1u);
    EXPECT_EQ(home_->requests()[0].header("Authorization"), "");
    EXPECT_FALSE(has(read_file(env_.program_config_dir() / "multiforge.toml"), "git.home.test"));

    // The Forge tab of the clone: an SSH address is better reached over HTTPS on this machine.
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + cloned.string() + "\"]"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Forge"));
    ASSERT_TRUE(set_by_label("Check an address", "Another address", "git@github.com:acme/tool.git"));
    ASSERT_TRUE(click_text("form[aria-label=\"Check an address\"] button", "Check"));
    EXPECT_TRUE(shows("[aria-label=\"Recommended scheme\"]", [](const std::string& t) {
        return has(t, "HTTPS recommended.") && has(t, "Git credential helper is configured but no ssh-agent identity is loaded.") &&
               has(t, "https://github.com/acme/tool.git");
    }));
    screenshots_in_both_themes("forge-scheme-check");

    // Its Releases tab reaches the forge project through a chosen account, named as the forge
    // names it, and makes a release without files there.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Releases"));
    const std::string through = "Releases through an account";
    ASSERT_TRUE(set_by_label(through, "Repository on the forge", "acme/tool"));
    ASSERT_TRUE(click_text("form[aria-label=\"" + through + "\"] button", "List releases"));
    ASSERT_TRUE(shows("li[aria-label=\"Release v0.9 of acme/tool\"]", [](const std::string& t) {
        return has(t, "Preview") && has(t, "bob") && has(t, "pre-release") && has(t, "First cut.");
    }));
    ASSERT_TRUE(click_text("form[aria-label=\"" + through + "\"] button", "New release without files"));
    ASSERT_TRUE(set_by_label("New release without files", "Tag", "v1.0"));
    ASSERT_TRUE(set_by_label("New release without files", "Title (optional)", "One"));
    ASSERT_TRUE(click_text("form[aria-label=\"New release without files\"] button", "Create release"));
    EXPECT_TRUE(shows(".forge-section [role=\"status\"]", [](const std::string& t) {
        return has(t, "Release v1.0 was created: https://github.com/acme/tool/releases/tag/v1.0");
    }));
    std::vector<json> posted;
    for (const auto& r : github_->requests())
        if (r.method == "POST") posted.push_back(json::parse(r.body));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], json({{"tag_name", "v1.0"}, {"name", "One"}, {"draft", false}, {"prerelease", false}}));
}

}  // namespace
}  // namespace qm::test
