// The pipeline commands as the front end runs them: through the headless driver, with tokens in
// a real keyring (tests/support/with_keyring.sh), real repositories whose origins point at the
// fake forges on 127.0.0.1, and workspace.json in the test's own configuration folder. The
// driver prints each desktop notification as a line of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "serve_session.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Builds GitHub's answer for a list of runs in the order given. Each run is completed on main, so
// the conclusion alone decides between success and failure, and the id also forms the end of the
// page address: 7 gives actions/runs/7.
std::string github_runs(const std::vector<std::tuple<int, std::string, std::string>>& runs) {
    Json list = Json::array();
    for (const auto& [id, conclusion, updated] : runs)
        list.push_back({{"id", id},
                        {"head_branch", "main"},
                        {"status", "completed"},
                        {"conclusion", conclusion},
                        {"html_url", fmt::format("https://github.com/octo/app/actions/runs/{}", id)},
                        {"updated_at", updated}});
    return Json{{"total_count", runs.size()}, {"workflow_runs", list}}.dump();
}

// Tests create repositories by name, set what the fake forges answer, sync, and then read the
// reply, the notifications and the stored watch map. The hosts are registered in SetUp, so an
// origin on any other host stays unresolved.
class PipelineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
        forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-secret"});
    }
    // A repository named `name` (its display name in titles) with the given origin.
    std::string repo(const std::string& name, const std::optional<std::string>& origin) {
        test::GitRepo r(cred_.root() / "repos" / name);
        if (origin) r.git({"remote", "add", "origin", *origin});
        // The canonical path has links resolved. Tests compare it with `repo_path` in replies and
        // with the keys of the watch map, where a differently spelled path to the same folder
        // would not match.
        return fs::canonical(r.path()).string();
    }
    // Reads what the driver wrote to disk. The keys join the repository path with `|p|` and a run
    // id, or with `|r|` and a branch.
    Json watch_map() {
        // The fake forges set up the HOME the driver runs in (they are made last).
        const auto file = forges_.env().program_config_dir() / "workspace.json";
        EXPECT_TRUE(fs::exists(file)) << file;
        return Json::parse(test::read_file(file))["pipeline_watch"];
    }
    static Json sync_args(const std::vector<std::string>& paths) { return {{"req", {{"paths", paths}}}}; }

    test::CredEnv cred_;
    test::FakeForges forges_;
};

// Three syncs of one repository show the rule: a failure already there at the first sync is only
// recorded, a new failing run notifies once, and a success after a failure notifies as a recovery.
TEST_F(PipelineCommands, FirstSyncIsSilentThenAFailureAndARecoveryReachTheDesktop) {
    const std::string app = repo("app", "https://github.com/octo/app.git");
    const std::string runs = "/repos/octo/app/actions/runs?per_page=5";
    // One session serves all three syncs, so the notification lines it prints in between are
    // gathered in one place and in order.
    test::ServeSession driver;

    // Each later `on` for this method and target takes the place of the earlier answer, which is
    // how the forge moves on between syncs.
    forges_.github().on("GET", runs, {200, github_runs({{7, "failure", "2026-01-01T00:00:00Z"}})});
    Json first = driver.call("forge_pipelines_sync", sync_args({app}));
    ASSERT_TRUE(first["ok"]) << first.dump();
    EXPECT_EQ(first["value"]["notified"], 0);
    EXPECT_EQ(first["value"]["watched"], 1);
    ASSERT_EQ(first["value"]["pipelines"].size(), 1u);
    EXPECT_EQ(first["value"]["pipelines"][0].dump(),
              R"({"id":"7","repo_path":")" + app +
                  R"(","repo_name":"app","provider":"github","ref_name":"main","status":"failed",)"
                  R"("web_url":"https://github.com/octo/app/actions/runs/7","updated_at":"2026-01-01T00:00:00Z","jobs":[]})");

    // Run 7 is listed again beside the new run 8. It was recorded by the first sync, so only run 8
    // counts and `notified` is 1, not 2.
    forges_.github().on("GET", runs, {200, github_runs({{8, "failure", "2026-01-02T00:00:00Z"},
                                                        {7, "failure", "2026-01-01T00:00:00Z"}})});
    Json second = driver.call("forge_pipelines_sync", sync_args({app}));
    ASSERT_TRUE(second["ok"]) << second.dump();
    EXPECT_EQ(second["value"]["notified"], 1);

    // Runs 7 and 8 are gone from this page. The recovery is still noticed, because the branch's
    // last verdict is kept apart from the runs.
    forges_.github().on("GET", runs, {200, github_runs({{9, "success", "2026-01-03T00:00:00Z"}})});
    Json third = driver.call("forge_pipelines_sync", sync_args({app}));
    ASSERT_TRUE(third["ok"]) << third.dump();
    EXPECT_EQ(third["value"]["notified"], 1);

    // Exactly two desktop notifications, in order, with the run's page in the body.
    std::vector<Json> notes;
    // others() holds lines that are not replies to a call, so the notification lines have to be
    // picked out.
    for (const auto& line : driver.others())
        if (line.contains("notification")) notes.push_back(line["notification"]);
    // Each sync has already reported its own count; this checks that the same number really was
    // printed, and guards the two accesses by index.
    ASSERT_EQ(notes.size(), 2u) << Json(driver.others()).dump();
    using Plain = nlohmann::json;  // the driver writes keys in byte order
    EXPECT_EQ(Plain::parse(notes[0].dump()),
              (Plain{{"title", "app build failed on main"},
                     {"body", "app #8 on main\nhttps://github.com/octo/app/actions/runs/8"}}));
    EXPECT_EQ(Plain::parse(notes[1].dump()),
              (Plain{{"title", "app build passed again on main"},
                     {"body", "app #9 on main\nhttps://github.com/octo/app/actions/runs/9"}}));
    // The session is ended before the file is read, so the watch map below is the state it left
    // behind.
    EXPECT_EQ(driver.finish(), 0);

    // Only the latest page's run and the branch's last verdict stay.
    EXPECT_EQ(watch_map(), (Json{{app + "|p|9", "success"}, {app + "|r|main", "success"}}));
    // The in-app list holds both, for the window's notification centre.
    const auto listed = test::invoke("notifications_list", Json{{"includeDismissed", true}});
    ASSERT_EQ(listed.exit_code, 0) << listed.value.dump();
    std::vector<std::string> titles;
    for (const auto& n : listed.value) titles.push_back(n["title"].get<std::string>());
    EXPECT_EQ(titles, (std::vector<std::string>{"app build failed on main", "app build passed again on main"}));
    for (const auto& r : forges_.github().requests()) EXPECT_EQ(r.header("Authorization"), "Bearer ghp-secret");
}

// Five paths go in and two count as watched. The repository without an origin, the one on an
// unknown host and the missing folder are passed over without failing the whole sync.
TEST_F(PipelineCommands, OnlyRepositoriesWithAResolvedForgeCountAsWatched) {
    const std::string hub = repo("hub", "git@github.com:octo/hub.git");
    const std::string lab = repo("lab", "https://gitlab.test/group/sub/lab.git");
    const std::string no_origin = repo("plain", std::nullopt);
    const std::string unknown = repo("elsewhere", "https://git.unknown.example/team/x.git");
    forges_.github().on("GET", "/repos/octo/hub/actions/runs?per_page=5", {401, R"({"message":"Bad credentials"})"});
    forges_.gitlab().on("GET", "/api/v4/projects/group%2Fsub%2Flab/pipelines?per_page=8&order_by=updated_at",
                        {200, R"([{"id":31,"ref":"main","status":"failed","web_url":"https://gitlab.test/p/31",)"
                              R"("updated_at":"2026-01-01T00:00:00Z"}])"});

    const auto a = test::invoke("forge_pipelines_sync",
                                sync_args({hub, lab, no_origin, unknown, (cred_.root() / "missing").string()}));
    ASSERT_EQ(a.exit_code, 0) << a.value.dump();
    EXPECT_EQ(a.value["watched"], 2);  // the 401 repository counts, it just brings no runs
    // The GitLab run has failed, but this is the first sync to see it, so it is recorded without a
    // notification.
    EXPECT_EQ(a.value["notified"], 0);
    ASSERT_EQ(a.value["pipelines"].size(), 1u);
    EXPECT_EQ(a.value["pipelines"][0]["provider"], "gitlab");
    EXPECT_EQ(a.value["pipelines"][0]["repo_name"], "lab");
    for (const auto& r : forges_.gitlab().requests()) EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-secret");

    // No paths at all: nothing polled, workspace.json still written.
    const auto empty = test::invoke("forge_pipelines_sync", Json{{"req", Json::object()}});
    ASSERT_EQ(empty.exit_code, 0) << empty.value.dump();
    EXPECT_EQ(empty.value.dump(), R"({"pipelines":[],"notified":0,"watched":0})");

    // The path is valid, so the refusal comes from `include_jobs`, which is text where a boolean
    // is needed.
    const auto bad = test::invoke("forge_pipelines_sync", Json{{"req", {{"paths", {hub}}, {"include_jobs", "yes"}}}});
    EXPECT_EQ(bad.exit_code, 1);
}

// Pipeline ids arrive as text and are read as signed numbers: `-5` is sent as it is, `+12` goes
// out as 12, and a leading space is refused. The two commands treat a failing forge differently:
// jobs become an empty list on a 500, while a refused retry is reported with its status.
TEST_F(PipelineCommands, JobsAndRetryGoToTheRepositorysForge) {
    const std::string hub = repo("hub", "https://github.com/octo/hub.git");
    const std::string lab = repo("lab", "https://gitlab.test/group/sub/lab.git");
    forges_.github().on("GET", "/repos/octo/hub/actions/runs/-5/jobs?per_page=80",
                        {200, R"({"jobs":[{"id":1,"name":"build","status":"completed","conclusion":"success"}]})"});
    forges_.gitlab().on("GET", "/api/v4/projects/group%2Fsub%2Flab/pipelines/12/jobs?per_page=80", {500, "boom"});
    // This answer has no `web_url`, so the retry succeeds with an empty string. The GitLab answer
    // below has one, and it becomes the reply.
    forges_.github().on("POST", "/repos/octo/hub/actions/jobs/44/rerun", {201, R"({"ignored":true})"});
    forges_.gitlab().on("POST", "/api/v4/projects/group%2Fsub%2Flab/jobs/45/retry",
                        {201, R"({"id":46,"web_url":"https://gitlab.test/group/sub/lab/-/jobs/46"})"});
    forges_.github().on("POST", "/repos/octo/hub/actions/jobs/403/rerun", {403, R"({"message":"no"})"});

    struct Case {
        const char* cmd;
        Json req;
        int exit_code;
        std::string reply;
    } cases[] = {
        {"forge_pipeline_jobs", {{"repo_path", hub}, {"pipeline_id", "-5"}}, 0,
         R"([{"id":"1","name":"build","status":"success","stage":"","web_url":""}])"},
        {"forge_pipeline_jobs", {{"repo_path", lab}, {"pipeline_id", "+12"}}, 0, "[]"},
        {"forge_pipeline_jobs", {{"repo_path", lab}, {"pipeline_id", " 12"}}, 1,
         R"("invalid argument: pipeline id must be numeric")"},
        {"multiforge_pipeline_retry", {{"repo_path", hub}, {"job_id", 44}}, 0, R"("")"},
        {"multiforge_pipeline_retry", {{"repo_path", lab}, {"job_id", 45}}, 0,
         R"("https://gitlab.test/group/sub/lab/-/jobs/46")"},
        {"multiforge_pipeline_retry", {{"repo_path", hub}, {"job_id", 403}}, 1,
         R"("github retry returned 403 Forbidden: {\"message\":\"no\"}")"},
    };
    // Refusals are compared as raw text too, which is why the quotes of the forge's message appear
    // escaped in the expected reply.
    for (const auto& c : cases) {
        const auto a = test::invoke_text(c.cmd, Json{{"req", c.req}});
        EXPECT_EQ(a.exit_code, c.exit_code) << c.cmd << " " << c.req.dump() << ": " << a.text;
        EXPECT_EQ(a.text, c.reply) << c.cmd << " " << c.req.dump();
    }
    for (const auto& r : forges_.github().requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer ghp-secret");
        // The retry sends no body, and the extra headers are checked only on these requests. The
        // loop includes the refused retry, so that one carried the token and the headers as well.
        if (r.method == "POST") {
            EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
            EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
            EXPECT_EQ(r.body, "");
        }
    }
}

// A GitHub API that takes 150 ms per answer and counts how many requests it serves at once.
class SlowGithub {
public:
    SlowGithub() {
        ca_.write_pem(dir_.path() / "ca.pem");
        test::ServerCert cert = ca_.issue({"api.github.com"});
        server_ = std::make_unique<test::LocalServer>(
            [this](httplib::Server& s) {
                // Sixteen threads are well above the expected limit of six. With a pool of six or
                // fewer the server itself would hold the count down, and the test could not tell
                // whether the client keeps to the limit.
                s.new_task_queue = [] { return new httplib::ThreadPool(16); };
                // The group in the pattern captures the repository name, so a request for
                // /repos/o/r12/actions/runs is noted as `r12`.
                s.Get(R"(/repos/o/([^/]+)/actions/runs)", [this](const httplib::Request& req, httplib::Response& res) {
                    const int running = ++now_;
                    // Raises the maximum without a lock. When the exchange fails, `seen` is loaded
                    // with the current value and the condition is tested again: with running at 4
                    // and seen at 2, another thread storing 3 leads to a retry, while one storing
                    // 5 ends the loop.
                    for (int seen = most_; running > seen && !most_.compare_exchange_weak(seen, running);) {
                    }
                    // The wait comes while the request is counted, so polls sent together overlap
                    // here. With instant answers the highest count could stay at 1 even for a
                    // client that sends many at once.
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    {
                        // Handlers run on several pool threads, and a set cannot be changed by two
                        // of them at once. The lock is taken after the wait and held just for the
                        // insertion.
                        std::lock_guard lock(mutex_);
                        asked_.insert(req.matches[1]);
                    }
                    // The count drops before the answer goes out. If it dropped afterwards, the
                    // client could have its answer and start the next poll while this one was
                    // still counted, and a correct client could appear to exceed six.
                    --now_;
                    res.set_content(R"({"workflow_runs":[]})", "application/json");
                });
            },
            std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
        no_proxy_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        // The port is known only once the server has been made, so the mapping has to be set after
        // it.
        no_proxy_.env.set(http::kTestHostMapVar, "api.github.com=127.0.0.1:" + std::to_string(server_->port()));
    }
    int most() const { return most_; }
    // Returns a copy made under the lock, so the caller can read it while handlers may still be
    // adding names.
    std::set<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    test::NoProxy no_proxy_;
    test::TempDir dir_;
    test::TestCa ca_;
    // Held by pointer because the server needs the issued certificate, which exists only once the
    // constructor body is running.
    std::unique_ptr<test::LocalServer> server_;
    std::atomic<int> now_{0}, most_{0};
    mutable std::mutex mutex_;
    std::set<std::string> asked_;
};

// 81 repositories, r0 to r80, are passed in one call, one more than a sync takes. The server's
// counts then show how many polls ran at the same time and which repositories were asked about.
TEST(PipelineSyncLoad, EightyRepositoriesAtOnceNeverMeanMoreThanSixPolls) {
    test::CredEnv cred;
    SlowGithub github;
    forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
    std::vector<std::string> paths;
    for (int i = 0; i < 81; ++i) {
        test::GitRepo r(cred.root() / "repos" / fmt::format("r{}", i));
        r.git({"remote", "add", "origin", fmt::format("https://github.com/o/r{}.git", i)});
        paths.push_back(r.path().string());
    }
    const auto a = test::invoke("forge_pipelines_sync", Json{{"req", {{"paths", paths}}}});
    ASSERT_EQ(a.exit_code, 0) << a.value.dump();
    // The path beyond the limit is dropped without an error: the call succeeds and reports 80, not
    // 81.
    EXPECT_EQ(a.value["watched"], 80);
    EXPECT_LE(github.most(), 6);
    EXPECT_GE(github.most(), 2);  // the polls of a group do overlap
    const auto asked = github.asked();
    // The set keeps each name once, so a size of 80 means that 80 different repositories were
    // polled, not that some were asked twice in place of others.
    EXPECT_EQ(asked.size(), 80u);
    EXPECT_FALSE(asked.count("r80"));  // the 81st path is never polled
}

}  // namespace
}  // namespace qm::forge
