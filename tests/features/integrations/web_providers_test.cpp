// The deploy and registry providers against services on 127.0.0.1 under their hosts: the exact
// requests, the answers mapped, the statuses that fail, and the inputs refused before sending.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "service_fakes.hpp"

namespace qm::integrations {
namespace {

using test::ForgeReply;

// Runs each provider through its lookup by id or kind, while one fake server answers for the
// service hosts and records what it receives. A test registers a route with the exact path and
// query, calls the provider, and then checks the mapped result or the error text. Because an
// answer is tied to its route, a wrongly built URL shows up as a failed call. Where a refusal has
// to come before any sending, the recorded requests are checked too.
class WebProviders : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so routes and recorded requests do not carry
    // over.
    test::ServiceFakes fakes_;
    test::FakeForge& server() { return fakes_.server(); }
    // The token defaults to a usable value; tests about credentials pass an empty one explicitly.
    IntegrationResult<std::vector<DeploySummary>> deployments(const std::string& id, const std::string& locator,
                                                              std::optional<std::string> branch = std::nullopt,
                                                              const std::string& token = "tok") {
        return deploy_provider_by_id(id)->deployments(locator, std::move(branch), token);
    }
    // Takes any result type, so deploy and registry results share it. A success yields "ok", which
    // makes an expected refusal that did not happen fail with a readable difference.
    std::string error_of(const auto& result) { return result ? "ok" : integration_error_text(result.error()); }
};

TEST_F(WebProviders, VercelAsksWithTheBearerTokenAndKeepsTenEntries) {
    std::string list;
    // Twelve entries, d0 to d11, are two more than the ten that should be kept.
    for (int i = 0; i < 12; ++i)
        list += std::string(i ? "," : "") + R"({"uid":"d)" + std::to_string(i) +
                R"(","name":"web","url":"web-1.vercel.app","state":"ready","createdAt":1700000000000,
                   "meta":{"githubCommitRef":"main","githubCommitSha":"abc"},"inspector_url":"https://v/i"})";
    // The slashes in prj/1 and feat/x must arrive as %2F, or this route does not match.
    server().on("GET", "/v6/deployments?projectId=prj%2F1&limit=20&meta-githubCommitRef=feat%2Fx",
                {200, R"({"deployments":[)" + list + "]}"});
    auto out = deployments("vercel", "prj/1", "feat/x");
    ASSERT_TRUE(out) << error_of(out);
    ASSERT_EQ(out->size(), 10u);
    EXPECT_EQ(records::to_json((*out)[0]),
              R"({"provider":"vercel","project":"web","branch":"main","commit":"abc","state":"ready",)"
              R"("url":"https://web-1.vercel.app","inspector_url":"https://v/i","created_at":"1700000000000"})");
    const auto seen = server().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].header("User-Agent"), "quillmoor/3.0.3");
    // The provider still addresses the real host name, although a local server answers.
    EXPECT_EQ(seen[0].host, "api.vercel.com");
}

TEST_F(WebProviders, NetlifyFiltersTheBranchAndMapsItsStates) {
    // The branch is not part of this request; filtering happens on the reply, so entry b is
    // dropped and a and c remain.
    server().on("GET", "/api/v1/sites/site1/deploys?per_page=10",
                {200, R"([{"id":"a","branch":"main","state":"building"},{"id":"b","branch":"dev","state":"ready"},
                          {"id":"c","branch":"main","state":"rejected","deploy_ssl_url":"https://c.test"}])"});
    auto out = deployments("netlify", "site1", "main");
    ASSERT_TRUE(out) << error_of(out);
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].state, DeployState::building);
    EXPECT_EQ((*out)[1].state, DeployState::error);
    EXPECT_EQ((*out)[1].url, "https://c.test");
}

TEST_F(WebProviders, FailuresOfTheServices) {
    // Registering the same route again replaces its answer, which lets one test step through
    // several statuses.
    server().on("GET", "/v1/services/srv/deploys?limit=10", {429, "slow down"});
    // A 429 has its own message and its body is left out, while the 503 below reports both code
    // and body.
    EXPECT_EQ(error_of(deployments("render", "srv")), "API rate-limited, retry after 60s");
    server().on("GET", "/v1/services/srv/deploys?limit=10", {503, "maintenance"});
    EXPECT_EQ(error_of(deployments("render", "srv")), "HTTP 503: maintenance");
    server().on("GET", "/v1/services/srv/deploys?limit=10", {200, "{}"});
    // An empty object is valid JSON of the wrong shape, so it is a decode error and not an empty
    // list.
    EXPECT_TRUE(error_of(deployments("render", "srv")).starts_with("response decode error: "));
    EXPECT_EQ(error_of(deployments("render", "srv", std::nullopt, "")), "missing credential: Render API token is required");
    EXPECT_EQ(error_of(deployments("cloudflare_pages", "no-slash")),
              "Cloudflare project locator must be '<account_id>/<project_name>'");
}

TEST_F(WebProviders, GraphQlErrorsFailEvenBesideData) {
    // The errors key is present but empty, beside usable data. That is enough to fail the call,
    // and the error text is the errors value itself, "[]".
    server().on("POST", "/graphql",
                {200, R"({"data":{"app":{"releases":{"nodes":[{"version":3,"status":"complete"}]}}},"errors":[]})"});
    EXPECT_EQ(error_of(deployments("fly", "my-app")), "[]");
    const auto seen = server().requests();
    ASSERT_EQ(seen.size(), 1u);
    // The app name travels as a variable and is not spliced into the query text.
    EXPECT_EQ(seen[0].body,
              R"({"query":"query($appName:String!){app(name:$appName){releases(first:10){nodes{version status createdAt}}}}","variables":{"appName":"my-app"}})");
    server().on("POST", "/graphql", {200, R"({"data":{"app":{"releases":{"nodes":[{"version":3,"status":"complete"}]}}}})"});
    auto out = deployments("fly", "my-app");
    ASSERT_TRUE(out) << error_of(out);
    // The reply holds no address; it is built from the app name, which is why a name with a dot or
    // slash is refused below.
    EXPECT_EQ((*out)[0].url, "https://my-app.fly.dev");
    EXPECT_EQ(error_of(deployments("fly", "evil.test/x")), "invalid name: evil.test/x");
}

TEST_F(WebProviders, CloudHooksBuildALinkAndSendNothing) {
    // An empty token is accepted here, unlike for Render, because no service is called.
    auto out = deployments("cloud_deploy_hooks", "aws/us-east-1/pipe", "main", "");
    ASSERT_TRUE(out) << error_of(out);
    EXPECT_EQ((*out)[0].inspector_url, "https://us-east-1.console.aws.amazon.com/codesuite/codepipeline/pipelines/pipe/view");
    // The region becomes part of the link's host name, where a # would end the host early.
    EXPECT_EQ(error_of(deployments("cloud_deploy_hooks", "aws/evil.test#/x")), "invalid name: evil.test#");
    EXPECT_EQ(error_of(deployments("cloud_deploy_hooks", "ibm/r/x")), "unsupported cloud 'ibm': use aws / gcp / azure");
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(WebProviders, RegistriesAnswerTheirLatestVersion) {
    server().on("GET", "/@acme%2Fwidget/latest", {200, R"({"name":"@acme/widget","version":"2.2.0"})"});
    // A bare image name is looked up under library/, and the result carries that longer name.
    server().on("GET", "/v2/repositories/library/nginx/tags?page_size=1&ordering=last_updated",
                {200, R"({"results":[{"name":"1.27","last_updated":"2026-01-01T00:00:00Z"}]})"});
    // For this registry a 404 means the package is unpublished: the call succeeds with no version.
    server().on("GET", "/pypi/nothing/json", {404, "{}"});
    // The timestamp is in milliseconds and is cut, not rounded: 59999 gives 00:00:59.
    server().on("GET", "/solrsearch/select?q=g:org.acme+AND+a:widget&rows=1&wt=json",
                {200, R"({"response":{"docs":[{"g":"org.acme","a":"widget","latestVersion":"1.5","timestamp":59999}]}})"});
    auto npm = registry_provider_by_kind("npm")->latest("@acme/widget");
    ASSERT_TRUE(npm) << error_of(npm);
    EXPECT_EQ(npm->published_version, "2.2.0");
    EXPECT_FALSE(npm->matches_local);
    auto docker = registry_provider_by_kind("docker")->latest("nginx");
    ASSERT_TRUE(docker) << error_of(docker);
    EXPECT_EQ(docker->name, "library/nginx");
    EXPECT_EQ(docker->published_version, "1.27");
    auto pypi = registry_provider_by_kind("pypi")->latest("nothing");
    ASSERT_TRUE(pypi) << error_of(pypi);
    EXPECT_EQ(pypi->published_version, std::nullopt);
    auto maven = registry_provider_by_kind("maven")->latest("org.acme:widget");
    ASSERT_TRUE(maven) << error_of(maven);
    EXPECT_EQ(maven->published_at, "1970-01-01T00:00:59+00:00");
    // Taken after the four lookups, so any request sent by the refused names or the tap would
    // raise the count.
    const std::size_t sent = server().requests().size();
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>>{
             {"npm", "../admin"}, {"docker", "a/../b"}, {"npm", "x?y"}, {"docker", "a b"}, {"ghcr", "o/i#x"}})
        EXPECT_EQ(error_of(registry_provider_by_kind(kind)->latest(name)), "invalid name: " + name);
    auto tap = registry_provider_by_kind("brew")->latest("acme/tools/widget");
    ASSERT_TRUE(tap) << error_of(tap);
    EXPECT_EQ(server().requests().size(), sent);  // refusals and taps send nothing
}

}  // namespace
}  // namespace qm::integrations
