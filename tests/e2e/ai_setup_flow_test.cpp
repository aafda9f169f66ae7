// AI set up from the window alone, as a new user does it: no provider file written by hand. A
// local Ollama server answers (its address pointed at a fake service), Settings → AI shows it
// ready, a model is saved for it, and the commit box's AI message then asks it with that model.
#include "fake_ai_server.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class AiSetupFlow : public WindowTest {
protected:
    void SetUp() override {
        env_.set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(ollama_.port()));
        ollama_.set_default({200, R"({"models":[{"name":"llama3"}],"message":{"content":"feat: keep notes written in the window"}})"});
        WindowTest::SetUp();
    }

    std::string message_box() {
        json v = wd_->execute("const e = document.querySelector('textarea[aria-label=\"Commit message\"]'); return e ? e.value : null;");
        return v.is_string() ? v.get<std::string>() : std::string();
    }

    FakeAiServer ollama_;
};

TEST_F(AiSetupFlow, TheSettingsStepsAloneMakeTheAiMessageWork) {
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-ai"));
    const std::string row = "li[aria-label=\"Local Ollama\"]";
    ASSERT_TRUE(shows(row + " .qm-badge", [](const std::string& t) { return t == "Ready"; }));
    ASSERT_TRUE(wd_->type(row + " input[aria-label=\"Model for Local Ollama\"]", "llama3"));
    ASSERT_TRUE(click_text(row + " button", "Save model"));
    EXPECT_TRUE(shows(row, [](const std::string& t) { return has(t, "Model saved: llama3."); }));
    // Settings name the provider the AI buttons will ask.
    EXPECT_TRUE(shows("[aria-label=\"Provider in use\"]", [](const std::string& t) {
        return has(t, "ask Local Ollama (llama3): the local server found on this computer.");
    }));
    EXPECT_TRUE(shows(row, [](const std::string& t) { return has(t, "In use"); }));
    screenshots_in_both_themes("settings-ai-in-use");
    // Nothing chose a preferred provider behind the user's back.
    EXPECT_FALSE(has(read_file(env_.program_data_dir() / "ai" / "provider_models.toml"), "default_provider"));

    ASSERT_TRUE(wd_->click("#nav-repos"));
    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Stage all untracked\"]"));
    ASSERT_TRUE(shows(".qm-commit-box button.qm-btn-primary", [](const std::string& t) { return t == "Commit 1 file"; }));
    ASSERT_TRUE(click_text(".qm-ai-assist-actions button", "AI message"));
    EXPECT_TRUE(wait_for([&] { return message_box() == "feat: keep notes written in the window"; })) << message_box();
    EXPECT_TRUE(shows(".qm-ai-assist-by", [](const std::string& t) { return has(t, "By ollama · llama3"); }));
    const FakeAiRequest asked = ollama_.last();
    EXPECT_EQ(asked.path, "/api/chat");
    EXPECT_TRUE(has(asked.body, "\"llama3\"")) << asked.body;
    EXPECT_TRUE(has(asked.body, "notes.txt")) << asked.body;
}

}  // namespace
}  // namespace qm::test
