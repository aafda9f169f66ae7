// The repository's Assistant tab in the real program on a small laptop screen, with Ollama as the
// preferred provider (a fake service on this machine): the code is indexed by meaning with
// Refresh index and a hit opens the file in the Files tab at that line; a question is answered
// from the repository's lines, its chip opening the file there, then by the AI; and the tutor
// flags a force push.
#include "ollama_window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

using AssistantFlow = OllamaWindowTest;

// The chat requests the fake served (the window also asks it whether it runs).
std::size_t chats(FakeAiServer& ollama) {
    std::size_t n = 0;
    for (const auto& r : ollama.requests()) n += r.path.starts_with("/api/chat") ? 1 : 0;
    return n;
}

TEST_F(AssistantFlow, AMeaningHitOpensItsFileAtTheLine) {
    const fs::path alpha = code_ / "alpha";
    std::string filler;
    for (int i = 1; i <= 30; ++i) filler += "// unrelated line " + std::to_string(i) + "\n";
    write_file(alpha / "src/a.rs", filler + "// save the settings file\nfn save(path: &str) {\n    write(path, settings);\n}\n");
    write_file(alpha / "src/b.rs", "fn render_chart() {}\n");
    alpha_->git({"add", "-A"});
    alpha_->git({"commit", "-q", "-m", "sources"});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-assistant"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Meaning query\"]", "save settings file"));

    // Never indexed: the tab says what to do.
    ASSERT_TRUE(click_text("[aria-label=\"Search by meaning\"] button", "Search"));
    ASSERT_TRUE(shows("[aria-label=\"Search by meaning\"]", [](const std::string& t) { return has(t, "press Refresh index first"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Search by meaning\"] button", "Refresh index"));
    ASSERT_TRUE(shows("[aria-label=\"Search by meaning\"] [role=\"status\"]", [](const std::string& t) { return has(t, "Indexed 3 chunks"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Search by meaning\"] button", "Search"));
    ASSERT_TRUE(shows("ol[aria-label=\"Meaning hits\"] li", [](const std::string& t) { return has(t, "src/a.rs:26") && has(t, "save the settings file"); }));
    screenshots_in_both_themes("assistant-meaning-search");

    ASSERT_TRUE(click_text("ol[aria-label=\"Meaning hits\"] button", "src/a.rs:26"));
    EXPECT_TRUE(shows("[aria-label=\"File text\"] [aria-current=\"location\"]", [](const std::string& t) { return has(t, "26// unrelated line 26"); }));
    // No model was asked.
    EXPECT_EQ(chats(ollama_), 0u);
}

TEST_F(AssistantFlow, AskCitesLinesThenTheAiAnswersAndTheTutorFlagsAForcePush) {
    const fs::path alpha = code_ / "alpha";
    write_file(alpha / "src/a.rs", "fn main() {}\n\nfn check() {\n    verify_auth_token();\n}\n");
    alpha_->git({"add", "-A"});
    alpha_->git({"commit", "-q", "-m", "sources"});
    ollama_.set_default({200, R"({"message":{"content":"The token is verified in src/a.rs:4."}})"});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-assistant"));

    // The tutor first: it stays on this tab.
    ASSERT_TRUE(wd_->type("input[aria-label=\"Git command\"]", "git push --force"));
    ASSERT_TRUE(shows("[aria-label=\"Git tutor\"]", [](const std::string& t) { return has(t, "Sends your local commits"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Git tutor\"] button", "Explain"));
    EXPECT_TRUE(shows("[aria-label=\"Tutor verdict\"]", [](const std::string& t) {
        return has(t, "destructive") && has(t, "confirm step") && has(t, "force push");
    }));

    ASSERT_TRUE(wd_->type("[aria-label=\"Ask\"] input[aria-label=\"Question\"]", "auth token"));
    ASSERT_TRUE(click_text("[aria-label=\"Ask\"] button", "Ask"));
    ASSERT_TRUE(shows("[aria-label=\"Conversation\"]", [](const std::string& t) { return has(t, "I found 1 file:line reference(s)"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Ask\"] button", "Ask AI"));
    ASSERT_TRUE(shows("[aria-label=\"Conversation\"]", [](const std::string& t) {
        return has(t, "The token is verified in src/a.rs:4.") && has(t, "Answered by ollama");
    }));
    screenshots_in_both_themes("assistant-ask");
    EXPECT_EQ(chats(ollama_), 1u);

    // The chip of the AI's answer opens the cited line.
    ASSERT_TRUE(click_text("[aria-label=\"Conversation\"] li:last-child .as-chip", "src/a.rs:4"));
    EXPECT_TRUE(shows("[aria-label=\"File text\"] [aria-current=\"location\"]", [](const std::string& t) { return has(t, "verify_auth_token"); }));
}

}  // namespace
}  // namespace qm::test
