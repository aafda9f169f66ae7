// Forge accounts in the real program: a GitHub account added by token in Settings goes to a
// private desktop keyring and shows with its health; the Inbox lists what the (fake) forge
// answers for that account; the repository view switches alpha's origin to SSH (as git then
// reads it) and its Releases tab lists the releases of the project behind that origin, asked
// with the account's token.
#include "background.hpp"
#include "forge_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

const std::string kToken = "ghp_e2eForgeToken7731";

class ForgeFlow : public ForgeWindowTest {
protected:
    void SetUp() override {
        start_forge(kToken);
        if (HasFatalFailure()) return;

        github_->on("GET", "/issues?filter=all&state=open&per_page=50",
                    {200, R"([{"number":42,"title":"Crash when the list is empty","state":"open",
                              "html_url":"https://github.com/team/alpha/issues/42","user":{"login":"bob"},
                              "labels":[{"name":"bug"}],"repository":{"full_name":"team/alpha"},
                              "created_at":"2026-12-01T10:00:00Z","updated_at":"2026-12-02T10:00:00Z"}])"});
        github_->on("GET", "/repos/team/alpha/releases?per_page=50",
                    {200, R"([{"id":7001,"tag_name":"v1.4.0","name":"Spring","draft":false,"prerelease":false,
                              "html_url":"https://github.com/team/alpha/releases/tag/v1.4.0","created_at":"2026-11-30T09:00:00Z"},
                             {"id":7000,"tag_name":"v1.3.0-rc1","name":"","draft":false,"prerelease":true,
                              "html_url":"https://github.com/team/alpha/releases/tag/v1.3.0-rc1","created_at":"2026-11-01T09:00:00Z"}])"});
        github_->on("GET", "/repos/team/alpha",
                    {200, R"({"description":"Alpha app","homepage":"","topics":["cli"],"default_branch":"main",
                              "private":true,"archived":false})"});
        github_->on("PATCH", "/repos/team/alpha", {200, "{}"});
        github_->on("GET", "/repos/team/alpha/actions/runs?per_page=5",
                    {200, R"({"workflow_runs":[{"id":901,"status":"completed","conclusion":"failure","head_branch":"main",
                              "html_url":"https://github.com/team/alpha/actions/runs/901","updated_at":"2026-12-18T10:00:00Z"},
                             {"id":900,"status":"completed","conclusion":"success","head_branch":"topic",
                              "html_url":"https://github.com/team/alpha/actions/runs/900","updated_at":"2026-12-17T10:00:00Z"}]})"});
        github_->on("GET", "/repos/team/alpha/actions/runs/901/jobs?per_page=80",
                    {200, R"({"jobs":[{"id":77,"name":"unit tests","status":"completed","conclusion":"failure",
                              "html_url":"https://github.com/team/alpha/actions/runs/901/job/77"}]})"});

        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        alpha_->git({"remote", "add", "origin", "https://github.com/team/alpha.git"});
    }
};

TEST_F(ForgeFlow, AccountByTokenThenInboxAndReleases) {
    // Settings → Forge accounts: no account yet; add one with a token.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-accounts"));
    ASSERT_TRUE(shows("ul[aria-label=\"Forge accounts\"]", [](const std::string& t) { return has(t, "No accounts yet"); }));
    const std::string form = "Add with a token";
    ASSERT_TRUE(set_by_label(form, "Forge", "github"));
    ASSERT_TRUE(set_by_label(form, "Host", "github.com"));
    ASSERT_TRUE(set_by_label(form, "Username", "ann"));
    ASSERT_TRUE(set_by_label(form, "Label (optional)", "Ann at work"));
    ASSERT_TRUE(set_by_label(form, "Access token", kToken));
    ASSERT_TRUE(click_text("form[aria-label=\"Add with a token\"] button", "Add account"));

    const std::string row = "li[aria-label=\"Ann at work on github.com\"]";
    ASSERT_TRUE(shows(row, [](const std::string& t) { return has(t, "token stored") && has(t, "active") && has(t, "GitHub"); }));
    EXPECT_TRUE(shows(".settings-section", [](const std::string& t) { return has(t, "Added ann on github.com."); }));
    // The token went to the keyring: never into a file, never back onto the page.
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), kToken));
    EXPECT_FALSE(has(read_file(env_.program_config_dir() / "multiforge.toml"), kToken));
    EXPECT_TRUE(has(read_file(env_.program_config_dir() / "multiforge.toml"), "Ann at work"))
        << read_file(env_.program_config_dir() / "multiforge.toml");
    json health = invoke_ok("forge_account_list_with_health", json::object());
    ASSERT_EQ(health.size(), 1u) << health.dump();
    EXPECT_EQ(health[0]["token_present"], true);
    EXPECT_EQ(health[0]["is_active_for_host"], true);
    screenshots_in_both_themes("forge-accounts");

    // The Inbox asks the account's forge with its token and lists the issue.
    ASSERT_TRUE(wd_->click("#nav-inbox"));
    const std::string issue = "li[aria-label=\"team/alpha#42 Crash when the list is empty\"]";
    ASSERT_TRUE(shows(issue, [](const std::string& t) { return has(t, "bug") && has(t, "bob") && has(t, "GitHub · github.com"); }));
    screenshots_in_both_themes("forge-inbox");

    // alpha's origin is on the forge. Its Forge tab offers the SSH form of the address, and
    // switching sets the remote that git reads.
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Forge"));
    ASSERT_TRUE(shows(".forge-facts", [](const std::string& t) {
        return has(t, "https://github.com/team/alpha.git") && has(t, "git@github.com:team/alpha.git");
    }));
    ASSERT_TRUE(click_text(".forge-section button", "Use SSH"));
    ASSERT_TRUE(click_text(".qm-dialog button", "Use SSH"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"remote", "get-url", "origin"}) == "git@github.com:team/alpha.git\n"; }))
        << alpha_->git({"remote", "get-url", "origin"});
    EXPECT_TRUE(shows(".forge-section [role=\"status\"]", [](const std::string& t) { return has(t, "origin now uses SSH"); }));
    screenshots_in_both_themes("forge-origin");

    // The project's settings come from the forge; a changed description alone is sent back.
    ASSERT_TRUE(shows("form[aria-label=\"Project settings\"]", [](const std::string& t) { return has(t, "private"); }));
    ASSERT_TRUE(set_by_label("Project settings", "Description", "Alpha, from the window"));
    ASSERT_TRUE(click_text("form[aria-label=\"Project settings\"] button", "Save on the forge"));
    EXPECT_TRUE(shows("form[aria-label=\"Project settings\"]", [](const std::string& t) { return has(t, "Saved."); }));
    std::vector<std::string> patches;
    for (const auto& r : github_->requests())
        if (r.method == "PATCH") patches.push_back(r.target + " " + r.body);
    EXPECT_EQ(patches, std::vector<std::string>{"/repos/team/alpha {\"description\":\"Alpha, from the window\"}"});

    // Its Pipelines tab shows the runs of the branch checked out, and a run's jobs on demand.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Pipelines"));
    const std::string run = "li[aria-label=\"Run 901 on main\"]";
    ASSERT_TRUE(shows(run, [](const std::string& t) { return has(t, "failed") && has(t, "#901"); }));
    EXPECT_EQ(wd_->execute("return !!document.querySelector('li[aria-label=\"Run 900 on topic\"]');"), false);
    ASSERT_TRUE(click_text(run + " button", "Jobs"));
    EXPECT_TRUE(shows("ul[aria-label=\"Jobs of run 901\"]", [](const std::string& t) { return has(t, "unit tests") && has(t, "failed"); }));
    screenshots_in_both_themes("forge-pipelines");

    // Its Releases tab lists the project's releases, asked with the account's token.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Releases"));
    ASSERT_TRUE(shows("ul[aria-label=\"Releases of the project\"]", [](const std::string& t) {
        return has(t, "Spring") && has(t, "v1.4.0") && has(t, "v1.3.0-rc1") && has(t, "pre-release");
    }));
    screenshots_in_both_themes("forge-releases");

    // Every request carried the account's token, and nothing else reached the fake.
    EXPECT_TRUE(github_->foreign_tokens().empty());
    std::vector<std::string> targets;
    for (const auto& r : github_->requests()) {
        targets.push_back(r.method + " " + r.target);
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken) << r.target;
    }
    EXPECT_NE(std::find(targets.begin(), targets.end(), "GET /issues?filter=all&state=open&per_page=50"), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "GET /repos/team/alpha/releases?per_page=50"), targets.end());
}

// A build that passes again after a failure reaches the desktop: the program asks the forge for
// alpha's runs and tells a notification service on the session bus (a mock one, which logs
// what it is sent).
TEST_F(ForgeFlow, ABuildPassingAgainReachesTheDesktop) {
    const auto log = env_.root() / "notifications.log";
    BackgroundProcess daemon({"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon", "-l", log.string()},
                             env_.root() / "dbusmock.out");
    ASSERT_TRUE(wait_for([&] {
        return has(run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"})
                       .out,
                   "boolean true");
    })) << daemon.output();
    invoke_ok("multiforge_account_upsert",
              {{"req", {{"account", {{"id", "ann"}, {"provider", "github"}, {"host", "github.com"}, {"username", "ann"}, {"label", "Ann"}}},
                        {"token", kToken}}}});
    const std::string alpha = (code_ / "alpha").string();
    const json req = {{"req", {{"paths", json::array({alpha})}}}};

    // The first look only learns the state: run 901 failed on main, and nobody is told.
    json first = page_invoke("forge_pipelines_sync", req);
    ASSERT_EQ(first["ok"], true) << first.dump();
    github_->on("GET", "/repos/team/alpha/actions/runs?per_page=5",
                {200, R"({"workflow_runs":[{"id":902,"status":"completed","conclusion":"success","head_branch":"main",
                          "html_url":"https://github.com/team/alpha/actions/runs/902","updated_at":"2026-12-18T11:00:00Z"},
                         {"id":901,"status":"completed","conclusion":"failure","head_branch":"main",
                          "html_url":"https://github.com/team/alpha/actions/runs/901","updated_at":"2026-12-18T10:00:00Z"}]})"});
    json second = page_invoke("forge_pipelines_sync", req);
    ASSERT_EQ(second["ok"], true) << second.dump();

    EXPECT_TRUE(wait_for([&] { return has(read_file(log), "alpha build passed again on main"); })) << read_file(log);
    const std::string sent = read_file(log);
    EXPECT_TRUE(has(sent, "alpha #902 on main")) << sent;
    EXPECT_FALSE(has(sent, "build failed")) << sent;
    daemon.stop();
}

}  // namespace
}  // namespace qm::test
