// The unified inbox, pipeline, detection, scheme and template records as the command channel
// writes them (declaration order) and as the bridge writes them (ascending key order).
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/forge/inbox_records.hpp"

namespace qm::forge {
namespace {

using records::to_json;

std::string bridge(const auto& v) { return to_json(v, {.sorted_keys = true}); }

UnifiedPr pr() {
    return {state::ForgeKind::gitea, "git.example", "acc1", "team/app", 42, "Fix", "amy", "open", true, "feat",
            "main", "https://w", "2024-01-01", "2024-01-02", std::nullopt};
}

TEST(ForgeInboxRecords, PullRequestOnBothRoadsKeepsTheNullReviewDecision) {
    EXPECT_EQ(to_json(pr()),
              R"({"provider":"gitea","host":"git.example","account_id":"acc1","repo":"team/app","number":42,)"
              R"("title":"Fix","author":"amy","state":"open","draft":true,"source_branch":"feat",)"
              R"("target_branch":"main","web_url":"https://w","created_at":"2024-01-01","updated_at":"2024-01-02",)"
              R"("review_decision":null})");
    EXPECT_EQ(bridge(std::vector<UnifiedPr>{pr()}),
              R"([{"account_id":"acc1","author":"amy","created_at":"2024-01-01","draft":true,"host":"git.example",)"
              R"("number":42,"provider":"gitea","repo":"team/app","review_decision":null,"source_branch":"feat",)"
              R"("state":"open","target_branch":"main","title":"Fix","updated_at":"2024-01-02","web_url":"https://w"}])");
}

TEST(ForgeInboxRecords, WrittenForms) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {to_json(UnifiedRelease{state::ForgeKind::custom, "h", "a", "r", "v1", "n", "bo", "p", false, true, "w"}),
         R"({"provider":"custom","host":"h","account_id":"a","repo":"r","tag":"v1","name":"n","author":"bo",)"
         R"("published_at":"p","draft":false,"prerelease":true,"web_url":"w"})"},
        {to_json(PipelineSyncResult{{WatchedPipeline{"1", "/r", "r", "gitlab", "main", "ok", "w", "u", {}}}, 1, 2}),
         R"({"pipelines":[{"id":"1","repo_path":"/r","repo_name":"r","provider":"gitlab","ref_name":"main",)"
         R"("status":"ok","web_url":"w","updated_at":"u","jobs":[]}],"notified":1,"watched":2})"},
        {to_json(WatchedPipeline{.jobs = {PipelineJob{"j", "build", "failed", "test", "w"}}}),
         R"({"id":"","repo_path":"","repo_name":"","provider":"","ref_name":"","status":"","web_url":"",)"
         R"("updated_at":"","jobs":[{"id":"j","name":"build","status":"failed","stage":"test","web_url":"w"}]})"},
        {to_json(ForgejoDetection{"forgejo", "7.0", true}), R"({"kind":"forgejo","version":"7.0","is_forgejo":true})"},
        {bridge(ForgejoDetection{"forgejo", "7.0", true}), R"({"is_forgejo":true,"kind":"forgejo","version":"7.0"})"},
        {to_json(SchemeRecommendation{"ssh", "https", "why", std::nullopt}),
         R"({"recommended":"ssh","current":"https","reason":"why","suggested_url":null})"},
        {bridge(SchemeRecommendation{"ssh", "https", "why", "git@h:r.git"}),
         R"({"current":"https","reason":"why","recommended":"ssh","suggested_url":"git@h:r.git"})"},
        {to_json(OriginSchemeRecommendation{"ssh", "ssh", "fine", std::nullopt, {}}),
         R"({"recommended":"ssh","current":"ssh","reason":"fine","suggested_url":null,)"
         R"("alternatives":{"ssh_url":null,"https_url":null}})"},
        {to_json(TemplateEntry{"mit", "MIT", "permissive"}), R"({"id":"mit","name":"MIT","category":"permissive"})"},
        {bridge(std::vector<TemplateEntry>{{"mit", "MIT", "permissive"}}),
         R"([{"category":"permissive","id":"mit","name":"MIT"}])"},
        {to_json(RenderedTemplate{"node", "Node", "node_modules/\n"}),
         R"({"id":"node","name":"Node","content":"node_modules/\n"})"},
        {to_json(ForgeRepoSettings{"d", "", {}, "main", true, false}),
         R"({"description":"d","homepage":"","topics":[],"default_branch":"main","private":true,"archived":false})"},
        {to_json(std::vector<ReleaseAssetFailure>{{"/tmp/a.zip", "too large"}}),
         R"([{"file_path":"/tmp/a.zip","error":"too large"}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

}  // namespace
}  // namespace qm::forge
