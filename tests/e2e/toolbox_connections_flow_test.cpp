// Toolbox in the real program, against a stand-in Jira on 127.0.0.1 and a private keyring: the
// user enters Jira's project, site and token, sees the connection configured, lists the
// project's issues with their links; a refused token shows its status but neither the token nor
// the site; then a bash script is saved, run, and its output read.
#include <memory>

#include "fake_toolbox_services.hpp"
#include "private_keyring.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

class ToolboxConnectionsFlow : public KeyringWindowTest {
protected:
    void SetUp() override {
        services_ = std::make_unique<FakeToolboxServices>(env_);
        KeyringWindowTest::SetUp();
    }
    void TearDown() override {
        KeyringWindowTest::TearDown();
        services_.reset();
    }
    std::unique_ptr<FakeToolboxServices> services_;
};

TEST_F(ToolboxConnectionsFlow, JiraIsConfiguredItsIssuesListedThenAScriptRuns) {
    const std::string token = "e2e-jira-token-4711";
    const std::string site = services_->plain_url();
    services_->answer("127.0.0.1", {200, R"({"issues":[{"key":"ABC-1","fields":{"summary":"First issue","status":{"name":"To Do"}}}]})"});

    ASSERT_TRUE(wd_->click("#nav-toolbox"));
    ASSERT_TRUE(wd_->click("#toolbox-tab-connections"));
    const std::string form = "form[aria-label=\"Jira settings\"]";
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(1) input", "ABC"));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(2) input", site));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(3) input", token));
    ASSERT_TRUE(click_text(form + " button", "Save connection"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Saved the Jira connection."); }));
    EXPECT_TRUE(shows("#tb-provider-jira", [](const std::string& t) { return has(t, "configured") && !has(t, "not"); }));
    // The token went to the keyring, not into the page or a file.
    EXPECT_EQ(invoke_ok("service_connection_status", {{"provider", "jira"}})["configured"], true);
    EXPECT_EQ(wd_->execute("return document.querySelector(arguments[0]).value;",
                           json::array({form + " .qm-field:nth-child(3) input"})),
              "");

    const std::string items = "[aria-label=\"Jira work items\"]";
    ASSERT_TRUE(click_text(items + " button", "List work items"));
    ASSERT_TRUE(shows("ul[aria-label=\"Jira items\"]", [](const std::string& t) { return has(t, "ABC-1") && has(t, "First issue"); }));
    EXPECT_EQ(wd_->execute("return document.querySelector('ul[aria-label=\"Jira items\"] a').getAttribute('href');"),
              site + "/browse/ABC-1");
    ASSERT_FALSE(services_->requests().empty());
    EXPECT_EQ(services_->requests().back().header("Authorization"), "Bearer " + token);
    EXPECT_EQ(services_->requests().back().target, "/rest/api/3/search?jql=project%20%3D%20ABC&maxResults=25");
    screenshots_in_both_themes("toolbox-connections");

    // The service refuses the token: the status and its answer show, the token and site do not.
    services_->answer("127.0.0.1", {401, "nope", "text/plain"});
    ASSERT_TRUE(click_text(items + " button", "List work items"));
    ASSERT_TRUE(shows(items + " [role=\"alert\"]", [](const std::string& t) { return has(t, "returned 401 Unauthorized: nope"); }));
    const std::string error = wd_->execute("return document.querySelector(arguments[0]).textContent;",
                                           json::array({items + " [role=\"alert\"]"}))
                                  .get<std::string>();
    EXPECT_FALSE(has(error, token));
    EXPECT_FALSE(has(error, "127.0.0.1"));
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), token));

    // A bash script saved in the Automation section, run, and its output read.
    ASSERT_TRUE(wd_->click("#toolbox-tab-automation"));
    const std::string script = "form[aria-label=\"New script\"]";
    ASSERT_TRUE(wd_->type(script + " .qm-field input", "greet"));
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({script + " textarea", "echo hello from a script; echo to stderr >&2"})) == true);
    ASSERT_TRUE(click_text(script + " button", "Save script"));
    const std::string saved = "ul[aria-label=\"Saved scripts\"]";
    ASSERT_TRUE(shows(saved, [](const std::string& t) { return has(t, "greet") && has(t, "bash"); }));
    ASSERT_TRUE(click_text(saved + " button", "Run"));
    EXPECT_TRUE(shows("[aria-label=\"Output of greet\"]",
                      [](const std::string& t) { return t == "hello from a script\nto stderr\n"; }));
    screenshots_in_both_themes("toolbox-automation");
}

}  // namespace
}  // namespace qm::test
