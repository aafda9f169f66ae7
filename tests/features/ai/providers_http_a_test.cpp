// The OpenAI Responses, Anthropic Messages and Ollama providers against a fake service on
// 127.0.0.1: the exact request each sends (path, headers, body), how each reads its reply, their
// own failures, and their default hosts (reached through the test host map, the hosted ones over
// TLS under their real names).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fake_ai_server.hpp"
#include "features/ai/providers/anthropic.hpp"
#include "features/ai/providers/ollama.hpp"
#include "features/ai/providers/openai.hpp"
#include "test_ca.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono_literals;

// Sets the model and the messages and leaves the other fields at their defaults, so a body built
// from it shows what a provider sends when no option is given.
CompletionRequest chat(std::string model, std::vector<Message> messages) {
    CompletionRequest r;
    r.model = std::move(model);
    r.messages = std::move(messages);
    return r;
}

class Providers : public ::testing::Test {
protected:
    // The default is a present key. std::nullopt means no key and "" a key that is empty, two
    // cases the providers treat differently.
    ProviderCallSettings settings(std::optional<std::string> key = "sk-test") const {
        ProviderCallSettings s;
        s.api_key = std::move(key);
        s.base_url = server_.origin();
        s.timeout = 5s;
        return s;
    }
    // Queues a 200 reply first and then makes the call, because the server must have its answer
    // ready when the request arrives. Afterwards server_.last() is the request that this call
    // sent.
    CompletionResult call(const AiProvider& p, CompletionRequest request, const std::string& reply,
                          std::optional<std::string> key = "sk-test") {
        server_.queue({200, reply});
        return p.complete(std::move(request), settings(std::move(key)));
    }

    // A 2xx reply and what the provider must make of it for a request of the model "req-model".
    struct Answer {
        const char* reply;
        const char* text;
        Usage usage;
        // "req-model" here means that the reply named no model and the requested one was used; ""
        // means that the reply gave an empty name, which is kept.
        const char* model;
    };
    // Runs the replies in order through one provider and compares the complete answer. A failing
    // ASSERT leaves this helper but not the test that called it, so later statements of that test
    // still run.
    void expect_answers(const AiProvider& p, std::string_view id, const std::vector<Answer>& answers) {
        for (const auto& a : answers) {
            auto got = call(p, chat("req-model", {{"user", "q"}}), a.reply);
            ASSERT_TRUE(got) << a.reply << ": " << got.error().display();
            EXPECT_EQ(got->provider, id);
            EXPECT_EQ(got->text, a.text) << a.reply;
            EXPECT_EQ(got->usage, a.usage) << a.reply;
            EXPECT_EQ(got->model, a.model) << a.reply;
            EXPECT_EQ(got->request_id.size(), 36u);
        }
    }

    // 2xx replies the provider must refuse, and how.
    struct Refusal {
        const char* reply;
        AiError expected;
    };
    // Compares the whole error, text and column included, and not just its kind. As in
    // expect_answers, a failing ASSERT ends the helper alone.
    void expect_refusals(const AiProvider& p, const std::vector<Refusal>& refusals) {
        for (const auto& r : refusals) {
            auto got = call(p, chat("m", {{"user", "q"}}), r.reply);
            ASSERT_FALSE(got) << r.reply;
            EXPECT_EQ(got.error(), r.expected) << got.error().display();
        }
    }

    // Declared ahead of server_, so it is set up before the server and torn down after it.
    test::NoProxy env_;
    test::FakeAiServer server_;
};

// ---- OpenAI Responses -----------------------------------------------------------------------

constexpr const char* kOpenAiOk =
    R"({"model":"gpt-4o-2024","output":[{"type":"message","content":[{"type":"output_text","text":"hi"}]}]})";

TEST_F(Providers, OpenAiSendsTheConversationAsInputItemsWithABearerKey) {
    // The system message stands between the two turns on purpose, so that moving it to the front
    // would change the expected body.
    auto request = chat("gpt-4o", {{"user", "a"}, {"system", "be brief"}, {"assistant", "b"}});
    request.max_tokens = 50;
    request.temperature = 0.2f;
    request.stop = std::vector<std::string>{"END"};
    // This field and the two after it are set so that the exact body below can show their absence.
    request.feature = "commit_message";
    request.repo = "/r";
    request.template_id = "t1";
    auto got = call(openai_provider(), request, kOpenAiOk);
    ASSERT_TRUE(got) << got.error().display();

    auto seen = server_.last();
    EXPECT_EQ(seen.path, "/v1/responses");
    EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.has_header("User-Agent"));
    EXPECT_FALSE(seen.has_header("x-api-key"));
    // System messages stay in place; stop, feature, repo and template are not sent.
    EXPECT_EQ(seen.body,
              R"({"model":"gpt-4o","input":[{"role":"user","content":"a"},{"role":"system","content":"be brief"},)"
              R"({"role":"assistant","content":"b"}],"max_output_tokens":50,"temperature":0.2,"store":false})");
}

TEST_F(Providers, OpenAiSendsATemperatureOnlyToModelsKnownToTakeOne) {
    // The decision rests on the model's name. The gpt-4o and gpt-4.1 names get the temperature;
    // o3-mini, gpt-5, an unknown name and an empty one do not, and the call still succeeds with
    // the value left out.
    struct Case {
        const char* model;
        const char* body;
    } cases[] = {
        {"gpt-4o-mini", R"({"model":"gpt-4o-mini","input":[{"role":"user","content":"q"}],"temperature":0.2,"store":false})"},
        {"gpt-4.1", R"({"model":"gpt-4.1","input":[{"role":"user","content":"q"}],"temperature":0.2,"store":false})"},
        {"o3-mini", R"({"model":"o3-mini","input":[{"role":"user","content":"q"}],"store":false})"},
        {"gpt-5", R"({"model":"gpt-5","input":[{"role":"user","content":"q"}],"store":false})"},
        {"", R"({"model":"","input":[{"role":"user","content":"q"}],"store":false})"},
        {"my-finetune", R"({"model":"my-finetune","input":[{"role":"user","content":"q"}],"store":false})"},
    };
    for (const auto& c : cases) {
        auto request = chat(c.model, {{"user", "q"}});
        // Set for all six models, so a body without it shows that the provider dropped it.
        request.temperature = 0.2f;
        ASSERT_TRUE(call(openai_provider(), request, kOpenAiOk)) << c.model;
        EXPECT_EQ(server_.last().body, c.body) << c.model;
    }
    // Neither limit nor temperature: exactly model, input and store.
    ASSERT_TRUE(call(openai_provider(), chat("gpt-4o", {{"user", "q"}}), kOpenAiOk));
    // "store":false is sent even though the request says nothing about it.
    EXPECT_EQ(server_.last().body, R"({"model":"gpt-4o","input":[{"role":"user","content":"q"}],"store":false})");
}

TEST_F(Providers, OpenAiAssemblesTheAnswerFromMessageItems) {
    // Text is gathered across message items: "Hel" + "lo" from the first and "!" from the second
    // give "Hello!", while the "no" inside the reasoning item is passed over although its part
    // type is output_text. A total of 0 is replaced by 10 + 5 = 15, but a reported 20 is kept. The
    // top-level "output_text" counts when the items yield nothing, so "items" wins over "top".
    expect_answers(openai_provider(), "openai", {
        // reasoning items and unknown part types add nothing; parts join without a separator
        {R"({"model":"gpt-4o-x","output":[{"type":"reasoning","content":[{"type":"output_text","text":"no"}]},)"
         R"({"type":"message","content":[{"type":"output_text","text":"Hel"},{"type":"image","text":"x"},)"
         R"({"type":"output_text","text":"lo"}]},{"type":"message","content":[{"type":"output_text","text":"!"}]}],)"
         R"("usage":{"input_tokens":10,"output_tokens":5,"total_tokens":0}})",
         "Hello!", {10, 5, 15}, "gpt-4o-x"},
        // a refusal is the answer, from "refusal" or else "text"
        {R"({"output":[{"type":"message","content":[{"type":"refusal","refusal":"I can't."},)"
         R"({"type":"refusal","text":" Sorry."}]}],"usage":{"input_tokens":10,"output_tokens":5,"total_tokens":20}})",
         "I can't. Sorry.", {10, 5, 20}, "req-model"},
        // the top-level text when the items hold none
        {R"({"output":[],"output_text":"Hi","model":""})", "Hi", {0, 0, 0}, ""},
        {R"({"output":[{"type":"message","content":[{"type":"output_text","text":"items"}]}],"output_text":"top"})",
         "items", {}, "req-model"},
        // null counts as absent; unknown members are skipped
        {R"({"model":null,"output":null,"output_text":"x","usage":null,"error":null,"id":"resp_1","extra":[1]})", "x",
         {}, "req-model"},
    });
}

TEST_F(Providers, OpenAiCutsTheAnswerAtTheEarliestStopSequence) {
    // The stop list is not sent to this service, so the provider cuts the finished text itself and
    // drops the stop sequence with what follows. In the sample text STOP begins at offset 6 and
    // END at 16, so the list END, STOP still cuts at 6 and leaves "alpha ". An empty sequence is
    // passed over; taken literally it would match at offset 0 and empty the answer.
    struct Case {
        std::optional<std::vector<std::string>> stop;
        const char* text;
    } cases[] = {
        {std::nullopt, "alpha STOP beta END gamma"},
        {std::vector<std::string>{}, "alpha STOP beta END gamma"},
        {std::vector<std::string>{"END", "STOP"}, "alpha "},  // position in the text decides, not the list
        {std::vector<std::string>{"", "END"}, "alpha STOP beta "},
        {std::vector<std::string>{"alpha"}, ""},  // cut at the start: an empty answer, no error
        {std::vector<std::string>{"zeta"}, "alpha STOP beta END gamma"},
    };
    for (const auto& c : cases) {
        auto request = chat("gpt-4o", {{"user", "q"}});
        request.stop = c.stop;
        // The text comes from the top-level member here, which shows that the cut applies to that
        // source too.
        auto got = call(openai_provider(), request, R"({"output_text":"alpha STOP beta END gamma"})");
        ASSERT_TRUE(got) << got.error().display();
        // An answer emptied by the cut is a success, unlike the replies without text in the next
        // test, which are decode failures.
        EXPECT_EQ(got->text, c.text);
    }
}

TEST_F(Providers, OpenAiReplyErrorsAndEmptyAnswers) {
    // An "error" object is looked at before the output and gives kind Other, with its code in
    // parentheses if there is one. A reply without text gives a decode failure that names the
    // status, or "unknown", and adds the reason when it is known. A missing member is reported
    // where its object closes: column 21 is the inner brace. 4294967296 is 2^32, one more than a
    // u32 can hold.
    expect_refusals(openai_provider(), {
        {R"({"error":{"code":"rate_limit_exceeded","message":"slow down"}})",
         AiError::other("OpenAI API error (rate_limit_exceeded): slow down")},
        // an error wins over output
        {R"({"output_text":"hi","error":{"message":"boom"}})", AiError::other("OpenAI API error: boom")},
        {R"({"status":"incomplete","output":[],"incomplete_details":{"reason":"max_output_tokens"}})",
         AiError::decode("OpenAI Responses API returned no text (status: incomplete, reason: max_output_tokens)")},
        {R"({"output":[]})", AiError::decode("OpenAI Responses API returned no text (status: unknown)")},
        {R"({"status":"completed","incomplete_details":{},"output_text":""})",
         AiError::decode("OpenAI Responses API returned no text (status: completed)")},
        {R"({"output":[{"type":"message","content":[{"type":"output_text"}]}]})",
         AiError::decode("OpenAI Responses API returned no text (status: unknown)")},
        {R"({"error":{"code":"x"}})", AiError::decode("missing field `message` at line 1 column 21")},
        {R"({"usage":{"input_tokens":1.5}})",
         AiError::decode("invalid type: floating point `1.5`, expected u32 at line 1 column 28")},
        {R"({"usage":{"output_tokens":4294967296}})",
         AiError::decode("invalid value: integer `4294967296`, expected u32 at line 1 column 36")},
    });
    // Pins the display text of this kind, which is the message itself without a prefix.
    EXPECT_EQ(AiError::other("OpenAI API error: boom").display(), "OpenAI API error: boom");
}

// ---- Anthropic Messages ---------------------------------------------------------------------

constexpr const char* kAnthropicOk = R"({"content":[{"type":"text","text":"ok"}]})";

TEST_F(Providers, AnthropicSendsItsKeyAndVersionHeadersAndNoAuthorization) {
    // No limit is set, yet the body below carries "max_tokens":1024, the provider's own default.
    // The system text leaves the list and becomes the "system" member.
    auto request = chat("claude-x", {{"system", "be brief"}, {"user", "hi"}, {"assistant", "yo"}});
    request.temperature = 0.5f;
    // Sent as "stop_sequences", unlike with the OpenAI provider, which keeps the list back and
    // cuts the answer itself.
    request.stop = std::vector<std::string>{"END"};
    request.feature = "review";
    ASSERT_TRUE(call(anthropic_provider(), request, kAnthropicOk, "sk-ant"));

    auto seen = server_.last();
    EXPECT_EQ(seen.path, "/v1/messages");
    // The key goes out bare in this header, without the "Bearer" prefix that the OpenAI provider
    // puts in front of it.
    EXPECT_EQ(seen.header("x-api-key"), "sk-ant");
    EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.has_header("Authorization"));
    EXPECT_FALSE(seen.has_header("User-Agent"));
    EXPECT_EQ(seen.body,
              R"({"model":"claude-x","max_tokens":1024,"messages":[{"role":"user","content":"hi"},)"
              R"({"role":"assistant","content":"yo"}],"system":"be brief","temperature":0.5,"stop_sequences":["END"]})");

    // An empty key is a key: it goes out (the service judges it) rather than failing as missing.
    for (const AiProvider* p : {&anthropic_provider(), &openai_provider()}) {
        server_.queue({401, "invalid x-api-key"});
        // The 401 coming back as an HTTP error is the proof that the request was sent; a missing
        // key would have failed before that.
        EXPECT_EQ(p->complete(chat("m", {{"user", "q"}}), settings("")).error(), AiError::http(401, "invalid x-api-key"));
    }
    // One request from the call at the top of the test and one from each of the two providers in
    // the loop.
    EXPECT_EQ(server_.request_count(), 3u);
}

TEST_F(Providers, AnthropicMovesSystemTextOutOfTheConversation) {
    // System texts are gathered in order, and a line feed goes in front of a text once something
    // has been gathered. So "", "A", "" gives nothing, then "A", then "A\n". The other turns keep
    // their order and their role names.
    struct Case {
        std::vector<Message> messages;
        // Presence decides, not the value: 0 is sent as 0, and std::nullopt becomes 1024.
        std::optional<std::uint32_t> max_tokens;
        // The same holds for the list: an empty one is sent as [], and std::nullopt leaves the
        // member out.
        std::optional<std::vector<std::string>> stop;
        const char* body;
    } cases[] = {
        {{{"user", "q"}, {"system", "A"}, {"assistant", "r"}, {"system", "B"}}, std::nullopt, std::nullopt,
         R"({"model":"m","max_tokens":1024,"messages":[{"role":"user","content":"q"},{"role":"assistant","content":"r"}],"system":"A\nB"})"},
        // an empty first system text adds nothing; an empty later one adds a lone line feed
        {{{"system", ""}, {"system", "A"}, {"system", ""}, {"user", "q"}}, 0, std::vector<std::string>{},
         R"({"model":"m","max_tokens":0,"messages":[{"role":"user","content":"q"}],"system":"A\n","stop_sequences":[]})"},
        // only empty system texts: no "system" member
        {{{"system", ""}, {"user", "q"}}, 10, std::nullopt,
         R"({"model":"m","max_tokens":10,"messages":[{"role":"user","content":"q"}]})"},
        // only system text: it becomes the one user message
        {{{"system", "A"}, {"system", "B"}}, std::nullopt, std::nullopt,
         R"({"model":"m","max_tokens":1024,"messages":[{"role":"user","content":"A\nB"}]})"},
        // roles compare exactly: "System" is a turn of its own
        {{{"System", "s"}, {"tool", "t"}}, std::nullopt, std::nullopt,
         R"({"model":"m","max_tokens":1024,"messages":[{"role":"System","content":"s"},{"role":"tool","content":"t"}]})"},
    };
    for (const auto& c : cases) {
        auto request = chat("m", c.messages);
        request.max_tokens = c.max_tokens;
        request.stop = c.stop;
        ASSERT_TRUE(call(anthropic_provider(), request, kAnthropicOk));
        EXPECT_EQ(server_.last().body, c.body);
    }
}

TEST_F(Providers, AnthropicJoinsTextBlocksWithLineFeeds) {
    // Blocks of other types and text blocks without a "text" member are skipped along with their
    // separator, but an empty text still counts: "a", "" and "b" join to "a\n\nb". Token counts
    // that are missing are 0, so an output of 2 alone gives a total of 2.
    expect_answers(anthropic_provider(), "anthropic", {
        {R"({"model":"claude-3-7","content":[{"type":"text","text":"Hello"},{"type":"tool_use","id":"t","input":{}},)"
         R"({"type":"text","text":"World"}],"usage":{"input_tokens":7,"output_tokens":3}})",
         "Hello\nWorld", {7, 3, 10}, "claude-3-7"},
        {R"({"content":[{"type":"text","text":"a"},{"type":"text","text":""},{"type":"text"},{"type":"text","text":"b"}]})",
         "a\n\nb", {}, "req-model"},
        // no text at all is an empty answer, not a failure
        {R"({"content":[],"usage":{"output_tokens":2}})", "", {0, 2, 2}, "req-model"},
        {R"({"model":"","stop_reason":"end_turn"})", "", {}, ""},
        {R"({"content":null,"usage":null,"model":null})", "", {}, "req-model"},
    });
    // A block without a "type" is refused instead of being skipped like an unknown one. Column 30
    // is the brace that closes the block.
    expect_refusals(anthropic_provider(), {
        {R"({"content":[{"text":"no type"}]})", AiError::decode("missing field `type` at line 1 column 30")},
        {R"({"usage":{"input_tokens":-1}})",
         AiError::decode("invalid value: integer `-1`, expected u32 at line 1 column 27")},
    });
}

// ---- Ollama -----------------------------------------------------------------------------------

TEST_F(Providers, OllamaAsksForOneAnswerWithServerOptionsAndNoKey) {
    // The limit travels as "num_predict" inside "options", and that object is sent even when it is
    // empty. The system message stays in the list as an ordinary message.
    struct Case {
        std::optional<std::uint32_t> max_tokens;
        std::optional<float> temperature;
        const char* body;
    } cases[] = {
        {std::nullopt, std::nullopt,
         R"({"model":"llama3","messages":[{"role":"system","content":"s"},{"role":"user","content":"q"}],"stream":false,"options":{}})"},
        {64, 0.5f,
         R"({"model":"llama3","messages":[{"role":"system","content":"s"},{"role":"user","content":"q"}],"stream":false,"options":{"num_predict":64,"temperature":0.5}})"},
        {std::nullopt, 1.0f,
         R"({"model":"llama3","messages":[{"role":"system","content":"s"},{"role":"user","content":"q"}],"stream":false,"options":{"temperature":1.0}})"},
    };
    for (const auto& c : cases) {
        auto request = chat("llama3", {{"system", "s"}, {"user", "q"}});
        request.max_tokens = c.max_tokens;
        request.temperature = c.temperature;
        // No stop list appears in the three expected bodies, and the answer is not checked for a
        // cut here.
        request.stop = std::vector<std::string>{"END"};  // never sent
        // A key is handed over although this provider has no use for one, so that the checks below
        // can show it in neither the Authorization header nor the body.
        ASSERT_TRUE(call(ollama_provider(), request, R"({"message":{"content":"x"}})", "sk-not-sent"));
        auto seen = server_.last();
        EXPECT_EQ(seen.path, "/api/chat");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_FALSE(seen.has_header("Authorization"));
        EXPECT_FALSE(seen.has_header("User-Agent"));
        EXPECT_EQ(seen.body.find("sk-not-sent"), std::string::npos);
    }
    // No check of its own: no key, no messages and no model go to the server as they are.
    ASSERT_TRUE(call(ollama_provider(), chat("", {}), R"({})", std::nullopt));
    // The empty model and the empty list are written out rather than left out.
    EXPECT_EQ(server_.last().body, R"({"model":"","messages":[],"stream":false,"options":{}})");
}

TEST_F(Providers, OllamaReadsTheMessageAndItsEvaluationCounters) {
    // The total is the sum of the two counters, 12 + 30 = 42; a missing counter is 0, which gives
    // 12 + 0 = 12. A null model falls back to the requested one, and null content is an empty
    // answer.
    expect_answers(ollama_provider(), "ollama", {
        {R"({"model":"llama3:8b","message":{"role":"assistant","content":"hi"},"prompt_eval_count":12,"eval_count":30,"done":true})",
         "hi", {12, 30, 42}, "llama3:8b"},
        {R"({"message":{"content":"x"},"prompt_eval_count":12})", "x", {12, 0, 12}, "req-model"},
        {R"({"done":true})", "", {}, "req-model"},
        {R"({"model":null,"message":{"content":null}})", "", {}, "req-model"},
    });
    // Null is refused for a counter even though it passes for the model and the content. Types are
    // checked strictly from the outermost value inward: a bare string is not accepted as the
    // reply, nor as its message. A repeated member fails instead of the last one winning.
    expect_refusals(ollama_provider(), {
        {R"({"eval_count":null})", AiError::decode("invalid type: null, expected u32 at line 1 column 18")},
        {R"({"eval_count":-3})", AiError::decode("invalid value: integer `-3`, expected u32 at line 1 column 16")},
        {R"("hi")", AiError::decode("invalid type: string \"hi\", expected struct OllamaResponse at line 1 column 4")},
        {R"({"message":"x"})",
         AiError::decode("invalid type: string \"x\", expected struct OllamaMessageOut at line 1 column 14")},
        {R"({"message":{"content":"a","content":"b"}})",
         AiError::decode("duplicate field `content` at line 1 column 35")},
    });
}

// ---- what the three share -------------------------------------------------------------------

struct Named {
    const char* name;
    // A reference, so an entry copied into the vector still stands for the same provider object.
    const AiProvider& provider;
    // The smallest reply from which this provider gives a success. The services answer in
    // different shapes, so the shared tests cannot use one reply for all three.
    const char* ok_reply;
    const char* path;
};

// One row per provider, so a rule they share is written once and checked in a loop. The rows
// differ in name, good reply and path; the tests print the name when a check fails.
std::vector<Named> all_three() {
    return {{"openai", openai_provider(), kOpenAiOk, "/v1/responses"},
            {"anthropic", anthropic_provider(), kAnthropicOk, "/v1/messages"},
            {"ollama", ollama_provider(), R"({"message":{"content":"ok"}})", "/api/chat"}};
}

TEST_F(Providers, EachIsTheTablesEntryForItsKind) {
    // Compares addresses, so the table has to refer to the same object that the provider's own
    // function returns.
    EXPECT_EQ(&provider_for(ProviderKind::open_ai), &openai_provider());
    EXPECT_EQ(&provider_for(ProviderKind::anthropic), &anthropic_provider());
    EXPECT_EQ(&provider_for(ProviderKind::ollama), &ollama_provider());
}

TEST_F(Providers, StatusesAndBrokenRepliesMapTheSameForEach) {
    for (const auto& p : all_three()) {
        // A status outside 2xx becomes an HTTP error with the whole body as its text. The body is
        // not read as the service's JSON, which is why the result is the same for the three.
        server_.queue({429, R"({"error":"slow"})"});
        EXPECT_EQ(p.provider.complete(chat("m", {{"user", "q"}}), settings()).error(),
                  AiError::http(429, R"({"error":"slow"})"))
            << p.name;
        // A redirect is not followed; it is reported like other statuses that are not a success.
        server_.queue({302, "elsewhere", {}, "text/plain"});
        EXPECT_EQ(p.provider.complete(chat("m", {{"user", "q"}}), settings()).error(), AiError::http(302, "elsewhere"))
            << p.name;
        // Text that is no JSON, a repeated member and a second value after the first. The kind
        // alone is compared, while the exact texts are covered in the tests of the single
        // providers.
        for (const char* broken : {"not json", R"({"model":"a","model":"b"})", "{} {}"}) {
            server_.queue({200, broken});
            auto got = p.provider.complete(chat("m", {{"user", "q"}}), settings());
            ASSERT_FALSE(got) << p.name << " " << broken;
            EXPECT_EQ(got.error().kind, AiError::Kind::Decode) << p.name << " " << broken;
        }
        // A slow success still answers, and its latency covers the wait.
        server_.queue({200, p.ok_reply, 120ms});
        auto slow = p.provider.complete(chat("m", {{"user", "q"}}), settings());
        ASSERT_TRUE(slow) << p.name;
        // The server holds the reply back for 120 ms, so a latency below that would mean that the
        // clock started late or stopped early. The timeout of 5 s leaves ample room.
        EXPECT_GE(slow->latency_ms, 120u) << p.name;
        // Belongs to the slow exchange, the last one made in this round of the loop.
        EXPECT_EQ(server_.last().path, p.path);
    }
}

TEST_F(Providers, KeyedProvidersRefuseBeforeSendingAnything) {
    // Ollama has no row because it sends requests without a key or messages as they are. Two empty
    // system texts gather to nothing, so Anthropic is left without a turn and without a text to
    // promote to a user message. The keys with a line break would split the header line they are
    // put into; the expected errors name the provider and leave the key out.
    struct Case {
        const AiProvider& provider;
        CompletionRequest request;
        // Passed on to settings(), so std::nullopt replaces the default key there instead of
        // falling back to it.
        std::optional<std::string> key;
        AiError expected;
    } cases[] = {
        {openai_provider(), chat("m", {{"user", "q"}}), std::nullopt, AiError::missing_key("OpenAI Platform API")},
        {anthropic_provider(), chat("m", {{"user", "q"}}), std::nullopt, AiError::missing_key("Anthropic")},
        {openai_provider(), chat("m", {}), "k", AiError::other("OpenAI request must contain at least one message")},
        {anthropic_provider(), chat("m", {}), "k", AiError::other("anthropic request has no messages")},
        {anthropic_provider(), chat("m", {{"system", ""}, {"system", ""}}), "k",
         AiError::other("anthropic request has no messages")},
        {openai_provider(), chat("m", {{"user", "q"}}), "sk-secret\r\nX-Evil: 1",
         AiError::transport("the API key for OpenAI Platform API holds a line break; nothing was sent")},
        {anthropic_provider(), chat("m", {{"user", "q"}}), "sk-secret\n",
         AiError::transport("the API key for Anthropic holds a line break; nothing was sent")},
    };
    for (const auto& c : cases) {
        auto got = c.provider.complete(c.request, settings(c.key));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.expected) << got.error().display();
    }
    EXPECT_EQ(AiError::missing_key("Anthropic").display(), "missing api key for provider Anthropic");
    // Checked once for the whole table: a single request from one of the seven cases would show
    // here.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(Providers, AStalledServerIsATransportFailureForEach) {
    for (const auto& p : all_three()) {
        server_.queue({200, p.ok_reply, 2s});
        auto s = settings();
        // Far below the 2 s for which the server holds its reply, so the limit runs out first. The
        // failure has to be Transport although a good reply is already queued.
        s.timeout = 250ms;
        auto got = p.provider.complete(chat("m", {{"user", "q"}}), s);
        ASSERT_FALSE(got) << p.name;
        EXPECT_EQ(got.error().kind, AiError::Kind::Transport) << p.name << ": " << got.error().display();
    }
}

TEST(ProviderEndpoints, DefaultHostsAndBaseRules) {
    // Trailing slashes are dropped first for each provider. OpenAI then takes a base whose last
    // segment is exactly "v1" as already versioned, so "/v1/" gives "/v1/responses", while "/v2"
    // and "/apiv1" get "/v1" added. Anthropic makes no such check, and a base ending in "/v1" ends
    // up with "/v1/v1/messages". An empty base, or one made of slashes, leaves the bare path.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {openai_endpoint(std::nullopt), "https://api.openai.com/v1/responses"},
        {openai_endpoint("http://h:8/v1/"), "http://h:8/v1/responses"},
        {openai_endpoint("http://h:8/v1"), "http://h:8/v1/responses"},
        {openai_endpoint("http://h:8/v2"), "http://h:8/v2/v1/responses"},
        {openai_endpoint("http://h:8/api///"), "http://h:8/api/v1/responses"},
        {openai_endpoint("http://h:8/apiv1"), "http://h:8/apiv1/v1/responses"},
        {openai_endpoint(""), "/v1/responses"},
        {anthropic_endpoint(std::nullopt), "https://api.anthropic.com/v1/messages"},
        {anthropic_endpoint("http://h:8/"), "http://h:8/v1/messages"},
        {anthropic_endpoint("http://h:8"), "http://h:8/v1/messages"},
        {anthropic_endpoint("http://h:8/v1"), "http://h:8/v1/v1/messages"},
        {anthropic_endpoint("///"), "/v1/messages"},
        {ollama_endpoint(std::nullopt), "http://127.0.0.1:11434/api/chat"},
        {ollama_endpoint("http://127.0.0.2:11434/"), "http://127.0.0.2:11434/api/chat"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(Providers, APresentButEmptyBaseFailsAsTransportAndIsNotReplacedByTheDefault) {
    for (const auto& p : all_three()) {
        auto s = settings();
        // Present but empty, which differs from an unset base: the endpoint becomes a bare path
        // without a host, and the call fails instead of quietly going to the public service.
        s.base_url = "";
        auto got = p.provider.complete(chat("m", {{"user", "q"}}), s);
        ASSERT_FALSE(got) << p.name;
        EXPECT_EQ(got.error().kind, AiError::Kind::Transport) << p.name << ": " << got.error().display();
    }
    // No request may reach the fixture's server either, as its address was taken out of the
    // settings.
    EXPECT_EQ(server_.request_count(), 0u);
}

// The hosted providers' default hosts, reached over TLS under their real names on a loopback
// server; Ollama's default local address likewise.
class DefaultHosts : public ::testing::Test {
protected:
    // Prepares what the tests share: the authority's PEM file, a TLS server that answers for both
    // hosted names, and the variable that makes the client accept that authority. The host map is
    // left to the tests, because each needs a different one.
    void SetUp() override {
        ca_.write_pem(dir_.path() / "ca.pem");
        // One certificate carries both names, so a single server can stand in for the two hosts.
        test::ServerCert cert = ca_.issue({"api.openai.com", "api.anthropic.com"});
        tls_ = std::make_unique<test::LocalServer>(
            [this](httplib::Server& s) {
                // Matches every POST path, so a request to a wrong path is still recorded and
                // shows up in the comparison.
                s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                    // The handler runs on a thread of the server while the test reads the list
                    // through seen(), so both sides take this mutex.
                    std::lock_guard lock(m_);
                    // A header that is absent reads as an empty string. Joining both key headers
                    // thus shows which one was used: "Bearer sk-k" for Authorization, a bare
                    // "sk-k" for x-api-key, and the two run together if both were sent.
                    seen_.push_back(req.get_header_value("Host") + req.path + " " + req.get_header_value("Authorization") +
                                    req.get_header_value("x-api-key"));
                    // The path picks the reply, since the two providers read different shapes and
                    // one server answers both.
                    res.set_content(req.path == "/v1/responses" ? kOpenAiOk : kAnthropicOk, "application/json");
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
        env_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

    test::NoProxy env_;
    test::TempDir dir_{"qm-ai-hosts"};
    test::TestCa ca_;
    std::mutex m_;
    std::vector<std::string> seen_;
    // Declared last so that it is destroyed first: its handler uses m_ and seen_, which therefore
    // have to outlive the server.
    std::unique_ptr<test::LocalServer> tls_;
};

TEST_F(DefaultHosts, HostedProvidersGoToTheirPublicApiHostsOverTls) {
    const std::string port = std::to_string(tls_->port());
    // Both names lead to the same port, with the entries separated by a comma. The port is known
    // because SetUp has already started the server.
    env_.env.set(http::kTestHostMapVar, "api.openai.com=127.0.0.1:" + port + ",api.anthropic.com=127.0.0.1:" + port);
    // base_url stays unset, which is what makes the providers choose their default hosts.
    ProviderCallSettings s;
    s.api_key = "sk-k";
    s.timeout = 5s;
    auto a = openai_provider().complete(chat("gpt-4o", {{"user", "q"}}), s);
    ASSERT_TRUE(a) << a.error().display();
    EXPECT_EQ(a->text, "hi");
    auto b = anthropic_provider().complete(chat("claude", {{"user", "q"}}), s);
    ASSERT_TRUE(b) << b.error().display();
    EXPECT_EQ(b->text, "ok");
    // The entries follow the order of the two calls. The host part carries no port, so the mapped
    // port does not show in the request.
    EXPECT_EQ(seen(), (std::vector<std::string>{"api.openai.com/v1/responses Bearer sk-k",
                                                "api.anthropic.com/v1/messages sk-k"}));
}

TEST_F(DefaultHosts, OllamaGoesToTheLocalDefaultAndTheProbeChecksItsModelList) {
    // A plain HTTP server beside the fixture's TLS one, because Ollama's default address starts
    // with http.
    test::FakeAiServer local;
    int closed = 0;
    {
        test::LocalServer gone([](httplib::Server&) {});
        // Noted while the server is alive. It is gone after this block, and the last step of the
        // test uses its number as a port where nothing should answer.
        closed = gone.port();
    }
    // Requests for 127.0.0.1 (port 11434 included) land on the fake.
    env_.env.set(http::kTestHostMapVar, "127.0.0.1=127.0.0.1:" + std::to_string(local.port()));
    local.queue({200, R"({"message":{"content":"local"}})"});
    // Neither a key nor a base is set: the call has to succeed without the first and use the
    // default address for the second.
    ProviderCallSettings s;
    s.timeout = 5s;
    auto got = ollama_provider().complete(chat("llama3", {{"user", "q"}}), s);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->text, "local");
    EXPECT_EQ(local.last().path, "/api/chat");
    // The header still names the default address with port 11434 although the connection went to
    // the fake's port, so this line is the evidence for which default was used.
    EXPECT_EQ(local.last().header("Host"), "127.0.0.1:11434");

    local.queue({200, "anything, not even JSON", {}, "text/plain"});
    // The status alone decides: a 200 counts even though its body is not JSON.
    EXPECT_TRUE(ollama_probe());
    EXPECT_EQ(local.last().method, "GET");
    EXPECT_EQ(local.last().path, "/api/tags");
    EXPECT_FALSE(local.last().has_header("User-Agent"));
    local.queue({404, "{}"});
    // A server that answers with 404 is not enough; something is listening, but the model list is
    // not there.
    EXPECT_FALSE(ollama_probe());
    local.queue({200, "{}", 2s});  // later than half a second
    // The probe takes no settings, so the 5 s set above do not apply to it. Its own limit runs out
    // long before the 2 s delay ends.
    EXPECT_FALSE(ollama_probe());

    // Replaces the earlier map, so the same default address now leads to the closed port. The
    // probe must report this as false, just like a bad status or a late reply.
    env_.env.set(http::kTestHostMapVar, "127.0.0.1=127.0.0.1:" + std::to_string(closed));
    EXPECT_FALSE(ollama_probe());
}

}  // namespace
}  // namespace qm::ai
