// The forge tools in the real program: alpha's origin is on a (fake) GitHub where one account
// with a token in a private desktop keyring is signed in. Its Forge tools tab shows the API
// allowance the forge reports and stars the project with the account's token; Settings →
// Network stores a proxy whose password never comes back onto the page.
#include <sys/stat.h>

#include "forge_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kToken = "ghp_e2eToolsToken4410";
const std::string kProxyPassword = "pr0xyS3cret";

class ForgeToolsFlow : public ForgeWindowTest {
protected:
    void SetUp() override {
        start_forge(kToken);
        if (HasFatalFailure()) return;

        json resources = json::object();
        for (const char* c : {"core", "search", "graphql"})
            resources[c] = {{"limit", 5000}, {"remaining", std::string(c) == "search" ? 3 : 4990}, {"used", 10}, {"reset", 1798761600}};
        github_->on("GET", "/rate_limit", {200, json{{"resources", resources}}.dump()});
        github_->on("PUT", "/user/starred/team/alpha", {204, ""});

        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        alpha_->git({"remote", "add", "origin", "https://github.com/team/alpha.git"});
        invoke_ok("multiforge_account_upsert",
                  {{"req",
                    {{"account",
                      {{"id", "gh-ann"}, {"provider", "github"}, {"host", "github.com"}, {"username", "ann"},
                       {"label", "Ann"}, {"note", nullptr}, {"expires_at", nullptr}, {"oauth", false}}},
                     {"token", kToken}}}});
    }
};

TEST_F(ForgeToolsFlow, RateLimitsStarAndProxy) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Forge tools"));

    // The account on alpha's forge and the project behind its origin are chosen already; the
    // allowance comes first, the nearly spent one marked.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('form[aria-label=\"Forge tools target\"] input')?.value ?? null;") == "team/alpha";
    }));
    ASSERT_TRUE(shows("table[aria-label=\"Allowance per account\"]", [](const std::string& t) {
        return has(t, "core") && has(t, "4990 / 5000") && has(t, "search") && has(t, "3 / 5000") && has(t, "Ann");
    }));
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('table[aria-label=\"Allowance per account\"] .qm-badge').length;"), 1);
    screenshots_in_both_themes("forge-tools-limits");

    // Starring sends one PUT for the project with the account's token.
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Watch & star"));
    ASSERT_TRUE(click_text("section[aria-label=\"Watch and star\"] button", "Star"));
    ASSERT_TRUE(shows("section[aria-label=\"Watch and star\"] [role=\"status\"]", [](const std::string& t) { return t == "Starred team/alpha."; }));
    std::vector<std::string> targets;
    for (const auto& r : github_->requests()) {
        targets.push_back(r.method + " " + r.target);
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken) << r.target;
    }
    EXPECT_NE(std::find(targets.begin(), targets.end(), "PUT /user/starred/team/alpha"), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "GET /rate_limit"), targets.end());
    screenshots_in_both_themes("forge-tools-star");

    ASSERT_TRUE(click_text("[role=\"tab\"]", "GraphQL"));
    ASSERT_TRUE(shows("section[aria-label=\"GraphQL console\"]", [](const std::string& t) { return has(t, "None saved yet."); }));
    screenshots_in_both_themes("forge-tools-graphql");

    // Settings → Network: a proxy with a sign-in is stored, privately, and its password is never
    // put back on the page.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-network"));
    ASSERT_TRUE(shows("ul[aria-label=\"Trusted hosts\"]", [](const std::string& t) { return has(t, "No trusted hosts."); }));
    ASSERT_TRUE(set_by_label("Proxy", "HTTPS proxy address", "http://proxy.corp.test:3128"));
    ASSERT_TRUE(set_by_label("Proxy", "HTTPS proxy user", "ann"));
    ASSERT_TRUE(set_by_label("Proxy", "HTTPS proxy password", kProxyPassword));
    ASSERT_TRUE(set_by_label("Proxy", "No proxy for", "localhost,127.0.0.1"));
    ASSERT_TRUE(click_text("form[aria-label=\"Proxy\"] button", "Save proxy"));
    ASSERT_TRUE(shows("form[aria-label=\"Proxy\"] [role=\"status\"]", [](const std::string& t) { return has(t, "Saved."); }));

    // The password is in the credential store; the file and every answer name the user only.
    const fs::path store = env_.program_config_dir() / "forge-tools.toml";
    const std::string saved = read_file(store);
    EXPECT_TRUE(has(saved, "http://ann@proxy.corp.test:3128")) << saved;
    EXPECT_FALSE(has(saved, kProxyPassword)) << saved;
    EXPECT_TRUE(has(saved, "localhost,127.0.0.1")) << saved;
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(invoke_ok("forge_proxy_get", json::object())["https_proxy"], "http://ann@proxy.corp.test:3128");
    EXPECT_EQ(wd_->execute("return document.querySelector('form[aria-label=\"Proxy\"] input[type=password]').value;"), "");
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), kProxyPassword));
    EXPECT_TRUE(shows("form[aria-label=\"Proxy\"]",
                      [](const std::string& t) { return has(t, "Leave empty to keep the password stored for this user."); }));
    screenshots_in_both_themes("settings-network");
}

}  // namespace
}  // namespace qm::test
