// Feature routing: "routing.toml" loaded and saved (the hosted service refused as a fallback,
// nothing written then), rules matched by feature, and routed requests falling back only on
// failures another provider might not have.
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/routing.hpp"
#include "ports.hpp"
#include "scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using K = ProviderKind;
using test::answering;
using test::failing;
using test::ScriptedProvider;

const std::string kRefusal =
    "invalid argument: ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be used as an "
    "automatic fallback";

class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override { save_routing_config({}); }

    test::TempEnv env_;
    fs::path file() { return ai_data_dir() / "routing.toml"; }
};

TEST_F(RoutingTest, LoadsWhatTheFileHoldsAndNothingForNoFile) {
    fs::remove(file());
    save_routing_config({{{"f", K::ollama, "m", std::nullopt}}, {}});
    fs::remove(file());
    EXPECT_EQ(load_routing_config(), RoutingConfig{});  // a missing file empties the configuration
    EXPECT_EQ(routing_config(), RoutingConfig{});
    EXPECT_FALSE(fs::exists(file()));  // and is not written

    struct Case {
        const char* text;
        RoutingConfig expected;
    };
    const Case cases[] = {
        {"", {}},
        {"[[rules]]\nfeature = \"commit\"\nprovider = \"ollama\"\nmodel = \"m\"\nnote = \"mine\"\n",
         {{{"commit", K::ollama, "m", "mine"}}, {}}},
        {"[[fallback_chain]]\nprovider = \"lm_studio\"\nmodel = \"x\"\nbase_url = \"http://127.0.0.1:1\"\n",
         {{}, {{K::lm_studio, "x", "http://127.0.0.1:1"}}}},
        // A rule may name the hosted service; only the chain may not.
        {"[[rules]]\nfeature = \"f\"\nprovider = \"zorv_ai_core\"\nmodel = \"c\"\n",
         {{{"f", K::zorv_ai_core, "c", {}}}, {}}},
    };
    for (const Case& c : cases) {
        test::write_file(file(), c.text);
        EXPECT_EQ(load_routing_config(), c.expected) << c.text;
        EXPECT_EQ(routing_config(), c.expected) << c.text;
    }
}

TEST_F(RoutingTest, ARefusedFileLeavesTheConfigurationAsItWas) {
    const RoutingConfig kept{{{"f", K::ollama, "m", std::nullopt}}, {{K::lm_studio, "x", std::nullopt}}};
    save_routing_config(kept);
    test::write_file(file(), "[[fallback_chain]]\nprovider = \"zorv_ai_core\"\nmodel = \"c\"\n");
    AppError refused = test::app_error_of([] { (void)load_routing_config(); });
    EXPECT_EQ(refused.kind(), ErrorKind::Invalid);
    EXPECT_EQ(refused.text(), kRefusal);
    EXPECT_EQ(routing_config(), kept);

    test::write_file(file(), "[[rules]]\nfeature = 1\n");
    const std::string parse = test::error_of([] { (void)load_routing_config(); });
    EXPECT_EQ(parse.rfind("routing.toml parse: ", 0), 0u) << parse;
    EXPECT_EQ(routing_config(), kept);
}

TEST_F(RoutingTest, SaveWritesAPrivateFileAndRefusesTheHostedServiceAsAFallback) {
    const RoutingConfig saved{{{"review", K::codex_local, "account-default", "fast"}}, {{K::ollama, "llama", {}}}};
    save_routing_config(saved);
    EXPECT_EQ(routing_config(), saved);
    EXPECT_EQ(load_routing_config(), saved);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string before = test::read_file(file());
    RoutingConfig bad = saved;
    bad.fallback_chain.push_back({K::zorv_ai_core, "core", std::nullopt});
    AppError refused = test::app_error_of([&] { save_routing_config(bad); });
    EXPECT_EQ(refused.kind(), ErrorKind::Invalid);
    EXPECT_EQ(refused.text(), kRefusal);
    EXPECT_EQ(test::read_file(file()), before);
    EXPECT_EQ(routing_config(), saved);

    // Nothing is written even where there was no file yet.
    fs::remove(file());
    EXPECT_THROW(save_routing_config(bad), AppError);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(RoutingTest, TheFirstRuleOfTheFeatureWinsRegardlessOfAsciiCase) {
    save_routing_config({{
                             {"ai-commit-msg", K::codex_local, "first", std::nullopt},
                             {"AI-COMMIT-MSG", K::ollama, "second", std::nullopt},
                             {"r\xc3\xa9sum\xc3\xa9", K::grok_local, "accented", std::nullopt},
                         },
                         {}});
    struct Case {
        std::optional<std::string> feature;
        ResolvedRoute expected;
    };
    const std::optional<std::string> base = "http://127.0.0.1:7";
    const Case cases[] = {
        {"Ai-Commit-Msg", {K::codex_local, "first", base, "ai-commit-msg"}},
        {"ai-commit-msg", {K::codex_local, "first", base, "ai-commit-msg"}},
        {" ai-commit-msg", {K::lm_studio, "default", base, std::nullopt}},  // nothing trimmed
        {"R\xc3\xa9SUM\xc3\xa9", {K::grok_local, "accented", base, "r\xc3\xa9sum\xc3\xa9"}},
        {"r\xc3\x89sum\xc3\xa9", {K::lm_studio, "default", base, std::nullopt}},  // only ASCII letters fold
        {"other", {K::lm_studio, "default", base, std::nullopt}},
        {std::nullopt, {K::lm_studio, "default", base, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_route(c.feature, K::lm_studio, "default", base), c.expected) << c.feature.value_or("<none>");
}

// Routed requests: the route's provider first, then the chain after a retryable failure.
class RoutedTest : public RoutingTest {
protected:
    ScriptedProvider ollama_{answering(K::ollama, "from ollama")};
    ScriptedProvider lm_studio_{answering(K::lm_studio, "from lm studio")};
    ScriptedProvider codex_{answering(K::codex_local, "from codex")};
    ScriptedProvider core_{answering(K::zorv_ai_core, "from core")};
    ProviderOverride o_{K::ollama, ollama_};
    ProviderOverride l_{K::lm_studio, lm_studio_};
    ProviderOverride c_{K::codex_local, codex_};
    ProviderOverride z_{K::zorv_ai_core, core_};

    CompletionRequest request_ = [] {
        CompletionRequest r;
        r.model = "asked";
        r.messages = {{"user", "q"}};
        r.feature = "assist";
        return r;
    }();
};

TEST_F(RoutedTest, FallsBackOnlyOnRateLimitsServerErrorsAndTransport) {
    save_routing_config({{}, {{K::lm_studio, "m2", std::nullopt}}});
    struct Case {
        AiError first;
        bool falls_back;
    };
    const Case cases[] = {
        {AiError::http(429, "slow down"), true},   {AiError::http(500, "oops"), true},
        {AiError::http(503, "busy"), true},        {AiError::http(599, "edge"), true},
        {AiError::transport("refused"), true},     {AiError::http(400, "bad"), false},
        {AiError::http(401, "who"), false},        {AiError::http(404, "where"), false},
        {AiError::http(600, "odd"), false},        {AiError::missing_key("Ollama"), false},
        {AiError::decode("garbled"), false},       {AiError::other("else"), false},
    };
    for (const Case& c : cases) {
        const std::size_t before = lm_studio_.calls();
        ollama_.queue(failing(c.first));
        CompletionResult result = ai_complete_routed({nullptr, K::ollama}, request_);
        if (c.falls_back) {
            ASSERT_TRUE(result) << c.first.display();
            EXPECT_EQ(result->provider, "lmstudio");
            EXPECT_EQ(result->model, "m2");
            EXPECT_EQ(lm_studio_.calls(), before + 1) << c.first.display();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.first);
            EXPECT_EQ(lm_studio_.calls(), before) << c.first.display();
        }
    }
}

TEST_F(RoutedTest, WalksTheChainSkippingTheRouteItselfAndReturnsTheLastFailure) {
    save_routing_config({{{"ASSIST", K::ollama, "routed", std::nullopt}},
                         {{K::ollama, "routed", std::nullopt},
                          {K::lm_studio, "m2", "http://127.0.0.1:2/link"},
                          {K::codex_local, "m3", std::nullopt}}});
    ollama_.queue(failing(AiError::http(503, "one")));
    lm_studio_.queue(failing(AiError::transport("two")));
    codex_.queue(failing(AiError::http(429, "three")));
    CompletionResult result = ai_complete_routed({nullptr, K::lm_studio, "/r/x", {}, {}, "http://127.0.0.1:1/call"},
                                                 request_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AiError::http(429, "three"));
    // The routed provider is asked once only, not again as a link.
    ASSERT_EQ(ollama_.calls(), 1u);
    EXPECT_EQ(ollama_.seen()[0].request.model, "routed");
    EXPECT_EQ(ollama_.seen()[0].settings.base_url, "http://127.0.0.1:1/call");
    // Each link gets the caller's request with its own model, and its own endpoint or the call's.
    ASSERT_EQ(lm_studio_.calls(), 1u);
    EXPECT_EQ(lm_studio_.seen()[0].request.model, "m2");
    EXPECT_EQ(lm_studio_.seen()[0].request.repo, "/r/x");
    EXPECT_EQ(lm_studio_.seen()[0].settings.base_url, "http://127.0.0.1:2/link");
    ASSERT_EQ(codex_.calls(), 1u);
    EXPECT_EQ(codex_.seen()[0].request.model, "m3");
    EXPECT_EQ(codex_.seen()[0].settings.base_url, "http://127.0.0.1:1/call");
    // Every attempt is a request of its own in the audit log.
    EXPECT_EQ(ai_audit_log().recent(10).size(), 3u);

    // A success part way returns at once, with the audit id of the attempt that answered.
    ollama_.queue(failing(AiError::http(500, "again")));
    CompletionResult answered = ai_complete_routed({nullptr, K::lm_studio}, request_);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->provider, "lmstudio");
    EXPECT_EQ(codex_.calls(), 1u);
    bool found = false;
    for (const AuditEntry& e : ai_audit_log().recent(10)) {
        if (e.audit_id != answered->request_id) continue;
        found = true;
        EXPECT_EQ(e.provider, "lmstudio");
        EXPECT_EQ(e.outcome, AuditOutcome::success);
    }
    EXPECT_TRUE(found);

    // A failure that is not retryable ends the walk.
    ollama_.queue(failing(AiError::http(502, "gateway")));
    lm_studio_.queue(failing(AiError::http(401, "no")));
    CompletionResult stopped = ai_complete_routed({nullptr, K::lm_studio}, request_);
    EXPECT_EQ(stopped.error(), AiError::http(401, "no"));
    EXPECT_EQ(codex_.calls(), 1u);
}

TEST_F(RoutedTest, TheHostedServiceNeverFallsBack) {
    save_routing_config({{{"assist", K::zorv_ai_core, "core", std::nullopt}}, {{K::lm_studio, "m2", std::nullopt}}});
    core_.queue(failing(AiError::http(503, "busy")));
    CompletionResult result = ai_complete_routed({nullptr, K::ollama}, request_);
    EXPECT_EQ(result.error(), AiError::http(503, "busy"));
    EXPECT_EQ(core_.calls(), 1u);
    EXPECT_EQ(lm_studio_.calls(), 0u);
}

TEST_F(RoutedTest, AnEmptyChainOrABudgetRefusalReturnsTheFirstFailure) {
    ollama_.queue(failing(AiError::http(429, "limit")));
    EXPECT_EQ(ai_complete_routed({nullptr, K::ollama}, request_).error(), AiError::http(429, "limit"));

    save_routing_config({{}, {{K::lm_studio, "m2", std::nullopt}}});
    BudgetLimits limits;
    limits.per_repo_daily_tokens_hard["/r/capped"] = 10;
    budget().set_limits(limits);
    CompletionResult refused = ai_complete_routed({nullptr, K::ollama, "/r/capped"}, request_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AiError::Kind::Budget);
    EXPECT_EQ(ollama_.calls(), 1u);
    EXPECT_EQ(lm_studio_.calls(), 0u);
}

// The real providers against a fake service: a local server that fails the way another might
// not is followed by the next link; one that refuses the request is not.
TEST_F(RoutingTest, RealProvidersFallBackOverTheWire) {
    test::FakeAiServer server;
    const test::RefusingPort refusing;
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(refusing.port());
    save_routing_config({{}, {{K::lm_studio, "local-model", server.origin()}}});
    CompletionRequest request;
    request.model = "llama3.1:8b";
    request.messages = {{"user", "q"}};
    const std::string answer = R"({"choices":[{"message":{"content":"from the link"}}],"usage":null})";

    struct Case {
        const char* name;
        std::optional<test::FakeAiReply> first;  // none: the routed server cannot be reached
        std::optional<std::string> error;        // none: the link answers
    };
    const Case cases[] = {
        {"busy", test::FakeAiReply{503, "busy"}, std::nullopt},
        {"rate limited", test::FakeAiReply{429, "slow down"}, std::nullopt},
        {"unreachable", std::nullopt, std::nullopt},
        {"refused", test::FakeAiReply{401, "no"}, "HTTP 401: no"},
    };
    for (const Case& c : cases) {
        const std::size_t before = server.request_count();
        if (c.first) server.queue(*c.first);
        if (!c.error) server.queue({200, answer});
        CompletionCall call{nullptr, K::ollama, "/r/wire", "assist", std::nullopt,
                            c.first ? server.origin() : unreachable};
        CompletionResult result = ai_complete_routed(call, request);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().display(), *c.error) << c.name;
            EXPECT_EQ(server.request_count(), before + 1) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error().display();
        EXPECT_EQ(result->provider, "lmstudio") << c.name;
        EXPECT_EQ(result->model, "local-model") << c.name;
        EXPECT_EQ(result->text, "from the link") << c.name;
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), before + (c.first ? 2 : 1)) << c.name;
        EXPECT_NE(seen.back().path.find("/chat/completions"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace qm::ai
