// The team integrations in the real program: a GitHub tracker connected in Settings →
// Integrations with a token that goes to a private desktop keyring, its issues listed (pull
// requests left out), alpha's last commit linked to an issue from the history's context menu,
// and a Slack message sent through a stored incoming webhook; then the vault locked by its idle
// time, said so in the tracker's view and unlocked there. GitHub's API and Slack's webhook host
// are fakes that log what they were sent.
#include <filesystem>
#include <thread>

#include "forge_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

const std::string kToken = "ghp_e2eTrackerToken4417";
const std::string kHookPath = "/services/T0E2E/B0E2E/e2eHookSecret93";

// Five elements of GitHub's issue list: three issues and two pull requests.
const char* kIssues = R"([
  {"id":1012,"number":12,"title":"Search loses the cursor","state":"open","html_url":"https://github.com/acme/web/issues/12",
   "assignee":{"login":"ann"},"labels":[{"name":"bug"}],"updated_at":"2026-12-20T10:00:00Z"},
  {"id":1013,"number":13,"title":"Faster start","state":"open","html_url":"https://github.com/acme/web/pull/13",
   "pull_request":{"url":"https://api.github.com/repos/acme/web/pulls/13"}},
  {"id":1014,"number":14,"title":"Dark theme for the list","state":"open","html_url":"https://github.com/acme/web/issues/14",
   "labels":[{"name":"ui"}]},
  {"id":1015,"number":15,"title":"Bump the parser","state":"open","html_url":"https://github.com/acme/web/pull/15",
   "pull_request":{}},
  {"id":1016,"number":16,"title":"Export as CSV","state":"open","html_url":"https://github.com/acme/web/issues/16"}
])";

class IntegrationsFlow : public ForgeWindowTest {
protected:
    void SetUp() override {
        start_forge(kToken);
        if (HasFatalFailure()) return;
        hooks_ = std::make_unique<FakeForge>(ca_, std::vector<std::string>{"hooks.slack.com"});
        env_.set("QVX_TEST_HOST_MAP", "api.github.com=127.0.0.1:" + std::to_string(github_->port()) +
                                          ",hooks.slack.com=127.0.0.1:" + std::to_string(hooks_->port()));
        github_->on("GET", "/repos/acme/web/issues?per_page=50", {200, kIssues});
        github_->on("POST", "/repos/acme/web/issues/12/comments",
                    {201, R"({"id":5551,"html_url":"https://github.com/acme/web/issues/12#issuecomment-5551"})"});
        hooks_->on("POST", kHookPath, {200, "ok", "text/plain"});
        WindowTest::SetUp();
    }

    // Every file under HOME that holds the text, as paths relative to HOME.
    std::vector<std::string> files_holding(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env_.home())) {
            if (entry.is_regular_file() && has(read_file(entry.path()), text))
                found.push_back(std::filesystem::relative(entry.path(), env_.home()).string());
        }
        return found;
    }

    std::unique_ptr<FakeForge> hooks_;
};

TEST_F(IntegrationsFlow, ConnectGithubListIssuesLinkACommitThenPostToSlack) {
    // Settings → Integrations → Issue trackers: GitHub is not configured; connect acme/web.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-integrations"));
    ASSERT_TRUE(wd_->click("#integrations-tab-trackers"));
    const std::string form = "GitHub settings";
    ASSERT_TRUE(shows("form[aria-label=\"GitHub settings\"] h3", [](const std::string& t) { return has(t, "not configured"); }));
    ASSERT_TRUE(set_by_label(form, "Repository (owner/repo)", "acme/web"));
    ASSERT_TRUE(set_by_label(form, "Access token", kToken));
    ASSERT_TRUE(click_text("form[aria-label=\"GitHub settings\"] button", "Save"));
    ASSERT_TRUE(shows("form[aria-label=\"GitHub settings\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "Saved the GitHub settings."); }));
    EXPECT_TRUE(shows("#int-tracker-github-issues", [](const std::string& t) { return has(t, "configured") && !has(t, "not"); }));

    // List issues: the three issues, not the two pull requests.
    ASSERT_TRUE(click_text("form[aria-label=\"GitHub issue filters\"] button", "List issues"));
    ASSERT_TRUE(shows("[aria-label=\"GitHub issues\"] [role=\"status\"]", [](const std::string& t) { return has(t, "3 issues"); }));
    const json titles = texts("ul[aria-label=\"GitHub issue list\"] > li");
    ASSERT_EQ(titles.size(), 3u) << titles.dump();
    EXPECT_TRUE(has(titles[0].get<std::string>(), "Search loses the cursor")) << titles.dump();
    EXPECT_TRUE(has(titles[0].get<std::string>(), "ann")) << titles.dump();
    EXPECT_TRUE(has(titles[2].get<std::string>(), "Export as CSV")) << titles.dump();
    screenshots_in_both_themes("integrations-trackers");
    // At 1024×700 every issue's Comment button is still inside the window.
    resize_window(1024, 700);
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
            const buttons = [...document.querySelectorAll('ul[aria-label="GitHub issue list"] button')];
            return buttons.length === 3 && buttons.every((b) => b.getBoundingClientRect().right <= window.innerWidth);)JS") == true;
    }));
    screenshot("integrations-trackers-small-dark.png");

    // The history's context menu links alpha's last commit to #12 with a note.
    const std::string alpha = (code_ / "alpha").string();
    std::string head = alpha_->git({"rev-parse", "HEAD"});
    while (!head.empty() && head.back() == '\n') head.pop_back();
    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kMarkByText, json::array({".qm-commit-row", "Start alpha"})) == true; }));
    wd_->execute(R"JS(
        const row = document.querySelector('[data-e2e="target"]');
        const r = row.getBoundingClientRect();
        row.dispatchEvent(new MouseEvent('contextmenu',
          { bubbles: true, cancelable: true, button: 2, clientX: r.left + 80, clientY: r.top + 10 }));)JS");
    ASSERT_TRUE(click_text("[role=\"menuitem\"]", "Link to issue…"));
    ASSERT_TRUE(set_by_label("Link to issue", "Issue", "#12"));
    ASSERT_TRUE(set_by_label("Link to issue", "Note", "Fixes the cursor jump."));
    screenshot("integrations-link-issue-dark.png");
    ASSERT_TRUE(click_text("[role=\"dialog\"] button[type=\"submit\"]", "Link"));
    EXPECT_TRUE(shows(".qm-history-note", [](const std::string& t) { return has(t, "to #12 on GitHub") && has(t, "Open the comment"); }));

    std::vector<std::string> comments;
    for (const auto& r : github_->requests()) {
        if (r.method != "POST") continue;
        comments.push_back(r.target + " " + r.body);
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken);
        EXPECT_EQ(r.header("User-Agent"), "quillmoor/integrations");
    }
    const json sent = {{"body", "Linked from commit `" + head + "`.\n\nFixes the cursor jump."}};
    EXPECT_EQ(comments, std::vector<std::string>{"/repos/acme/web/issues/12/comments " + sent.dump()});
    EXPECT_TRUE(github_->foreign_tokens().empty());

    // The token lives in the keyring alone: in no file under HOME, never back on the page.
    EXPECT_EQ(files_holding(kToken), std::vector<std::string>{});
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), kToken));

    // Chat: store an incoming webhook and send "hi" through it.
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-integrations"));
    ASSERT_TRUE(wd_->click("#integrations-tab-chat"));
    ASSERT_TRUE(set_by_label("Incoming webhook", "Webhook address", "https://hooks.slack.com" + kHookPath));
    ASSERT_TRUE(click_text("form[aria-label=\"Incoming webhook\"] button", "Store"));
    ASSERT_TRUE(shows("form[aria-label=\"Incoming webhook\"] h3", [](const std::string& t) { return has(t, "stored") && !has(t, "not"); }));
    ASSERT_TRUE(set_by_label("Send a Slack message", "Message", "hi"));
    ASSERT_TRUE(click_text("form[aria-label=\"Send a Slack message\"] button", "Send"));
    EXPECT_TRUE(shows("form[aria-label=\"Send a Slack message\"] [role=\"status\"]", [](const std::string& t) { return has(t, "Sent"); }));
    screenshots_in_both_themes("integrations-chat");

    std::vector<std::string> posts;
    for (const auto& r : hooks_->requests()) posts.push_back(r.method + " " + r.target + " " + r.body);
    EXPECT_EQ(posts, std::vector<std::string>{"POST " + kHookPath + " {\"text\":\"hi\"}"});
    EXPECT_EQ(files_holding("e2eHookSecret93"), std::vector<std::string>{});
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), "e2eHookSecret93"));
}

// The idle lock set to one minute: a list after a minute without vault use finds the vault locked,
// the view says "locked" (not "not configured") and offers to enter the token again, which
// unlocks it; the tracker then answers as before. At 1024×700 too.
TEST_F(IntegrationsFlow, AnIdleLockedVaultIsUnlockedFromTheTrackerView) {
    ASSERT_TRUE(page_invoke("idle_lock_set", {{"minutes", 1}})["ok"].get<bool>());
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-integrations"));
    ASSERT_TRUE(wd_->click("#integrations-tab-trackers"));
    const std::string form = "GitHub settings";
    ASSERT_TRUE(set_by_label(form, "Repository (owner/repo)", "acme/web"));
    ASSERT_TRUE(set_by_label(form, "Access token", kToken));
    ASSERT_TRUE(click_text("form[aria-label=\"GitHub settings\"] button", "Save"));
    ASSERT_TRUE(shows("form[aria-label=\"GitHub settings\"] [role=\"status\"]",
                      [](const std::string& t) { return has(t, "Saved the GitHub settings."); }));
    const std::string list_button = "form[aria-label=\"GitHub issue filters\"] button";
    const std::string count = "[aria-label=\"GitHub issues\"] [role=\"status\"]";
    ASSERT_TRUE(click_text(list_button, "List issues"));
    ASSERT_TRUE(shows(count, [](const std::string& t) { return has(t, "3 issues"); }));

    // A whole minute without any read or write of the vault.
    std::this_thread::sleep_for(61s);
    ASSERT_TRUE(click_text(list_button, "List issues"));
    EXPECT_TRUE(shows("[aria-label=\"GitHub issues\"] [role=\"alert\"]", [](const std::string& t) { return t == "vault is locked"; }));
    const std::string notice = "[aria-label=\"Vault locked\"]";
    ASSERT_TRUE(shows(notice, [](const std::string& t) { return has(t, "The vault locked itself after 1 minute without use"); }));
    EXPECT_TRUE(shows("#int-tracker-github-issues", [](const std::string& t) { return has(t, "locked") && !has(t, "configured"); }));
    EXPECT_TRUE(shows("form[aria-label=\"GitHub settings\"] h3", [](const std::string& t) { return has(t, "locked"); }));
    screenshot("integrations-vault-locked-dark.png");
    resize_window(1024, 700);
    // The notice's field and its Unlock button stay inside the narrow window.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
            const parts = [...document.querySelectorAll('[aria-label="Vault locked"] input, [aria-label="Vault locked"] button')];
            return parts.length === 2 && parts.every((e) => e.getBoundingClientRect().right <= window.innerWidth);)JS") == true;
    }));
    screenshot("integrations-vault-locked-small-dark.png");

    ASSERT_TRUE(set_by_label("Unlock the vault", "Access token", kToken));
    ASSERT_TRUE(click_text(notice + " button", "Unlock"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector(arguments[0]);", json::array({notice})) == true; }));
    EXPECT_TRUE(shows("#int-tracker-github-issues", [](const std::string& t) { return has(t, "configured") && !has(t, "locked"); }));
    // The settings the locked vault would not give are read again.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
            const box = [...document.querySelectorAll('form[aria-label="GitHub settings"] label.qm-field-inner')]
              .find((l) => l.querySelector('.qm-field-label')?.textContent === 'Repository (owner/repo)');
            return box?.querySelector('input')?.value ?? null;)JS") == "acme/web";
    }));
    ASSERT_TRUE(click_text(list_button, "List issues"));
    EXPECT_TRUE(shows(count, [](const std::string& t) { return has(t, "3 issues"); }));
    EXPECT_FALSE(has(wd_->execute("return document.body.innerHTML;").get<std::string>(), kToken));
}

}  // namespace
}  // namespace qm::test
