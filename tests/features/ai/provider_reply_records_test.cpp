// The AI providers' replies and the hosted service's strict envelope: which keys a reply must
// carry, that unknown keys are skipped except in the envelope; the audit entry's written form and
// reading rules; and the small AI replies' written form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "features/ai/audit_records.hpp"
#include "features/ai/chat_wire_records.hpp"
#include "features/ai/exchange_records.hpp"
#include "features/ai/provider_reply_records.hpp"

namespace qm::ai {
namespace {

// Gives the full error text with its line and column, or an empty string when the text was read.
// Tables can therefore list accepted and refused inputs side by side, with "" meaning accepted.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.what();
    }
}

TEST(ProviderReplyRecords, WhatARepliesMustCarry) {
    // The texts are parsed while this array is being built, so the loop below just compares
    // strings. Columns count from 1 and point at the last character read: in the first case the
    // choice opens at column 13 and closes at 23, and its missing message can be reported only at
    // that closing brace.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        // chat completions: a choice needs its message; usage may be missing; extra keys skipped
        {failure<OrResponse>(R"({"choices":[{"index":0}]})"), "missing field `message` at line 1 column 23"},
        {failure<MistralResponse>(R"({"choices":[{"message":{}}],"id":"x"})"), ""},
        {failure<AzResponse>(R"({"choices":[{"message":{"content":null}}],"usage":{"prompt_tokens":-1}})"),
         "invalid value: integer `-1`, expected u32 at line 1 column 69"},
        {failure<LmResponse>(R"({"choices":{}})"), "invalid type: map, expected a sequence at line 1 column 12"},
        {failure<CustomResponse>(R"([])"), "invalid length 0, expected struct CustomResponse with 3 elements at line 1 column 2"},
        // Anthropic: a block needs its type, not its text
        {failure<AnthropicResponse>(R"({"content":[{"text":"hi"}]})"), "missing field `type` at line 1 column 25"},
        {failure<AnthropicResponse>(R"({"content":[{"type":"tool_use","id":"t"}],"stop_reason":"x"})"), ""},
        // OpenAI Responses: an error needs its message
        {failure<OpenAiResponse>(R"({"error":{"code":"rate_limit"}})"), "missing field `message` at line 1 column 30"},
        {failure<OpenAiResponsesReply>(R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},)"
                                       R"("reasoning":{},"output":[{"type":"message","content":[{"type":"refusal",)"
                                       R"("refusal":"no"}]}]})"),
         ""},
        {failure<GeminiResponse>(R"({"candidates":[{"content":{"parts":[{"text":1}]}}]})"),
         "invalid type: integer `1`, expected a string at line 1 column 45"},
        {failure<OllamaResponse>(R"({"model":"llama3","done":true,"eval_count":12})"), ""},
        // the hosted service's envelope refuses what it does not know, at every level
        {failure<ZorvAiCoreEnvelope>(R"({"meta":{"contract":"c","version":1},"data":{"request_id":"r","model":"m",)"
                                     R"("content":"x"},"extra":1})"),
         "unknown field `extra`, expected `data` or `meta` at line 1 column 96"},
        {failure<ZorvAiCoreEnvelope>(R"({"meta":{"contract":"c","version":1,"build":"b"}})"),
         "unknown field `build`, expected `contract` or `version` at line 1 column 43"},
        {failure<ZorvAiCoreEnvelope>(R"({"meta":{"contract":"c","version":256}})"),
         "invalid value: integer `256`, expected u8 at line 1 column 37"},
        {failure<ZorvAiCoreEnvelope>(R"({"meta":{"contract":"c","version":1},"data":{"request_id":"r","model":"m",)"
                                     R"("content":"x","usage":null}})"),
         "invalid type: null, expected struct Usage at line 1 column 100"},
        {failure<ZorvAiCoreEnvelope>(R"({"meta":{"contract":"c","version":1}})"),
         "missing field `data` at line 1 column 37"},
        {failure<GrokLocalHealthPayload>(R"({"answer":"ok","extra":1})"), ""},
        {failure<GrokLocalHealthPayload>(R"({})"), "missing field `answer` at line 1 column 2"},
    };
    // Missing fields are reported where their object ends, bad numbers at their last digit. The
    // version 256 occupies columns 35 to 37 and is refused at 37, since an unsigned 8-bit value
    // ends at 255.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    // The same extra key that the envelope refuses is skipped in an OpenRouter reply, and the
    // envelope's usage counts default to 0 one by one.
    const auto or_reply = records::from_json<OrResponse>(
        R"({"model":"m","choices":[{"message":{"content":"hi"}}],"extra":1,"usage":{"total_tokens":3}})");
    // Fatal, so that the checks on the first choice run only when there is one.
    ASSERT_EQ(or_reply.choices.size(), 1u);
    EXPECT_EQ(or_reply.choices.at(0).message.content, "hi");
    EXPECT_EQ(or_reply.usage->total_tokens, 3u);
    // usage was present with just one of its counts. The missing ones read as 0, which differs
    // from a reply without usage, where the whole optional is empty.
    EXPECT_EQ(or_reply.usage->prompt_tokens, 0u);
    // The data comes before meta here and the keys inside stand in another order, which must not
    // matter. The usage object also lets the unknown key cached pass, unlike the envelope, data
    // and meta around it.
    const auto env = records::from_json<ZorvAiCoreEnvelope>(
        R"({"data":{"usage":{"completion_tokens":7,"cached":1},"content":"x","model":"m","request_id":"r"},)"
        R"("meta":{"version":1,"contract":"qvx.zorvai-core.completion"}})");
    // The counts stand in the order prompt, completion, total. Only completion_tokens was sent,
    // and the other two are filled in as 0.
    EXPECT_EQ(env.data.usage, (Usage{0, 7, 0}));
    EXPECT_EQ(env.meta.contract, "qvx.zorvai-core.completion");
}

// The model is the one key these settings cannot do without. Reading it as empty text would hide a
// settings file that names no model.
TEST(ProviderReplyRecords, GrokSettingsFileNeedsItsModel) {
    EXPECT_EQ(records::from_toml_text<GrokLocalSettings>("model = \"grok-4\"\n").model, "grok-4");
    try {
        (void)records::from_toml_text<GrokLocalSettings>("");
        // Needed because without an exception the catch block never runs and the test would pass
        // unnoticed.
        ADD_FAILURE() << "an empty settings file was read";
    } catch (const records::ReadError& e) {
        EXPECT_EQ(e.message(), "missing field `model`");
    }
}

// An entry is written with every key, using null for what is absent, yet reading accepts entries
// that lack optional keys or carry unknown ones. Entries with fewer or more keys than the current
// form therefore stay readable.
TEST(AuditRecords, EntryWrittenWholeAndReadLeniently) {
    // The temperature must come out as 0.7, the shortest text that gives the same float. Written
    // as a double it would show the float's rounding, about 0.69999999.
    CompletionRequest request{"gpt", {}, std::nullopt, 0.7f, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(records::to_json(request),
              R"({"model":"gpt","messages":[],"max_tokens":null,"temperature":0.7,"stop":null,"repo":null,)"
              R"("feature":null,"template_id":null})");
    AuditEntry entry;
    entry.audit_id = "id";
    entry.request = request;
    // The patterns are given with github_token first but written with aws_access_key first: the
    // map sorts its keys, so equal entries give equal text.
    entry.redaction = {2, {{"github_token", 1}, {"aws_access_key", 1}}};
    const std::string written = records::to_json(entry);
    EXPECT_EQ(written,
              R"({"audit_id":"id","provider":"","model":"","feature":null,"repo":null,"template_id":null,)"
              R"("created_at":"","redaction":{"total_matches":2,"by_pattern":{"aws_access_key":1,"github_token":1}},)"
              R"("request":)" + records::to_json(request) +
                  R"(,"response_text":null,"usage":null,"estimated_cost_usd":0.0,"latency_ms":null,)"
                  R"("outcome":"success","error":null})");
    // Reading back must give an equal entry, which means each null returns as an absent value and
    // not as empty text or 0.
    EXPECT_EQ(records::from_json<AuditEntry>(written), entry);

    // Left without its closing brace, so that each case can add its own keys and the end. It is
    // 171 characters long, which puts the brace of the first failing case at column 172.
    const std::string base = R"({"audit_id":"a","provider":"openai","model":"m","created_at":"t","redaction":{},)"
                             R"("request":{"model":"m","messages":[{"role":"user","content":"c"}]},)"
                             R"("estimated_cost_usd":0.5)";
    // An empty usage object means usage is present with all counts 0, while null in the next check
    // means no usage at all. The unknown key newer is skipped.
    EXPECT_EQ(records::from_json<AuditEntry>(base + R"(,"outcome":"error","usage":{},"newer":1})").usage, (Usage{}));
    EXPECT_EQ(records::from_json<AuditEntry>(base + R"(,"outcome":"error","usage":null})").usage, std::nullopt);
    // The outcome has no default and must be one of three words. RedactionStats can also be read
    // from an array in field order, so [3] is a total of 3 without patterns. A repeated key is
    // refused as soon as its second name has been read, at column 34, before its value is looked
    // at.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<AuditEntry>((base + "}").c_str()), "missing field `outcome` at line 1 column 172"},
        {failure<AuditEntry>((base + R"(,"outcome":"failed"})").c_str()),
         "unknown variant `failed`, expected one of `success`, `error`, `blocked` at line 1 column 190"},
        {failure<Message>(R"({"role":"user"})"), "missing field `content` at line 1 column 15"},
        {failure<RedactionStats>(R"([3])"), ""},
        {failure<RedactionStats>(R"({"total_matches":1,"total_matches":1})"),
         "duplicate field `total_matches` at line 1 column 34"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The contract and version come from the record's own defaults, as the test sets neither. JSON has
// no infinity, so an infinite temperature is written as null.
TEST(ProviderReplyRecords, HostedServiceRequestWritesEveryKey) {
    ZorvAiCoreRequest request;
    request.request_id = "r";
    request.model = "m";
    request.temperature = std::numeric_limits<float>::infinity();
    EXPECT_EQ(records::to_json(request),
              R"({"contract":"qvx.zorvai-core.completion","version":1,"request_id":"r","model":"m","messages":[],)"
              R"("max_output_tokens":null,"temperature":null,"stop":null,"feature":null})");
    request.messages = {{"user", "hi"}};
    // An empty list is written as [], which keeps it apart from the null written when no stop list
    // is set.
    request.stop = std::vector<std::string>{};
    request.temperature = 0.2f;
    EXPECT_EQ(records::to_json(request),
              R"({"contract":"qvx.zorvai-core.completion","version":1,"request_id":"r","model":"m",)"
              R"("messages":[{"role":"user","content":"hi"}],"max_output_tokens":null,"temperature":0.2,"stop":[],)"
              R"("feature":null})");
}

// Keys follow the order of the fields in the record, so reordering those fields changes the text
// that readers get. Absent values stay visible as null and are not left out.
TEST(AiExchangeRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    EXPECT_EQ(records::to_json(ChangedFile{"a.rs", "modified", true}), R"({"path":"a.rs","status":"modified","staged":true})");
    EXPECT_EQ(records::to_json(ReviewFinding{"warn", std::nullopt, "n"}), R"({"severity":"warn","file":null,"note":"n"})");
    const RouteResolution route{"ollama", "llama3", std::nullopt, std::nullopt};
    EXPECT_EQ(records::to_json(route), R"({"provider":"ollama","model":"llama3","base_url":null,"rule_matched":null})");
    // The bridge answers it as a value with its keys sorted.
    EXPECT_EQ(records::to_json(route, {.sorted_keys = true}),
              R"({"base_url":null,"model":"llama3","provider":"ollama","rule_matched":null})");
}

}  // namespace
}  // namespace qm::ai
