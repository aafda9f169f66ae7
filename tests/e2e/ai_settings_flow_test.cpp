// Settings → AI in the real program: a key typed into the providers list goes to a private
// desktop keyring (and nowhere else), a model choice, a provider address, a routing rule and a
// spending limit reach their files, a local agent (a fake Claude client first on PATH) signs in
// and answers a test whose request then shows among the past requests.
#include "private_keyring.hpp"
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kKey = "sk-e2e-4c1d9a77f0";

class AiSettingsFlow : public KeyringWindowTest {
protected:
    void SetUp() override {
        // A Claude client that is signed in, records a sign-in, and answers the connection test.
        bin_ = env_.root() / "bin";
        fs::create_directories(bin_);
        write_file(bin_ / "claude",
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "  --version) echo '2.1.7 (Claude Code)' ;;\n"
                   "  auth) if [ \"$2\" = status ]; then echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}';\n"
                   "        else echo \"$*\" > '" + (env_.root() / "signin.args").string() + "'; fi ;;\n"
                   "  -p) cat > /dev/null; echo '{\"type\":\"result\",\"result\":\"{\\\"answer\\\":\\\"QVX Claude "
                   "subscription connection passed\\\",\\\"citations\\\":[]}\",\"usage\":{\"input_tokens\":40,"
                   "\"output_tokens\":12}}' ;;\n"
                   "esac\n");
        fs::permissions(bin_ / "claude", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        env_.set("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));

        KeyringWindowTest::SetUp();
    }

    fs::path ai_dir() const { return env_.program_data_dir() / "ai"; }

    bool set_field(const std::string& css, const std::string& value) {
        return wait_for([&] { return wd_->execute(kSetValue, json::array({css, value})) == true; });
    }

    void open_part(const std::string& id) { ASSERT_TRUE(wd_->click("#settings-ai-tab-" + id)); }

    // Every file under the folder whose content holds the text.
    std::vector<std::string> files_holding(const fs::path& dir, const std::string& text) {
        std::vector<std::string> hits;
        if (!fs::exists(dir)) return hits;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && has(read_file(e.path()), text)) hits.push_back(e.path().string());
        return hits;
    }

    fs::path bin_;
};

TEST_F(AiSettingsFlow, KeysModelsRoutingLimitsAgentsAndPastRequests) {
    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(wd_->click("#settings-tab-ai"));
    const std::string openai = "li[aria-label=\"OpenAI Platform API\"]";
    ASSERT_TRUE(shows("ul[aria-label=\"AI providers\"]", [](const std::string& t) { return has(t, "Azure OpenAI"); }));
    EXPECT_TRUE(shows(openai + " .qm-badge", [](const std::string& t) { return t == "No key"; }));
    EXPECT_TRUE(shows("li[aria-label=\"Claude Local (Claude subscription)\"] .qm-badge",
                      [](const std::string& t) { return t == "Signed in"; }));

    // The key goes to the keyring: the field empties and the native side finds the key.
    ASSERT_TRUE(wd_->type(openai + " input[type=\"password\"]", kKey));
    ASSERT_TRUE(click_text(openai + " button", "Save key"));
    EXPECT_TRUE(shows(openai, [](const std::string& t) { return has(t, "Key stored for every repository."); }));
    EXPECT_TRUE(shows(openai + " .qm-badge", [](const std::string& t) { return t == "Key stored"; }));
    EXPECT_EQ(wd_->execute("return document.querySelector(arguments[0]).value;",
                           json::array({openai + " input[type=\"password\"]"})),
              "");
    json listed = invoke_ok("ai_providers_list", json::object());
    ASSERT_TRUE(listed.is_array());
    EXPECT_EQ(listed[1]["id"], "openai");
    EXPECT_EQ(listed[1]["has_global_key"], true);

    ASSERT_TRUE(set_field(openai + " select[aria-label=\"Model for OpenAI Platform API\"]", "gpt-5.6"));
    EXPECT_TRUE(shows(openai, [](const std::string& t) { return has(t, "Model saved: gpt-5.6."); }));
    EXPECT_TRUE(has(read_file(ai_dir() / "provider_models.toml"), "openai = \"gpt-5.6\""))
        << read_file(ai_dir() / "provider_models.toml");
    // The custom endpoint has no address of its own: the one typed here is kept for every call.
    const std::string custom = "li[aria-label=\"Custom\"]";
    ASSERT_TRUE(wd_->type(custom + " input[aria-label=\"Address for Custom\"]", "https://llm.internal.example/v1"));
    ASSERT_TRUE(click_text(custom + " button", "Save address"));
    EXPECT_TRUE(shows(custom, [](const std::string& t) { return has(t, "Address saved."); }));
    EXPECT_TRUE(has(read_file(ai_dir() / "provider_endpoints.toml"), "custom = \"https://llm.internal.example/v1\""))
        << read_file(ai_dir() / "provider_endpoints.toml");
    // Its key is for that server only: an address at another one removes it, and the row says so.
    ASSERT_TRUE(wd_->type(custom + " input[type=\"password\"]", "sk-e2e-custom-for-internal"));
    ASSERT_TRUE(click_text(custom + " button", "Save key"));
    EXPECT_TRUE(shows(custom + " .qm-badge", [](const std::string& t) { return t == "Key stored"; }));
    ASSERT_TRUE(set_field(custom + " input[aria-label=\"Address for Custom\"]", "https://llm.elsewhere.example/v1"));
    ASSERT_TRUE(click_text(custom + " button", "Save address"));
    EXPECT_TRUE(shows(custom, [](const std::string& t) {
        return has(t, "The saved key was for the old address, so it was removed: enter it again for the new one.") &&
               !has(t, "Key stored for every repository.");
    }));
    EXPECT_TRUE(shows(custom + " .qm-badge", [](const std::string& t) { return t == "No key"; }));
    EXPECT_EQ(invoke_ok("ai_providers_list", json::object())[12]["has_global_key"], false);
    screenshots_in_both_themes("settings-ai-providers");

    // Routing: ZorvAI Core is refused as a fallback with the native text; the rule is saved.
    open_part("routing");
    ASSERT_TRUE(click_text("button", "Add rule"));
    ASSERT_TRUE(set_field("input[aria-label=\"Feature of rule 1\"]", "commit"));
    ASSERT_TRUE(set_field("select[aria-label=\"Provider of rule 1\"]", "anthropic"));
    ASSERT_TRUE(set_field("input[aria-label=\"Model of rule 1\"]", "claude-sonnet-5"));
    ASSERT_TRUE(click_text("button", "Add fallback"));
    ASSERT_TRUE(set_field("select[aria-label=\"Provider of fallback 1\"]", "zorv_ai_core"));
    ASSERT_TRUE(set_field("input[aria-label=\"Model of fallback 1\"]", "zorvai:fast"));
    ASSERT_TRUE(click_text("button", "Save routing"));
    EXPECT_TRUE(shows("form[aria-label=\"AI routing\"] [role=\"alert\"]",
                      [](const std::string& t) { return has(t, "cannot be used as an automatic fallback"); }));
    EXPECT_FALSE(fs::exists(ai_dir() / "routing.toml") && has(read_file(ai_dir() / "routing.toml"), "zorv_ai_core"));

    ASSERT_TRUE(set_field("select[aria-label=\"Provider of fallback 1\"]", "mistral"));
    ASSERT_TRUE(set_field("input[aria-label=\"Model of fallback 1\"]", "mistral-small-2603"));
    ASSERT_TRUE(click_text("button", "Save routing"));
    EXPECT_TRUE(shows("form[aria-label=\"AI routing\"]", [](const std::string& t) { return has(t, "Routing saved."); }));
    const std::string routing = read_file(ai_dir() / "routing.toml");
    for (const char* part : {"feature = \"commit\"", "provider = \"anthropic\"", "model = \"claude-sonnet-5\"",
                             "provider = \"mistral\"", "model = \"mistral-small-2603\""})
        EXPECT_TRUE(has(routing, part)) << part << " in\n" << routing;
    ASSERT_TRUE(set_field("input[aria-label=\"Feature to check\"]", "Commit"));
    ASSERT_TRUE(click_text("[aria-label=\"Check a route\"] button", "Check"));
    EXPECT_TRUE(shows("[aria-label=\"Check a route\"] [role=\"status\"]", [](const std::string& t) {
        return t == "Commit goes to Anthropic Claude API, model claude-sonnet-5, by the rule for \"commit\".";
    }));
    screenshots_in_both_themes("settings-ai-routing");

    // The local agent: its own sign-in is started, and a test runs through the completion path.
    open_part("agents");
    const std::string claude = "li[aria-label=\"Claude agent\"]";
    EXPECT_TRUE(shows(claude, [](const std::string& t) { return has(t, "2.1.7 (Claude Code)") && has(t, "Signed in"); }));
    EXPECT_TRUE(shows("li[aria-label=\"Grok agent\"] .qm-badge", [](const std::string& t) { return t == "Not installed"; }));
    ASSERT_TRUE(click_text(claude + " button", "Sign in"));
    EXPECT_TRUE(wait_for([&] { return chomp(read_file(env_.root() / "signin.args")) == "auth login"; }))
        << read_file(env_.root() / "signin.args");
    ASSERT_TRUE(click_text(claude + " button", "Test"));
    EXPECT_TRUE(shows(claude, [](const std::string& t) {
        return has(t, "QVX Claude subscription connection passed (model The account's default,");
    }));
    screenshots_in_both_themes("settings-ai-agents");

    // The test request is counted today and listed among the past requests, its prompt shown.
    open_part("limits");
    EXPECT_TRUE(shows("[aria-label=\"AI use today\"]", [](const std::string& t) { return has(t, "52 of 2,000,000"); }));
    ASSERT_TRUE(set_field("input[name=\"daily_tokens_soft\"]", "400000"));
    ASSERT_TRUE(set_field("input[name=\"daily_tokens_hard\"]", "1000"));
    ASSERT_TRUE(click_text("form[aria-label=\"AI spending limits\"] button", "Save limits"));
    EXPECT_TRUE(shows("form[aria-label=\"AI spending limits\"]", [](const std::string& t) { return has(t, "Limits saved."); }));
    EXPECT_TRUE(shows("[aria-label=\"AI use today\"]", [](const std::string& t) { return has(t, "52 of 1,000"); }));
    const std::string budget = read_file(ai_dir() / "budget.toml");
    EXPECT_TRUE(has(budget, "daily_tokens_hard = 1000")) << budget;
    EXPECT_TRUE(has(budget, "daily_tokens_soft = 400000")) << budget;
    wd_->execute("document.querySelector('.settings-body').scrollTop = 0;");
    screenshots_in_both_themes("settings-ai-limits");

    open_part("requests");
    const std::string table = "table[aria-label=\"Past AI requests\"]";
    EXPECT_TRUE(shows(table, [](const std::string& t) {
        return has(t, "claude-local-test") && has(t, "Claude Local (Claude subscription)") && has(t, "Answered");
    }));
    ASSERT_TRUE(click_text(table + " button", "Details"));
    EXPECT_TRUE(shows("[aria-label=\"Request details\"]", [](const std::string& t) {
        return has(t, "Return strict JSON only. Do not use markdown fences.") && has(t, "40 tokens sent, 12 received");
    }));
    screenshots_in_both_themes("settings-ai-requests");

    // The key is in the keyring only: no file the program wrote holds it.
    EXPECT_EQ(files_holding(env_.program_data_dir(), kKey), std::vector<std::string>{});
    EXPECT_EQ(files_holding(env_.program_config_dir(), kKey), std::vector<std::string>{});
    EXPECT_FALSE(has(app_->output(), kKey));
}

}  // namespace
}  // namespace qm::test
