// The commit box's AI help in the real program: with Ollama as the preferred provider (its local
// address pointed at a fake service), a staged change gets a message written into the box, the
// message is committed, and the service saw the staged diff with the chosen model.
#include "ollama_window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Every test drives the window with the mouse and keys, then checks the result against git or
// against the request the fake service recorded. The member function reads the commit box, which
// shown text alone would not reveal.
class AiCommitFlow : public OllamaWindowTest {
protected:
    // The reply is in place before the base set-up runs. It wraps the message in a code fence on
    // purpose: the first test expects the box to hold the text without the fence lines. Tests that
    // need another answer replace this default before they ask.
    void SetUp() override {
        ollama_.set_default({200, R"({"message":{"content":"```\nfeat: keep notes from the window\n\nThe notes were written by hand.\n```"}})"});
        OllamaWindowTest::SetUp();
    }

    // Reads the live value property. A missing box and an empty one both give "", so a wait for
    // real text simply keeps polling in either case.
    std::string message_box() {
        json v = wd_->execute("const e = document.querySelector('textarea[aria-label=\"Commit message\"]'); return e ? e.value : null;");
        return v.is_string() ? v.get<std::string>() : std::string();
    }
};

TEST_F(AiCommitFlow, WritesAMessageForTheStagedChangeAndCommitsIt) {
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));

    // Nothing staged yet: the AI cannot be asked for a message.
    ASSERT_TRUE(shows(".qm-ai-assist-actions", [](const std::string& t) { return has(t, "AI message"); }));
    // find gives undefined when no button has exactly this text, and reading disabled from that
    // would throw in the page, so the wait above must come first.
    EXPECT_EQ(wd_->execute("return [...document.querySelectorAll('.qm-ai-assist-actions button')].find((b) => b.textContent === 'AI message').disabled;"),
              true);

    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all untracked\"]"));
    // The label shows that the page knows of the staged file; before that the AI button is
    // disabled.
    ASSERT_TRUE(shows(".qm-commit-box button.qm-btn-primary", [](const std::string& t) { return t == "Commit 1 file"; }));
    ASSERT_TRUE(click_text(".qm-ai-assist-actions button", "AI message"));
    ASSERT_TRUE(wait_for([&] { return message_box() == "feat: keep notes from the window\n\nThe notes were written by hand."; }))
        << message_box();
    EXPECT_TRUE(shows(".qm-ai-assist-by", [](const std::string& t) { return has(t, "By ollama · llama3"); }));

    // The default reply would serve any number of requests, so only the count shows that one click
    // asked once.
    ASSERT_EQ(ollama_.request_count(), 1u);
    const std::string sent = ollama_.last().body;
    EXPECT_TRUE(has(sent, "notes.txt")) << sent;
    // This text is the file's content, so the request carried the change itself and not just the
    // file name.
    EXPECT_TRUE(has(sent, "written outside, committed in the window")) << sent;
    EXPECT_TRUE(has(sent, "llama3")) << sent;
    screenshots_in_both_themes("ai-commit");

    ASSERT_TRUE(wd_->click(".qm-commit-box button.qm-btn-primary"));
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"log", "-1", "--format=%s"}) == "feat: keep notes from the window\n"; }))
        << alpha_->git({"log", "-1", "--format=%B"});
    // The body ends with its own newline and git log adds another, hence two.
    EXPECT_EQ(alpha_->git({"log", "-1", "--format=%b"}), "The notes were written by hand.\n\n");
    EXPECT_EQ(alpha_->git({"status", "--porcelain"}), "");
}

TEST_F(AiCommitFlow, ShowsTheProvidersRefusalAndKeepsTheDraft) {
    ollama_.set_default({500, R"({"error":"model 'llama3' not found"})"});
    const std::string alpha = (code_ / "alpha").string();
    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all untracked\"]"));
    // Typed before the request, so a failed answer that cleared or replaced the box would show.
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"Commit message\"]", "my draft"));
    ASSERT_TRUE(click_text(".qm-ai-assist-actions button", "AI message"));
    // The provider's own words reach the user, so they know to pull the model or pick another.
    EXPECT_TRUE(shows(".qm-ai-assist .qm-error", [](const std::string& t) { return has(t, "model 'llama3' not found"); }));
    EXPECT_EQ(message_box(), "my draft");
    EXPECT_EQ(alpha_->git({"log", "-1", "--format=%s"}), "Start alpha\n");
}

TEST_F(AiCommitFlow, AsksAQuestionAcrossRepositoriesAndOpensACitedLine) {
    ollama_.set_default({200, R"({"message":{"content":"The beta repository names itself in README.md:1."}})"});
    ASSERT_TRUE(click_text(".repos-actions button", "Ask"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Question\"]", "where is beta described"));
    // Two buttons read Ask: the one in the toolbar opened the form, this one sends the question.
    ASSERT_TRUE(click_text(".ask-form button", "Ask"));
    EXPECT_TRUE(shows(".ask-explanation", [](const std::string& t) { return has(t, "The beta repository names itself"); }));
    EXPECT_TRUE(shows(".ask-hits", [](const std::string& t) { return has(t, "beta › README.md:1"); }));
    // The model saw the matching line it was asked to rank.
    EXPECT_TRUE(has(ollama_.last().body, "README.md")) << ollama_.last().body;
    screenshots_in_both_themes("ai-ask");

    ASSERT_TRUE(click_text(".ask-hit-where", "beta › README.md:1"));
    EXPECT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "beta"; }));
}

TEST_F(AiCommitFlow, PutsAProposedMergeIntoTheResultAndSavesItOnlyWhenTold) {
    const std::string alpha = (code_ / "alpha").string();
    // Both branches change the same line of this commit, "hello" to "HELLO" on loud and to "hello,
    // world" on main, so git cannot merge them by itself.
    alpha_->commit_file("greeting.txt", "hello\n", "Add the greeting");
    alpha_->git({"checkout", "-q", "-b", "loud"});
    alpha_->commit_file("greeting.txt", "HELLO\n", "Shout it");
    alpha_->git({"checkout", "-q", "main"});
    alpha_->commit_file("greeting.txt", "hello, world\n", "Widen it");
    auto merge = alpha_->git_result({"merge", "loud"});
    ASSERT_NE(merge.exit_code, 0) << merge.out;
    // A merge can fail for other reasons; the filter U lists unmerged paths only, which proves a
    // real conflict in this file.
    ASSERT_EQ(alpha_->git({"diff", "--name-only", "--diff-filter=U"}), "greeting.txt\n") << merge.err;
    // The answer is JSON inside a JSON string, so it is unescaped twice: the doubled backslash
    // before n becomes \n in the inner JSON, then the newline that ends the saved file.
    ollama_.set_default(
        {200, R"({"message":{"content":"{\"merged\":\"HELLO, WORLD\\n\",\"rationale\":\"Keeps both intents.\",\"confidence\":\"high\"}"}})"});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-conflicts"));
    ASSERT_TRUE(click_text(".rf-pick", "greeting.txt"));
    ASSERT_TRUE(click_text(".qm-conflict-ai button", "AI resolve"));
    EXPECT_TRUE(shows(".qm-conflict-ai-note", [](const std::string& t) { return has(t, "high confidence") && has(t, "Keeps both intents."); }));
    EXPECT_TRUE(shows(".qm-conflict-ai-preview", [](const std::string& t) { return has(t, "+ HELLO, WORLD"); }));
    screenshots_in_both_themes("ai-conflict");
    // Proposed is not written: the file still holds git's conflict markers.
    EXPECT_TRUE(has(read_file(code_ / "alpha" / "greeting.txt"), "<<<<<<<"));

    ASSERT_TRUE(click_text(".qm-conflict-ai button", "Put into the result"));
    EXPECT_TRUE(shows(".qm-hunks-none", [](const std::string& t) { return t == "No conflict blocks are left in the result."; }));
    ASSERT_TRUE(click_text("button", "Save result and mark resolved"));
    // Marking the file resolved takes it off git's unmerged list, so the output turns empty; the
    // content is read only after that.
    EXPECT_TRUE(wait_for([&] { return alpha_->git({"diff", "--name-only", "--diff-filter=U"}).empty(); }));
    EXPECT_EQ(read_file(code_ / "alpha" / "greeting.txt"), "HELLO, WORLD\n");
}

}  // namespace
}  // namespace qm::test
