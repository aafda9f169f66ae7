// The package registry lookups through the headless driver against the stand-in registries: the
// request each sends, the version read from each answer form, a failure reported beside the
// browse link, and the names that are never sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_toolbox_services.hpp"
#include "invoke.hpp"

namespace qm::toolbox {
namespace {

using Ordered = nlohmann::ordered_json;

struct Lookup {
    const char* what;
    const char* command;
    Ordered args;
    // Used twice: to set the reply before the call, and to check which host the recorded request
    // went to. Rows that send nothing still name a host, because the loop sets a reply for every
    // row.
    const char* host;
    test::FakeReply reply;
    const char* target;  // empty: nothing is sent
    // The whole expected answer as JSON text. It is parsed and dumped again before comparison, so
    // its spacing is free, but the order of its keys counts.
    const char* answer;
};

// The rows fix details that are easy to lose. The npm scope's slash is encoded in the request
// while the link keeps "@scope/pkg". "nginx" becomes "library/nginx" in both request and link, but
// the answer's name stays "nginx". For crates, the presence of the stable member decides, not its
// value: when it is absent the answer is max_version "0.9.0", when it is null the answer stays
// null.
TEST(Registries, EachLooksUpOneVersionAndAlwaysLinksToItsPage) {
    test::TempEnv env;
    // Built on the environment, so it is declared after it and destroyed before it.
    test::FakeToolboxServices fake(env);
    const Lookup lookups[] = {
        {"npm: the name's slash encoded in the request only", "registry_npm", {{"package", "@scope/pkg"}},
         "registry.npmjs.org", {200, R"({"name":"@scope/pkg","version":"1.2.3"})"}, "/%40scope%2Fpkg/latest",
         R"({"registry":"npm","name":"@scope/pkg","current_version":"1.2.3","url":"https://www.npmjs.com/package/@scope/pkg","error":null})"},
        {"npm: a missing package", "registry_npm", {{"package", "nope"}}, "registry.npmjs.org",
         {404, "missing", "text/plain"}, "/nope/latest",
         R"({"registry":"npm","name":"nope","current_version":null,"url":"https://www.npmjs.com/package/nope",)"
         R"("error":"https://registry.npmjs.org/nope/latest returned 404 Not Found: missing"})"},
        {"npm: a page that is not JSON", "registry_npm", {{"package", "p"}}, "registry.npmjs.org",
         {200, "<html>", "text/html"}, "/p/latest",
         R"({"registry":"npm","name":"p","current_version":null,"url":"https://www.npmjs.com/package/p","error":null})"},
        {"pypi", "registry_pypi", {{"package", "requests"}}, "pypi.org", {200, R"({"info":{"version":"2.32.3"}})"},
         "/pypi/requests/json",
         R"({"registry":"pypi","name":"requests","current_version":"2.32.3","url":"https://pypi.org/project/requests/","error":null})"},
        {"pypi: a version that is not text", "registry_pypi", {{"package", "x"}}, "pypi.org",
         {200, R"({"info":{"version":2}})"}, "/pypi/x/json",
         R"({"registry":"pypi","name":"x","current_version":null,"url":"https://pypi.org/project/x/","error":null})"},
        {"crates: the stable version", "registry_crates", {{"crateName", "serde"}}, "crates.io",
         {200, R"({"crate":{"max_stable_version":"1.0.2","max_version":"1.1.0-rc"}})"}, "/api/v1/crates/serde",
         R"({"registry":"crates.io","name":"serde","current_version":"1.0.2","url":"https://crates.io/crates/serde","error":null})"},
        {"crates: no stable member, the newest", "registry_crates", {{"crateName", "x"}}, "crates.io",
         {200, R"({"crate":{"max_version":"0.9.0"}})"}, "/api/v1/crates/x",
         R"({"registry":"crates.io","name":"x","current_version":"0.9.0","url":"https://crates.io/crates/x","error":null})"},
        {"crates: a stable member that is null", "registry_crates", {{"crateName", "x"}}, "crates.io",
         {200, R"({"crate":{"max_stable_version":null,"max_version":"0.9.0"}})"}, "/api/v1/crates/x",
         R"({"registry":"crates.io","name":"x","current_version":null,"url":"https://crates.io/crates/x","error":null})"},
        {"maven", "registry_maven", {{"groupId", "org.x"}, {"artifactId", "y"}}, "search.maven.org",
         {200, R"({"response":{"docs":[{"latestVersion":"3.1"}]}})"},
         "/solrsearch/select?q=g:%22org.x%22+AND+a:%22y%22&rows=1&wt=json",
         R"({"registry":"maven-central","name":"org.x:y","current_version":"3.1","url":"https://central.sonatype.com/artifact/org.x/y","error":null})"},
        {"maven: no document", "registry_maven", {{"groupId", "g"}, {"artifactId", "a"}}, "search.maven.org",
         {200, R"({"response":{"docs":[]}})"}, "/solrsearch/select?q=g:%22g%22+AND+a:%22a%22&rows=1&wt=json",
         R"({"registry":"maven-central","name":"g:a","current_version":null,"url":"https://central.sonatype.com/artifact/g/a","error":null})"},
        {"docker hub: an official image", "registry_docker_hub", {{"name", "nginx"}}, "hub.docker.com",
         {200, R"({"results":[{"name":"1.27"}]})"}, "/v2/repositories/library/nginx/tags?page_size=1&ordering=last_updated",
         R"({"registry":"docker-hub","name":"nginx","current_version":"1.27","url":"https://hub.docker.com/r/library/nginx","error":null})"},
        {"docker hub: a user's image, its segments encoded", "registry_docker_hub", {{"name", "me/my app"}},
         "hub.docker.com", {404, "{}"}, "/v2/repositories/me/my%20app/tags?page_size=1&ordering=last_updated",
         R"({"registry":"docker-hub","name":"me/my app","current_version":null,"url":"https://hub.docker.com/r/me/my app",)"
         R"("error":"https://hub.docker.com/v2/repositories/me/my%20app/tags?page_size=1&ordering=last_updated returned 404 Not Found: {}"})"},
        {"docker hub: a dot-dot segment is never sent", "registry_docker_hub", {{"name", "me/../v2"}}, "hub.docker.com",
         {}, "",
         R"({"registry":"docker-hub","name":"me/../v2","current_version":null,"url":"https://hub.docker.com/r/me/../v2","error":"invalid repository name"})"},
        {"docker hub: an empty segment is never sent", "registry_docker_hub", {{"name", "me//x"}}, "hub.docker.com", {},
         "",
         R"({"registry":"docker-hub","name":"me//x","current_version":null,"url":"https://hub.docker.com/r/me//x","error":"invalid repository name"})"},
        {"homebrew", "registry_homebrew", {{"formula", "wget"}}, "formulae.brew.sh",
         {200, R"({"versions":{"stable":"1.24.5"}})"}, "/api/formula/wget.json",
         R"({"registry":"homebrew","name":"wget","current_version":"1.24.5","url":"https://formulae.brew.sh/formula/wget","error":null})"},
        {"ghcr asks nothing", "registry_ghcr", {{"name", "owner/image"}}, "hub.docker.com", {}, "",
         R"({"registry":"ghcr","name":"owner/image","current_version":null,"url":"https://github.com/owner/image/pkgs/container",)"
         R"x("error":"GHCR live lookup requires a GitHub token (use the browse link)"})x"},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.what);
        // Several rows share a host, so each one sets its own reply. The second npm row needs its
        // 404 in place of the first row's 200.
        fake.answer(l.host, l.reply);
        // The log would otherwise carry over from the row before and break the count of one below.
        // This runs after the reply is set, so clearing the log must leave replies in place.
        fake.clear();
        const auto got = test::invoke(l.command, l.args);
        // This holds for the 404 and the refused names too: a failed lookup is still an answer,
        // and its reason travels in the error member.
        EXPECT_EQ(got.exit_code, 0);
        // Comparing dumps of ordered JSON checks the order of the members as well as their values,
        // and a mismatch prints both texts whole.
        EXPECT_EQ(got.value.dump(), Ordered::parse(l.answer).dump());
        const auto seen = fake.requests();
        // Going on to the next row here keeps the code below from indexing an empty log.
        if (std::string(l.target).empty()) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Fatal, because the next lines read seen[0]. It ends the whole test, so later rows do not
        // run after such a failure.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].host, l.host);
        // The target is compared as sent, path and query together, so the encoding is checked too:
        // the space in "me/my app" must arrive as "%20".
        EXPECT_EQ(seen[0].target, l.target);
        // The lookups are anonymous, so no credential may go along with them.
        EXPECT_EQ(seen[0].header_count("Authorization"), 0u);
    }
}

// Two replies are put to six commands: a 404 must fill the error, while a 200 that is not JSON
// must leave both version and error null. The ghcr command has no row because it sends nothing.
TEST(Registries, EachReportsARefusalBesideItsLinkAndReadsAPageThatIsNotJsonAsNoVersion) {
    test::TempEnv env;
    test::FakeToolboxServices fake(env);
    struct Registry {
        const char* command;
        Ordered args;
        const char* host;
    } registries[] = {
        {"registry_npm", {{"package", "p"}}, "registry.npmjs.org"},
        {"registry_pypi", {{"package", "p"}}, "pypi.org"},
        {"registry_crates", {{"crateName", "p"}}, "crates.io"},
        {"registry_maven", {{"groupId", "g"}, {"artifactId", "a"}}, "search.maven.org"},
        {"registry_docker_hub", {{"name", "p"}}, "hub.docker.com"},
        {"registry_homebrew", {{"formula", "p"}}, "formulae.brew.sh"},
    };
    for (const Registry& r : registries) {
        SCOPED_TRACE(r.command);
        fake.answer(r.host, {404, "missing", "text/plain"});
        auto refused = test::invoke(r.command, r.args);
        EXPECT_EQ(refused.exit_code, 0);
        // at() throws on a missing key, so the member has to be present and null; leaving it out
        // fails the test.
        EXPECT_TRUE(refused.value.at("current_version").is_null());
        EXPECT_TRUE(refused.value.at("url").get<std::string>().starts_with("https://"));
        const std::string error = refused.value.at("error").get<std::string>();
        EXPECT_TRUE(error.starts_with(std::string("https://") + r.host + "/")) << error;
        EXPECT_TRUE(error.ends_with(" returned 404 Not Found: missing")) << error;

        // Replaces the 404 for the same host. The request log is not cleared in this test because
        // nothing here reads it.
        fake.answer(r.host, {200, "<html>not json</html>", "text/html"});
        auto page = test::invoke(r.command, r.args);
        EXPECT_EQ(page.exit_code, 0);
        EXPECT_TRUE(page.value.at("current_version").is_null());
        EXPECT_TRUE(page.value.at("error").is_null());
    }
}

}  // namespace
}  // namespace qm::toolbox
