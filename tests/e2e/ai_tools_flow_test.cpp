// The AI tools beyond the commit box in the real program, with Ollama as the preferred provider
// (its local address pointed at a fake service): a file reviewed from its history panel; the
// weekly summary of alpha, beta and gamma, first written by the model, then, with the model
// failing, the local summary with a note that says why; and a pasted failure read against the
// recent commits, locally and then by the model; and a question about one repository answered
// with the lines it cites.
#include "ollama_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

using AiToolsFlow = OllamaWindowTest;

TEST_F(AiToolsFlow, ReviewsARealFileFromItsHistoryPanel) {
    alpha_->commit_file("src/greet.py", "def greet():\n    return 'HELLO'\n", "Add the greeting");
    const std::string before = alpha_->git({"status", "--porcelain"});
    ollama_.set_default({200, R"({"message":{"content":"```json\n{\"comments\":[{\"severity\":\"high\",\"line\":2,\"message\":\"The greeting is shouted.\",\"suggestion\":\"Return 'hello'.\"}],\"summary\":\"One finding.\"}\n```"}})"});

    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(click_text(".qm-commit-row", "Add the greeting"));
    ASSERT_TRUE(click_text(".qm-commit-file button", "History"));
    ASSERT_TRUE(click_text(".qm-file-tools-head button", "AI tools"));
    ASSERT_TRUE(click_text(".qm-ai-file button", "Review the file"));
    EXPECT_TRUE(shows(".qm-ai-file-result ul[aria-label=\"Findings\"]", [](const std::string& t) {
        return has(t, "high") && has(t, "line 2") && has(t, "The greeting is shouted.") && has(t, "Return 'hello'.");
    }));
    EXPECT_TRUE(shows(".qm-ai-file-result .qm-ai-assist-by", [](const std::string& t) { return has(t, "By ollama · llama3"); }));

    // The model was shown the file as it stands in the working tree.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "src/greet.py")) << sent;
    EXPECT_TRUE(has(sent, "return 'HELLO'")) << sent;
    EXPECT_TRUE(has(sent, "llama3")) << sent;
    screenshots_in_both_themes("ai-file-review");
    // A review only reads.
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), before);
}

TEST_F(AiToolsFlow, SummarizesTheWeekAcrossRepositoriesAndSaysWhenTheModelFailed) {
    ollama_.set_default({200, R"({"message":{"content":"A quiet start: three repositories began this week."}})"});
    ASSERT_TRUE(click_text(".repos-actions button", "Weekly summary"));
    ASSERT_TRUE(click_text(".weekly button", "Write the summary"));
    EXPECT_TRUE(shows(".weekly-counts", [](const std::string& t) { return t == "3 commits in 3 repositories: alpha, beta, gamma"; }));
    EXPECT_TRUE(shows(".weekly-text", [](const std::string& t) { return t == "A quiet start: three repositories began this week."; }));
    // The model wrote from the commits of every repository.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    for (const char* subject : {"Start alpha", "Start beta", "Start gamma"}) EXPECT_TRUE(has(sent, subject)) << sent;
    screenshots_in_both_themes("ai-weekly");

    ollama_.set_default({500, R"({"error":"model 'llama3' not found"})"});
    ASSERT_TRUE(click_text(".weekly button", "Write it again"));
    EXPECT_TRUE(shows(".weekly-note", [](const std::string& t) { return has(t, "AI summary failed") && has(t, "model 'llama3' not found"); }));
    // The local summary stands in: it lists the commits themselves.
    EXPECT_TRUE(shows(".weekly-text", [](const std::string& t) { return has(t, "Start alpha") && has(t, "Start gamma"); }));
    screenshot("ai-weekly-failed-dark.png");
}


TEST_F(AiToolsFlow, ReadsAPastedFailureLocallyThenWithTheModel) {
    alpha_->commit_file("src/parse.py", "def parse(s):\n    return s.split()[0]\n", "Parse the first word");
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(click_text(".qm-repo-state button", "What broke?"));
    ASSERT_TRUE(wd_->type("textarea.qm-what-broke-paste", "src/parse.py:2: IndexError: list index out of range"));
    ASSERT_TRUE(click_text(".qm-what-broke-actions button", "Analyse"));
    EXPECT_TRUE(shows(".qm-what-broke-report ul[aria-label=\"Files the output names\"]", [](const std::string& t) {
        return has(t, "src/parse.py:2") && has(t, "return s.split()[0]");
    }));
    EXPECT_TRUE(shows(".qm-what-broke-report ul[aria-label=\"Commits to look at\"]",
                      [](const std::string& t) { return has(t, "Parse the first word"); }));
    // The local pass sends nothing anywhere.
    EXPECT_EQ(ollama_.request_count(), 0u);

    ollama_.set_default({200, R"({"message":{"content":"The split list is empty for blank input.\n- git log -p -- src/parse.py"}})"});
    ASSERT_TRUE(click_text(".qm-what-broke-actions button", "Ask the AI too"));
    EXPECT_TRUE(shows(".qm-what-broke-text", [](const std::string& t) { return has(t, "The split list is empty for blank input."); }));
    EXPECT_TRUE(shows(".qm-what-broke-report ul[aria-label=\"Commands to look further\"]",
                      [](const std::string& t) { return has(t, "git log -p -- src/parse.py"); }));
    ASSERT_EQ(ollama_.request_count(), 1u);
    EXPECT_TRUE(has(ollama_.last().body, "IndexError")) << ollama_.last().body;
    screenshots_in_both_themes("ai-what-broke");
}


TEST_F(AiToolsFlow, AnswersAQuestionAboutOneRepositoryWithCitations) {
    ollama_.set_default({200, R"({"message":{"content":"beta describes itself in README.md:1."}})"});
    const std::string beta = (code_ / "beta").string();
    ASSERT_TRUE(click_text(".repos-actions button", "Ask"));
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
            const s = document.querySelector('.ask-scope select');
            if (!s || ![...s.options].some((o) => o.value === arguments[0])) return false;
            s.value = arguments[0];
            s.dispatchEvent(new Event('change', { bubbles: true }));
            return true;)JS",
                            json::array({beta})) == true;
    }));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Question\"]", "where is beta described"));
    ASSERT_TRUE(click_text(".ask-form button", "Ask"));
    EXPECT_TRUE(shows(".ask-explanation", [](const std::string& t) { return t == "beta describes itself in README.md:1."; }));
    EXPECT_TRUE(shows(".ask-hits", [](const std::string& t) { return t == "beta › README.md:1"; }));
    // The model was shown the matching line of that repository only.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "README.md")) << sent;
    EXPECT_FALSE(has(sent, "gamma")) << sent;
    screenshots_in_both_themes("ai-qna");

    ASSERT_TRUE(click_text(".ask-hit-where", "beta › README.md:1"));
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "beta"; }));
}

}  // namespace
}  // namespace qm::test
