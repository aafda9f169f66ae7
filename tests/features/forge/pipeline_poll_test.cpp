// Pipeline polling against a fake GitHub API and a fake GitLab on 127.0.0.1: the exact requests,
// how runs and jobs are read, and which failures end polling and which only empty a list.
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "fake_forge.hpp"
#include "core/platform/app_version.hpp"
#include "core/records/record.hpp"
#include "features/forge/pipeline_poll.hpp"

namespace qm::forge {
namespace {

using test::error_of;
using test::FakeForge;

// Records compared as written, so a failure shows every field.
template <class T>
std::string json_of(const T& value) {
    // Comparing the serialised text lets one assertion cover a whole record, nested jobs included,
    // so a field that is mapped wrongly can't slip past a test that only looked at the others.
    return records::to_json(value);
}

// The conclusion matters only once the status is exactly "completed": "queued" with "failure"
// stays "queued". An empty status gives "unknown" even beside a "success" conclusion, and a
// completed run with no conclusion counts as failed. Matching is case-sensitive, and a word that
// isn't recognised comes back unchanged, as "Success" and "Completed" show.
TEST(GithubRunStatus, ReducesStatusAndConclusion) {
    struct Case {
        const char* status;
        const char* conclusion;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", "success", "unknown"},
             {"completed", "success", "success"},
             {"completed", "failure", "failed"},
             {"completed", "timed_out", "failed"},
             {"completed", "", "failed"},
             {"completed", "cancelled", "canceled"},
             {"completed", "skipped", "skipped"},
             {"completed", "Success", "Success"},
             {"in_progress", "", "in_progress"},
             {"queued", "failure", "queued"},
             {"Completed", "success", "Completed"},
         })
        EXPECT_EQ(github_run_status(c.status, c.conclusion), c.expected) << c.status << " / " << c.conclusion;
}

TEST(PipelineJobs, EveryElementGivesAJobAndTextsOnlyFromStrings) {
    // The first id is 2^63, one above the largest signed 64-bit value, and 3.5 is not an integer,
    // so both become "0". The bare 7 is not even an object and still yields a job, which keeps the
    // result as long as the forge's array.
    auto gh = parse_github_jobs(nlohmann::json::parse(
        R"([7, {"id":9223372036854775808,"name":5,"status":"completed","conclusion":null,"html_url":"u"},
            {"id":3.5,"name":"build","status":"in_progress"}, {"id":-4,"name":"x","status":"completed","conclusion":"success"}])"));
    ASSERT_EQ(gh.size(), 4u);
    EXPECT_EQ(json_of(gh[0]), json_of(PipelineJob{"0", "", "unknown", "", ""}));
    // The null conclusion reads as empty text, and "completed" with an empty conclusion reduces to
    // "failed". The numeric name 5 is dropped to "" instead of being turned into "5".
    EXPECT_EQ(json_of(gh[1]), json_of(PipelineJob{"0", "", "failed", "", "u"}));
    EXPECT_EQ(json_of(gh[2]), json_of(PipelineJob{"0", "build", "in_progress", "", ""}));
    EXPECT_EQ(json_of(gh[3]), json_of(PipelineJob{"-4", "x", "success", "", ""}));

    auto gl = parse_gitlab_jobs(nlohmann::json::parse(
        R"([null, {"id":0,"name":"lint","status":"manual","stage":"test","web_url":"w"}])"));
    ASSERT_EQ(gl.size(), 2u);
    // GitLab statuses are passed through as they come, so a job without one has the empty status
    // here, where the GitHub reader answers "unknown".
    EXPECT_EQ(json_of(gl[0]), json_of(PipelineJob{"0", "", "", "", ""}));
    EXPECT_EQ(json_of(gl[1]), json_of(PipelineJob{"0", "lint", "manual", "test", "w"}));
}

TEST(PathDisplayName, LastComponentOrWholePath) {
    // One trailing slash does not hide the last component. "/" and "/a/.." have no usable last
    // name, so the whole path is shown instead.
    for (auto [path, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/home/u/src/app", "app"}, {"/home/u/src/app/", "app"}, {"app", "app"}, {"/", "/"}, {"", ""}, {"/a/..", "/a/.."}})
        EXPECT_EQ(path_display_name(path), name) << path;
}

class PipelinePoll : public ::testing::Test {
protected:
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    // The fourth member of RemoteForgeInfo is left empty; polling in these tests depends on the
    // host, the API base, the path and the kind.
    static RemoteForgeInfo target(RemoteForgeKind kind, std::string host, std::string base, std::string path) {
        return {std::move(host), std::move(base), std::move(path), "", kind};
    }

    // GoogleTest builds a new fixture object for each test, so routes and recorded requests start
    // empty and the request counts below are exact.
    test::FakeForges forges_;
    const RemoteForgeInfo github_ = target(RemoteForgeKind::git_hub, "github.com", "https://api.github.com", "octo/app");
    const RemoteForgeInfo gitlab_ = target(RemoteForgeKind::git_lab, "gitlab.test", "https://gitlab.test", "group/sub/app");
};

TEST_F(PipelinePoll, GithubRunsWithJobsInForgeOrder) {
    // Five entries are listed but only three become runs: an id of 0 and a missing id both drop
    // the entry. A null or absent head_branch does not; it only leaves the branch name empty.
    gh().on("GET", "/repos/octo/app/actions/runs?per_page=5",
            {200, R"({"workflow_runs":[
                {"id":11,"head_branch":"main","status":"completed","conclusion":"success","html_url":"h11","updated_at":"t11"},
                {"id":0,"head_branch":"skipped"},
                {"head_branch":"no id"},
                {"id":12,"head_branch":null,"status":"queued","html_url":"h12","updated_at":"t12"},
                {"id":13,"status":"completed","conclusion":"cancelled"}]})"});
    gh().on("GET", "/repos/octo/app/actions/runs/11/jobs?per_page=80",
            {200, R"({"jobs":[{"id":5,"name":"build","status":"completed","conclusion":"failure","html_url":"j5"}]})"});
    // Run 12's jobs answer with a server error and run 13's with text that is not JSON. Either one
    // must cost only that run's job list, never the run itself or the runs after it.
    gh().on("GET", "/repos/octo/app/actions/runs/12/jobs?per_page=80", {500, "boom"});
    gh().on("GET", "/repos/octo/app/actions/runs/13/jobs?per_page=80", {200, "not json"});

    // The repository path is given with a trailing slash: it is stored in the run exactly as
    // passed, while the display name is still "app".
    auto runs = poll_repo_pipelines(github_, "ghp-secret", "/src/app/", true);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(json_of(runs[0]), json_of(PipelineRun{"11", "/src/app/", "app", "github", "main", "success", "h11", "t11",
                                    {{"5", "build", "failed", "", "j5"}}}));
    EXPECT_EQ(json_of(runs[1]), json_of(PipelineRun{"12", "/src/app/", "app", "github", "", "queued", "h12", "t12", {}}));
    EXPECT_EQ(runs[2].status, "canceled");
    EXPECT_TRUE(runs[2].jobs.empty());

    auto seen = gh().requests();
    // One listing plus one job request for each of runs 11, 12 and 13. The dropped entries are not
    // asked about, and the requests go out in the order of the listing.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].target, "/repos/octo/app/actions/runs/11/jobs?per_page=80");
    EXPECT_EQ(seen[3].target, "/repos/octo/app/actions/runs/13/jobs?per_page=80");
    // The job requests must carry the same token, API version and agent as the listing, so the
    // headers are checked on all four.
    for (const auto& r : seen) {
        EXPECT_EQ(r.host, "api.github.com");
        EXPECT_EQ(r.header("Authorization"), "Bearer ghp-secret");
        EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
        EXPECT_EQ(r.header("User-Agent"), "quillmoor");
    }
}

TEST_F(PipelinePoll, WithoutJobsOnlyTheListingIsSent) {
    gh().on("GET", "/repos/octo/app/actions/runs?per_page=5", {200, R"({"workflow_runs":[{"id":1},{"id":2}]})"});
    auto runs = poll_repo_pipelines(github_, "t", "app", false);
    // An entry that holds nothing but a valid id is enough to count as a run.
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(gh().requests().size(), 1u);
}

TEST_F(PipelinePoll, GitlabPipelinesUseTheEncodedProjectAndTheBaseAsGiven) {
    // GitLab takes the project as a single path segment, so the slashes between the groups are
    // sent as %2F.
    const std::string project = "/api/v4/projects/group%2Fsub%2Fapp";
    // The id "41" is text and 17 is not an object, so both are skipped and only 40 and 42 remain.
    // Unlike GitHub's, this listing is a bare array.
    gl().on("GET", project + "/pipelines?per_page=8&order_by=updated_at",
            {200, R"([{"id":40,"ref":"main","status":"running","web_url":"w40","updated_at":"u40"},
                      {"id":"41","ref":"dev"}, 17,
                      {"id":42,"ref":"dev","status":"success"}])"});
    gl().on("GET", project + "/pipelines/40/jobs?per_page=80",
            {200, R"([{"id":1,"name":"test","status":"failed","stage":"verify","web_url":"j1"}])"});
    // GitLab's job list is expected to be a bare array as well; the object form that GitHub uses
    // gives no jobs.
    gl().on("GET", project + "/pipelines/42/jobs?per_page=80", {200, R"({"jobs":[]})"});

    auto runs = poll_repo_pipelines(gitlab_, "glpat-secret", "/src/app", true);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(json_of(runs[0]), json_of(PipelineRun{"40", "/src/app", "app", "gitlab", "main", "running", "w40", "u40",
                                    {{"1", "test", "failed", "verify", "j1"}}}));
    EXPECT_EQ(runs[1].id, "42");
    EXPECT_TRUE(runs[1].jobs.empty());

    // The token travels in PRIVATE-TOKEN and must not be repeated as a bearer header. The agent
    // carries the program version here, whereas GitHub requests send the plain name.
    for (const auto& r : gl().requests()) {
        EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-secret");
        EXPECT_EQ(r.header("User-Agent"), "quillmoor/" + std::string(app_version()));
        EXPECT_FALSE(r.has_header("Authorization"));
    }
}

TEST_F(PipelinePoll, AnEnterpriseGithubIsAskedOnItsOwnApiBase) {
    // The base ends in a slash and already has a path. The requests must join to it with one slash
    // and keep "/api/v3", or the routes registered below would not match.
    auto enterprise = target(RemoteForgeKind::git_hub, "elsewhere.test", "https://elsewhere.test/api/v3/", "octo/app");
    forges_.elsewhere().on("GET", "/api/v3/repos/octo/app/actions/runs?per_page=5",
                           {200, R"({"workflow_runs":[{"id":3}]})"});
    forges_.elsewhere().on("GET", "/api/v3/repos/octo/app/actions/runs/3/jobs?per_page=80",
                           {200, R"({"jobs":[{"id":8,"name":"j"}]})"});
    auto runs = poll_repo_pipelines(enterprise, "ghe", "app", true);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].jobs.size(), 1u);
    EXPECT_TRUE(gh().requests().empty());
}

TEST_F(PipelinePoll, RefusedOrOddListingsGiveNoRuns) {
    struct Case {
        int status;
        const char* body;
    };
    // The 404 carries a body that would give one run if it were read, which shows that the status
    // decides first. The other bodies are, in turn, not JSON, not an object, and an object where
    // the array of runs belongs.
    for (const Case& c : std::initializer_list<Case>{{401, "{}"}, {404, R"({"workflow_runs":[{"id":1}]})"},
                                                     {200, "<html>"}, {200, "[]"}, {200, R"({"workflow_runs":{}})"}}) {
        // The reset clears the earlier requests; without it the count of one below would hold only
        // for the first case.
        gh().reset();
        gh().on("GET", "/repos/octo/app/actions/runs?per_page=5", {c.status, c.body});
        EXPECT_TRUE(poll_repo_pipelines(github_, "t", "app", true).empty()) << c.status << " " << c.body;
        EXPECT_EQ(gh().requests().size(), 1u);
    }
    gl().on("GET", "/api/v4/projects/group%2Fsub%2Fapp/pipelines?per_page=8&order_by=updated_at",
            {200, R"({"id":1})"});
    EXPECT_TRUE(poll_repo_pipelines(gitlab_, "t", "app", true).empty());
}

TEST_F(PipelinePoll, NoAnswerFailsTheListingButOnlyEmptiesJobs) {
    auto gone_gh = target(RemoteForgeKind::git_hub, "closed.test", "https://closed.test", "octo/app");
    auto gone_gl = target(RemoteForgeKind::git_lab, "closed.test", "https://closed.test", "g/app");
    // Only the start of the message is compared, since what follows the prefix comes from the
    // failed connection. The call rfind(text, 0) can match at position 0 only, so it works as a
    // prefix test.
    EXPECT_EQ(error_of([&] { poll_repo_pipelines(gone_gh, "t", "app", false); }).rfind("github runs: ", 0), 0u);
    EXPECT_EQ(error_of([&] { poll_repo_pipelines(gone_gl, "t", "app", false); }).rfind("gitlab pipelines: ", 0), 0u);
    // Called directly, the job fetchers raise their own error instead of returning an empty list.
    // The GitLab one takes the project already encoded, hence "o%2Fr".
    EXPECT_EQ(error_of([&] { fetch_github_jobs("https://closed.test", "o/r", "t", 1); }).rfind("github jobs: ", 0), 0u);
    EXPECT_EQ(error_of([&] { fetch_gitlab_jobs("https://closed.test", "o%2Fr", "t", 1); }).rfind("gitlab jobs: ", 0), 0u);
}

TEST_F(PipelinePoll, NamesThatWouldLeaveThePathAreRefusedBeforeAnyRequest) {
    // The paths hold a parent step, a query, an empty component and percent-encoded dots, which
    // URL rules treat like "..". GitLab must refuse them too, although it encodes the slashes.
    for (const char* path : {"octo/../admin", "octo/app?x=1", "octo//app", "octo/%2e%2e"}) {
        EXPECT_NE(error_of([&] { poll_repo_pipelines(target(RemoteForgeKind::git_hub, "github.com", "https://api.github.com", path), "t", "app", false); }),
                  "no error") << path;
        EXPECT_NE(error_of([&] { poll_repo_pipelines(target(RemoteForgeKind::git_lab, "gitlab.test", "https://gitlab.test", path), "t", "app", false); }),
                  "no error") << path;
    }
    // An error alone could also come from a failed request; the empty logs prove that the names
    // were refused before anything was sent.
    EXPECT_TRUE(gh().requests().empty());
    EXPECT_TRUE(gl().requests().empty());
}

}  // namespace
}  // namespace qm::forge
