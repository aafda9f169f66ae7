// Runs inside tests/support/with_keyring.sh: the provider key commands against a real keyring,
// the provider catalog, the local LM Studio check, and the choice of the active provider.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "fake_agent.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/model_selection.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/provider_models_records.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "features/ai/providers/provider_readiness.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

const std::vector<std::string> kIds = {"zorvai_core", "openai",   "codex_local", "claude_local", "grok_local",
                                       "anthropic",   "grok",     "ollama",      "openrouter",   "gemini",
                                       "mistral",     "lmstudio", "custom",      "azure_openai"};

class ProviderCommands : public ::testing::Test {
protected:
    ProviderCommands() {
        ai::forget_provider_models();
        // Whatever an earlier test stored is gone.
        for (const auto& info : ai::provider_table())
            if (info.stores_key) ai::provider_api_key_erase(info.kind, std::nullopt);
    }
    ~ProviderCommands() override { ai::forget_provider_models(); }

    static std::optional<std::string> stored(K kind, std::optional<std::string> repo = std::nullopt) {
        return ai::provider_api_key_get(kind, repo);
    }
    // Every file under the private home, read whole.
    std::string all_files() const {
        std::string out;
        for (const auto& e : fs::recursive_directory_iterator(env_.root()))
            if (e.is_regular_file()) out += read_file(e.path());
        return out;
    }

    CredEnv env_;
};

TEST_F(ProviderCommands, KeysAreStoredPerScopeAndNeverAnswered) {
    const std::string secret = "sk-seeded-" + std::string(24, 'z');
    const std::string repo = "/home/me/work/app";
    std::vector<Wire> answers;
    answers.push_back(call("ai_provider_key_set", {{"provider", "openai"}, {"key", " " + secret + " "}}));
    answers.push_back(call("ai_provider_key_set", {{"provider", "openai"}, {"repo", repo}, {"key", secret + "-repo"}}));
    answers.push_back(call("ai_provider_key_set", {{"provider", "mistral"}, {"repo", "  "}, {"key", secret}}));
    for (const auto& a : answers) {
        EXPECT_TRUE(a.ok) << a.text;
        EXPECT_EQ(a.text, "null");
    }
    EXPECT_EQ(stored(K::open_ai), " " + secret + " ");  // as typed: never trimmed
    EXPECT_EQ(stored(K::open_ai, repo), secret + "-repo");
    EXPECT_EQ(stored(K::mistral), secret);  // a blank repository is every repository

    Wire list = call("ai_providers_list", Ordered::object());
    ASSERT_TRUE(list.ok) << list.text;
    EXPECT_EQ(list.text.find("sk-seeded"), std::string::npos);
    for (const auto& d : list.value()) EXPECT_EQ(d["has_global_key"], d["id"] == "openai" || d["id"] == "mistral");

    // The repository text is taken exactly: a trailing space names another repository.
    EXPECT_TRUE(call("ai_provider_key_set", {{"provider", "openai"}, {"repo", repo + " "}, {"key", secret}}).ok);
    EXPECT_EQ(stored(K::open_ai, repo), secret + "-repo");

    // Removing one scope leaves the others.
    EXPECT_EQ(call("ai_provider_key_remove", {{"provider", "openai"}, {"repo", repo}}).text, "null");
    EXPECT_EQ(stored(K::open_ai, repo), std::nullopt);
    EXPECT_EQ(stored(K::open_ai, repo + " "), secret);
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[1]["has_global_key"], true);
    EXPECT_EQ(stored(K::open_ai), " " + secret + " ");
    EXPECT_EQ(call("ai_provider_key_remove", {{"provider", "openai"}, {"repo", nullptr}}).text, "null");
    EXPECT_EQ(stored(K::open_ai), std::nullopt);
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[1]["has_global_key"], false);
    EXPECT_TRUE(call("ai_provider_key_remove", {{"provider", "openai"}}).ok);  // nothing left is fine
    EXPECT_TRUE(call("ai_provider_key_remove", {{"provider", "openai"}, {"repo", repo + " "}}).ok);

    // No file the program wrote holds the key.
    EXPECT_EQ(all_files().find("sk-seeded"), std::string::npos);
}

TEST_F(ProviderCommands, KeyCommandsRefuseWhatCannotTakeAKey) {
    struct Row {
        std::string provider;
        std::string text;
    };
    const Row rows[] = {
        {"OpenAI", "unknown provider `OpenAI`"},
        {"open_ai", "unknown provider `open_ai`"},
        {"zorvai_core",
         "ZorvAI Core uses the connected QVX account and registered device, not an QVX-managed provider key"},
        {"codex_local",
         "Codex Local uses the existing ChatGPT sign-in from the official Codex client, not an QVX-managed API key"},
        {"claude_local", "Claude Local (Claude subscription) uses the official CLI sign-in, not an QVX-managed API key"},
        {"grok_local", "Grok Local (Grok subscription) uses the official CLI sign-in, not an QVX-managed API key"},
        {"ollama", "Local Ollama runs locally and does not use an API key"},
        {"lmstudio", "LM Studio runs locally and does not use an API key"},
    };
    // The refusals come before any keyring is asked.
    env_.keyring_unreachable();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.provider);
        EXPECT_EQ(failure("ai_provider_key_set", {{"provider", r.provider}, {"key", "k"}}), r.text);
        EXPECT_EQ(failure("ai_provider_key_remove", {{"provider", r.provider}, {"repo", "/r"}}), r.text);
    }
    env_.keyring_back();

    for (const std::string key : {"", "  \t\n"})
        EXPECT_EQ(failure("ai_provider_key_set", {{"provider", "gemini"}, {"key", key}}),
                  "invalid argument: api key is empty");
    const std::string split = "AIza-seeded\r\nX-Injected: 1";
    const std::string refused = failure("ai_provider_key_set", {{"provider", "gemini"}, {"key", split}});
    EXPECT_EQ(refused, "invalid argument: an API key cannot contain a line break");
    EXPECT_EQ(stored(K::gemini), std::nullopt);

    EXPECT_EQ(failure("ai_provider_key_set", {{"provider", "gemini"}}),
              "invalid args `key` for command `ai_provider_key_set`: command ai_provider_key_set missing required key "
              "key");
}

TEST_F(ProviderCommands, EndpointsAreKeptOnlyForTheProvidersWithoutAnAddressOfTheirOwn) {
    EXPECT_EQ(call("ai_provider_endpoint_get", {{"provider", "custom"}}).text, "null");
    EXPECT_TRUE(call("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", "http://127.0.0.1:9/v1"}}).ok);
    EXPECT_TRUE(call("ai_provider_endpoint_set", {{"provider", "azure_openai"},
                                                   {"endpoint", "https://res.openai.azure.example/openai/deployments/d"}})
                    .ok);
    EXPECT_EQ(result("ai_provider_endpoint_get", {{"provider", "custom"}}), "http://127.0.0.1:9/v1");
    EXPECT_EQ(result("ai_provider_endpoint_get", {{"provider", "azure_openai"}}),
              "https://res.openai.azure.example/openai/deployments/d");

    // Blank or null removes only that provider's address.
    EXPECT_TRUE(call("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", "  "}}).ok);
    EXPECT_EQ(call("ai_provider_endpoint_get", {{"provider", "custom"}}).text, "null");
    EXPECT_TRUE(call("ai_provider_endpoint_get", {{"provider", "azure_openai"}}).ok);
    EXPECT_NE(call("ai_provider_endpoint_get", {{"provider", "azure_openai"}}).text, "null");
    EXPECT_TRUE(call("ai_provider_endpoint_set", {{"provider", "azure_openai"}, {"endpoint", nullptr}}).ok);
    EXPECT_EQ(call("ai_provider_endpoint_get", {{"provider", "azure_openai"}}).text, "null");

    EXPECT_EQ(failure("ai_provider_endpoint_set", {{"provider", "openai"}, {"endpoint", "http://x"}}),
              "invalid argument: OpenAI Platform API has a fixed address; only the custom endpoint and Azure OpenAI "
              "keep one");
    EXPECT_EQ(failure("ai_provider_endpoint_get", {{"provider", "nope"}}), "unknown provider `nope`");
}

// A key goes only where it was saved for: the answer says when a new address removed it, and the
// catalog then shows the provider without a key.
TEST_F(ProviderCommands, AnAddressAtAnotherServerRemovesTheKeySavedForTheOldOne) {
    auto set = [](const std::string& endpoint) {
        return result("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", endpoint}});
    };
    EXPECT_EQ(set("https://llm.a.example/v1"), false);
    EXPECT_TRUE(call("ai_provider_key_set", {{"provider", "custom"}, {"key", "sk-for-a"}}).ok);
    EXPECT_EQ(set("https://LLM.a.example:443/v2"), false);  // the same server
    EXPECT_EQ(stored(K::custom), "sk-for-a");
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[12]["has_global_key"], true);

    EXPECT_EQ(set("https://llm.b.example/v1"), true);
    EXPECT_EQ(stored(K::custom), std::nullopt);
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[12]["has_global_key"], false);
    EXPECT_EQ(set("https://llm.a.example/v1"), false);  // nothing left to remove
    EXPECT_EQ(stored(K::custom), std::nullopt);
}

TEST_F(ProviderCommands, AnUnreachableKeyringIsReportedAsSuch) {
    env_.keyring_unreachable();
    EXPECT_EQ(failure("ai_provider_key_set", {{"provider", "anthropic"}, {"key", "sk-ant-seeded"}}), kUnreachable);
    EXPECT_EQ(failure("ai_provider_key_remove", {{"provider", "anthropic"}}), kUnreachable);
    // A custom endpoint needs no keyring to be removed, set or moved on its server; a move to
    // another server waits for it, which says whether a key saved for the old one must go.
    auto set = [](const std::string& endpoint) {
        return call("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", endpoint}});
    };
    EXPECT_TRUE(call("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", nullptr}}).ok);
    EXPECT_EQ(set("http://127.0.0.1:8080/v1").text, "false");
    EXPECT_EQ(set("http://127.0.0.1:8080/v2").text, "false");
    EXPECT_EQ(failure("ai_provider_endpoint_set", {{"provider", "custom"}, {"endpoint", "http://127.0.0.1:9090/v1"}}),
              kUnreachable);
    EXPECT_EQ(result("ai_provider_endpoint_get", {{"provider", "custom"}}), "http://127.0.0.1:8080/v2");
    // The catalog still answers, with no key found.
    Ordered list = result("ai_providers_list", Ordered::object());
    ASSERT_EQ(list.size(), 14u);
    for (const auto& d : list) EXPECT_EQ(d["has_global_key"], false);
    env_.keyring_back();
}

TEST_F(ProviderCommands, TheCatalogDescribesEveryProvider) {
    result("ai_provider_model_set", {{"req", {{"provider", "azure_openai"}, {"model", "gpt-5.6"}}}});
    result("ai_provider_model_set", {{"req", {{"provider", "openrouter"}, {"model", "openai/gpt-5.3-codex"}}}});
    Ordered list = result("ai_providers_list", Ordered::object());
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{
                                    "id", "display", "kind", "has_global_key", "is_first_class", "default_model",
                                    "auto_detected", "authentication", "billing", "accepts_vault_key",
                                    "supports_reasoning_control", "supports_speed_control",
                                    "supports_temperature_control"}));
    struct Row {
        const char* display;
        const char* model;
        const char* authentication;
        const char* billing;
        bool first_class;
        bool takes_key;
        bool temperature;
    };
    const Row rows[] = {
        {"ZorvAI Core", "zorvai:balanced", "qvx_account_device", "pay_by_zorv_credits", true, false, false},
        {"OpenAI Platform API", "gpt-5.6-luna", "provider_api_key", "provider_account", true, true, false},
        {"Codex Local (ChatGPT subscription)", "account-default", "chat_gpt_session", "chat_gpt_subscription", true,
         false, false},
        {"Claude Local (Claude subscription)", "account-default", "cli_session", "provider_subscription", true, false,
         false},
        {"Grok Local (Grok subscription)", "account-default", "cli_session", "provider_subscription", true, false, false},
        {"Anthropic Claude API", "claude-haiku-4-5", "provider_api_key", "provider_account", true, true, true},
        {"xAI Grok API", "grok-4.3", "provider_api_key", "provider_account", true, true, true},
        {"Local Ollama", "llama3.1:8b", "local_runtime", "local_compute", true, false, true},
        // The chosen model decides: an OpenAI reasoning model through OpenRouter takes no temperature.
        {"OpenRouter", "openai/gpt-5.3-codex", "provider_api_key", "provider_account", true, true, false},
        {"Google Gemini", "gemini-3.5-flash", "provider_api_key", "provider_account", false, true, true},
        {"Mistral", "mistral-small-2603", "provider_api_key", "provider_account", false, true, true},
        {"LM Studio", "local-model", "local_runtime", "local_compute", false, false, true},
        {"Custom", "custom", "provider_api_key", "provider_account", false, true, true},
        {"Azure OpenAI", "gpt-5.6", "provider_api_key", "provider_account", false, true, false},
    };
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        SCOPED_TRACE(kIds[i]);
        const Ordered& d = list[i];
        const Row& r = rows[i];
        EXPECT_EQ(d["id"], kIds[i]);
        EXPECT_EQ(d["kind"], kIds[i]);
        EXPECT_EQ(d["display"], r.display);
        EXPECT_EQ(d["default_model"], r.model);
        EXPECT_EQ(d["authentication"], r.authentication);
        EXPECT_EQ(d["billing"], r.billing);
        EXPECT_EQ(d["is_first_class"], r.first_class);
        EXPECT_EQ(d["accepts_vault_key"], r.takes_key);
        EXPECT_EQ(d["supports_temperature_control"], r.temperature);
        EXPECT_EQ(d["supports_reasoning_control"], kIds[i] == "codex_local");
        EXPECT_EQ(d["supports_speed_control"], kIds[i] == "codex_local");
        EXPECT_EQ(d["has_global_key"], false);
    }
}

TEST_F(ProviderCommands, LocalServersAreDetectedOnTheirUsualAddress) {
    // Both local servers live on 127.0.0.1; the fake answers in their place on any port.
    FakeAiServer server;
    env_.env().set("QVX_TEST_HOST_MAP", "127.0.0.1=127.0.0.1:" + std::to_string(server.port()));
    server.set_default({200, R"({"data":[],"models":[]})"});
    EXPECT_EQ(result("ai_lmstudio_detect", Ordered::object()), true);
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.last().method, "GET");
    EXPECT_EQ(server.last().path, "/v1/models");
    EXPECT_EQ(server.last().header("Host"), "127.0.0.1:1234");

    Ordered list = result("ai_providers_list", Ordered::object());
    for (const auto& d : list) EXPECT_EQ(d["auto_detected"], d["id"] == "ollama") << d["id"];

    for (auto [status, found] : {std::pair{204, true}, {404, false}, {500, false}, {302, false}}) {
        server.set_default({status, status == 204 ? "" : "{}"});
        EXPECT_EQ(result("ai_lmstudio_detect", Ordered::object()), found) << status;
    }
    // A server that does not answer in time is not there.
    server.set_default({200, "{}", std::chrono::milliseconds(1500)});
    EXPECT_EQ(result("ai_lmstudio_detect", Ordered::object()), false);
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[7]["auto_detected"], false);
}

TEST_F(ProviderCommands, AnAgentCountsAsReadyOnlyWhenSignedInWithItsSubscription) {
    FakeAgentBin bin;
    auto codex = [&](const std::string& login) {
        bin.write("codex", "case \"$1\" in\n--version) echo 'codex-cli 1.2.3' ;;\nlogin) " + login + " ;;\nesac\n");
    };
    codex("echo 'Logged in using ChatGPT' >&2");
    Ordered list = result("ai_providers_list", Ordered::object());
    for (const auto& d : list) EXPECT_EQ(d["auto_detected"], d["id"] == "codex_local") << d["id"];
    // With nothing else usable, the signed-in agent is the active provider.
    EXPECT_EQ(result("ai_active_provider_resolve", Ordered::object()),
              Ordered({{"provider", "codex_local"}, {"model", "account-default"}, {"from_default", false},
                       {"configured_count", 1}}));

    codex("echo 'Logged in using an API key - sk-...'");
    EXPECT_EQ(result("ai_providers_list", Ordered::object())[2]["auto_detected"], false);
    EXPECT_EQ(result("ai_active_provider_resolve", Ordered::object()), nullptr);
}

class ActiveProvider : public ProviderCommands {
protected:
    fs::path file() const { return env_.root() / "home/.local/share/zorvharbor/quillmoor/ai/provider_models.toml"; }
    Ordered resolve() { return result("ai_active_provider_resolve", Ordered::object()); }
    ai::ActiveProviderProbesOverride probes_{{}};
};

TEST_F(ActiveProvider, NothingUsableIsNull) {
    // Keyless providers never count, whatever is chosen for them.
    result("ai_provider_model_set", {{"req", {{"provider", "ollama"}, {"model", "qwen3"}}}});
    EXPECT_EQ(resolve(), nullptr);
}

TEST_F(ActiveProvider, ProvidersWithKeysTakeTurns) {
    ai::provider_api_key_store(K::mistral, std::nullopt, "m-key");
    ai::provider_api_key_store(K::open_ai, std::nullopt, "o-key");
    ai::provider_api_key_store(K::anthropic, "/only/here", "a-key");  // a repository's key does not count
    result("ai_provider_model_set", {{"req", {{"provider", "mistral"}, {"model", "codestral-2508"}}}});
    const std::pair<const char*, const char*> turns[] = {
        {"openai", "gpt-5.6-luna"}, {"mistral", "codestral-2508"}, {"openai", "gpt-5.6-luna"}};
    std::uint64_t counter = 0;
    for (const auto& [provider, model] : turns) {
        Ordered choice = resolve();
        EXPECT_EQ(choice, Ordered({{"provider", provider}, {"model", model}, {"from_default", false},
                                   {"configured_count", 2}}));
        EXPECT_EQ(ai::load_provider_models_file().rr_counter, ++counter);
    }
    // Choices made at the same time each take their own turn.
    std::vector<std::shared_ptr<WireWaiter>> waiters;
    for (int i = 0; i < 8; ++i) waiters.push_back(start_call<Ordered>("ai_active_provider_resolve", Ordered::object()));
    std::map<std::string, int> taken;
    for (auto& w : waiters) taken[w->wait().value()["provider"].get<std::string>()] += 1;
    EXPECT_EQ(taken, (std::map<std::string, int>{{"mistral", 4}, {"openai", 4}}));
    EXPECT_EQ(ai::load_provider_models_file().rr_counter, counter + 8);
    ai::provider_api_key_erase(K::anthropic, "/only/here");
}

TEST_F(ActiveProvider, ThePreferredProviderWinsOnlyWhenUsable) {
    ai::provider_api_key_store(K::open_ai, std::nullopt, "o-key");
    write_file(file(), "default_provider = \"mistral\"\nrr_counter = 4\n");
    EXPECT_EQ(resolve(), Ordered({{"provider", "openai"}, {"model", "gpt-5.6-luna"}, {"from_default", false},
                                  {"configured_count", 1}}));
    EXPECT_EQ(ai::load_provider_models_file().rr_counter, 5u);

    write_file(file(), "default_provider = \"openai\"\nrr_counter = 4\n");
    EXPECT_EQ(resolve(), Ordered({{"provider", "openai"}, {"model", "gpt-5.6-luna"}, {"from_default", true},
                                  {"configured_count", 1}}));
    EXPECT_EQ(ai::load_provider_models_file().rr_counter, 4u);
}

TEST_F(ActiveProvider, TheHostedServiceAndTheAgentsCountByTheirProbes) {
    write_file(file(), "default_provider = \"zorvai_core\"\n");
    {
        ai::ActiveProviderProbesOverride probes({.hosted_available = false, .claude_authenticated = true});
        EXPECT_EQ(resolve(), Ordered({{"provider", "claude_local"}, {"model", "account-default"},
                                      {"from_default", false}, {"configured_count", 1}}));
    }
    {
        ai::ActiveProviderProbesOverride probes({.hosted_available = true, .claude_authenticated = true,
                                                 .grok_authenticated = true});
        EXPECT_EQ(resolve(), Ordered({{"provider", "zorvai_core"}, {"model", "zorvai:balanced"},
                                      {"from_default", true}, {"configured_count", 3}}));
    }
    // Available, but not the preferred provider: the hosted service is never taken by turn.
    write_file(file(), "default_provider = \"grok\"\n");
    {
        ai::ActiveProviderProbesOverride probes({.hosted_available = true, .codex_authenticated = true});
        EXPECT_EQ(resolve()["provider"], "codex_local");
        EXPECT_EQ(resolve()["configured_count"], 1);
    }
}

}  // namespace
}  // namespace qm::test
