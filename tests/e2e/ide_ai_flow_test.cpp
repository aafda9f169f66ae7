// The editor's AI answers in the real program on a small laptop screen, with Ollama as the
// preferred provider (its local address pointed at a fake service): a line selected in the editor
// is explained, the model having been shown the file, the range and the nearby lines, and a
// citation of the answer opens its file at its line; a problem of the Problems list gets a
// proposed fix shown as a diff, the file itself left as it was.
#include "ollama_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Home twice (past the indentation to the line's start), then Shift+End, then Shift let go.
const std::string kSelectLine = "\uE011\uE011\uE008\uE010\uE000";

using IdeAiFlow = OllamaWindowTest;

TEST_F(IdeAiFlow, ExplainsTheSelectedLineAndOpensItsCitation) {
    const fs::path alpha = code_ / "alpha";
    write_file(alpha / "src/a.rs", "fn total() -> i32 {\n    add(1, 2)\n}\n");
    write_file(alpha / "src/math.rs", "pub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n");
    alpha_->git({"add", "-A"});
    alpha_->git({"commit", "-q", "-m", "sources"});
    ollama_.set_default({200, R"({"message":{"content":"```json\n{\"answer\":\"It returns the sum of 1 and 2.\",\"citations\":[{\"rel_path\":\"src/math.rs\",\"line\":2,\"label\":\"the addition\"}]}\n```"}})"});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    ASSERT_TRUE(wd_->click(".ide-tree-entry[title=\"src\"]"));
    ASSERT_TRUE(wd_->click(".ide-tree-entry[title=\"src/a.rs\"]"));
    ASSERT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/a.rs"; }));

    // The second line, selected from its start to its end.
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return document.querySelectorAll('.ide-code .view-line').length >= 3;") == true; }));
    ASSERT_TRUE(wd_->click(".ide-code .view-lines .view-line:nth-child(2)"));
    ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kSelectLine));
    ASSERT_TRUE(wd_->click("#qm-ide-tab-ai"));
    ASSERT_TRUE(shows(".ide-ai", [](const std::string& t) { return has(t, "src/a.rs 2:"); }));
    ASSERT_TRUE(click_text(".ide-ai button", "Explain selection"));
    EXPECT_TRUE(shows("[aria-label=\"AI answer\"]", [](const std::string& t) {
        return has(t, "It returns the sum of 1 and 2.") && has(t, "src/math.rs:2") && has(t, "the addition") && has(t, "ollama · llama3");
    }));
    screenshots_in_both_themes("ide-ai-explain");

    // The model was shown the file, the selected line and its neighbours.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = json::parse(ollama_.last().body).dump();
    EXPECT_TRUE(has(sent, "File: src/a.rs\\nLanguage: rust\\nRange: 2:")) << sent;
    EXPECT_TRUE(has(sent, "Selection:\\n    add(1, 2)\\n")) << sent;
    EXPECT_TRUE(has(sent, "    3: }")) << sent;

    ASSERT_TRUE(click_text("[aria-label=\"Citations\"] button", "src/math.rs:2"));
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/math.rs"; }));
}

TEST_F(IdeAiFlow, FixDiagnosticFromProblemsShowsTheProposedDiff) {
    const fs::path alpha = code_ / "alpha";
    const std::string text = "fn main() {\n=======\n}\n";
    write_file(alpha / "src/m.rs", text);
    alpha_->git({"add", "-A"});
    alpha_->git({"commit", "-q", "-m", "left a marker"});
    const json patch = {{"title", "Drop the conflict marker"},
                        {"summary", "The marker line is removed."},
                        {"files", {{{"rel_path", "src/m.rs"},
                                    {"change_type", "modify"},
                                    {"diff", "--- a/src/m.rs\n+++ b/src/m.rs\n@@ -1,3 +1,2 @@\n fn main() {\n-=======\n }\n"}}}}};
    ollama_.set_default({200, json{{"message", {{"content", patch.dump()}}}}.dump()});

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(alpha)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    ASSERT_TRUE(wd_->click("#qm-ide-tab-problems"));
    ASSERT_TRUE(click_text("[aria-label=\"Problems\"] button", "Check the project"));
    ASSERT_TRUE(shows("ul[aria-label=\"Problems\"]", [](const std::string& t) { return has(t, "merge conflict marker found"); }));
    ASSERT_TRUE(click_text("ul[aria-label=\"Problems\"] button", "Fix diagnostic"));
    EXPECT_TRUE(shows("[aria-label=\"AI patch proposal\"]", [](const std::string& t) {
        return has(t, "Drop the conflict marker") && has(t, "1 file, 1 edit") && has(t, "src/m.rs") && has(t, "-=======");
    }));
    screenshots_in_both_themes("ide-ai-fix-diagnostic");

    // The model was shown the diagnostic and the lines around it; the file is as it was.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = json::parse(ollama_.last().body).dump();
    EXPECT_TRUE(has(sent, "File: src/m.rs\\nDiagnostic:\\n{\\n  \\\"rel_path\\\": \\\"src/m.rs\\\"")) << sent;
    EXPECT_TRUE(has(sent, "    2: =======")) << sent;
    EXPECT_EQ(read_file(alpha / "src/m.rs"), text);
}

}  // namespace
}  // namespace qm::test
