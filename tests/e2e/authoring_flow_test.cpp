// Writing what the AI file tools proposed, in the real program with Ollama as the preferred
// provider (a fake service on this machine): a test proposed for a file of the history is written
// where the tools suggest, and the new file shows in `git status`.
#include "ollama_window_fixture.hpp"

namespace qm::test {
namespace {

using AuthoringFlow = OllamaWindowTest;

TEST_F(AuthoringFlow, AProposedTestIsWrittenAndShowsInGitStatus) {
    alpha_->commit_file("src/greet.py", "def greet():\n    return 'HELLO'\n", "Add the greeting");
    ollama_.set_default({200, R"({"message":{"content":"```python\ndef test_greet():\n    assert greet() == 'HELLO'\n```"}})"});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(click_text(".qm-commit-row", "Add the greeting"));
    ASSERT_TRUE(click_text(".qm-commit-file button", "History"));
    ASSERT_TRUE(click_text(".qm-file-tools-head button", "AI tools"));
    ASSERT_TRUE(wd_->click("#qm-ai-file-tab-tests"));
    ASSERT_TRUE(click_text(".qm-ai-file button", "Write tests"));
    ASSERT_TRUE(shows("[aria-label=\"Proposed test\"]", [](const std::string& t) { return has(t, "def test_greet"); }));
    const nlohmann::json path = wd_->execute("return document.querySelector('input[aria-label=\"Test file path\"]').value;");
    ASSERT_TRUE(path.is_string() && !path.get<std::string>().empty()) << path.dump();

    ASSERT_TRUE(click_text(".qm-ai-file button", "Write to"));
    EXPECT_TRUE(shows(".qm-ai-file [role=\"status\"]", [](const std::string& t) { return has(t, "Wrote"); }));
    screenshots_in_both_themes("ai-file-test-written");
    const std::string status = alpha_->git({"status", "--porcelain", "--untracked-files=all"});
    EXPECT_TRUE(has(status, "?? " + path.get<std::string>())) << status;
    EXPECT_TRUE(has(read_file(code_ / "alpha" / path.get<std::string>()), "def test_greet"));
}

}  // namespace
}  // namespace qm::test
