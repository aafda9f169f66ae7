// The chat-completions wire form: the request body in each provider form, byte for byte, and
// which reply bodies are read (and into what answer) and which fail (with which text).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/records/read_error.hpp"
#include "features/ai/chat_wire_records.hpp"

namespace qm::ai {
namespace {

// Sets nothing beyond model and messages, so whatever else appears in a body or an answer was
// added by the test or by the code under test.
CompletionRequest request_for(std::string model, std::vector<Message> messages) {
    CompletionRequest r;
    r.model = std::move(model);
    r.messages = std::move(messages);
    return r;
}

TEST(ChatWireRecords, RequestBodyPerForm) {
    const CompletionRequest hi = request_for("m", {{"user", "hi"}});
    CompletionRequest full = hi;
    full.max_tokens = 256;
    // The temperature is a 32-bit float. Widened to double it would print as 0.20000000298..., so
    // the writer has to use the shortest form for a float to get 0.2.
    full.temperature = 0.2f;
    full.stop = std::vector<std::string>{"END"};
    // Fields the wire form never carries must not leak into the body.
    full.repo = "/r";
    full.feature = "commit";
    full.template_id = "t";
    // An empty list is not the same as no list: it is written as "stop":[], while an unset one
    // leaves the key out.
    CompletionRequest empty_stop = hi;
    empty_stop.stop = std::vector<std::string>{};
    // Covers the number forms: whole values keep their ".0", and NaN and infinity, which JSON
    // cannot express, become null.
    auto with_temperature = [&](float t) {
        CompletionRequest r = hi;
        r.temperature = t;
        return r;
    };
    const CompletionRequest untouched = request_for(
        "  gpt-x ", {{"system", "be \"brief\"\n"}, {"SYSTEM", "zwölf ✓"}, {"assistant", ""}});

    // The expected bodies are compared as text, so key order and the absence of spaces are part of
    // the rule, not only the values.
    struct Case {
        CompletionRequest request;
        // The plain form carries the model, with_stream appends "stream":false as the last key,
        // and azure leaves the model out altogether, even when it is empty.
        ChatForm form;
        const char* body;
    } cases[] = {
        {hi, ChatForm::plain, R"({"model":"m","messages":[{"role":"user","content":"hi"}]})"},
        {hi, ChatForm::with_stream, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":false})"},
        {hi, ChatForm::azure, R"({"messages":[{"role":"user","content":"hi"}]})"},
        {full, ChatForm::plain,
         R"({"model":"m","messages":[{"role":"user","content":"hi"}],"max_tokens":256,"temperature":0.2,)"
         R"("stop":["END"]})"},
        {full, ChatForm::with_stream,
         R"({"model":"m","messages":[{"role":"user","content":"hi"}],"max_tokens":256,"temperature":0.2,)"
         R"("stop":["END"],"stream":false})"},
        {full, ChatForm::azure,
         R"({"messages":[{"role":"user","content":"hi"}],"max_tokens":256,"temperature":0.2,"stop":["END"]})"},
        {empty_stop, ChatForm::plain, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stop":[]})"},
        {request_for("", {}), ChatForm::plain, R"({"model":"","messages":[]})"},
        {request_for("", {}), ChatForm::azure, R"({"messages":[]})"},
        {with_temperature(0.7f), ChatForm::plain, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":0.7})"},
        {with_temperature(1.0f), ChatForm::plain, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":1.0})"},
        {with_temperature(0.0f), ChatForm::plain, R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":0.0})"},
        {with_temperature(std::numeric_limits<float>::quiet_NaN()), ChatForm::plain,
         R"({"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":null})"},
        {with_temperature(std::numeric_limits<float>::infinity()), ChatForm::azure,
         R"({"messages":[{"role":"user","content":"hi"}],"temperature":null})"},
        // model not trimmed; roles, duplicates and empty texts kept; only JSON's escapes applied
        {untouched, ChatForm::plain,
         "{\"model\":\"  gpt-x \",\"messages\":[{\"role\":\"system\",\"content\":\"be \\\"brief\\\"\\n\"},"
         "{\"role\":\"SYSTEM\",\"content\":\"zwölf ✓\"},{\"role\":\"assistant\",\"content\":\"\"}]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_completions_body(c.request, c.form), c.body);
        // The written body reads back as the same record (a non-finite temperature, written null,
        // reads back as none).
        if (std::string_view(c.body).find("null") == std::string_view::npos) {
            // This also holds for the azure bodies, so a missing model or stream key is remembered
            // as missing and is not written back with a default.
            EXPECT_EQ(records::to_json(records::from_json<ChatCompletionsRequest>(c.body)), c.body);
        }
    }
}

// Runs both steps, reading the body and turning the reply into an answer, and flattens the result
// to one line so that successes and failures fit in the same table. The names are a compile-time
// parameter, so each provider's set is its own instantiation; they show in the error texts, as in
// GrokMessageOut and AzMessageOut.
template <const ChatReplyNames& N>
std::string read_outcome(const char* body) {
    try {
        const auto reply = read_chat_completions_reply<N>(body);
        // "asked" is a model no reply in the table mentions, so seeing it in the outcome means the
        // request's model was used as the fallback.
        const auto a = chat_completions_answer<N>(reply, request_for("asked", {{"user", "q"}}), "grok");
        // The three counts are printed apart so a total that was summed can be told from one the
        // reply gave.
        return "model=" + a.model + " text=" + a.text + " usage=" + std::to_string(a.usage.prompt_tokens) + "/" +
               std::to_string(a.usage.completion_tokens) + "/" + std::to_string(a.usage.total_tokens);
    } catch (const records::ReadError& e) {
        // Uses what(), which ends with the line and column, so the position of each failure is
        // checked along with its wording.
        return std::string("error: ") + e.what();
    }
}

// A missing or null model falls back to the request's, but an empty string is kept as it is. Text
// comes from the first choice alone: if its content is null or absent the answer is empty, even
// when a second choice has some. A non-zero total is believed, so 10/5/20 stays 20, while a
// missing or zero one becomes the sum 15.
TEST(ChatWireRecords, ReplyBodiesReadOrRefused) {
    // Null is not treated alike everywhere: a null usage, model or content reads as absent,
    // whereas null choices, a null message or a null token count is refused.
    struct Case {
        // Filled by calling read_outcome while the table is built, since the provider names are
        // template arguments and could not be chosen from a field in the loop below.
        std::string got;
        // A missing field is reported at the brace that closes its object: in {"choices":[{}]}
        // that is column 14. Counts must fit 32 bits, so 4294967295 is read and 4294967296
        // refused, as are negative and fractional ones. Empty input gives column 0.
        const char* expected;
    } cases[] = {
        // what is read
        {read_outcome<kGrokNames>(R"({"model":"grok-4","choices":[{"message":{"content":"hello"}}],)"
                                  R"("usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":20}})"),
         "model=grok-4 text=hello usage=10/5/20"},
        {read_outcome<kGrokNames>(R"({"choices":[]})"), "model=asked text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"model":"","choices":[]})"), "model= text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"model":null,"choices":[],"usage":null})"), "model=asked text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"choices":[{"message":{"content":null}},{"message":{"content":"second"}}]})"),
         "model=asked text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"choices":[{"message":{}},{"message":{"content":"second"}}]})"),
         "model=asked text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})"),
         "model=asked text=a usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":5}})"),
         "model=asked text= usage=10/5/15"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":0}})"),
         "model=asked text= usage=10/5/15"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{}})"), "model=asked text= usage=0/0/0"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"prompt_tokens":4294967295}})"),
         "model=asked text= usage=4294967295/0/4294967295"},
        {read_outcome<kGrokNames>(" \n\t{\"choices\":[]} \r\n"), "model=asked text= usage=0/0/0"},
        // extra keys of every JSON kind at every level are skipped
        {read_outcome<kGrokNames>(
             R"({"id":"x","object":{"a":[1,{"b":null}]},"model":"grok-4","created":1.5e3,)"
             R"("choices":[{"index":0,"finish_reason":"stop","logprobs":null,"message":{"role":"assistant",)"
             R"("tool_calls":[{"x":true}],"content":"hello","refusal":null}}],)"
             R"("usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":20,"details":{"cached":-1}},"x":false})"),
         "model=grok-4 text=hello usage=10/5/20"},
        // what fails, naming the provider's own record names
        {read_outcome<kGrokNames>(R"({"model":"m"})"), "error: missing field `choices` at line 1 column 13"},
        {read_outcome<kGrokNames>(R"({"choices":null})"),
         "error: invalid type: null, expected a sequence at line 1 column 15"},
        {read_outcome<kGrokNames>(R"({"choices":{}})"),
         "error: invalid type: map, expected a sequence at line 1 column 12"},
        {read_outcome<kGrokNames>(R"({"choices":[{}]})"),
         "error: missing field `message` at line 1 column 14"},
        {read_outcome<kGrokNames>(R"({"choices":[{"message":null}]})"),
         "error: invalid type: null, expected struct GrokMessageOut at line 1 column 27"},
        {read_outcome<kAzureNames>(R"({"choices":[{"message":"hi"}]})"),
         R"(error: invalid type: string "hi", expected struct AzMessageOut at line 1 column 27)"},
        {read_outcome<kOpenRouterNames>(R"({"choices":[7]})"),
         "error: invalid type: integer `7`, expected struct OrChoice at line 1 column 13"},
        {read_outcome<kMistralNames>(R"({"choices":[{"message":{"content":[{"type":"text","text":"hi"}]}}]})"),
         "error: invalid type: sequence, expected a string at line 1 column 35"},
        {read_outcome<kCustomNames>(R"({"choices":[{"message":{"content":{"text":"hi"}}}]})"),
         "error: invalid type: map, expected a string at line 1 column 35"},
        {read_outcome<kLmStudioNames>(R"({"choices":[{"message":{"content":1}}]})"),
         "error: invalid type: integer `1`, expected a string at line 1 column 35"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"prompt_tokens":null}})"),
         "error: invalid type: null, expected u32 at line 1 column 43"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"prompt_tokens":-1}})"),
         "error: invalid value: integer `-1`, expected u32 at line 1 column 41"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"completion_tokens":1.5}})"),
         "error: invalid type: floating point `1.5`, expected u32 at line 1 column 46"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":{"total_tokens":4294967296}})"),
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 48"},
        {read_outcome<kGrokNames>(R"({"choices":[],"usage":"none"})"),
         R"(error: invalid type: string "none", expected struct GrokUsage at line 1 column 28)"},
        {read_outcome<kGrokNames>(R"({"choices":[],"choices":[]})"),
         "error: duplicate field `choices` at line 1 column 23"},
        {read_outcome<kGrokNames>(R"({"choices":[{"message":{"content":"a","content":"b"}}]})"),
         "error: duplicate field `content` at line 1 column 47"},
        {read_outcome<kGrokNames>(R"({"choices":[]} x)"),
         "error: trailing characters at line 1 column 16"},
        {read_outcome<kGrokNames>(R"({"choices":[]}{})"),
         "error: trailing characters at line 1 column 15"},
        {read_outcome<kGrokNames>(""),
         "error: EOF while parsing a value at line 1 column 0"},
        {read_outcome<kGrokNames>("<html>busy</html>"),
         "error: expected value at line 1 column 1"},
        {read_outcome<kGrokNames>("null"),
         "error: invalid type: null, expected struct GrokResponse at line 1 column 4"},
        {read_outcome<kMistralNames>(R"("text")"),
         R"(error: invalid type: string "text", expected struct MistralResponse at line 1 column 6)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ChatWireRecords, AnswerTakesProviderIdAndSumsUsage) {
    // Built as a record instead of from JSON, so this test covers only the step from reply to
    // answer.
    AzResponse reply;
    reply.choices.push_back({{std::string("ok")}});
    // The total of 0 makes the answer add up the other two.
    reply.usage = AzUsage{7, 8, 0};
    const auto a = chat_completions_answer(reply, request_for("deploy", {}), "azure_openai");
    // The provider id is the one passed in, the model falls back to "deploy" because the reply has
    // none, and 7 + 8 gives the total of 15.
    EXPECT_EQ(a, (ChatCompletionsAnswer{"azure_openai", "deploy", "ok", Usage{7, 8, 15}}));

    // A total of 0 is the sum of the other two, which must not wrap around the 32-bit range.
    EXPECT_EQ(chat_completions_usage(4294967295u, 2, 0), (Usage{4294967295u, 2, 4294967295u}));
    // Any total other than 0 is kept without checking it against the parts, even 1 next to 3 and
    // 4.
    EXPECT_EQ(chat_completions_usage(3, 4, 1), (Usage{3, 4, 1}));
}

}  // namespace
}  // namespace qm::ai
