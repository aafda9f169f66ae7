// The model picker's commands as the front end calls them, against "provider_models.toml" in a
// private data folder.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/ai/provider_models_records.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class ModelCommands : public ::testing::Test {
protected:
    ModelCommands() { ai::forget_provider_models(); }
    ~ModelCommands() override { ai::forget_provider_models(); }
    fs::path file() const { return env_.program_data_dir() / "ai" / "provider_models.toml"; }

    TempEnv env_;
};

Ordered entry_of(const Ordered& list, const std::string& id) {
    for (const auto& e : list)
        if (e["id"] == id) return e;
    return Ordered();
}

TEST_F(ModelCommands, ChoosingAModelIsStoredTrimmedAndABlankOneFallsBackToTheDefault) {
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "openai"}}), "gpt-5.6-luna");
    EXPECT_FALSE(fs::exists(file()));

    Ordered set = result("ai_provider_model_set", {{"req", {{"provider", "openai"}, {"model", "  gpt-5.6 \t"}}}});
    EXPECT_EQ(set, Ordered::parse(R"({"id":"openai","display":"OpenAI Platform API",
        "options":["gpt-5.6","gpt-5.6-terra","gpt-5.6-luna","gpt-5.4-mini","gpt-5.3-codex"],
        "selected":"gpt-5.6","provider_default":"gpt-5.6-luna","freeform":false})"));
    EXPECT_EQ(keys_of(set), (std::vector<std::string>{"id", "display", "options", "selected", "provider_default",
                                                      "freeform"}));
    EXPECT_EQ(read_file(file()), "rr_counter = 0\n\n[selected]\nopenai = \"gpt-5.6\"\n");
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "openai"}}), "gpt-5.6");
    // A model no option names is taken as typed (the picker's options are suggestions).
    EXPECT_EQ(result("ai_provider_model_set", {{"req", Ordered::array({"ollama", "qwen3:32b"})}})["selected"],
              "qwen3:32b");

    // Another process saved since: its choice is what the next command sees.
    write_file(file(), "[selected]\nopenai = \"gpt-5.4-mini\"\n");
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "openai"}}), "gpt-5.4-mini");

    Ordered cleared = result("ai_provider_model_set", {{"req", {{"provider", "openai"}, {"model", "   "}}}});
    EXPECT_EQ(cleared["selected"], "");
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "openai"}}), "gpt-5.6-luna");
    EXPECT_EQ(read_file(file()), "selected = {}\nrr_counter = 0\n");
    // Clearing what is not chosen is no error.
    EXPECT_EQ(result("ai_provider_model_set", {{"req", {{"provider", "gemini"}, {"model", ""}}}})["selected"], "");
}

TEST_F(ModelCommands, ProviderIdsMatchExactlyAndArgumentsAreReadStrictly) {
    const char* unknown[] = {"OpenAI", "open_ai", " openai", "lm_studio", ""};
    for (const char* text : unknown) {
        SCOPED_TRACE(text);
        const std::string expected = fmt::format("invalid argument: unknown provider `{}`", text);
        EXPECT_EQ(failure("ai_provider_model_get", {{"provider", text}}), expected);
        EXPECT_EQ(failure("ai_provider_model_set", {{"req", {{"provider", text}, {"model", "m"}}}}), expected);
    }
    EXPECT_FALSE(fs::exists(file()));

    EXPECT_EQ(failure("ai_provider_model_set", {{"req", {{"provider", "openai"}}}}),
              "invalid args `req` for command `ai_provider_model_set`: missing field `model`");
    EXPECT_EQ(failure("ai_provider_model_get", Ordered::object()),
              "invalid args `provider` for command `ai_provider_model_get`: command ai_provider_model_get missing "
              "required key provider");
}

TEST_F(ModelCommands, TheListShowsEveryProviderWithItsChoiceAsStored) {
    write_file(file(), "default_provider = \"mistral\"\n[selected]\ngemini = \"\"\nanthropic = \"claude-sonnet-5\"\n"
                       "not_a_provider = \"x\"\n");
    Ordered list = result("ai_provider_models_list", Ordered::object());
    ASSERT_EQ(list.size(), 14u);
    const std::vector<std::string> ids = {"zorvai_core", "openai",   "codex_local", "claude_local", "grok_local",
                                          "anthropic",   "grok",     "ollama",      "openrouter",   "gemini",
                                          "mistral",     "lmstudio", "custom",      "azure_openai"};
    const std::set<std::string> freeform = {"ollama", "lmstudio", "custom", "azure_openai"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(list[i]["id"], ids[i]);
        EXPECT_EQ(list[i]["freeform"], freeform.count(ids[i]) == 1);
        EXPECT_EQ(list[i]["options"].empty(), freeform.count(ids[i]) == 1);
    }
    EXPECT_EQ(entry_of(list, "codex_local")["options"], Ordered::array({"account-default"}));
    EXPECT_EQ(entry_of(list, "ollama")["provider_default"], "llama3.1:8b");
    EXPECT_EQ(entry_of(list, "anthropic")["selected"], "claude-sonnet-5");
    EXPECT_EQ(entry_of(list, "openai")["selected"], "");
    // An empty stored choice is shown as it is, and counts as no choice.
    EXPECT_EQ(entry_of(list, "gemini")["selected"], "");
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "gemini"}}), "gemini-3.5-flash");

    EXPECT_EQ(result("ai_default_provider_get", Ordered::object()), "mistral");
    // The preferred provider and unknown entries survive a change made through the picker.
    result("ai_provider_model_set", {{"req", {{"provider", "grok"}, {"model", "grok-4.5"}}}});
    EXPECT_EQ(read_file(file()), "default_provider = \"mistral\"\nrr_counter = 0\n\n[selected]\nanthropic = "
                                 "\"claude-sonnet-5\"\ngemini = \"\"\ngrok = \"grok-4.5\"\nnot_a_provider = \"x\"\n");
}

TEST_F(ModelCommands, NoPreferredProviderIsNull) {
    EXPECT_EQ(result("ai_default_provider_get", Ordered::object()), nullptr);
}

TEST_F(ModelCommands, AChoiceThatCannotBeSavedFailsAndStaysInMemory) {
    fs::create_directories(file().parent_path());
    fs::create_directory(file());  // the file's place is taken by a folder
    const std::string text = failure("ai_provider_model_set", {{"req", {{"provider", "mistral"}, {"model", "codestral-2508"}}}});
    EXPECT_NE(text, "");
    EXPECT_EQ(result("ai_provider_model_get", {{"provider", "mistral"}}), "codestral-2508");
}

}  // namespace
}  // namespace qm::test
