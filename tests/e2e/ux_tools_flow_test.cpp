// Small helpers around a repository in the real program: a pasted stack trace becomes its frames,
// one opens its file at the line in the history, and who changed that line is asked of git, in
// plain and light-hearted words; a commit id dropped into the history search is taken for a
// commit and shown; the workflows panel lists the recorded macros alone and plays one. Each
// answer is checked against git or the automation store.
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class UxToolsFlow : public WindowTest {
protected:
    std::string field(const std::string& css) {
        json v = wd_->execute("const e = document.querySelector(arguments[0]); return e ? e.value : null;", json::array({css}));
        return v.is_string() ? v.get<std::string>() : std::string();
    }
};

TEST_F(UxToolsFlow, AStackTraceOpensItsFileAtTheLineAndGitNamesWhoChangedIt) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->commit_file("src/parse.ts", "const tokens = [];\nreturn tokens[0];\n", "Parse empty input");
    const std::string blamed = trimmed(alpha_->git({"rev-parse", "HEAD"}));
    // A later commit changes only the first line; the second still belongs to the first commit.
    alpha_->commit_file("src/parse.ts", "const tokens = [''];\nreturn tokens[0];\n", "Start with one token");
    ASSERT_EQ(trimmed(alpha_->git({"blame", "--porcelain", "-L2,2", "--", "src/parse.ts"})).substr(0, 40), blamed);
    const std::string author = trimmed(alpha_->git({"log", "-1", "--format=%an", blamed}));

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(click_text(".qm-repo-state button", "Paste a stack trace"));
    const std::string trace = "TypeError: tokens[0] is undefined\n    at parse (" + alpha +
                              "/src/parse.ts:2:9)\n    at main (/usr/lib/node/boot.js:10:5)\nnothing here\n";
    ASSERT_TRUE(wd_->execute(kSetValue, json::array({"[role=\"dialog\"] textarea", trace})) == true);
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Find the frames"));
    const std::string frames = "ol[aria-label=\"Frames\"]";
    ASSERT_TRUE(shows(frames, [](const std::string& t) {
        return has(t, "src/parse.ts:2") && has(t, "boot.js:10") && has(t, "Outside this repository");
    }));
    EXPECT_EQ(texts(frames + " li > span > code"), json::array({"src/parse.ts:2", "at main (/usr/lib/node/boot.js:10"}));
    screenshots_in_both_themes("ux-stack-trace");
    ASSERT_TRUE(wd_->click("button[aria-label=\"Open src/parse.ts at line 2\"]"));

    // The history shows the file as it is now, at that line.
    ASSERT_TRUE(shows("section[aria-label=\"Blame of src/parse.ts\"]", [](const std::string& t) { return has(t, "return tokens[0];"); }));
    ASSERT_TRUE(wait_for([&] { return field("input[aria-label=\"Line number\"]") == "2"; })) << field("input[aria-label=\"Line number\"]");
    ASSERT_TRUE(click_text(".qm-line-blame-form button", "Who changed this line?"));
    const std::string answer = "section[aria-label=\"Who changed line 2\"]";
    EXPECT_TRUE(shows(answer, [&](const std::string& t) {
        return has(t, author) && has(t, "Parse empty input") && has(t, blamed.substr(0, 7)) && !has(t, "Start with one token");
    }));
    screenshots_in_both_themes("ux-line-blame");

    // The light-hearted variant names the same commit, whole, in its question.
    ASSERT_TRUE(click_text(".qm-line-blame-form button", "Blame it, kindly"));
    const std::string prompt = "textarea[aria-label=\"Question for an AI chat\"]";
    ASSERT_TRUE(wait_for([&] { return has(field(prompt), blamed); })) << field(prompt);
    EXPECT_TRUE(has(field(prompt), "around src/parse.ts:2")) << field(prompt);
    EXPECT_TRUE(shows("section[aria-label=\"Light-hearted blame\"]", [&](const std::string& t) {
        return has(t, "Looks like " + author + " introduced this in " + blamed.substr(0, 7) + " ('Parse empty input')");
    }));

    // A commit id dropped into the search is taken for a commit and shown.
    const std::string short_id = blamed.substr(0, 9);
    wd_->execute(R"JS(
        const box = document.querySelector('input[aria-label="Search commits"]');
        const data = new DataTransfer();
        data.setData('text/plain', arguments[0]);
        box.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));)JS",
                 json::array({short_id}));
    ASSERT_TRUE(shows("[aria-label=\"Suggested action\"]", [&](const std::string& t) {
        return has(t, short_id) && has(t, "commit oid on history surface");
    }));
    ASSERT_TRUE(click_text("[aria-label=\"Suggested action\"] button", "Show the commit"));
    EXPECT_TRUE(shows(".qm-commit-details", [](const std::string& t) { return has(t, "Parse empty input"); }));
}

TEST_F(UxToolsFlow, TheWorkflowsPanelListsTheRecordedMacrosAloneAndPlaysOne) {
    json steps = json::array({{{"kind", "shell"}, {"label", "greet"}, {"body", "echo hello from a macro"}, {"cwd", nullptr}}});
    json saved = page_invoke("workflow_macro_save", {{"req", {{"name", "Say hello"}, {"description", nullptr}, {"steps", steps}}}});
    ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
    json made = page_invoke("workflow_template_materialize",
                            {{"req", {{"template_id", "tmpl-nightly-fetch"}, {"params", {{"repo_path", (code_ / "alpha").string()}}}, {"also_schedule", false}}}});
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();

    ASSERT_TRUE(wd_->click("#nav-automate"));
    ASSERT_TRUE(wd_->click("#automate-tab-workflows"));
    ASSERT_TRUE(shows("ul[aria-label=\"Stored workflows\"]", [](const std::string& t) { return has(t, "Nightly Fetch All") && has(t, "Say hello"); }));
    ASSERT_TRUE(click_text(".wf-filter button", "Macros"));
    const std::string list = "ul[aria-label=\"Recorded macros\"]";
    ASSERT_TRUE(shows(list, [](const std::string& t) { return has(t, "Say hello") && !has(t, "Nightly Fetch All"); }));
    json macros = page_invoke("workflow_macro_list")["value"];
    ASSERT_EQ(macros.size(), 1u) << macros.dump();
    EXPECT_EQ(macros[0]["id"], saved["value"]["id"]);
    screenshots_in_both_themes("ux-macros");

    ASSERT_TRUE(click_text(list + " li[aria-label=\"Say hello\"] button", "Play"));
    EXPECT_TRUE(shows(list + " li[aria-label=\"Say hello\"] [aria-label=\"Run result\"]", [](const std::string& t) {
        return has(t, "Succeeded") && has(t, "hello from a macro");
    }));
}

}  // namespace
}  // namespace qm::test
