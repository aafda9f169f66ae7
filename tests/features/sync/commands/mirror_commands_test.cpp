// The mirror commands as the front end runs them, through the headless driver: mirrors kept in
// sync_jobs.toml, run with git against bare repositories on disk (the remote's refs are the
// oracle), and the dashboard of their run records.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/manifest_records.hpp"
#include "invoke.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::invoke;

Json mirror(const std::string& id, const std::string& repo, const std::string& url, const std::string& direction,
            Json include = Json::array(), Json exclude = Json::array()) {
    return {{"id", id},
            {"repo_path", repo},
            {"remote_url", url},
            {"local_destination_id", nullptr},
            {"direction", direction},
            {"include_branches", include},
            {"exclude_branches", exclude},
            {"role", "private"},
            {"enabled", true}};
}

class MirrorCommands : public test::InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        local_ = std::make_unique<test::GitRepo>(base_ / "shop");
        local_->commit_file("README", "hi\n", "first");
        local_->git({"branch", "dev"});
        local_->git({"tag", "v1"});
        remote_ = std::make_unique<test::GitRepo>(base_ / "remote.git", true);
        // The remote has a branch of its own that the local repository never had.
        test::GitRepo other(base_ / "other");
        other.commit_file("OTHER", "x\n", "theirs");
        other.git({"push", remote().string(), "main:remote-only"});
    }
    std::string repo() const { return local_->path().string(); }
    fs::path remote() const { return base_ / "remote.git"; }
    // The remote's refs by name, one per line.
    std::string remote_refs() const { return remote_->git({"for-each-ref", "--format=%(refname)"}); }
    Json run_all(Json req = Json::object()) {
        auto r = invoke("sync_mirror_run_all", Json{{"req", req}});
        EXPECT_EQ(r.exit_code, 0) << r.value;
        return r.value;
    }
    void upsert(const Json& m) {
        auto r = invoke("sync_mirror_upsert", Json{{"m", m}});
        ASSERT_EQ(r.exit_code, 0) << r.value;
    }
    static Json stats_of(const std::string& id) {
        for (const auto& m : load_sync_jobs().mirrors)
            if (m.id == id) return Json::parse(records::to_json(m.stats));
        return nullptr;
    }

    std::unique_ptr<test::GitRepo> local_;
    std::unique_ptr<test::GitRepo> remote_;
};

TEST_F(MirrorCommands, TwoWayWithoutBranchListsKeepsTheRemotesOwnBranches) {
    upsert(mirror("both", repo(), remote().string(), "two_way"));
    Json result = run_all();
    ASSERT_EQ(result["ok_count"], 1) << result;
    const Json& o = result["outcomes"][0];
    EXPECT_EQ(o["mirror_id"], "both");
    EXPECT_EQ(o["remote_url"], remote().string());
    EXPECT_EQ(o["error"], nullptr);
    EXPECT_GT(o["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(remote_refs(), "refs/heads/dev\nrefs/heads/main\nrefs/heads/remote-only\nrefs/tags/v1\n");
    EXPECT_NE(local_->git({"for-each-ref", "refs/remotes/mirror-both/"}).find("refs/remotes/mirror-both/remote-only"),
              std::string::npos);
    EXPECT_EQ(stats_of("both")["run_count"], 1);
    EXPECT_EQ(stats_of("both")["last_ok"], true);

    // A push mirror with no lists is a mirror push, which would delete the remote's own branch:
    // the push gate stops that as a forced push, and the remote keeps it.
    upsert(mirror("both", repo(), remote().string(), "push"));
    result = run_all();
    EXPECT_EQ(result["outcomes"][0]["error"], "push blocked by security policy: Force-push requires explicit confirmation.");
    EXPECT_NE(remote_refs().find("refs/heads/remote-only"), std::string::npos) << remote_refs();
    EXPECT_EQ(stats_of("both")["run_count"], 2) << "the upsert kept the run record";
    EXPECT_EQ(stats_of("both")["failure_count"], 1);

    // To an empty remote it sends every local branch and tag.
    test::GitRepo empty(base_ / "empty.git", true);
    upsert(mirror("both", repo(), empty.path().string(), "push"));
    result = run_all();
    ASSERT_EQ(result["ok_count"], 1) << result;
    const std::string refs = empty.git({"for-each-ref", "--format=%(refname)", "refs/heads/", "refs/tags/"});
    EXPECT_EQ(refs, "refs/heads/dev\nrefs/heads/main\nrefs/tags/v1\n");
}

TEST_F(MirrorCommands, BranchListsChooseWhatIsPushed) {
    // Included and excluded: only main goes; the branch listing is not needed.
    upsert(mirror("m", repo(), remote().string(), "push", {"main", "dev"}, {"dev"}));
    ASSERT_EQ(run_all()["ok_count"], 1);
    EXPECT_EQ(remote_refs(), "refs/heads/main\nrefs/heads/remote-only\n");

    // Every local branch excluded: nothing is pushed and the run fails with that reason.
    upsert(mirror("m", repo(), remote().string(), "push", Json::array(), {"main", "dev"}));
    Json result = run_all();
    EXPECT_EQ(result["error_count"], 1);
    EXPECT_EQ(result["outcomes"][0]["error"],
              "Every branch of this repository is excluded from the mirror, so nothing was pushed.");
    EXPECT_EQ(result["outcomes"][0]["bytes"], 0);
    EXPECT_EQ(stats_of("m")["failure_count"], 1);
    EXPECT_EQ(stats_of("m")["last_error"], result["outcomes"][0]["error"]);
    EXPECT_EQ(remote_refs(), "refs/heads/main\nrefs/heads/remote-only\n");
}

TEST_F(MirrorCommands, AddressesThatGitCouldTakeForOptionsAreRefused) {
    const fs::path pwned = base_ / "pwned";
    const std::string evil = "--upload-pack=touch " + pwned.string();
    auto r = invoke("sync_mirror_upsert", Json{{"m", mirror("evil", repo(), evil, "fetch")}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.value, "invalid argument: mirror remote_url must not start with '-'");
    EXPECT_TRUE(load_sync_jobs().mirrors.empty());

    // An address holding a token is refused as a destination holding one is: it would be kept in
    // sync_jobs.toml and put on git's command line.
    auto token = invoke("sync_mirror_upsert", Json{{"m", mirror("tok", repo(), "https://ci:tok3n@git.example/x.git", "push")}});
    EXPECT_EQ(token.exit_code, 1);
    EXPECT_EQ(token.value,
              "invalid argument: mirror remote_url must not contain a password or token; remove it from the address and "
              "let Git's credential helper supply it");
    EXPECT_TRUE(load_sync_jobs().mirrors.empty());

    // One written into the file by hand is refused when it runs, before git starts.
    change_sync_jobs([&](SyncJobsFile& f) {
        for (const char* direction : {"fetch", "push", "two_way"}) {
            MirrorConfig m;
            m.id = direction;
            m.repo_path = repo();
            m.remote_url = " " + evil;
            m.direction = direction;
            f.mirrors.push_back(m);
        }
    });
    Json result = run_all();
    EXPECT_EQ(result["error_count"], 3);
    for (const auto& o : result["outcomes"]) EXPECT_EQ(o["error"], "invalid argument: mirror remote_url must not start with '-'");
    EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(MirrorCommands, FailuresAreOutcomesAndANoAddressMirrorIsNotRecorded) {
    const std::string nowhere = (base_ / "nowhere.git").string();
    upsert(mirror("a-fetch", repo(), nowhere, "fetch"));
    upsert(mirror("b-both", repo(), nowhere, "two_way"));
    Json spaces = mirror("c-none", repo(), "   ", "push");
    spaces["local_destination_id"] = "disk";
    upsert(spaces);
    upsert(mirror("d-ok", repo(), remote().string(), "push", {"main"}));

    Json result = run_all();
    EXPECT_EQ(result["ok_count"], 1);
    EXPECT_EQ(result["error_count"], 3);
    const Json& outcomes = result["outcomes"];
    ASSERT_EQ(outcomes.size(), 4u);
    for (int i : {0, 1}) {
        const std::string error = outcomes[i]["error"];
        EXPECT_TRUE(error.starts_with("Fetching from the mirror did not finish: ")) << error;
        EXPECT_NE(error.find("nowhere.git"), std::string::npos) << "git's own reason, trimmed: " << error;
        EXPECT_EQ(stats_of(outcomes[i]["mirror_id"])["last_error"], error);
        EXPECT_EQ(stats_of(outcomes[i]["mirror_id"])["failure_count"], 1);
    }
    EXPECT_EQ(outcomes[2]["error"], "This mirror has no address to push to.");
    EXPECT_EQ(outcomes[2]["remote_url"], "");
    EXPECT_EQ(stats_of("c-none")["run_count"], 0) << "nothing was tried, nothing recorded";
    EXPECT_EQ(outcomes[3]["ok"], true);
    EXPECT_EQ(remote_refs(), "refs/heads/main\nrefs/heads/remote-only\n") << "the two-way mirror did not push";
}

TEST_F(MirrorCommands, SelectionByRepositoryAndSwitch) {
    Json off = mirror("off", repo(), remote().string(), "push", {"main"});
    off["enabled"] = false;
    upsert(off);
    upsert(mirror("on", repo(), remote().string(), "push", {"dev"}));
    auto ids = [](const Json& result) {
        std::vector<std::string> out;
        for (const auto& o : result["outcomes"]) out.push_back(o["mirror_id"]);
        return out;
    };
    EXPECT_EQ(ids(run_all()), std::vector<std::string>{"on"});
    EXPECT_EQ(ids(run_all({{"include_disabled", true}})), (std::vector<std::string>{"off", "on"}));
    EXPECT_EQ(ids(run_all({{"repo_path", repo() + "/"}})), std::vector<std::string>{}) << "the path is compared exactly";
    EXPECT_EQ(ids(run_all(Json::array({repo(), true}))), (std::vector<std::string>{"off", "on"}));
    EXPECT_EQ(invoke("sync_mirror_run_all", Json{{"req", {{"include_disabled", nullptr}}}}).exit_code, 1);
}

TEST_F(MirrorCommands, DashboardGroupsByRepositoryNewestRunFirst) {
    auto r = invoke("sync_mirror_dashboard");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value, Json::parse(R"({"totals":{"repo_count":0,"target_count":0,"enabled_target_count":0,)"
                                   R"("stale_target_count":0,"global_success_rate_pct":0},"repos":[]})"));

    upsert(mirror("ok", repo(), remote().string(), "push", {"main"}));
    upsert(mirror("bad", repo(), (base_ / "nowhere.git").string(), "fetch"));
    Json never = mirror("never", "/elsewhere", remote().string(), "push");
    never["enabled"] = false;
    upsert(never);
    run_all();
    // The failing mirror runs after the good one, so it is the repository's latest run.
    r = invoke("sync_mirror_dashboard");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    const Json& totals = r.value["totals"];
    EXPECT_EQ(totals["repo_count"], 2);
    EXPECT_EQ(totals["target_count"], 3);
    EXPECT_EQ(totals["enabled_target_count"], 2);
    EXPECT_EQ(totals["stale_target_count"], 2) << "the failed and the never-run mirror";
    EXPECT_EQ(totals["global_success_rate_pct"], 50);
    const Json& shop = r.value["repos"][0];
    EXPECT_EQ(shop["repo_path"], repo());
    EXPECT_EQ(shop["target_count"], 2);
    EXPECT_EQ(shop["last_ok"], false);
    EXPECT_EQ(shop["success_rate_pct"], 50);
    EXPECT_EQ(shop["targets"][0]["mirror"]["id"], "bad");
    EXPECT_EQ(shop["targets"][1]["mirror"]["id"], "ok");
    EXPECT_EQ(shop["targets"][1]["stale"], false);
    EXPECT_EQ(shop["targets"][1]["mirror"]["stats"]["run_count"], 1);
    const Json& elsewhere = r.value["repos"][1];
    EXPECT_EQ(elsewhere["repo_path"], "/elsewhere");
    EXPECT_EQ(elsewhere["last_run_ms"], nullptr);
    EXPECT_EQ(elsewhere["enabled_count"], 0);
    EXPECT_EQ(elsewhere["targets"][0]["stale"], true);

    // Removing saves even for an unknown id; the answer is the whole jobs file.
    r = invoke("sync_mirror_remove", Json{{"id", "bad"}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"jobs", "mirrors", "templates", "bulk_clone_accounts"}));
    EXPECT_EQ(r.value["mirrors"].size(), 2u);
    EXPECT_EQ(invoke("sync_mirror_remove", Json{{"id", "nothing"}}).value["mirrors"].size(), 2u);
}

TEST_F(MirrorCommands, ManifestRecentIsTheNewestLinesAndTheStateFolderIsShown) {
    EXPECT_EQ(invoke("sync_manifest_recent", Json{{"limit", 5}}).value, Json::array()) << "no manifest yet";
    for (int i = 1; i <= 10; ++i) {
        append_manifest_entry(ManifestEntry{.ts = i, .repo_path = "/r", .destination_id = "d", .key = fmt::format("k{}", i), .ok = true});
        if (i == 9) std::ofstream(manifest_path(), std::ios::app) << "not json\n\n";
    }
    auto r = invoke("sync_manifest_recent", Json{{"limit", 3}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    std::vector<std::string> keys;
    for (const auto& e : r.value) keys.push_back(e["key"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"k8", "k9", "k10"})) << "the newest three, oldest first; the damaged line skipped";
    EXPECT_EQ(invoke("sync_manifest_recent", Json{{"limit", 0}}).value, Json::array());
    EXPECT_EQ(invoke("sync_manifest_recent", Json{{"limit", -1}}).exit_code, 1);

    const fs::path state = env_.program_data_dir() / "sync";
    fs::remove_all(state);
    r = invoke("sync_state_dir_path");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(fs::path(r.value.get<std::string>()), state);
    EXPECT_TRUE(fs::is_directory(state));
}

}  // namespace
}  // namespace qm::sync
