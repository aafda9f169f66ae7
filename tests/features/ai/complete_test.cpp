// The completion path against scripted providers, a temporary AI data folder and a private
// keyring: the defaults a request takes, the temperature rule, redaction reaching neither the
// provider nor any file, the estimates the budget judges, warnings and refusals, concurrent
// requests against a hard limit, what a success records and a failure does not, and a keyring
// that cannot be read, which is not a missing key.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/os_store.hpp"
#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "fake_ai_server.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/budget.hpp"
#include "features/ai/complete.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/latency_ledger.hpp"
#include "features/ai/provider_keys.hpp"
#include "features/ai/providers/provider_key_binding.hpp"
#include "log_capture.hpp"
#include "recording_app.hpp"
#include "scripted_provider.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using K = ProviderKind;
using test::answering;
using test::failing;
using test::ScriptedProvider;

class CompleteTest : public ::testing::Test {
protected:
    test::CredEnv env_;

    fs::path data_home() { return env_.env().data_home(); }

    // The audit entry of a request, from whichever day folder holds it.
    AuditEntry audit_entry(const std::string& audit_id) {
        for (const auto& file : fs::recursive_directory_iterator(ai_prompts_dir()))
            if (file.path().filename() == audit_id + ".json")
                return records::from_json<AuditEntry>(test::read_file(file.path()));
        ADD_FAILURE() << "no audit entry " << audit_id;
        return {};
    }
    std::vector<AuditEntry> all_entries() { return ai_audit_log().recent(1000); }

    // Every file under the data folder that holds `text`.
    std::vector<fs::path> files_holding(const std::string& text) {
        std::vector<fs::path> found;
        for (const auto& file : fs::recursive_directory_iterator(env_.env().home()))
            if (file.is_regular_file() && test::read_file(file.path()).find(text) != std::string::npos)
                found.push_back(file.path());
        return found;
    }

    void set_limits(const BudgetLimits& limits) { budget().set_limits(limits); }
};

TEST_F(CompleteTest, DefaultsFillOnlyWhatTheRequestLeavesOut) {
    ScriptedProvider ollama(answering(K::ollama, "done"));
    ProviderOverride installed(K::ollama, ollama);
    // While the provider works, the entry on disk is pending: it does not read as a success.
    ollama.queue([&](const CompletionRequest& request, const ProviderCallSettings&) -> CompletionResult {
        std::vector<AuditEntry> entries = all_entries();
        EXPECT_EQ(entries.size(), 1u);
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].outcome, AuditOutcome::error);
            EXPECT_EQ(entries[0].error, std::string(kUnfinishedRequest));
        }
        return provider_response(K::ollama, request.model, "done", {3, 4, 7}, 25);
    });

    CompletionRequest request("llama3.1:8b", {{"user", "hello"}});
    request.feature = "own-feature";
    request.stop = std::vector<std::string>{"END"};
    CompletionCall call{nullptr, K::ollama, "/r/arg", "arg-feature", "tpl-arg", "http://127.0.0.1:9/base"};
    CompletionResult result = ai_complete(call, request);
    ASSERT_TRUE(result) << result.error().display();

    ASSERT_EQ(ollama.calls(), 1u);
    const auto seen = ollama.seen()[0];
    EXPECT_EQ(seen.request.repo, "/r/arg");
    EXPECT_EQ(seen.request.feature, "own-feature");  // the request's own value stays
    EXPECT_EQ(seen.request.template_id, "tpl-arg");
    EXPECT_EQ(seen.request.stop, std::vector<std::string>{"END"});
    EXPECT_EQ(seen.settings,
              (ProviderCallSettings{std::nullopt, "http://127.0.0.1:9/base", std::chrono::seconds(120)}));

    // The answer carries the audit id, which names the completed entry.
    EXPECT_EQ(result->provider, "ollama");
    EXPECT_EQ(result->text, "done");
    const AuditEntry entry = audit_entry(result->request_id);
    EXPECT_EQ(entry.audit_id, result->request_id);
    EXPECT_EQ(entry.outcome, AuditOutcome::success);
    EXPECT_EQ(entry.error, std::nullopt);
    EXPECT_EQ(entry.provider, "ollama");
    EXPECT_EQ(entry.response_text, "done");
    EXPECT_EQ(entry.usage, (Usage{3, 4, 7}));
    EXPECT_EQ(entry.latency_ms, 25u);
    EXPECT_EQ(entry.repo, "/r/arg");
    EXPECT_EQ(entry.feature, "own-feature");
    EXPECT_EQ(entry.template_id, "tpl-arg");
    EXPECT_EQ(entry.request, seen.request);
}

TEST_F(CompleteTest, TemperatureIsSentOnlyToModelsWithoutAReasoningControl) {
    struct Case {
        K provider;
        const char* model;
        bool kept;
    };
    const Case cases[] = {
        {K::zorv_ai_core, "core-1", false},   {K::codex_local, "account-default", false},
        {K::open_ai, "gpt-5.6", false},       {K::open_ai, "gpt-4o", true},
        {K::anthropic, "claude-sonnet-5", true}, {K::ollama, "llama3.1:8b", true},
    };
    for (const Case& c : cases) {
        ScriptedProvider provider(answering(c.provider, "ok"));
        ProviderOverride installed(c.provider, provider);
        CompletionRequest request(c.model, {{"user", "hi"}});
        request.temperature = 0.2f;
        ASSERT_TRUE(ai_complete({nullptr, c.provider}, request)) << c.model;
        ASSERT_EQ(provider.calls(), 1u) << c.model;
        EXPECT_EQ(provider.seen()[0].request.temperature, c.kept ? std::optional<float>(0.2f) : std::nullopt)
            << provider_id(c.provider) << " " << c.model;
    }
}

TEST_F(CompleteTest, SecretsReachNeitherTheProviderNorAnyFile) {
    const std::string aws = "AKIA" + std::string(16, 'Q');
    const std::string openai = "sk-proj-" + std::string(40, 'a') + "B9";
    // Even an answer that repeats a secret is stored redacted.
    ScriptedProvider openai_provider(answering(K::open_ai, "you sent " + aws, {1, 1, 2}, 5));
    ProviderOverride installed(K::open_ai, openai_provider);

    CompletionRequest request("gpt-5.6", {{"system", "key " + openai}, {"user", "diff:\n+AWS_KEY=" + aws + "\n"}});
    CompletionResult result = ai_complete({nullptr, K::open_ai, "/r/secret", "commit"}, request);
    ASSERT_TRUE(result) << result.error().display();

    const auto seen = openai_provider.seen().at(0).request;
    for (const Message& m : seen.messages) {
        EXPECT_EQ(m.content.find(aws), std::string::npos) << m.content;
        EXPECT_EQ(m.content.find(openai), std::string::npos) << m.content;
        EXPECT_NE(m.content.find("[REDACTED:"), std::string::npos) << m.content;
    }
    const AuditEntry entry = audit_entry(result->request_id);
    EXPECT_EQ(entry.request.messages, seen.messages);
    EXPECT_EQ(entry.redaction.by_pattern.at("openai_key"), 1u);
    EXPECT_GE(entry.redaction.total_matches, 2u);
    EXPECT_EQ(files_holding(aws), std::vector<fs::path>{});
    EXPECT_EQ(files_holding(openai), std::vector<fs::path>{});
}

// The warning's payload shows the estimates the budget judged: a quarter of the characters (not
// bytes) of the prompt joined with "\n", at least 1, plus max_tokens or 512.
TEST_F(CompleteTest, BudgetWarningCarriesTheEstimates) {
    BudgetLimits limits;
    limits.daily_tokens_soft = 0;  // every request warns
    set_limits(limits);
    ScriptedProvider provider(answering(K::open_ai, "ok"));
    ProviderOverride installed(K::open_ai, provider);

    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::optional<std::uint32_t> max_tokens;
        std::uint64_t estimated_tokens;
    };
    std::string e_acute;
    for (int i = 0; i < 8; ++i) e_acute += "\xc3\xa9";
    const Case cases[] = {
        {"no messages", {}, std::nullopt, 1 + 512},
        {"abc, newline, def: 7 characters", {{"system", "abc"}, {"user", "def"}}, std::nullopt, 1 + 512},
        {"eight two-byte characters", {{"user", e_acute}}, 100, 2 + 100},
        {"4000 characters", {{"user", std::string(4000, 'a')}}, 1000, 1000 + 1000},
    };
    for (const Case& c : cases) {
        auto app = std::make_shared<test::RecordingApp>();
        CompletionRequest request("unpriced-model", c.messages);
        request.max_tokens = c.max_tokens;
        ASSERT_TRUE(ai_complete({app, K::open_ai, "/r/w"}, request)) << c.name;
        ASSERT_EQ(app->event_names(), std::vector<std::string>{"ai::budget-warning"}) << c.name;
        const call::Json expected = {{"reason", "today's warning limit of 0 AI tokens is reached"},
                                    {"estimated_tokens", c.estimated_tokens},
                                    {"estimated_usd", 0.0},
                                    {"feature", nullptr},
                                    {"repo", "/r/w"}};
        EXPECT_EQ(app->events()[0].second, expected) << c.name << ": " << app->events()[0].second.dump();
    }

    // A priced model: 1000 prompt and 1000 completion tokens of gpt-5.6 at $5 and $30 a million.
    auto app = std::make_shared<test::RecordingApp>();
    CompletionRequest priced("gpt-5.6", {{"user", std::string(4000, 'a')}});
    priced.max_tokens = 1000;
    priced.feature = "review";
    CompletionResult result = ai_complete({app, K::open_ai}, priced);
    ASSERT_TRUE(result);
    const call::Json payload = app->events().at(0).second;
    EXPECT_DOUBLE_EQ(payload.at("estimated_usd").get<double>(), 0.035);
    EXPECT_EQ(payload.at("feature"), "review");
    EXPECT_EQ(payload.at("repo"), nullptr);
    EXPECT_DOUBLE_EQ(audit_entry(result->request_id).estimated_cost_usd, 0.035);

    // Without a window the request goes ahead all the same.
    EXPECT_TRUE(ai_complete({nullptr, K::open_ai}, priced));
    EXPECT_EQ(provider.calls(), 6u);
}

TEST_F(CompleteTest, BudgetRefusalReachesNoKeyAndNoProvider) {
    BudgetLimits limits;
    limits.per_repo_daily_tokens_hard["/r/small"] = 100;
    set_limits(limits);
    ScriptedProvider provider(answering(K::open_ai, "ok"));
    ProviderOverride installed(K::open_ai, provider);
    // With the keyring out of reach, a refusal still comes back as the refusal: no key was read.
    env_.keyring_unreachable();

    CompletionRequest request("gpt-5.6", {{"user", "explain"}});
    request.max_tokens = 200;
    CompletionResult result = ai_complete({nullptr, K::open_ai, "/r/small", "qna"}, request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AiError::Kind::Budget);
    EXPECT_EQ(result.error().display(),
              "budget exceeded: This request would pass today's limit of 100 AI tokens for the repository /r/small.");
    EXPECT_EQ(provider.calls(), 0u);

    const std::vector<AuditEntry> entries = all_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, AuditOutcome::blocked);
    EXPECT_EQ(entries[0].error, result.error().text);
    EXPECT_EQ(entries[0].estimated_cost_usd, 0.0);
    EXPECT_EQ(entries[0].feature, "qna");
    EXPECT_FALSE(cost_ledger().today());
    EXPECT_EQ(budget().status().today, DailyUsage{});
}

// Limits that cannot be read are not limits that do not exist: a damaged budget file refuses.
TEST_F(CompleteTest, ADamagedBudgetFileRefusesRequests) {
    test::write_file(ai_data_dir() / "budget.toml", "daily_tokens_hard = = 1\n");
    ScriptedProvider provider(answering(K::ollama, "ok"));
    ProviderOverride installed(K::ollama, provider);
    CompletionResult result = ai_complete({nullptr, K::ollama}, CompletionRequest("llama3.1:8b", {{"user", "q"}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AiError::Kind::Budget);
    EXPECT_EQ(result.error().display().rfind("budget exceeded: AI requests are paused because the AI spending limits "
                                             "could not be read",
                                             0),
              0u)
        << result.error().display();
    EXPECT_EQ(provider.calls(), 0u);
    EXPECT_EQ(test::read_file(ai_data_dir() / "budget.toml.invalid"), "daily_tokens_hard = = 1\n");
}

// The audit log failing does not fail the request: it is logged, and the answer still carries an
// id of its own.
TEST_F(CompleteTest, AnAuditLogThatCannotBeWrittenDoesNotFailTheRequest) {
    test::write_file(ai_prompts_dir() / utc_day_key(std::chrono::system_clock::now()), "a file where a folder goes");
    ScriptedProvider provider(answering(K::ollama, "ok"));
    ProviderOverride installed(K::ollama, provider);
    test::LogCapture logs;
    CompletionResult result = ai_complete({nullptr, K::ollama}, CompletionRequest("llama3.1:8b", {{"user", "q"}}));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->request_id.size(), 36u);
    const auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("ai audit write failed: ", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("ai audit append failed: ", 0), 0u) << warnings[1];
    EXPECT_EQ(cost_ledger().today()->total.calls, 1u);  // the rest is recorded as usual
}

// Requests in flight hold their estimates: together they never pass a hard limit, even when
// none of them has been recorded yet.
TEST_F(CompleteTest, ConcurrentRequestsDoNotPassAHardLimit) {
    BudgetLimits limits;
    limits.per_repo_daily_tokens_hard["/r/busy"] = 1000;
    set_limits(limits);

    std::mutex m;
    std::condition_variable changed;
    int entered = 0, refused = 0;
    bool open = false;
    ScriptedProvider provider([&](const CompletionRequest& request, const ProviderCallSettings&) -> CompletionResult {
        std::unique_lock lock(m);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        return provider_response(K::ollama, request.model, "ok", {0, 0, 300}, 1);
    });
    ProviderOverride installed(K::ollama, provider);

    // Each request is estimated at 1 + 299 = 300 tokens: three fit under 1000.
    CompletionRequest request("llama3.1:8b", {{"user", "x"}});
    request.max_tokens = 299;
    std::vector<CompletionResult> results(8, std::unexpected(AiError::other("not run")));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i] = ai_complete({nullptr, K::ollama, "/r/busy"}, request);
            if (!results[i]) {
                std::lock_guard lock(m);
                ++refused;
                changed.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return entered + refused == 8; });
        EXPECT_EQ(entered, 3);
        open = true;
        changed.notify_all();
    }
    for (auto& t : threads) t.join();

    int succeeded = 0;
    for (const auto& r : results) {
        if (r) ++succeeded;
        else EXPECT_EQ(r.error().kind, AiError::Kind::Budget) << r.error().display();
    }
    EXPECT_EQ(succeeded, 3);
    EXPECT_EQ(budget().status().today.per_repo_tokens.at("/r/busy"), 900u);
    // What was recorded still counts: a fourth request does not fit now either.
    EXPECT_EQ(ai_complete({nullptr, K::ollama, "/r/busy"}, request).error().kind, AiError::Kind::Budget);
}

TEST_F(CompleteTest, SuccessRecordsUsageCostAndLatencyAndFailureRecordsNothing) {
    BudgetLimits limits;
    limits.daily_tokens_hard = 1000;
    set_limits(limits);
    ScriptedProvider provider(answering(K::open_ai, "ok"));
    ProviderOverride installed(K::open_ai, provider);

    // Priced by the model that answered (not the one asked for); a total of 0 counts the parts.
    provider.queue([](const CompletionRequest&, const ProviderCallSettings&) -> CompletionResult {
        return provider_response(K::open_ai, "gpt-5.6", "ok", {10, 5, 0}, 42);
    });
    CompletionRequest request("gpt-5.6-luna", {{"user", "q"}});
    request.max_tokens = 100;
    ASSERT_TRUE(ai_complete({nullptr, K::open_ai, "/r/a", "commit"}, request));

    const double usd = 10 / 1e6 * 5.0 + 5 / 1e6 * 30.0;
    const auto today = cost_ledger().today();
    ASSERT_TRUE(today);
    EXPECT_EQ(today->by_provider.at("openai").tokens, 15u);
    EXPECT_DOUBLE_EQ(today->by_provider.at("openai").usd, usd);
    EXPECT_EQ(today->by_repo.at("/r/a").calls, 1u);
    EXPECT_EQ(today->by_feature.at("commit").calls, 1u);
    const LatencyFile latency = latency_ledger().read();
    EXPECT_EQ(latency.by_provider.at("openai"), (LatencyRow{42, 42, 42, 1, 42}));
    EXPECT_EQ(latency.by_model.at("openai/gpt-5.6").samples, 1u);
    const BudgetStatus status = budget().status();
    EXPECT_EQ(status.today.tokens, 15u);
    EXPECT_DOUBLE_EQ(status.today.usd, usd);
    EXPECT_EQ(status.session.calls, 1u);

    // A failure is entered in its audit entry and nowhere else, and gives its hold back: a
    // request of 600 tokens fits under 1000 again afterwards.
    const std::string cost_before = test::read_file(cost_ledger().file());
    const std::string latency_before = test::read_file(latency_ledger().file());
    const std::string budget_before = test::read_file(budget().file());
    provider.queue(failing(AiError::http(500, "upstream down")));
    CompletionRequest big("gpt-5.6", {{"user", "q"}});
    big.max_tokens = 599;
    CompletionResult failed = ai_complete({nullptr, K::open_ai, "/r/a", "commit"}, big);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AiError::http(500, "upstream down"));
    EXPECT_EQ(test::read_file(cost_ledger().file()), cost_before);
    EXPECT_EQ(test::read_file(latency_ledger().file()), latency_before);
    EXPECT_EQ(test::read_file(budget().file()), budget_before);
    EXPECT_EQ(budget().status().session.calls, 1u);

    std::vector<AuditEntry> entries = all_entries();
    ASSERT_EQ(entries.size(), 2u);
    const AuditEntry& failure = entries[0].outcome == AuditOutcome::error ? entries[0] : entries[1];
    EXPECT_EQ(failure.outcome, AuditOutcome::error);
    EXPECT_EQ(failure.error, "HTTP 500: upstream down");
    EXPECT_EQ(failure.usage, std::nullopt);

    EXPECT_TRUE(ai_complete({nullptr, K::open_ai, "/r/a", "commit"}, big));
}

TEST_F(CompleteTest, KeysComeFromTheKeyringAndAnUnreadableKeyringIsNotAMissingKey) {
    ScriptedProvider anthropic(answering(K::anthropic, "ok"));
    ScriptedProvider ollama(answering(K::ollama, "ok"));
    ProviderOverride a(K::anthropic, anthropic);
    ProviderOverride o(K::ollama, ollama);
    const CompletionRequest ask("claude-sonnet-5", {{"user", "q"}});

    // No key: the provider is still asked, with none, and decides itself.
    ASSERT_TRUE(ai_complete({nullptr, K::anthropic, "/r/k"}, ask));
    EXPECT_EQ(anthropic.seen().at(0).settings.api_key, std::nullopt);
    // The repository's own key before the global one.
    provider_api_key_store(K::anthropic, std::nullopt, "global-test-key");
    provider_api_key_store(K::anthropic, "/r/k", "scoped-test-key");
    ASSERT_TRUE(ai_complete({nullptr, K::anthropic, "/r/k"}, ask));
    EXPECT_EQ(anthropic.seen().at(1).settings.api_key, "scoped-test-key");
    ASSERT_TRUE(ai_complete({nullptr, K::anthropic, "/r/other"}, ask));
    EXPECT_EQ(anthropic.seen().at(2).settings.api_key, "global-test-key");

    env_.keyring_unreachable();
    CompletionResult result = ai_complete({nullptr, K::anthropic, "/r/k"}, ask);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AiError::other(test::kUnreachable));
    EXPECT_EQ(anthropic.calls(), 3u);
    const std::vector<AuditEntry> entries = all_entries();
    ASSERT_EQ(entries.size(), 4u);
    std::size_t failures = 0;
    for (const AuditEntry& e : entries) {
        if (e.outcome != AuditOutcome::error) continue;
        ++failures;
        EXPECT_EQ(e.error, test::kUnreachable);
    }
    EXPECT_EQ(failures, 1u);

    // A provider that keeps no key does not need the keyring at all.
    ASSERT_TRUE(ai_complete({nullptr, K::ollama, "/r/k"}, CompletionRequest("llama3.1:8b", {{"user", "q"}})));
    EXPECT_EQ(ollama.seen().at(0).settings.api_key, std::nullopt);
    env_.keyring_back();
    provider_api_key_erase(K::anthropic, std::nullopt);
    provider_api_key_erase(K::anthropic, "/r/k");
}

// Every HTTP provider through the whole path against a fake service: the stored key reaches the
// wire and no file, and the answer comes back with its audit id.
TEST_F(CompleteTest, EveryHttpProviderAnswersThroughThePath) {
    test::FakeAiServer server;
    const std::string chat = R"({"choices":[{"message":{"content":"hi"}}]})";
    struct Case {
        K provider;
        std::string reply;
    };
    const Case cases[] = {
        {K::open_ai,
         R"({"model":"gpt-5.6","output":[{"type":"message","content":[{"type":"output_text","text":"hi"}]}]})"},
        {K::anthropic, R"({"content":[{"type":"text","text":"hi"}]})"},
        {K::gemini, R"({"candidates":[{"content":{"parts":[{"text":"hi"}],"role":"model"}}]})"},
        {K::ollama, R"({"message":{"content":"hi"}})"},
        {K::grok, chat},
        {K::mistral, chat},
        {K::open_router, chat},
        {K::custom, chat},
        {K::azure_open_ai, chat},
        {K::lm_studio, chat},
    };
    for (const Case& c : cases) {
        const std::string id(provider_id(c.provider));
        const std::string key = "wire-key-for-" + id;
        // Kept as an earlier version kept keys, bound to no server: its first request, here to the
        // fake service, binds it there (a key saved now is for the provider's own address).
        if (provider_stores_key(c.provider))
            credentials::os_credential_store(provider_key_account(c.provider, std::nullopt), kProviderKeyLabel, key);
        server.queue({200, c.reply});
        CompletionResult result =
            ai_complete({nullptr, c.provider, "/r/wire", "commit", std::nullopt, server.origin()},
                        CompletionRequest("gpt-5.6", {{"system", "s"}, {"user", "q"}}));
        ASSERT_TRUE(result) << id << ": " << result.error().display();
        EXPECT_EQ(result->provider, id);
        EXPECT_EQ(result->text, "hi") << id;
        EXPECT_EQ(audit_entry(result->request_id).outcome, AuditOutcome::success) << id;
        if (!provider_stores_key(c.provider)) continue;
        const test::FakeAiRequest sent = server.last();
        bool key_sent = sent.path.find(key) != std::string::npos;
        for (const auto& [name, value] : sent.headers) key_sent = key_sent || value.find(key) != std::string::npos;
        EXPECT_TRUE(key_sent) << id;
        EXPECT_EQ(files_holding(key), std::vector<fs::path>{}) << id;
        provider_api_key_erase(c.provider, std::nullopt);
    }
}

TEST(ModelPrices, ExactProviderAndModelOrNothing) {
        EXPECT_EQ(price_for(K::open_ai, "gpt-5.6"), (Prices{5.0, 30.0}));
    EXPECT_EQ(price_for(K::anthropic, "claude-haiku-4-5"), (Prices{1.0, 5.0}));
    EXPECT_EQ(price_for(K::mistral, "codestral-2508"), (Prices{0.3, 0.9}));
    EXPECT_EQ(price_for(K::open_ai, "GPT-5.6"), Prices{});      // letter case counts
    EXPECT_EQ(price_for(K::open_ai, " gpt-5.6"), Prices{});     // nothing is trimmed
    EXPECT_EQ(price_for(K::azure_open_ai, "gpt-5.6"), Prices{});  // another provider's row
}

TEST(TrimmedOptionalText, BlankIsAbsent) {
    EXPECT_EQ(trimmed_optional_text(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmed_optional_text(std::string("")), std::nullopt);
    EXPECT_EQ(trimmed_optional_text(std::string(" \t\n")), std::nullopt);
    EXPECT_EQ(trimmed_optional_text(std::string("\u3000 a b \n")), "a b");
}

}  // namespace
}  // namespace qm::ai
