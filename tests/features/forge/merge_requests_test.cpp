// Merge-request requests against a fake GitHub API and a fake GitLab on 127.0.0.1 (TLS, reached
// under their host names): the exact requests that go out and what their replies become.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/merge_requests.hpp"
#include "core/platform/http_client.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;
using test::error_of;
using test::FakeForge;
using test::ForgeReply;
using test::SeenRequest;

// The project path goes out as one encoded segment, so the slashes of `group/sub/app` appear as
// `%2F`. GitLab targets below are this text plus a suffix. It is a plain C string, which is why
// each use wraps it in `std::string` before appending.
constexpr const char* kGlProject = "/api/v4/projects/group%2Fsub%2Fapp";

// Shared setup for the tests: three fake hosts, two resolved remotes and the header checks. A test
// registers a reply with `on`, runs the operation, then compares both the returned value and the
// requests the fake recorded. GoogleTest builds a new fixture for each test, so nothing carries
// over between tests; within a test, `reset` separates the cases.
class MergeRequests : public ::testing::Test {
protected:
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    // Clears all three fakes, not just the one in use, so that request counts start again from
    // zero. Register replies after this call, as the loops below do.
    void reset() {
        gh().reset();
        gl().reset();
        forges_.elsewhere().reset();
    }
    // The host list makes `gitlab.test` and `closed.test` count as GitLab hosts; `github.com` is
    // recognised without being listed. The parse result is dereferenced unchecked, so pass only
    // URLs that parse.
    static ResolvedRepoForge resolved(const std::string& url, const std::string& token) {
        return {*parse_remote_url(url, {"gitlab.test", "closed.test"}), token};
    }
    // Holds for requests made with the token of `github_`. A call given another token, such as the
    // "t" used in the error cases, would not match. The host is `api.github.com` although the
    // remote names `github.com`, and the GitLab header must be absent so that a mix-up of the two
    // schemes shows.
    static void expect_github_request(const SeenRequest& r) {
        EXPECT_EQ(r.header("Authorization"), "Bearer ghp-secret");
        EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
        EXPECT_EQ(r.header("User-Agent"), "quillmoor/0.1.0");
        EXPECT_FALSE(r.has_header("PRIVATE-TOKEN"));
        EXPECT_EQ(r.host, "api.github.com");
    }
    // The GitLab counterpart: the token travels in `PRIVATE-TOKEN`, with no `Authorization` beside
    // it, and the API is on the same host as the remote.
    static void expect_gitlab_request(const SeenRequest& r) {
        EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-secret");
        EXPECT_EQ(r.header("User-Agent"), "quillmoor/0.1.0");
        EXPECT_FALSE(r.has_header("Authorization"));
        EXPECT_EQ(r.host, "gitlab.test");
    }
    // The one request a forge saw.
    static SeenRequest only(FakeForge& forge) {
        auto seen = forge.requests();
        // `EXPECT` rather than `ASSERT`, because GoogleTest's fatal assertions return without a
        // value and cannot be used in a function that returns one.
        EXPECT_EQ(seen.size(), 1u);
        // When nothing was sent, a blank request is returned, so the caller's own checks fail one
        // by one instead of `front()` being called on an empty vector.
        return seen.empty() ? SeenRequest{} : seen.front();
    }

    test::FakeForges forges_;
    // One remote is in SSH form and the other is an HTTPS URL with a nested group, so both
    // spellings are exercised; the `.git` ending does not show up in any target. Both are const: a
    // test that needs a variation copies one and edits the copy.
    const ResolvedRepoForge github_ = resolved("git@github.com:octo/app.git", "ghp-secret");
    const ResolvedRepoForge gitlab_ = resolved("https://gitlab.test/group/sub/app.git", "glpat-secret");
};

TEST_F(MergeRequests, ListingAsksForOnePageOfOpenRequests) {
    // GitHub calls the state `open` where GitLab says `opened`. The second entry has just a number
    // and a title, to show that missing fields do not make the whole list fail.
    gh().on("GET", "/repos/octo/app/pulls?state=open&per_page=50",
            {200, R"([{"number":12,"title":"Add x","body":"why","state":"open","draft":false,"head":{"ref":"feat"},
                      "base":{"ref":"main"},"user":{"login":"amy"},"created_at":"2024-01-01T00:00:00Z",
                      "updated_at":"2024-01-02T00:00:00Z","html_url":"https://github.com/octo/app/pull/12"},
                     {"number":11,"title":"Old"}])"});
    gl().on("GET", std::string(kGlProject) + "/merge_requests?state=opened&per_page=50",
            {200, R"([{"iid":4,"title":"Fix","description":"d","state":"opened","work_in_progress":true,
                      "source_branch":"fix","target_branch":"main","author":{"username":"bob"},
                      "web_url":"https://gitlab.test/group/sub/app/-/merge_requests/4","merge_status":"can_be_merged",
                      "has_conflicts":false}])"});

    auto prs = list_merge_requests(github_);
    ASSERT_EQ(prs.size(), 2u);
    // The last three fields stay empty for GitHub, since this reply says nothing about
    // mergeability, merge status or conflicts.
    EXPECT_EQ(prs[0], (MergeRequest{RemoteForgeKind::git_hub, 12, "Add x", "why", "open", false, "feat", "main", "amy",
                                    "2024-01-01T00:00:00Z", "2024-01-02T00:00:00Z",
                                    "https://github.com/octo/app/pull/12", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(prs[1].number, 11);
    SeenRequest r = only(gh());
    EXPECT_EQ(r.method, "GET");
    expect_github_request(r);

    auto mrs = list_merge_requests(gitlab_);
    // The reply has no creation or update time, which gives empty strings. The `true` after the
    // address follows from `merge_status` being `can_be_merged`, as no flag in the reply states
    // it; the draft flag comes from `work_in_progress`.
    EXPECT_EQ(mrs, (std::vector<MergeRequest>{{RemoteForgeKind::git_lab, 4, "Fix", "d", "opened", true, "fix", "main", "bob",
                                              "", "", "https://gitlab.test/group/sub/app/-/merge_requests/4", true,
                                              "can_be_merged", false}}));
    expect_gitlab_request(only(gl()));

    // Registering the same target again replaces the earlier reply. There is no `reset` here, so
    // the fake has now seen two requests and `only` would no longer hold.
    gh().on("GET", "/repos/octo/app/pulls?state=open&per_page=50", {200, "[]"});
    EXPECT_TRUE(list_merge_requests(github_).empty());
}

// Covers the two ways a received reply can fail an operation. An error status gives "<forge>
// <operation> returned <status> <reason>: <body>". A success status with a body that cannot be
// used gives "<forge> <operation> parse error: " and a detail.
TEST_F(MergeRequests, FailuresNameTheForgeAndTheOperation) {
    const std::string gh_pr = "/repos/octo/app/pulls/3";
    const std::string gl_mr = std::string(kGlProject) + "/merge_requests/3";
    // One row holds the reply to register, the call to run and the error it must give. `github`
    // selects the fake that gets the reply and whose requests are counted.
    struct Case {
        bool github;
        std::string method, target;
        ForgeReply reply;
        std::function<void()> call;
        std::string error;  // the whole text, or its beginning when `prefix`
        bool prefix = false;
    };
    const auto& ghf = github_;
    const auto& glf = gitlab_;
    // Status errors are compared in full, because they consist of the status and the reply body.
    // Parse errors end in the parser's own wording, so those rows set `prefix`. Valid JSON of the
    // wrong shape counts as a parse error too, for example an object where a list is due. Status
    // 599 has no standard reason phrase and shows the text used in that situation.
    const Case cases[] = {
        {true, "GET", "/repos/octo/app/pulls?state=open&per_page=50", {401, R"({"message":"Bad credentials"})"},
         [&] { list_merge_requests(ghf); }, R"(github list PRs returned 401 Unauthorized: {"message":"Bad credentials"})"},
        {true, "GET", "/repos/octo/app/pulls?state=open&per_page=50", {200, R"({"message":"not a list"})"},
         [&] { list_merge_requests(ghf); }, "github list PRs parse error: ", true},
        {false, "GET", std::string(kGlProject) + "/merge_requests?state=opened&per_page=50",
         {404, R"({"message":"404 Project Not Found"})"}, [&] { list_merge_requests(glf); },
         R"(gitlab list MRs returned 404 Not Found: {"message":"404 Project Not Found"})"},
        {false, "GET", std::string(kGlProject) + "/merge_requests?state=opened&per_page=50", {200, "<html></html>", "text/html"},
         [&] { list_merge_requests(glf); }, "gitlab list MRs parse error: ", true},
        {true, "POST", "/repos/octo/app/pulls",
         {422, R"({"message":"Validation Failed","errors":[{"message":"A pull request already exists"}]})"},
         [&] { forge_create_merge_request("t", "feat", "main", "T", "", ghf.remote, false); },
         R"(github create PR returned 422 Unprocessable Entity: {"message":"Validation Failed","errors":[{"message":"A pull request already exists"}]})"},
        {true, "POST", "/repos/octo/app/pulls", {201, "<html>created</html>", "text/html"},
         [&] { forge_create_merge_request("t", "feat", "main", "T", "", ghf.remote, false); },
         "github create PR parse error: ", true},
        {false, "POST", std::string(kGlProject) + "/merge_requests", {409, R"({"message":["Another open merge request already exists"]})"},
         [&] { forge_create_merge_request("t", "feat", "main", "T", "", glf.remote, false); },
         R"(gitlab create MR returned 409 Conflict: {"message":["Another open merge request already exists"]})"},
        {true, "PUT", gh_pr + "/merge", {405, R"({"message":"Pull Request is not mergeable"})"},
         [&] { merge_merge_request(ghf, 3, MergeMethod::merge, false); },
         R"(github merge PR returned 405 Method Not Allowed: {"message":"Pull Request is not mergeable"})"},
        {false, "PUT", gl_mr + "/merge", {401, R"({"message":"401 Unauthorized"})"},
         [&] { merge_merge_request(glf, 3, MergeMethod::merge, false); },
         R"(gitlab merge MR returned 401 Unauthorized: {"message":"401 Unauthorized"})"},
        {true, "GET", "/repos/octo/app/issues/3/comments?per_page=100", {200, R"({"id":1})"},
         [&] { list_mr_comments(ghf, 3); }, "github list comments parse error: ", true},
        {false, "GET", gl_mr + "/notes?sort=asc&order_by=created_at&per_page=100", {404, R"({"message":"404 Not found"})"},
         [&] { list_mr_comments(glf, 3); }, R"(gitlab list notes returned 404 Not Found: {"message":"404 Not found"})"},
        {true, "POST", "/repos/octo/app/issues/3/comments", {404, R"({"message":"Not Found"})"},
         [&] { post_mr_comment(ghf, 3, "x"); }, R"(github post comment returned 404 Not Found: {"message":"Not Found"})"},
        {false, "POST", gl_mr + "/notes", {201, "created", "text/plain"}, [&] { post_mr_comment(glf, 3, "x"); },
         "gitlab post note parse error: ", true},
        {true, "GET", gh_pr + "/reviews?per_page=100", {404, R"({"message":"Not Found"})"}, [&] { mr_approvals(ghf, 3); },
         R"(github reviews returned 404 Not Found: {"message":"Not Found"})"},
        {true, "GET", gh_pr + "/reviews?per_page=100", {200, "{}"}, [&] { mr_approvals(ghf, 3); },
         "github reviews parse error: ", true},
        {false, "GET", gl_mr + "/approvals", {403, R"({"message":"403 Forbidden"})"}, [&] { mr_approvals(glf, 3); },
         R"(gitlab approvals returned 403 Forbidden: {"message":"403 Forbidden"})"},
        {false, "GET", gl_mr + "/approvals", {200, "<html>", "text/html"}, [&] { mr_approvals(glf, 3); },
         "gitlab approvals parse error: ", true},
        {true, "POST", gh_pr + "/reviews", {401, R"({"message":"Bad credentials"})"}, [&] { mr_approve(ghf, 3); },
         R"(github approve returned 401 Unauthorized: {"message":"Bad credentials"})"},
        {false, "POST", gl_mr + "/approve", {401, R"({"message":"401 Unauthorized"})"}, [&] { mr_approve(glf, 3); },
         R"(gitlab approve returned 401 Unauthorized: {"message":"401 Unauthorized"})"},
        {true, "GET", gh_pr, {404, R"({"message":"Not Found"})"}, [&] { mr_pipeline(ghf, 3); },
         R"(github PR fetch returned 404 Not Found: {"message":"Not Found"})"},
        {true, "GET", gh_pr, {200, "<html>", "text/html"}, [&] { mr_pipeline(ghf, 3); }, "github PR parse error: ", true},
        {false, "GET", gl_mr + "/pipelines", {599, "busy", "text/plain"}, [&] { mr_pipeline(glf, 3); },
         "gitlab pipelines returned 599 <unknown status code>: busy"},
        {false, "GET", gl_mr + "/pipelines", {200, R"({"id":1})"}, [&] { mr_pipeline(glf, 3); },
         "gitlab pipelines parse error: ", true},
    };
    for (const auto& c : cases) {
        // Needed for each row, because several rows share a target and the count at the end of the
        // loop must cover this row's call alone.
        reset();
        (c.github ? gh() : gl()).on(c.method, c.target, c.reply);
        const std::string got = error_of(c.call);
        if (c.prefix) {
            // The size check requires some detail after the prefix; a message that stops at "parse
            // error: " does not pass.
            EXPECT_TRUE(got.starts_with(c.error) && got.size() > c.error.size()) << got;
        } else {
            EXPECT_EQ(got, c.error);
        }
        // Exactly the one request; no retry.
        EXPECT_EQ((c.github ? gh() : gl()).requests().size(), 1u) << c.error;
    }
}

// No reply is registered and no fake is involved: the connection itself fails. Such errors read
// "<forge> <operation> failed: ", distinct from the "returned" and "parse error" forms.
TEST_F(MergeRequests, AForgeThatCannotBeReachedFailsTheOperation) {
    // `closed.test` is in the host list of `resolved`, so it is taken for a GitLab host and the
    // operations get as far as trying to connect.
    const ResolvedRepoForge closed = resolved("https://closed.test/group/app.git", "glpat-secret");
    struct Case {
        std::function<void()> call;
        std::string op;
    } cases[] = {
        {[&] { list_merge_requests(closed); }, "gitlab list MRs"},
        {[&] { forge_create_merge_request("t", "a", "b", "T", "", closed.remote, true); }, "gitlab create MR"},
        {[&] { merge_merge_request(closed, 1, MergeMethod::squash, true); }, "gitlab merge MR"},
        {[&] { list_mr_comments(closed, 1); }, "gitlab list notes"},
        {[&] { post_mr_comment(closed, 1, "x"); }, "gitlab post note"},
        {[&] { mr_approvals(closed, 1); }, "gitlab approvals"},
        {[&] { mr_approve(closed, 1); }, "gitlab approve"},
        {[&] { mr_pipeline(closed, 1); }, "gitlab pipelines"},
    };
    for (const auto& c : cases) {
        const std::string got = error_of(c.call);
        // Just the beginning is fixed, since the rest describes the transport failure. The next
        // check keeps the saved token out of that text, which may end up in front of a user or in
        // a log.
        EXPECT_TRUE(got.starts_with(c.op + " failed: ")) << got;
        EXPECT_EQ(got.find("glpat-secret"), std::string::npos) << got;
    }
}

TEST_F(MergeRequests, CreatingSendsEachForgesFields) {
    // `mergeable` is null here, which must become "not known" rather than false.
    const std::string created = R"({"number":21,"title":"Fix","body":"","state":"open","draft":true,"head":{"ref":"feat"},
        "base":{"ref":"main"},"user":{"login":"amy"},"html_url":"https://github.com/octo/app/pull/21","mergeable":null})";
    gh().on("POST", "/repos/octo/app/pulls", {201, created});
    // The reply is the same in both rounds, so what differs between them is the `draft` value in
    // the request body.
    for (bool draft : {true, false}) {
        reset();
        gh().on("POST", "/repos/octo/app/pulls", {201, created});
        MergeRequest mr = forge_create_merge_request("ghp-secret", "feat", "main", "Fix", "", github_.remote, draft);
        EXPECT_EQ(mr.number, 21);
        EXPECT_EQ(mr.forge, RemoteForgeKind::git_hub);
        EXPECT_EQ(mr.mergeable, std::nullopt);
        EXPECT_EQ(mr.has_conflicts, std::nullopt);
        SeenRequest r = only(gh());
        expect_github_request(r);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        // The body is compared as text, which works because `nlohmann::json` keeps object keys in
        // alphabetical order. The doubled braces are literal ones for fmt, and a bool prints as a
        // word, so the first round expects `"draft":true`.
        EXPECT_EQ(r.body, fmt::format(R"({{"base":"main","body":"","draft":{},"head":"feat","title":"Fix"}})", draft));
    }

    // GitLab: a draft is a title prefix (even a second one), and the source branch always goes.
    gl().on("POST", std::string(kGlProject) + "/merge_requests",
            {201, R"({"iid":5,"title":"Draft: Draft: Fix","work_in_progress":true,"merge_status":"can_be_merged",
                     "source_branch":"feat","target_branch":"main"})"});
    MergeRequest mr = forge_create_merge_request("glpat-secret", "feat", "main", "Draft: Fix", "", gitlab_.remote, true);
    // Fields not named here must have their defaults. That includes `draft` and `mergeable`,
    // although the reply carries `work_in_progress` and `merge_status`; the draft shows in the
    // title instead.
    EXPECT_EQ(mr, (MergeRequest{.forge = RemoteForgeKind::git_lab, .number = 5, .title = "Draft: Draft: Fix",
                                .source_branch = "feat", .target_branch = "main", .merge_status = "can_be_merged"}));
    SeenRequest r = only(gl());
    expect_gitlab_request(r);
    EXPECT_EQ(r.body, R"({"description":"","remove_source_branch":true,"source_branch":"feat","target_branch":"main",)"
                      R"("title":"Draft: Draft: Fix"})");

    // A project path is one encoded segment; a reply that is JSON but no object gives defaults.
    reset();
    // Copied because the fixture's remote is const. With the path `a/b c` the slash becomes `%2F`
    // and the space `%20`, giving `a%2Fb%20c`.
    RemoteForgeInfo odd = gitlab_.remote;
    odd.project_path = "a/b c";
    gl().on("POST", "/api/v4/projects/a%2Fb%20c/merge_requests", {200, "[]"});
    // Status 200 is accepted for a creation as well as 201. The forge is the one field set, as it
    // comes from the remote and not from the reply.
    EXPECT_EQ(forge_create_merge_request("glpat-secret", "x", "y", "T", "d", odd, false),
              MergeRequest{.forge = RemoteForgeKind::git_lab});

    // A remote of unknown kind is refused before any request.
    reset();
    // Everything but the kind still describes the GitLab remote, so a request sent by mistake
    // would reach `gl()` and be counted there.
    RemoteForgeInfo unknown = gitlab_.remote;
    unknown.kind = RemoteForgeKind::unknown;
    EXPECT_EQ(error_of([&] { forge_create_merge_request("t", "a", "b", "T", "", unknown, false); }),
              "invalid argument: unknown forge");
    EXPECT_TRUE(gl().requests().empty());
}

TEST_F(MergeRequests, MergingAnswersTheRequestsAddress) {
    // GitHub: only the method goes; the address comes from the repository, whatever the reply.
    for (auto [method, word] : {std::pair{MergeMethod::merge, "merge"}, {MergeMethod::squash, "squash"},
                                {MergeMethod::rebase, "rebase"}}) {
        reset();
        gh().on("PUT", "/repos/octo/app/pulls/12/merge",
                {200, R"({"merged":true,"html_url":"elsewhere","sha":"6dcb09b5b57875f334f61aebed695e2e4193db5e"})"});
        // The reply's `html_url` is "elsewhere", yet the expected address is built from `octo/app`
        // and number 12. The commit id does come from the reply. The request to delete the source
        // branch is passed as true and leaves no trace in the body checked below.
        EXPECT_EQ(merge_merge_request(github_, 12, method, true),
                  (MergeOutcome{"https://github.com/octo/app/pull/12", "6dcb09b5b57875f334f61aebed695e2e4193db5e"}));
        SeenRequest r = only(gh());
        expect_github_request(r);
        EXPECT_EQ(r.body, fmt::format(R"({{"merge_method":"{}"}})", word));
    }

    // GitLab rows, where the address does come from the reply. Squash adds `"squash":true`, and
    // with `merge_commit_sha` null the id is read from `squash_commit_sha`. Rebase sends no field
    // of its own, and "not an id" is not accepted as a commit, so none is given. The HTML row
    // shows that a merge answered with 200 counts as done even if the body is not JSON: failing
    // there would report a merge that took place as an error.
    struct Case {
        MergeMethod method;
        bool delete_source;
        ForgeReply reply;
        std::string body;
        MergeOutcome answer;
    } cases[] = {
        {MergeMethod::squash, true,
         {200, R"({"web_url":"https://gitlab.test/group/sub/app/-/merge_requests/12","merge_commit_sha":null,
                   "squash_commit_sha":"1111111111111111111111111111111111111111"})"},
         R"({"should_remove_source_branch":true,"squash":true})",
         {"https://gitlab.test/group/sub/app/-/merge_requests/12", "1111111111111111111111111111111111111111"}},
        {MergeMethod::rebase, false, {200, R"({"state":"merged","merge_commit_sha":"not an id"})"},
         R"({"should_remove_source_branch":false})", {"", std::nullopt}},
        {MergeMethod::merge, true, {200, "<html>merged</html>", "text/html"}, R"({"should_remove_source_branch":true})",
         {"", std::nullopt}},
    };
    for (const auto& c : cases) {
        reset();
        gl().on("PUT", std::string(kGlProject) + "/merge_requests/12/merge", c.reply);
        EXPECT_EQ(merge_merge_request(gitlab_, 12, c.method, c.delete_source), c.answer);
        SeenRequest r = only(gl());
        expect_gitlab_request(r);
        // `should_remove_source_branch` is sent for false as well as true, so the choice is stated
        // in each request.
        EXPECT_EQ(r.body, c.body);
    }
}

TEST_F(MergeRequests, CommentsAreListedAndPosted) {
    gh().on("GET", "/repos/octo/app/issues/5/comments?per_page=100",
            {200, R"([{"id":1,"user":{"login":"amy","avatar_url":"https://a/amy.png"},"body":"hi",
                      "created_at":"c1","updated_at":"u1"}])"});
    // GitHub's reply has no `system` field, and the comment is marked as not being a system one.
    EXPECT_EQ(list_mr_comments(github_, 5),
              (std::vector<MrComment>{{1, "amy", "https://a/amy.png", "hi", "c1", "u1", false}}));
    expect_github_request(only(gh()));

    // The order is requested explicitly, oldest first, and the notes are expected back in the
    // order of the reply.
    gl().on("GET", std::string(kGlProject) + "/merge_requests/5/notes?sort=asc&order_by=created_at&per_page=100",
            {200, R"([{"id":1,"author":{"username":"bob"},"body":"first","system":false},
                      {"id":2,"author":{"username":"bob"},"body":"added 1 commit","system":true},
                      {"id":3,"author":{"username":"eve"},"body":"last"}])"});
    auto notes = list_mr_comments(gitlab_, 5);
    // Fatal on purpose: the next check indexes three elements and would read past the end of a
    // shorter vector.
    ASSERT_EQ(notes.size(), 3u);
    // System notes such as "added 1 commit" are kept and flagged, not filtered out. The third note
    // has no `system` field and counts as false.
    EXPECT_EQ((std::vector<bool>{notes[0].system, notes[1].system, notes[2].system}), (std::vector<bool>{false, true, false}));
    expect_gitlab_request(only(gl()));

    // The text goes unchanged, even empty; a reply without its author gives "" and no avatar.
    reset();
    gh().on("POST", "/repos/octo/app/issues/5/comments", {201, R"({"id":77,"body":"","created_at":"c"})"});
    EXPECT_EQ(post_mr_comment(github_, 5, ""), (MrComment{77, "", std::nullopt, "", "c", "", false}));
    SeenRequest r = only(gh());
    // An empty comment is still sent, with its `body` key; refusing it is left to the forge.
    EXPECT_EQ(r.body, R"({"body":""})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");

    gl().on("POST", std::string(kGlProject) + "/merge_requests/5/notes",
            {201, R"({"id":78,"author":{"username":"bob","avatar_url":"https://a/b.png"},"body":"LGTM \"ok\" ✓",
                      "system":true})"});
    // The flag is taken from the reply to a post as well, so `"system":true` comes back as true.
    EXPECT_EQ(post_mr_comment(gitlab_, 5, "LGTM \"ok\" ✓"),
              (MrComment{78, "bob", "https://a/b.png", "LGTM \"ok\" ✓", "", "", true}));
    r = only(gl());
    expect_gitlab_request(r);
    EXPECT_EQ(r.body, R"({"body":"LGTM \"ok\" ✓"})");
}

// GitHub gives a list of reviews and no verdict, so the approvers are worked out from it. A second
// request to `/user` then tells whether the token's owner can still approve.
TEST_F(MergeRequests, GithubApprovalsFollowEachReviewersLatestReview) {
    // The reviewers cover one rule each. Carl's later comment replaces his approval, and Amy's
    // approval replaces her request for changes. Bob's two reviews have the same time, and the one
    // listed first stands. Dan's pending review has no time and does not displace his approval;
    // Eve has nothing else, so she does not count. Fay's lower-case state is no approval. Reviews
    // with a null user are grouped under an empty name, whose latest is an approval.
    gh().on("GET", "/repos/octo/app/pulls/3/reviews?per_page=100", {200, R"([
        {"user":{"login":"zed"},"state":"APPROVED","submitted_at":"2024-01-01T10:00:00Z"},
        {"user":{"login":"carl"},"state":"APPROVED","submitted_at":"2024-01-01T10:00:00Z"},
        {"user":{"login":"carl"},"state":"COMMENTED","submitted_at":"2024-01-02T10:00:00Z"},
        {"user":{"login":"Amy"},"state":"CHANGES_REQUESTED","submitted_at":"2024-01-01T09:00:00Z"},
        {"user":{"login":"Amy"},"state":"APPROVED","submitted_at":"2024-01-01T11:00:00Z"},
        {"user":{"login":"bob"},"state":"APPROVED","submitted_at":"2024-01-03T00:00:00Z"},
        {"user":{"login":"bob"},"state":"DISMISSED","submitted_at":"2024-01-03T00:00:00Z"},
        {"user":{"login":"dan"},"state":"APPROVED","submitted_at":"2024-01-01T00:00:00Z"},
        {"user":{"login":"dan"},"state":"PENDING"},
        {"user":{"login":"eve"},"state":"PENDING"},
        {"user":{"login":"fay"},"state":"approved","submitted_at":"2024-01-01T00:00:00Z"},
        {"user":null,"state":"COMMENTED","submitted_at":"2024-01-01T00:00:00Z"},
        {"user":null,"state":"APPROVED","submitted_at":"2024-01-02T00:00:00Z"}])"});
    // Sorted by byte value, not in reply order: the empty name comes first and the capital puts
    // "Amy" ahead of "bob". Zed is first in the reply and last here.
    const std::vector<std::string> approvers{"", "Amy", "bob", "dan", "zed"};
    // Carl is not among the approvers and may approve; zed already has. If the user's login is
    // missing or `/user` is refused, the answer is no, but the approvals themselves are still
    // returned.
    struct Case {
        ForgeReply user;
        bool can_approve;
    } cases[] = {
        {{200, R"({"login":"carl"})"}, true},
        {{200, R"({"login":"zed"})"}, false},
        {{200, R"({"id":1})"}, false},
        {{401, R"({"message":"Bad credentials"})"}, false},
    };
    for (const auto& c : cases) {
        gh().on("GET", "/user", c.user);
        // The required count of 1 is not in any reply; it is the same below, where there are no
        // reviews at all.
        EXPECT_EQ(mr_approvals(github_, 3), (MrApprovals{1, approvers, c.can_approve, true})) << c.user.body;
    }
    auto seen = gh().requests();
    // There is no `reset` in the loop, so the requests of all rounds add up: four cases of two
    // requests each, reviews first and `/user` second.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[1].target, "/user");
    for (const auto& r : seen) expect_github_request(r);

    reset();
    gh().on("GET", "/repos/octo/app/pulls/3/reviews?per_page=100", {200, "[]"});
    gh().on("GET", "/user", {200, R"({"login":"carl"})"});
    // With no reviews nothing is approved, which the last flag shows, while the user may still
    // approve.
    EXPECT_EQ(mr_approvals(github_, 3), (MrApprovals{1, {}, true, false}));
}

// GitLab reports the verdict itself, so one request is enough and no user lookup follows.
TEST_F(MergeRequests, GitlabApprovalsReadTheApprovalsResource) {
    // In the first row, entries without a username are skipped and the rest keep the order of the
    // reply, unlike the sorted GitHub names. In the second, values of the wrong type fall back to
    // 0, false or an empty list, and a user who has already approved cannot do so again. A
    // negative count is passed on as it is. A JSON list instead of an object gives plain defaults,
    // whereas HTML is an error, as the failure table shows.
    struct Case {
        const char* reply;
        MrApprovals expected;
    } cases[] = {
        {R"({"approvals_required":2,"approved":true,"user_can_approve":true,"user_has_approved":false,
             "approved_by":[{"user":{"username":"zed"}},{"user":{"name":"No Name"}},{"user":null},{"user":{"username":"amy"}}]})",
         {2, {"zed", "amy"}, true, true}},
        {R"({"approvals_required":"2","approved":"yes","user_can_approve":true,"user_has_approved":true,"approved_by":{}})",
         {0, {}, false, false}},
        {R"({"approvals_required":-1,"user_can_approve":false})", {-1, {}, false, false}},
        {R"([{"approvals_required":2}])", {0, {}, false, false}},
    };
    for (const auto& c : cases) {
        reset();
        gl().on("GET", std::string(kGlProject) + "/merge_requests/3/approvals", {200, c.reply});
        EXPECT_EQ(mr_approvals(gitlab_, 3), c.expected) << c.reply;
        expect_gitlab_request(only(gl()));
    }
}

TEST_F(MergeRequests, ApprovingSendsOnePost) {
    gh().on("POST", "/repos/octo/app/pulls/3/reviews", {201, R"({"id":1,"state":"APPROVED"})"});
    mr_approve(github_, 3);
    SeenRequest r = only(gh());
    expect_github_request(r);
    EXPECT_EQ(r.body, R"({"event":"APPROVE"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");

    // A 204 reply has no body, so success must rest on the status; parsing the reply would make
    // this case fail.
    gl().on("POST", std::string(kGlProject) + "/merge_requests/3/approve", {204, ""});
    mr_approve(gitlab_, 3);
    r = only(gl());
    expect_gitlab_request(r);
    // GitLab's approval is wholly in the path, while GitHub's needs an event in the body.
    EXPECT_EQ(r.body, "");
}

// Two steps: fetch the pull request for its address and head commit, then ask for that commit's
// check runs and combine their states into one.
TEST_F(MergeRequests, GithubPipelineAggregatesTheHeadCommitsCheckRuns) {
    const std::string pr = "/repos/octo/app/pulls/9";
    // Contains the `abc123` of the head commit in the first reply, so this target is reached only
    // if that id was carried over.
    const std::string runs = "/repos/octo/app/commits/abc123/check-runs?per_page=100";
    const std::string page = "https://github.com/octo/app/pull/9";

    // No head commit: one request, no checks.
    gh().on("GET", pr, {200, R"({"html_url":"https://github.com/octo/app/pull/9","head":{"ref":"feat"}})"});
    EXPECT_EQ(mr_pipeline(github_, 9), (MrPipeline{"none", page, {}}));
    EXPECT_EQ(gh().requests().size(), 1u);

    const std::string with_sha = R"({"html_url":"https://github.com/octo/app/pull/9","head":{"sha":"abc123"}})";
    // When the check runs are refused, are not JSON or are not a list, the result is "none" with
    // the page address kept, not an error. In the mixed row "failed" outranks "running" and
    // "success"; in the last row "pending" outranks "success". A completed run with a null
    // conclusion counts as a success. Durations are whole seconds: 00.900 to 02.100 is 1.2 s and
    // gives 1.0. A run that ends before it starts has no duration.
    struct Case {
        ForgeReply checks;
        MrPipeline expected;
    } cases[] = {
        {{404, R"({"message":"Not Found"})"}, {"none", page, {}}},
        {{403, R"({"message":"Resource not accessible by integration"})"}, {"none", page, {}}},
        {{200, "<html>", "text/html"}, {"none", page, {}}},
        {{200, R"({"total_count":0,"check_runs":{}})"}, {"none", page, {}}},
        {{200, R"({"check_runs":[
            {"name":"lint","status":"in_progress","html_url":"https://ci/1","started_at":"2024-05-01T10:00:00Z"},
            {"name":"test","status":"completed","conclusion":"success","html_url":"https://ci/2",
             "started_at":"2024-05-01T10:00:00.900Z","completed_at":"2024-05-01T10:00:02.100Z"},
            {"name":"build","status":"completed","conclusion":"failure",
             "started_at":"2024-05-01T10:00:09Z","completed_at":"2024-05-01T10:00:00Z"}]})"},
         {"failed", page,
          {{"lint", "running", "https://ci/1", std::nullopt},
           {"test", "success", "https://ci/2", 1.0},
           {"build", "failed", "", std::nullopt}}}},
        {{200, R"({"check_runs":[{"name":"a","status":"queued"},{"name":"b","status":"completed","conclusion":null}]})"},
         {"pending", page, {{"a", "pending", "", std::nullopt}, {"b", "success", "", std::nullopt}}}},
    };
    for (const auto& c : cases) {
        reset();
        gh().on("GET", pr, {200, with_sha});
        gh().on("GET", runs, c.checks);
        EXPECT_EQ(mr_pipeline(github_, 9), c.expected) << c.checks.body;
        auto seen = gh().requests();
        // Fatal, since `seen[1]` is read next. The second request goes out in each of these cases,
        // even where its reply turns out to be useless.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].target, runs);
        expect_github_request(seen[1]);
    }
}

TEST_F(MergeRequests, GitlabPipelineIsTheLatestPipelinesOwnStatus) {
    const std::string pipelines = std::string(kGlProject) + "/merge_requests/8/pipelines";
    const std::string jobs = std::string(kGlProject) + "/pipelines/41/jobs?per_page=100";
    // The first entry counts as the latest. Pipeline 40 is there with a different status, so
    // reading the wrong one would give "failed" instead of "pending", which is what "manual" maps
    // to.
    const std::string latest = R"([{"id":41,"status":"manual","web_url":"https://gitlab.test/p/41"},
                                   {"id":40,"status":"failed","web_url":"https://gitlab.test/p/40"}])";

    gl().on("GET", pipelines, {200, "[]"});
    EXPECT_EQ(mr_pipeline(gitlab_, 8), (MrPipeline{"none", "", {}}));
    EXPECT_EQ(only(gl()).target, pipelines);

    // The overall status comes from the pipeline and the jobs merely fill in the checks; if the
    // jobs are refused or unreadable, the status stays and the checks are empty. "skipped" becomes
    // "canceled", "created" becomes "pending", and a duration that is null or a string is dropped.
    // An id that is missing, zero, negative, a string or a fraction type such as `41.0` leads to
    // no jobs request, hence a count of 1. A status that is missing or not text gives "none".
    struct Case {
        std::string pipelines;
        ForgeReply jobs;
        MrPipeline expected;
        std::size_t requests;
    } cases[] = {
        {latest,
         {200, R"([{"name":"build","status":"success","web_url":"https://gitlab.test/j/1","duration":12.5},
                   {"name":"deploy","status":"skipped","duration":null},{"name":"docs","status":"created","duration":"3"}])"},
         {"pending", "https://gitlab.test/p/41",
          {{"build", "success", "https://gitlab.test/j/1", 12.5}, {"deploy", "canceled", "", std::nullopt},
           {"docs", "pending", "", std::nullopt}}},
         2},
        {latest, {403, R"({"message":"403 Forbidden"})"}, {"pending", "https://gitlab.test/p/41", {}}, 2},
        {latest, {500, "oops", "text/plain"}, {"pending", "https://gitlab.test/p/41", {}}, 2},
        {latest, {200, "not json", "text/plain"}, {"pending", "https://gitlab.test/p/41", {}}, 2},
        {latest, {200, R"({"jobs":[]})"}, {"pending", "https://gitlab.test/p/41", {}}, 2},
        {R"([{"id":"41","status":"running","web_url":"w"}])", {}, {"running", "w", {}}, 1},
        {R"([{"id":0}])", {}, {"none", "", {}}, 1},
        {R"([{"status":"cancelled","web_url":"w"}])", {}, {"canceled", "w", {}}, 1},
        {R"([{"id":41.0,"status":"success"}])", {}, {"success", "", {}}, 1},
        {R"([{"id":-41,"status":7,"web_url":null}])", {}, {"none", "", {}}, 1},
    };
    for (const auto& c : cases) {
        reset();
        gl().on("GET", pipelines, {200, c.pipelines});
        // Registered for each row, even those that must not ask for jobs; there the count below
        // shows that the target was left alone.
        gl().on("GET", jobs, c.jobs);
        EXPECT_EQ(mr_pipeline(gitlab_, 8), c.expected) << c.pipelines;
        auto seen = gl().requests();
        ASSERT_EQ(seen.size(), c.requests);
        for (const auto& r : seen) expect_gitlab_request(r);
        if (c.requests == 2) {
            EXPECT_EQ(seen[1].target, jobs);
        }
    }
}

TEST_F(MergeRequests, APipelineRequestThatGetsNoAnswerFailsAtItsOwnStep) {
    // Each request in turn is sent on to a host nobody listens on: a transport failure, which
    // unlike a refusal of the second request is an error, named after the request it hit.
    const ForgeReply unreachable{302, "", "text/plain", {{"Location", "https://closed.test/gone"}}};
    const std::string pr = "/repos/octo/app/pulls/9";
    const std::string runs = "/repos/octo/app/commits/abc123/check-runs?per_page=100";
    const std::string pipelines = std::string(kGlProject) + "/merge_requests/8/pipelines";
    const std::string jobs = std::string(kGlProject) + "/pipelines/41/jobs?per_page=100";
    // `replies` are in the order of the requests. Where a second step fails, the first has a good
    // reply that supplies the commit or pipeline id needed to get there.
    struct Case {
        bool github;
        std::vector<std::pair<std::string, ForgeReply>> replies;
        std::string op;
    } cases[] = {
        {true, {{pr, unreachable}}, "github PR fetch"},
        {true, {{pr, {200, R"({"head":{"sha":"abc123"}})"}}, {runs, unreachable}}, "github check-runs"},
        {false, {{pipelines, unreachable}}, "gitlab pipelines"},
        {false, {{pipelines, {200, R"([{"id":41,"status":"running"}])"}}, {jobs, unreachable}}, "gitlab jobs"},
    };
    for (const auto& c : cases) {
        reset();
        for (const auto& [target, reply] : c.replies) (c.github ? gh() : gl()).on("GET", target, reply);
        const std::string got = error_of([&] { mr_pipeline(c.github ? github_ : gitlab_, c.github ? 9 : 8); });
        EXPECT_TRUE(got.starts_with(c.op + " failed: ")) << got;
        // Equal counts mean that each registered step was reached once, and that a failure in the
        // first step stops the second from being sent.
        EXPECT_EQ((c.github ? gh() : gl()).requests().size(), c.replies.size()) << c.op;
    }
}

// Redirects are followed in all three parts; what changes is whether the target has the same
// origin as the saved remote, and with it whether the token is sent.
TEST_F(MergeRequests, TokensStayWithTheOriginTheyWereSavedFor) {
    const std::string list = std::string(kGlProject) + "/merge_requests?state=opened&per_page=50";
    // Redirected to another origin: followed, without the token.
    gl().on("GET", list, {302, "", "text/plain", {{"Location", "https://elsewhere.test/moved"}}});
    forges_.elsewhere().on("GET", "/moved", {200, "[]"});
    EXPECT_TRUE(list_merge_requests(gitlab_).empty());
    // The first request must carry the token. Without this check, the absence of the token after
    // the redirect would prove nothing.
    expect_gitlab_request(only(gl()));
    SeenRequest moved = only(forges_.elsewhere());
    EXPECT_FALSE(moved.has_header("PRIVATE-TOKEN"));
    EXPECT_FALSE(moved.has_header("Authorization"));

    reset();
    // The same rule for the `Authorization` header, and with a permanent redirect instead of a
    // temporary one.
    gh().on("GET", "/repos/octo/app/pulls?state=open&per_page=50",
            {301, "", "text/plain", {{"Location", "https://elsewhere.test/repos/octo/app/pulls"}}});
    forges_.elsewhere().on("GET", "/repos/octo/app/pulls", {200, "[]"});
    EXPECT_TRUE(list_merge_requests(github_).empty());
    EXPECT_FALSE(only(forges_.elsewhere()).has_header("Authorization"));

    // Within the same origin the token goes along.
    reset();
    // The relative `Location` resolves against the host that sent it, so the origin is unchanged
    // even though the project is now addressed by number.
    gl().on("GET", list, {307, "", "text/plain", {{"Location", "/api/v4/projects/7/merge_requests?state=opened"}}});
    gl().on("GET", "/api/v4/projects/7/merge_requests?state=opened", {200, "[]"});
    EXPECT_TRUE(list_merge_requests(gitlab_).empty());
    auto seen = gl().requests();
    ASSERT_EQ(seen.size(), 2u);
    // The request after the redirect is the one that matters here: it must still have the full set
    // of GitLab headers.
    expect_gitlab_request(seen[1]);
}

TEST_F(MergeRequests, OutsideTextCannotLeaveTheRepositorysResource) {
    // A remote whose path would climb out of the project's resource, add a query or smuggle an
    // escape is refused before anything is sent, on either forge.
    for (const char* path : {"octo/../../user?x=1#y", "octo/..", "./app", "octo//app", "octo/app%2F..", "octo\\app",
                             "octo/app?x", "octo/app#frag", "octo/a\npp", ""}) {
        for (bool github : {true, false}) {
            reset();
            // A copy, so that the const fixture remote stays intact for the other forge and the
            // next path. The path is set directly because going through `parse_remote_url` would
            // test the URL parser instead.
            ResolvedRepoForge odd = github ? github_ : gitlab_;
            odd.remote.project_path = path;
            // The message quotes the path unchanged. Listing and creating are both tried, as one
            // takes the resolved remote with its token and the other the bare remote.
            EXPECT_EQ(error_of([&] { list_merge_requests(odd); }), fmt::format("invalid argument: invalid forge name: {}", path));
            EXPECT_EQ(error_of([&] { forge_create_merge_request("t", "a", "b", "T", "", odd.remote, false); }),
                      fmt::format("invalid argument: invalid forge name: {}", path));
            EXPECT_TRUE((github ? gh() : gl()).requests().empty()) << path;
        }
    }

    // What a forge allows is sent as it is, each segment encoded without folding.
    reset();
    ResolvedRepoForge dotted = github_;
    // Dots inside or at the start of a name are fine; it is a segment consisting of nothing but
    // `.` or `..` that is refused.
    dotted.remote.project_path = "octo/.app.v2";
    gh().on("GET", "/repos/octo/.app.v2/pulls?state=open&per_page=50", {200, "[]"});
    EXPECT_TRUE(list_merge_requests(dotted).empty());
    EXPECT_EQ(only(gh()).target, "/repos/octo/.app.v2/pulls?state=open&per_page=50");

    // A head commit from the reply is checked as one path segment too: the pipeline fails
    // instead of asking somewhere else.
    for (const char* sha : {"../../../user?a", "..", "abc%2f"}) {
        reset();
        // `nlohmann::json` turns a list of pairs that start with a string into an object, so this
        // builds `{"head":{"sha":"..."}}` with the id properly escaped.
        gh().on("GET", "/repos/octo/app/pulls/9", {200, json{{"head", {{"sha", sha}}}}.dump()});
        EXPECT_EQ(error_of([&] { mr_pipeline(github_, 9); }), fmt::format("invalid argument: invalid forge name: {}", sha));
        // One request: the pull request was fetched, and the check-runs request was never sent. An
        // unusable id is therefore an error, unlike a missing one, which gives "none".
        EXPECT_EQ(gh().requests().size(), 1u) << sha;
    }
}

}  // namespace
}  // namespace qm::forge
