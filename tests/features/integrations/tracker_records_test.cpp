// The deploy integrations' GraphQL nodes as read from provider replies, the tracker records as
// written, and the picking of label names out of forge and tracker replies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/integrations/settings_records.hpp"
#include "features/integrations/tracker_records.hpp"

namespace qm::integrations {
namespace {

using nlohmann::json;
using records::to_json;

template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return "read without error";
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

TEST(TrackerRecords, GraphQlNodesRefuse) {
    struct Case {
        std::string (*read)(const char*);
        const char* text;
        const char* expected;
    } cases[] = {
        {failure<GqlRelease>, R"({"status":"ok"})", "missing field `version`"},
        {failure<GqlRelease>, R"({"version":7.5})", "invalid type: floating point `7.5`, expected i64"},
        {failure<GqlRelease>, R"({"version":"7"})", "invalid type: string \"7\", expected i64"},
        {failure<GqlRelease>, R"({"version":null})", "invalid type: null, expected i64"},
        {failure<GqlRelease>, R"({"version":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {failure<GqlRelease>, R"({"version":1,"version":2})", "duplicate field `version`"},
        {failure<GqlRelease>, R"({"version":1,"status":3})", "invalid type: integer `3`, expected a string"},
        {failure<GqlRelease>, "5", "invalid type: integer `5`, expected struct GqlRelease"},
        {failure<GqlRelease>, "[7]", "invalid length 1, expected struct GqlRelease with 3 elements"},
        {failure<GqlNode>, R"({"status":"live"})", "missing field `id`"},
        {failure<GqlNode>, R"({"id":5})", "invalid type: integer `5`, expected a string"},
        {failure<GqlNode>, R"({"id":"d","meta":{},"meta":null})", "duplicate field `meta`"},
        {failure<GqlNode>, R"(["d",null,null,null])", "invalid length 4, expected struct GqlNode with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(TrackerRecords, GraphQlNodesRead) {
    auto bare = records::from_json<GqlRelease>(R"({"version":7})");
    EXPECT_EQ(bare.version, 7);
    EXPECT_EQ(bare.status, std::nullopt);
    EXPECT_EQ(bare.created_at, std::nullopt);
    auto nulls = records::from_json<GqlRelease>(R"({"createdAt":null,"version":7,"status":null})");
    EXPECT_EQ(nulls.status, std::nullopt);
    EXPECT_EQ(nulls.created_at, std::nullopt);
    auto full = records::from_json<GqlRelease>(R"([8,"succeeded","2024-05-01T00:00:00Z"])");
    EXPECT_EQ(full.version, 8);
    EXPECT_EQ(full.status, "succeeded");
    EXPECT_EQ(full.created_at, "2024-05-01T00:00:00Z");

    auto node = records::from_json<GqlNode>(
        R"({"id":"d1","meta":{"branch":"main"},"url":"https://x","staticUrl":"app.up","createdAt":"c"})");
    EXPECT_EQ(node.id, "d1");
    EXPECT_EQ(node.meta, json::parse(R"({"branch":"main"})"));
    EXPECT_EQ(node.static_url, "app.up");
    EXPECT_EQ(node.created_at, "c");
    EXPECT_EQ(node.status, std::nullopt);
    EXPECT_EQ(records::from_json<GqlNode>(R"({"id":"d2","meta":null})").meta, std::nullopt);
}

TEST(TrackerRecords, WrittenForms) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {to_json(TrackerIssue{"1", "APP-1", "Crash", "open", "https://t/1", std::nullopt, {}, std::nullopt, "linear"}),
         R"({"id":"1","key":"APP-1","title":"Crash","state":"open","url":"https://t/1","assignee":null,)"
         R"("labels":[],"updated_at":null,"provider":"linear"})"},
        {to_json(TrackerIssueRef{"c9", std::nullopt}), R"({"id":"c9","url":null})"},
        {to_json(IssueTrackerStatus{}), R"({"project":null,"base_url":null,"configured":false})"},
        {to_json(CommitLinkResult{"github", "12", "abc", std::nullopt}),
         R"({"provider":"github","issue_id":"12","commit":"abc","comment":null})"},
        {to_json(CommitLinkResult{"gitlab", "3", "def", TrackerIssueRef{"n1", "https://g/n1"}}),
         R"({"provider":"gitlab","issue_id":"3","commit":"def","comment":{"id":"n1","url":"https://g/n1"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(TrackerRecords, IntegrationSettingsOnBothRoads) {
    EXPECT_EQ(to_json(IntegrationSettings{}),
              R"({"knowledge_enabled":{},"secrets_provider_locators":{},"observability_enabled":{},)"
              R"("deploy_bindings":{},"registry_cache":{}})");
    IntegrationSettings s;
    s.knowledge_enabled = {{"notion", true}, {"confluence", false}};
    s.deploy_bindings["/r"] = {{"provider", "fly"}, {"app", "web"}};
    EXPECT_EQ(to_json(s, {.sorted_keys = true}),
              R"({"deploy_bindings":{"/r":{"app":"web","provider":"fly"}},)"
              R"("knowledge_enabled":{"confluence":false,"notion":true},"observability_enabled":{},)"
              R"("registry_cache":{},"secrets_provider_locators":{}})");
}

TEST(TrackerRecords, LabelNamesTakeTheNameOfObjectElementsOnly) {
    struct Case {
        const char* labels;
        std::vector<std::string> names;
    } cases[] = {
        {R"([{"name":"docs"},{"color":"red"},"ui"])", {"docs"}},
        {R"([{"name":"b"},{"name":5},{"name":"a","id":1},null,[{"name":"x"}]])", {"b", "a"}},
        {"[]", {}},
        {R"({"name":"docs"})", {}},
        {"null", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(label_names(json::parse(c.labels)), c.names) << c.labels;
}

}  // namespace
}  // namespace qm::integrations
