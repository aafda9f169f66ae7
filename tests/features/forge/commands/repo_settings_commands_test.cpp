// The forge project's metadata and settings behind a local repository, and Forgejo detection,
// through the headless driver: fake forges, tokens in a real keyring.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeForge;
using test::invoke;

// The slashes of group/sub/app are written as %2F because GitLab takes the whole project path as a
// single URL segment.
constexpr const char* kGlProject = "/api/v4/projects/group%2Fsub%2Fapp";
// Serves both as the GitHub reply and as the expected answer, since the record uses the same field
// names. Keep the order of the fields: ordered_json compares objects member by member in order.
constexpr const char* kHubRepo = R"({"description":"D","homepage":"H","topics":["a"],"default_branch":"main",)"
                                 R"("private":true,"archived":false})";

// What each request was: method, target and body.
std::vector<std::string> calls(const FakeForge& forge) {
    // The body is added only when there is one, so a read is "GET /repos/octo/app" with no
    // trailing space, while an empty JSON object still shows as " {}".
    std::vector<std::string> out;
    for (const auto& r : forge.requests()) out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
    return out;
}

// Each test starts with a token for both hosts, one local repository per forge and a standing
// reply for reading each project. A test adds only the write replies it needs.
class RepoSettingsCommands : public ::testing::Test {
protected:
    // The hosts are registered with their kind and token before any command runs. The GitLab reply
    // has no homepage or private field: it gives web_url and visibility instead, from which the
    // commands must fill the common record.
    void SetUp() override {
        forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
        forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-secret"});
        hub_ = repo("hub", "https://github.com/octo/app.git");
        lab_ = repo("lab", "git@gitlab.test:group/sub/app.git");
        gh().on("GET", "/repos/octo/app", {200, kHubRepo});
        gl().on("GET", kGlProject,
                {200, R"({"description":"L","web_url":"https://gitlab.test/group/sub/app","topics":[],)"
                      R"("default_branch":"trunk","visibility":"private","archived":true})"});
    }
    // Only the path is returned. The GitRepo object ends with this call, yet the tests go on using
    // the directory, which lies under the root of cred_.
    std::string repo(const std::string& name, const std::string& origin) {
        test::GitRepo r(cred_.root() / "repos" / name);
        r.git({"remote", "add", "origin", origin});
        return r.path().string();
    }
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }

    // Declared before the fakes and the paths, so it is built first and destroyed last. The
    // repositories are created under its root.
    test::CredEnv cred_;
    test::FakeForges forges_;
    std::string hub_;
    std::string lab_;
};

// The GitHub record passes through unchanged. For GitLab the homepage is taken from web_url, and
// visibility "private" becomes private true.
TEST_F(RepoSettingsCommands, MetadataOfEachForge) {
    EXPECT_EQ(invoke("multiforge_repo_metadata_get", Json{{"repoPath", hub_}}).value, Json::parse(kHubRepo));
    EXPECT_EQ(invoke("multiforge_repo_metadata_get", Json{{"repoPath", lab_}}).value,
              Json::parse(R"({"description":"L","homepage":"https://gitlab.test/group/sub/app","topics":[],)"
                          R"("default_branch":"trunk","private":true,"archived":true})"));
    // Each forge gets its token in its own header: a bearer token for GitHub, PRIVATE-TOKEN for
    // GitLab.
    EXPECT_EQ(gh().requests().at(0).header("Authorization"), "Bearer ghp-secret");
    EXPECT_EQ(gl().requests().at(0).header("PRIVATE-TOKEN"), "glpat-secret");
}

TEST_F(RepoSettingsCommands, GithubSaveSendsPatchTopicsAndDefaultBranch) {
    // Only the repository: an empty PATCH still goes, then two reads.
    gh().on("PATCH", "/repos/octo/app", {200, "{}"});
    // With nothing to change the save still succeeds, and the answer is the record as read from
    // the forge, not the empty object the PATCH returned.
    auto bare = invoke("forge_repo_settings_save", Json{{"req", {{"repo_path", hub_}}}});
    ASSERT_EQ(bare.exit_code, 0) << bare.value;
    EXPECT_EQ(bare.value, Json::parse(kHubRepo));
    EXPECT_EQ(calls(gh()), (std::vector<std::string>{"PATCH /repos/octo/app {}", "GET /repos/octo/app", "GET /repos/octo/app"}));

    // The replies are registered again after the reset, and the list of requests starts empty, so
    // index 0 below is the PATCH of the next save.
    gh().reset();
    gh().on("GET", "/repos/octo/app", {200, kHubRepo});
    gh().on("PATCH", "/repos/octo/app", {200, "{}"});
    gh().on("PUT", "/repos/octo/app/topics", {422, R"({"message":"Invalid topics"})"});  // not looked at
    // A field that is given but empty differs from one that is absent: the empty description and
    // the empty topic list are both sent. The default branch is sent as given, with its leading
    // space. The save succeeds although the topics call is answered with 422.
    auto full = invoke("forge_repo_settings_save",
                       Json{{"req", {{"repo_path", hub_}, {"description", ""}, {"homepage", "https://h.test"},
                                     {"topics", Json::array()}, {"default_branch", " main"}}}});
    ASSERT_EQ(full.exit_code, 0) << full.value;
    EXPECT_EQ(calls(gh()), (std::vector<std::string>{
                               R"(PATCH /repos/octo/app {"description":"","homepage":"https://h.test"})",
                               R"(PUT /repos/octo/app/topics {"names":[]})",
                               "GET /repos/octo/app",
                               R"(PATCH /repos/octo/app {"default_branch":" main"})",
                               "GET /repos/octo/app",
                           }));
    // Index 1 is the topics call, the one expected to ask for the preview media type. Index 3 is
    // the separate PATCH for the default branch.
    auto seen = gh().requests();
    EXPECT_EQ(seen[1].header("Accept"), "application/vnd.github.mercy-preview+json");
    EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(seen[3].header("X-GitHub-Api-Version"), "2022-11-28");

    // An empty default branch sends nothing for it.
    gh().reset();
    gh().on("GET", "/repos/octo/app", {200, kHubRepo});
    gh().on("PATCH", "/repos/octo/app", {200, "{}"});
    // A null homepage counts as absent, so the PATCH body is an empty object, just as in the first
    // save.
    invoke("forge_repo_settings_save", Json{{"req", {{"repo_path", hub_}, {"default_branch", ""}, {"homepage", nullptr}}}});
    EXPECT_EQ(calls(gh()), (std::vector<std::string>{"PATCH /repos/octo/app {}", "GET /repos/octo/app", "GET /repos/octo/app"}));
}

// GitLab's homepage in the answer is the project's web_url. The one in the request is dropped
// without an error.
TEST_F(RepoSettingsCommands, GitlabSaveNeverSendsTheHomepage) {
    // This one reply answers both PUTs of the save, the one with the fields and the one with the
    // default branch.
    gl().on("PUT", kGlProject, {200, "{}"});
    auto saved = invoke("forge_repo_settings_save",
                        Json{{"req", {{"repo_path", lab_}, {"description", "new"}, {"homepage", "https://ignored.test"},
                                      {"topics", Json::array()}, {"default_branch", "main"}}}});
    ASSERT_EQ(saved.exit_code, 0) << saved.value;
    EXPECT_EQ(saved.value["homepage"], "https://gitlab.test/group/sub/app");
    const std::string project = kGlProject;
    // Description and topics share one PUT, where GitHub needs a second call for topics. The
    // default branch follows in its own PUT after a read, and a last read supplies the answer.
    EXPECT_EQ(calls(gl()), (std::vector<std::string>{
                               "PUT " + project + R"( {"description":"new","topics":[]})",
                               "GET " + project,
                               "PUT " + project + R"( {"default_branch":"main"})",
                               "GET " + project,
                           }));
    for (const auto& r : gl().requests()) EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-secret");
}

// When the first write is refused, the save ends there: no topics, no default branch and no read
// follow.
TEST_F(RepoSettingsCommands, FailuresStopTheSequence) {
    // One row holds the refusal to serve, any further request fields, the start of the expected
    // error and the number of requests that may be sent.
    struct Case {
        std::string repo;
        FakeForge* forge;
        std::vector<std::pair<std::string, test::ForgeReply>> replies;  // "METHOD target"
        Json extra;
        std::string error_prefix;
        std::size_t requests;
    } cases[] = {
        {hub_, &gh(), {{"PATCH /repos/octo/app", {403, R"({"message":"Forbidden"})"}}}, Json::object(),
         "github patch repo returned 403 Forbidden", 1},
        {lab_, &gl(), {{std::string("PUT ") + kGlProject, {404, "{}"}}}, Json::object(),
         "gitlab put project returned 404 Not Found", 1},
        {hub_, &gh(), {{"PATCH /repos/octo/app", {422, R"({"message":"No such branch"})"}}}, Json{{"default_branch", "nope"}},
         "github patch repo returned 422 Unprocessable Entity", 1},
    };
    for (auto& c : cases) {
        // Two rows share the GitHub fake, so without the reset the second would also count the
        // request of the first. The GET reply stays available, so a save that wrongly went on
        // would be answered and show up in the count.
        c.forge->reset();
        c.forge->on("GET", c.repo == hub_ ? "/repos/octo/app" : kGlProject, {200, "{}"});
        for (auto& [what, reply] : c.replies) {
            // Splits at the first space: "PATCH /repos/octo/app" gives the method "PATCH" and the
            // target "/repos/octo/app".
            auto space = what.find(' ');
            c.forge->on(what.substr(0, space), what.substr(space + 1), reply);
        }
        Json req{{"repo_path", c.repo}};
        for (auto& [k, v] : c.extra.items()) req[k] = v;
        auto got = invoke("forge_repo_settings_save", Json{{"req", req}});
        EXPECT_EQ(got.exit_code, 1) << c.error_prefix;
        // A search with rfind from position 0 can only match at the start, so 0 means that the
        // text begins with the prefix. What follows it is left open.
        EXPECT_EQ(got.value.get<std::string>().rfind(c.error_prefix, 0), 0u) << got.value;
        EXPECT_EQ(c.forge->requests().size(), c.requests) << c.error_prefix;
    }

    test::GitRepo none(cred_.root() / "repos" / "none");
    // This request is well formed but the repository has no origin. The next one already fails in
    // decoding, as repo_path is the only field a save cannot do without.
    auto no_origin = invoke("forge_repo_settings_save", Json{{"req", {{"repo_path", none.path().string()}}}});
    EXPECT_EQ(no_origin.value, "invalid argument: repo has no 'origin' remote");
    auto missing = invoke("forge_repo_settings_save", Json{{"req", {{"description", "x"}}}});
    EXPECT_EQ(missing.value, "invalid args `req` for command `forge_repo_settings_save`: missing field `repo_path`");
}

// The fields are accepted and only the default branch is refused. The command fails with the
// forge's message, and no request is sent to undo the description.
TEST_F(RepoSettingsCommands, RefusedDefaultBranchKeepsTheAcceptedUpdate) {
    struct Case {
        std::string repo;
        FakeForge* forge;
        std::string method;
        std::string target;
        std::string error;
    } cases[] = {
        {hub_, &gh(), "PATCH", "/repos/octo/app", "github set default_branch returned 422 Unprocessable Entity: "},
        {lab_, &gl(), "PUT", kGlProject, "gitlab set default_branch returned 400 Bad Request: "},
    };
    for (const auto& c : cases) {
        // Both writes go to the same method and target, so the replies must differ by turn: the
        // single 200 answers the update, and the standing reply then refuses the branch.
        c.forge->on_once(c.method, c.target, {200, "{}"});
        c.forge->on(c.method, c.target, {c.method == "PUT" ? 400 : 422, R"({"message":"no such branch"})"});
        auto got = invoke("forge_repo_settings_save",
                          Json{{"req", {{"repo_path", c.repo}, {"description", "kept"}, {"default_branch", "nope"}}}});
        EXPECT_EQ(got.exit_code, 1) << c.error;
        EXPECT_EQ(got.value.get<std::string>().rfind(c.error, 0), 0u) << got.value;
        EXPECT_NE(got.value.get<std::string>().find("no such branch"), std::string::npos) << got.value;
        // The list needs no reset, because each row uses its own fake. The read in the middle is
        // answered by the reply from SetUp.
        auto sent = calls(*c.forge);
        ASSERT_EQ(sent.size(), 3u) << c.error;  // update, read back, branch; no final read
        EXPECT_EQ(sent[0], c.method + " " + c.target + R"( {"description":"kept"})");
        EXPECT_EQ(sent[2], c.method + " " + c.target + R"( {"default_branch":"nope"})");
    }
}

// Both servers answer on the same path. The Forgejo version also contains the word gitea, and that
// must not make the answer gitea.
TEST_F(RepoSettingsCommands, ForgejoDetection) {
    forges_.forgejo().on("GET", "/api/v1/version", {200, R"({"version":"7.0.1+gitea-1.21.0"})", "application/json",
                                                     {{"Server", "Forgejo"}}});
    forges_.gitea().on("GET", "/api/v1/version", {200, R"({"version":"1.21.0"})"});
    // The spaces around the host are removed before the lookup. The version is passed on whole,
    // with its suffix.
    EXPECT_EQ(invoke("multiforge_forgejo_detect", Json{{"host", " forgejo.test "}}).value,
              Json::parse(R"({"kind":"forgejo","version":"7.0.1+gitea-1.21.0","is_forgejo":true})"));
    EXPECT_EQ(invoke("multiforge_forgejo_detect", Json{{"host", "gitea.test"}}).value,
              Json::parse(R"({"kind":"gitea","version":"1.21.0","is_forgejo":false})"));
    // Takes the place of the earlier version reply. A 200 with a page instead of JSON still counts
    // as gitea, with an empty version.
    forges_.gitea().on("GET", "/api/v1/version", {200, "<html>hi</html>", "text/html"});
    EXPECT_EQ(invoke("multiforge_forgejo_detect", Json{{"host", "gitea.test"}}).value,
              Json::parse(R"({"kind":"gitea","version":"","is_forgejo":false})"));
    // Here the command fails instead of falling back to gitea. Only the start of the message is
    // fixed.
    auto closed = invoke("multiforge_forgejo_detect", Json{{"host", "closed.test"}});
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_EQ(closed.value.get<std::string>().rfind("forgejo detect: ", 0), 0u) << closed.value;
}

}  // namespace
}  // namespace qm::forge
