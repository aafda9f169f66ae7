// AI help around history in the real program, with Ollama as the preferred provider (its local
// address pointed at a fake service): a new message proposed for a real commit and put on the
// branch's last commit, a changelog written for the commits between two tags, and the working
// tree's changes grouped into topics, one staged and committed with a suggested subject. Each is
// cross-checked against what git itself reports and what the service was sent.
#include "ollama_window_fixture.hpp"
#include "text.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class AiHistoryFlow : public OllamaWindowTest {
protected:
    // The value of the first form field matching the selector, or "" when there is none.
    std::string field(const std::string& css) {
        json v = wd_->execute("const e = document.querySelector(arguments[0]); return e ? e.value : null;", json::array({css}));
        return v.is_string() ? v.get<std::string>() : std::string();
    }

    // Puts a value into a text field the way typing does, so the page's state follows it (typed
    // keys would open the field's list of suggestions over the next field).
    void set_field(const std::string& css, const std::string& value) {
        wd_->execute(kSetValue, json::array({css, value}));
    }

    // Opens the history row's context menu with a right click.
    bool open_menu(const std::string& summary) {
        if (!wait_for([&] { return wd_->execute(kMarkByText, json::array({".qm-commit-row", summary})) == true; })) return false;
        wd_->execute(R"JS(
            const row = document.querySelector('[data-e2e="target"]');
            const r = row.getBoundingClientRect();
            row.dispatchEvent(new MouseEvent('contextmenu',
              { bubbles: true, cancelable: true, button: 2, clientX: r.left + 80, clientY: r.top + 10 }));)JS");
        return shows("[role=\"menu\"]", [](const std::string& t) { return has(t, "Reword with AI"); });
    }

};

TEST_F(AiHistoryFlow, ProposesANewMessageForARealCommitAndPutsItOnTheLastCommit) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->commit_file("second.txt", "the second note\n", "added stuff");
    const std::string before = trimmed(alpha_->git({"rev-parse", "HEAD"}));
    ollama_.set_default(
        {200, R"({"message":{"content":"{\"subject\":\"feat: add the second note\",\"body\":\"Keeps a second note beside the first.\"}"}})"});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(open_menu("added stuff"));
    ASSERT_TRUE(click_text("[role=\"menuitem\"]", "Reword with AI"));

    const std::string proposed = "[role=\"dialog\"] textarea";
    ASSERT_TRUE(wait_for([&] { return field(proposed) == "feat: add the second note\n\nKeeps a second note beside the first."; }))
        << field(proposed);
    EXPECT_TRUE(shows("[role=\"dialog\"] pre[aria-label=\"Current message\"]", [](const std::string& t) { return t == "added stuff"; }));
    // The model saw this commit: its message and its change.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "added stuff")) << sent;
    EXPECT_TRUE(has(sent, "+the second note")) << sent;
    EXPECT_TRUE(has(sent, "llama3")) << sent;
    screenshots_in_both_themes("ai-reword");

    // The last commit takes the message after a yes; nothing untracked goes into it.
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Replace the message"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Replace message"));
    EXPECT_TRUE(shows(".qm-history-note", [](const std::string& t) { return has(t, "has the new message now"); }));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "feat: add the second note\n"; }))
        << alpha_->git({"log", "-1", "--format=%B"});
    EXPECT_EQ(alpha_->git({"log", "-1", "--format=%b"}), "Keeps a second note beside the first.\n\n");
    EXPECT_NE(trimmed(alpha_->git({"rev-parse", "HEAD"})), before);
    EXPECT_EQ(alpha_->git({"show", "--name-only", "--format=", "HEAD"}), "second.txt\n");
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "?? notes.txt\n");
    // The history follows the new commit.
    EXPECT_TRUE(shows(".qm-commit-list", [](const std::string& t) { return has(t, "feat: add the second note"); }));
}

TEST_F(AiHistoryFlow, WritesAChangelogForTheCommitsBetweenTwoTagsAndFindsUnfinishedWork) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->git({"tag", "v0.1"});
    alpha_->commit_file("login.txt", "login\n", "Add a login form");
    alpha_->commit_file("login.txt", "login\nlogout\n", "Fix the logout link");
    alpha_->git({"tag", "v0.2"});
    alpha_->commit_file("later.txt", "later\n", "Work after the release");
    alpha_->write("src/app.js", "const debug = true; // TODO: remove before shipping\n");
    ASSERT_EQ(alpha_->git({"rev-list", "--count", "v0.1..v0.2"}), "2\n");
    ollama_.set_default({200, R"({"message":{"content":"## [v0.2]\n### Added\n- A login form\n### Fixed\n- The logout link"}})"});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-tags"));
    ASSERT_TRUE(click_text(".rf-toolbar button", "Changelog with AI"));
    const std::string from = "[role=\"dialog\"] input[placeholder=\"v1.0.0\"]";
    const std::string to = "[role=\"dialog\"] input[placeholder=\"HEAD\"]";
    ASSERT_TRUE(wait_for([&] { return field(to) == "HEAD"; }));
    set_field(from, "v0.1");
    set_field(to, "v0.2");
    ASSERT_EQ(field(from), "v0.1");
    ASSERT_EQ(field(to), "v0.2");
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Write changelog"));

    EXPECT_TRUE(wait_for([&] { return has(field("section[aria-label=\"Changelog\"] textarea"), "### Fixed\n- The logout link"); }))
        << field("section[aria-label=\"Changelog\"] textarea");
    EXPECT_TRUE(shows("section[aria-label=\"Changelog\"] p", [](const std::string& t) { return t == "2 commits in v0.1..v0.2"; }));
    // Exactly the commits of the range went to the model.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "Add a login form")) << sent;
    EXPECT_TRUE(has(sent, "Fix the logout link")) << sent;
    EXPECT_FALSE(has(sent, "Start alpha")) << sent;
    EXPECT_FALSE(has(sent, "Work after the release")) << sent;
    screenshots_in_both_themes("ai-changelog");

    // A range git cannot read is refused with git's words, and nothing is asked.
    set_field(from, "v9.9");
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Write changelog"));
    EXPECT_TRUE(shows("[role=\"dialog\"] .qm-error", [](const std::string& t) { return has(t, "could not resolve changelog range v9.9..v0.2"); }));
    EXPECT_EQ(ollama_.request_count(), 1u);

    // Before a release: the marker left in the working tree is listed where it stands.
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Close"));
    ASSERT_TRUE(click_text(".rf-release-blockers button", "Scan for unfinished work"));
    EXPECT_TRUE(shows("ul[aria-label=\"Markers\"]", [](const std::string& t) { return has(t, "src/app.js:1") && has(t, "remove before shipping"); }));
    screenshots_in_both_themes("ai-release-blockers");
}

TEST_F(AiHistoryFlow, GroupsTheChangesStagesOneTopicAndCommitsItWithASuggestedSubject) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->write("README.md", "alpha\nhow to build it\n");
    ollama_.queue({200, R"({"message":{"content":"{\"groups\":[{\"topic\":\"docs\",\"label\":\"Readme\",\"files\":[\"README.md\"],\"rationale\":\"Only the readme.\"},{\"topic\":\"notes\",\"label\":\"Notes\",\"files\":[\"notes.txt\",\"elsewhere.txt\"],\"rationale\":\"New notes.\"}]}"}})"});
    ollama_.queue({200, R"({"message":{"content":"docs: explain how to build alpha"}})"});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(click_text(".qm-ai-stage button", "Group changes with AI"));
    EXPECT_TRUE(shows("ol[aria-label=\"Proposed topics\"]", [](const std::string& t) { return has(t, "Readme") && has(t, "Notes"); }));
    // A path the model made up is not offered for staging.
    EXPECT_TRUE(shows("ul[aria-label=\"Files of Notes\"]", [](const std::string& t) { return t == "notes.txt"; }));
    EXPECT_TRUE(has(ollama_.requests().at(0).body, "how to build it")) << ollama_.requests().at(0).body;
    screenshots_in_both_themes("ai-smart-stage");

    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage Readme\"]"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"diff", "--cached", "--name-only"}) == "README.md\n"; }))
        << alpha_->git({"status", "--porcelain"});
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "M  README.md\n?? notes.txt\n");
    ASSERT_TRUE(shows(".qm-commit-box button.qm-btn-primary", [](const std::string& t) { return t == "Commit 1 file"; }));

    // A subject for the staged topic, taken with Tab in the message box.
    ASSERT_TRUE(click_text(".qm-ai-inline button", "Suggest subject"));
    ASSERT_TRUE(shows(".qm-ai-inline-text", [](const std::string& t) { return t == "docs: explain how to build alpha"; }));
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "how to build it")) << sent;
    EXPECT_FALSE(has(sent, "written outside")) << sent;  // the untracked file is not staged
    screenshots_in_both_themes("ai-inline-subject");
    const std::string box = "textarea[aria-label=\"Commit message\"]";
    ASSERT_TRUE(wd_->type(box, "\xEE\x80\x84"));  // Tab
    EXPECT_TRUE(wait_for([&] { return field(box) == "docs: explain how to build alpha"; })) << field(box);

    ASSERT_TRUE(wd_->click(".qm-commit-box button.qm-btn-primary"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "docs: explain how to build alpha\n"; }))
        << alpha_->git({"log", "-1", "--format=%B"});
    EXPECT_EQ(alpha_->git({"show", "--name-only", "--format=", "HEAD"}), "README.md\n");
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "?? notes.txt\n");
}

}  // namespace
}  // namespace qm::test
