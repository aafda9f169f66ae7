// The Slack replies, the deployment state spellings and the package-registry replies the
// latest-version lookup reads.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/integrations/registry_reply_records.hpp"
#include "features/integrations/reply_records.hpp"

namespace qm::integrations {
namespace {

// Gives the reader's message, or an empty string when the text was read without error. An empty
// expectation in the table below therefore means success. Any other kind of exception is not
// caught and fails the test.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.what();
    }
}

TEST(IntegrationReplyRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    EXPECT_EQ(records::to_json(SlackStatus{true, false}), R"({"webhook_configured":true,"bot_configured":false})");
    EXPECT_EQ(records::to_json(SlackSendResult{false, std::nullopt, std::nullopt, std::nullopt}),
              R"({"ok":false,"channel":null,"ts":null,"error":null})");
    EXPECT_EQ(records::to_json(SlackSendResult{true, "C1", "1712.0001", std::nullopt}),
              R"({"ok":true,"channel":"C1","ts":"1712.0001","error":null})");
    // The names must follow the order of the enumerators, because the loop turns 0 to 5 into
    // states by a cast: 3 must be written as "error".
    const char* states[] = {"queued", "building", "ready", "error", "canceled", "unknown"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(records::to_json(static_cast<DeploymentState>(i)), std::string("\"") + states[i] + "\"");
    // The pull token of the container registry is read, never written anywhere.
    EXPECT_EQ(records::to_json(TokenResp{"secret"}), "{}");
}

// Members the records do not know, such as count, digest and head, are skipped, and a missing
// last_updated reads as absent.
TEST(IntegrationReplyRecords, RegistryRepliesAndTheirFailures) {
    const auto hub = records::from_json<HubResp>(
        R"({"count":2,"results":[{"name":"1.2","last_updated":"2026-01-01","digest":"x"},{"name":"latest"}]})");
    EXPECT_EQ(hub, (HubResp{{{"1.2", "2026-01-01"}, {"latest", std::nullopt}}}));
    const auto brew = records::from_json<Formula>(R"({"name":"jq","versions":{"stable":"1.7","head":"HEAD"}})");
    EXPECT_EQ(brew, (Formula{"jq", FormulaVersions{"1.7"}, std::nullopt}));

    // Columns count from 1. A missing field is reported at the brace that closes its object:
    // {"count":0} has 11 characters, so column 11. In the first row it is the inner object's
    // brace, at column 32. A value of the wrong type is reported where it ends, so null in
    // {"token":null} gives column 13. A tags reply without tags is accepted.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<HubResp>(R"({"results":[{"last_updated":"x"}]})"), "missing field `name` at line 1 column 32"},
        {failure<HubResp>(R"({"count":0})"), "missing field `results` at line 1 column 11"},
        {failure<Formula>(R"({"versions":{}})"), "missing field `name` at line 1 column 15"},
        {failure<TokenResp>(R"({"token":null})"), "invalid type: null, expected a string at line 1 column 13"},
        {failure<TagsResp>(R"({"name":"o/r","tags":"v1"})"),
         "invalid type: string \"v1\", expected a sequence at line 1 column 25"},
        {failure<TagsResp>(R"({"name":"o/r"})"), ""},
        {failure<DeploymentState>(R"("cancelled")"),
         "unknown variant `cancelled`, expected one of `queued`, `building`, `ready`, `error`, `canceled`, "
         "`unknown` at line 1 column 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::integrations
