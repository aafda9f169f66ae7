// The editor's AI pipeline: which provider and model a request goes to and why, the request the
// provider is sent, the engine's failure as the command shows it, the JSON object cut out of the
// reply, and whether the answer came from elsewhere.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/error/app_error.hpp"
#include "features/ai/ide/ide_ai_pipeline.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/provider_models_records.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/ai/providers/provider_readiness.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using K = ProviderKind;
using O = std::optional<std::string>;

// The error a call throws as the window reads it ("" when it does not throw).
template <class F>
std::string shown(F&& f) {
    try {
        f();
        return {};
    } catch (const AppError& e) {
        return e.text();
    }
}

class IdeAiPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { set_models(std::nullopt, {}); }

    static void set_models(O default_id, std::map<std::string, std::string> selected) {
        change_provider_models([&](ProviderModelsFile& file) {
            file.default_provider = default_id;
            file.selected = selected;
        });
    }

    test::TempEnv env_;
    // Nothing found active unless a test says so: no hosted service, no local agent signed in.
    ActiveProviderProbesOverride probes_{ActiveProviderProbes{}};
};

TEST_F(IdeAiPipelineTest, TheRequestThenTheSettingsChooseTheProvider) {
    const std::string ollama_default(provider_default_model(K::ollama));
    struct Case {
        O provider, model;
        IdeAiProviderChoice expected;
    };
    const Case cases[] = {
        {" openai ", O(" gpt-x\t"), {"gpt-x", "request", K::open_ai}},
        {"ollama", std::nullopt, {ollama_default, "request", K::ollama}},
        // A blank provider or model counts as not given: the settings' default provider decides.
        {"", O("\u00a0m\u2003"), {"m", "settings_default", K::gemini}},
        {"  ", O("   "), {"gemini-stored", "settings_default", K::gemini}},
        {std::nullopt, std::nullopt, {"gemini-stored", "settings_default", K::gemini}},
    };
    set_models(O(" gemini "), {{"gemini", "gemini-stored"}});
    for (const Case& c : cases) EXPECT_EQ(choose_ide_ai_provider(c.provider, c.model), c.expected) << *c.provider;

    // No model stored, or an empty one: the provider's own default.
    set_models(O("ollama"), {{"ollama", ""}});
    EXPECT_EQ(choose_ide_ai_provider(std::nullopt, std::nullopt),
              (IdeAiProviderChoice{ollama_default, "settings_default", K::ollama}));

    EXPECT_EQ(shown([] { choose_ide_ai_provider(O("OpenAI"), std::nullopt); }),
              "invalid argument: unknown provider 'OpenAI'");
    set_models(O(" gemeni "), {});
    EXPECT_EQ(shown([] { choose_ide_ai_provider(std::nullopt, std::nullopt); }),
              "invalid argument: unknown default provider 'gemeni'");
    // The request's provider is looked at before the settings' default.
    EXPECT_EQ(choose_ide_ai_provider(O("ollama"), O("m")), (IdeAiProviderChoice{"m", "request", K::ollama}));
}

TEST_F(IdeAiPipelineTest, WithNothingConfiguredTheActiveProviderDecides) {
    EXPECT_EQ(shown([] { choose_ide_ai_provider(std::nullopt, std::nullopt); }),
              "invalid argument: no AI provider is configured in QVX AI settings");

    ActiveProviderProbes signed_in;
    signed_in.claude_authenticated = true;
    ActiveProviderProbesOverride probes(signed_in);
    const IdeAiProviderChoice found = choose_ide_ai_provider(O(" "), std::nullopt);
    EXPECT_EQ(found.kind, K::claude_local);
    EXPECT_EQ(found.provider_source, "settings_round_robin");
    EXPECT_FALSE(found.model.empty());
    EXPECT_EQ(choose_ide_ai_provider(std::nullopt, O(" mine ")).model, "mine");
}

TEST_F(IdeAiPipelineTest, TheCompletionIsSentAsTheFeatureAndItsFailureShown) {
    test::ScriptedProvider ollama{test::answering(K::ollama, "{\"answer\":\"x\"}")};
    ProviderOverride installed{K::ollama, ollama};
    const IdeAiProviderChoice choice{"llama-x", "request", K::ollama};

    const CompletionResponse answer =
        run_ide_ai_answer_completion(nullptr, "Explain", "/repo/root", choice, "ide-ai-explain-selection", 700);
    EXPECT_EQ(answer.text, "{\"answer\":\"x\"}");
    EXPECT_FALSE(answer.request_id.empty());
    EXPECT_FALSE(ide_ai_routed(answer, choice));

    ASSERT_EQ(ollama.calls(), 1u);
    const auto seen = ollama.seen();
    const CompletionRequest& sent = seen[0].request;
    EXPECT_EQ(sent.model, "llama-x");
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0].role, "system");
    EXPECT_EQ(sent.messages[0].content, kIdeAiAnswerSystemPrompt);
    EXPECT_EQ(sent.messages[1].role, "user");
    EXPECT_EQ(sent.messages[1].content, "Explain");
    EXPECT_EQ(sent.feature, O("ide-ai-explain-selection"));
    EXPECT_EQ(sent.template_id, O("ide-ai-explain-selection_v1"));
    EXPECT_EQ(sent.repo, O("/repo/root"));
    EXPECT_EQ(sent.max_tokens, std::optional<std::uint32_t>(700));
    EXPECT_EQ(sent.temperature, std::optional<float>(0.2F));
    EXPECT_EQ(sent.stop, std::nullopt);

    ollama.queue(test::failing(AiError::transport("connection refused")));
    const std::string failed =
        shown([&] { run_ide_ai_answer_completion(nullptr, "q", "/r", choice, "ide-ai-repo-question", 900); });
    EXPECT_EQ(failed, AiError::transport("connection refused").display());
}

TEST(IdeAiReply, TheJsonObjectIsCutOut) {
    struct Case {
        const char* reply;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"```json\n{\"answer\":\"a\"}\n```", "{\"answer\":\"a\"}"},
        {"  ```\n{\"a\":1}\n```  trailing", "{\"a\":1}"},
        {"Here it is: {\"a\":{\"b\":2}} hope it helps", "{\"a\":{\"b\":2}}"},
        {"```json\nSure: {\"a\":1} done\n```", "{\"a\":1}"},
        // A fence tagged in capitals loses only its backticks; the word before the object goes.
        {"```JSON\n{\"a\":1}\n```", "{\"a\":1}"},
        // Two objects side by side: the whole span, which a strict reader then refuses.
        {"{\"a\":1} {\"b\":2}", "{\"a\":1} {\"b\":2}"},
        {"```json\n{\"cut\": ", nullptr},
        {"```json\n```", nullptr},
        {"no braces here", nullptr},
        {"} before {", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(ide_ai_json_object(c.reply), c.expected) << c.reply;
        } else {
            EXPECT_EQ(shown([&] { (void)ide_ai_json_object(c.reply); }),
                      "invalid argument: AI response did not contain a JSON object")
                << c.reply;
        }
    }
}

TEST(IdeAiReply, RoutedWhenAnotherProviderOrModelAnswered) {
    const IdeAiProviderChoice choice{"gpt-x", "request", K::open_ai};
    auto answer = [](std::string provider, std::string model) {
        CompletionResponse r;
        r.provider = std::move(provider);
        r.model = std::move(model);
        return r;
    };
    EXPECT_FALSE(ide_ai_routed(answer(std::string(provider_id(K::open_ai)), "gpt-x"), choice));
    EXPECT_TRUE(ide_ai_routed(answer(std::string(provider_id(K::open_ai)), "GPT-x"), choice));
    EXPECT_TRUE(ide_ai_routed(answer("anthropic", "gpt-x"), choice));
}

}  // namespace
}  // namespace qm::ai
