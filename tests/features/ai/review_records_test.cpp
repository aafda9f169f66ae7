// The AI records written to the front end, the provider access modes, and the text parts picked
// out of the local agent's reply.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/ai/review_records.hpp"

namespace qm::ai {
namespace {

using records::to_json;

// A record with one 64-bit float, as the audit entry writes its estimated cost.
struct Cost {
    double estimated_cost_usd = 0;
};
constexpr auto record_fields(const Cost*) {
    using namespace records;
    return record<Cost>("Cost", req("estimated_cost_usd", &Cost::estimated_cost_usd));
}

TEST(AiReviewRecords, WrittenForms) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {to_json(std::vector<AuthenticationMode>{AuthenticationMode::qvx_account_device,
                                                 AuthenticationMode::chat_gpt_session, AuthenticationMode::cli_session,
                                                 AuthenticationMode::provider_api_key,
                                                 AuthenticationMode::local_runtime}),
         R"(["qvx_account_device","chat_gpt_session","cli_session","provider_api_key","local_runtime"])"},
        {to_json(std::vector<BillingMode>{BillingMode::pay_by_zorv_credits, BillingMode::chat_gpt_subscription,
                                          BillingMode::provider_subscription, BillingMode::provider_account,
                                          BillingMode::local_compute}),
         R"(["pay_by_zorv_credits","chat_gpt_subscription","provider_subscription","provider_account","local_compute"])"},
        {to_json(std::vector<ChatMessage>{{"system", "Be brief."}, {"user", "Hi"}}),
         R"([{"role":"system","content":"Be brief."},{"role":"user","content":"Hi"}])"},
        {to_json(InlineCompletions{{{"feat: add x", "ollama", "llama3"}}, "feat: "}),
         R"({"suggestions":[{"message":"feat: add x","provider":"ollama","model":"llama3"}],"partial":"feat: "})"},
        // A finding about the whole change keeps "file" and "line" as null.
        {to_json(AiReviewDiffResult{{{"info", std::nullopt, std::nullopt, "Looks fine.", std::nullopt},
                                     {"warning", "a.rs", 12, "Unchecked unwrap.", "Use ?"}},
                                    "ok", "anthropic", "m"}),
         R"({"comments":[{"severity":"info","file":null,"line":null,"message":"Looks fine.","suggestion":null},)"
         R"({"severity":"warning","file":"a.rs","line":12,"message":"Unchecked unwrap.","suggestion":"Use ?"}],)"
         R"("summary":"ok","provider":"anthropic","model":"m"})"},
        {to_json(AiReviewFileResult{"a.rs", "# Review", {}, "openai", "gpt"}),
         R"({"file":"a.rs","markdown":"# Review","findings":[],"provider":"openai","model":"gpt"})"},
        {to_json(Cost{0.0004}), R"({"estimated_cost_usd":0.0004})"},
        {to_json(Cost{std::numeric_limits<double>::quiet_NaN()}), R"({"estimated_cost_usd":null})"},
        {to_json(Cost{std::numeric_limits<double>::infinity()}), R"({"estimated_cost_usd":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(AiReviewRecords, ReplyTextPartsTakeStringsAndTextMembers) {
    struct Case {
        const char* content;
        std::vector<std::string> parts;
    } cases[] = {
        {R"(["a",{"type":"text","text":"b"},{"type":"image"}])", {"a", "b"}},
        {R"([{"text":5},null,1,["c"],{"text":"d"}])", {"d"}},
        {R"("just text")", {}},
        {"[]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_text_parts(nlohmann::json::parse(c.content)), c.parts) << c.content;
}

}  // namespace
}  // namespace qm::ai
