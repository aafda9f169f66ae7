// The unified release list against a fake GitHub API and a fake GitLab: which requests each
// account costs, where its collection stops, how releases are read, filtered and ordered, and
// which failures drop one repository, one account or the whole run.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/releases.hpp"

namespace qm::forge {
namespace {

using forge::ForgeAccount;
using forge::ForgeKind;
using test::FakeForge;

ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    return a;
}

class UnifiedReleases : public ::testing::Test {
protected:
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    InboxSources sources(std::vector<ForgeAccount> accounts, std::map<std::string, std::string> tokens) {
        InboxSources s;
        s.accounts = [accounts] { return accounts; };
        s.token = [tokens](const ForgeAccount& a) -> std::optional<std::string> {
            if (a.id == "broken") throw AppError::other("keyring locked");
            auto it = tokens.find(a.id);
            return it == tokens.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        return s;
    }
    static UnifiedListOptions limit(std::uint32_t n) {
        UnifiedListOptions o;
        o.limit_per_account = n;
        return o;
    }
    std::vector<std::string> gh_targets() {
        std::vector<std::string> out;
        for (const auto& r : gh().requests()) out.push_back(r.target);
        return out;
    }

    test::FakeForges forges_;
    const ForgeAccount hub_ = account("hub", ForgeKind::github, "github.com");
    const ForgeAccount lab_ = account("lab", ForgeKind::gitlab, "gitlab.test");
};

TEST_F(UnifiedReleases, GithubCollectionStopsAtTheLimitAndReadsNames) {
    gh().on("GET", "/user/repos?per_page=30&sort=updated",
            {200, R"([{"full_name":"octo/one"},{"full_name":"octo/two"}])"});
    gh().on("GET", "/repos/octo/one/releases?per_page=5",
            {200, R"([{"tag_name":"v5","name":null,"author":{"login":"amy"},"published_at":"2024-05","draft":true,
                       "prerelease":"yes","html_url":"h5"},
                      {"tag_name":"v4","name":"","published_at":"2024-04"},
                      {"tag_name":"v3","name":"Three","published_at":"2024-03"},
                      {"tag_name":"v2"},{"tag_name":"v1"}])"});

    auto releases = unified_releases(limit(3), sources({hub_}, {{"hub", "ghp"}}));
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(records::to_json(releases[0]),
              R"({"provider":"github","host":"github.com","account_id":"hub","repo":"octo/one","tag":"v5","name":"v5",)"
              R"("author":"amy","published_at":"2024-05","draft":true,"prerelease":false,"web_url":"h5"})");
    EXPECT_EQ(releases[1].name, "");
    EXPECT_EQ(releases[2].name, "Three");
    EXPECT_EQ(gh_targets(), (std::vector<std::string>{"/user/repos?per_page=30&sort=updated",
                                                      "/repos/octo/one/releases?per_page=5"}));
    for (const auto& r : gh().requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer ghp");
        EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
    }
}

TEST_F(UnifiedReleases, GithubLooksAtFifteenRepositoriesAndSkipsFailingOnes) {
    nlohmann::json repos = nlohmann::json::array();
    for (int i = 1; i <= 20; ++i) repos.push_back({{"full_name", fmt::format("octo/r{}", i)}});
    repos[2] = {{"full_name", "octo/../admin"}};  // never put into a path
    gh().on("GET", "/user/repos?per_page=30&sort=updated", {200, repos.dump()});
    for (int i = 1; i <= 20; ++i)
        gh().on("GET", fmt::format("/repos/octo/r{}/releases?per_page=5", i),
                {200, fmt::format(R"([{{"tag_name":"t{}","published_at":"2024-01-{:02}"}}])", i, i)});
    gh().on("GET", "/repos/octo/r2/releases?per_page=5", {404, R"({"message":"Not Found"})"});

    auto releases = unified_releases(std::nullopt, sources({hub_}, {{"hub", "ghp"}}));
    std::vector<std::string> tags;
    for (const auto& r : releases) tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"t15", "t14", "t13", "t12", "t11", "t10", "t9", "t8", "t7", "t6", "t5",
                                              "t4", "t1"}));
    EXPECT_EQ(gh().requests().size(), 15u);  // listing + 14 repositories with usable names
}

TEST_F(UnifiedReleases, GitlabSkipsProjectsWithoutIdButCountsThem) {
    nlohmann::json projects = nlohmann::json::array();
    projects.push_back({{"path_with_namespace", "g/noid"}});
    for (int i = 1; i <= 12; ++i) projects.push_back({{"id", i}, {"path_with_namespace", fmt::format("g/p{}", i)}});
    gl().on("GET", "/api/v4/projects?membership=true&per_page=20&order_by=updated_at", {200, projects.dump()});
    gl().on("GET", "/api/v4/projects/1/releases?per_page=5",
            {200, R"([{"tag_name":"v1","name":null,"author":{"username":"bob"},"released_at":"2024-02",
                       "upcoming_release":true,"_links":{"self":"s1"}}, 7])"});

    auto releases = unified_releases(std::nullopt, sources({lab_}, {{"lab", "glpat"}}));
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(records::to_json(releases[0]),
              R"({"provider":"gitlab","host":"gitlab.test","account_id":"lab","repo":"g/p1","tag":"v1","name":"",)"
              R"("author":"bob","published_at":"2024-02","draft":false,"prerelease":true,"web_url":"s1"})");
    EXPECT_EQ(records::to_json(releases[1]),
              R"({"provider":"gitlab","host":"gitlab.test","account_id":"lab","repo":"g/p1","tag":"","name":"",)"
              R"("author":"","published_at":"","draft":false,"prerelease":false,"web_url":""})");
    auto seen = gl().requests();
    ASSERT_EQ(seen.size(), 12u);  // listing + projects 1..11; the 13th element is past the 12
    EXPECT_EQ(seen.back().target, "/api/v4/projects/11/releases?per_page=5");
    EXPECT_EQ(seen.back().header("PRIVATE-TOKEN"), "glpat");
}

TEST_F(UnifiedReleases, AccountsMergeNewestFirstFilterByNameAndDropFailures) {
    gh().on("GET", "/user/repos?per_page=30&sort=updated", {200, R"([{"full_name":"o/a"}])"});
    gh().on("GET", "/repos/o/a/releases?per_page=5",
            {200, R"([{"tag_name":"gh-same","name":"Same day","published_at":"2024-03-01"},
                      {"tag_name":"Same-tag-only","name":"other","published_at":"2024-09-01"},
                      {"tag_name":"gh-old","name":"same old","published_at":"2023-01-01"}])"});
    gl().on("GET", "/api/v4/projects?membership=true&per_page=20&order_by=updated_at",
            {200, R"([{"id":4,"path_with_namespace":"g/a"}])"});
    gl().on("GET", "/api/v4/projects/4/releases?per_page=5",
            {200, R"([{"tag_name":"gl-same","name":"SAME too","released_at":"2024-03-01"},
                      {"tag_name":"gl-none","name":"same undated"}])"});
    const auto gitea = account("tea", ForgeKind::gitea, "gitea.test");
    const auto enterprise = account("ghe", ForgeKind::github, "ghe.test");
    const auto no_token = account("none", ForgeKind::github, "github.com");
    const auto failing = account("down", ForgeKind::gitlab, "closed.test");

    UnifiedListOptions options;
    options.query = "same";
    auto releases = unified_releases(options, sources({failing, gitea, hub_, no_token, enterprise, lab_},
                                                      {{"hub", "ghp"}, {"lab", "glpat"}, {"tea", "t"}, {"ghe", "e"},
                                                       {"down", "d"}}));
    std::vector<std::string> tags;
    for (const auto& r : releases) tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"gh-same", "gl-same", "gh-old", "gl-none"}));
    EXPECT_TRUE(forges_.gitea().requests().empty());
    EXPECT_TRUE(forges_.github_enterprise().requests().empty());
}

TEST_F(UnifiedReleases, ACredentialStoreErrorEndsTheRun) {
    gh().on("GET", "/user/repos?per_page=30&sort=updated", {200, R"([])"});
    const auto broken = account("broken", ForgeKind::gitlab, "gitlab.test");
    EXPECT_EQ(test::error_of([&] { unified_releases(std::nullopt, sources({hub_, broken}, {{"hub", "ghp"}})); }),
              "keyring locked");
}

}  // namespace
}  // namespace qm::forge
