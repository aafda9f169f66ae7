// Sync runs, job runs with their notice, the test notice and restores as the front end runs them:
// through the headless driver, which prints events and notices on its standard error.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "features/sync/jobs_records.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/sync_config.hpp"
#include "invoke.hpp"

namespace qm::sync {
namespace {

using Json = nlohmann::ordered_json;
using test::invoke;

class SyncRunCommands : public test::InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        repo_ = std::make_unique<test::GitRepo>(base_ / "shop");
        repo_->commit_file("README", "hi\n", "first");
        SyncConfig config;
        DestinationConfig d{.id = "d1", .display_name = "Disk", .bucket_or_path = (base_ / "disk").string(), .enabled = true};
        config.destinations = {d};
        config.repo_bindings = {RepoBinding{.repo_path = repo(), .destination_ids = {"d1"}, .engine = EngineKind::tarball,
                                            .enabled = true}};
        save_sync_config(config);
        change_sync_jobs([&](SyncJobsFile& f) {
            SyncJob job;
            job.id = "nightly";
            job.repo_path = repo();
            job.destination_ids = {"d1"};
            f.sync_jobs.push_back(job);
        });
    }
    std::string repo() const { return repo_->path().string(); }
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(SyncRunCommands, RunNowAndBroadcast) {
    // The array form with only the path takes ids and engine from the binding.
    auto r = invoke("sync_run_now", Json{{"req", Json::array({repo(), nullptr, nullptr})}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value["engine"], "tarball");
    EXPECT_EQ(r.value["ok_count"], 1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.value["outcomes"][0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"destination_id", "destination_kind", "destination_display", "ok", "bytes",
                                              "key", "sha256_hex", "when", "error"}));
    EXPECT_EQ(read_manifest_entries(10).size(), 1u);

    const std::pair<Json, std::string> refusals[] = {
        {Json{{"req", {{"repo_path", "/x"}}}},
         "invalid argument: no enabled sync binding for this repository: configure it under Settings > Sync (/x)"},
        {Json{{"req", {{"repo_path", repo()}, {"engine", "zip"}}}}, ""},
    };
    for (const auto& [args, text] : refusals) {
        r = invoke("sync_run_now", args);
        EXPECT_EQ(r.exit_code, 1) << args;
        if (!text.empty()) {
            EXPECT_EQ(r.value, text);
        }
    }

    // A broadcast needs no binding and runs the bundle engine unless told otherwise.
    r = invoke("backup_broadcast_run", Json{{"req", {{"repo_path", repo()}, {"destination_ids", {"d1"}}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value["engine"], "bundle");
    EXPECT_TRUE(r.value["outcomes"][0]["key"].get<std::string>().starts_with("shop/bundle/"));
    r = invoke("backup_broadcast_run", Json{{"req", {{"repo_path", repo()}, {"destination_ids", Json::array()}}}});
    EXPECT_EQ(r.value, "invalid argument: broadcast needs at least one destination id");
    r = invoke("backup_broadcast_run",
               Json{{"req", {{"repo_path", repo()}, {"destination_ids", {"d1"}}, {"dry_run", true}}}});
    EXPECT_EQ(r.value["outcomes"][0]["key"], "(dry-run, no upload)");
    EXPECT_EQ(read_manifest_entries(10).size(), 2u);
}

TEST_F(SyncRunCommands, JobRunNoticesAndProgress) {
    auto run = test::run_invoke({"sync_run_with_notify", Json{{"req", {{"job_id", "nightly"}}}}.dump()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto report = Json::parse(run.out);
    const auto bytes = report["outcomes"][0]["bytes"].get<std::uint64_t>();
    EXPECT_NE(run.err.find(fmt::format(R"x({{"notification":{{"body":"{} bytes uploaded","title":"Sync ok: shop (bundle)"}}}})x",
                                       bytes)),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(R"("event":"sync::progress")"), std::string::npos) << run.err;
    EXPECT_EQ(load_sync_jobs().sync_jobs[0].stats.run_count, 1u);

    auto r = invoke("sync_run_with_notify", Json{{"req", Json::array({"zz"})}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.value, "invalid argument: no sync job 'zz'");
    EXPECT_EQ(invoke("sync_run_with_notify", Json{{"req", Json::object()}}).exit_code, 1);

    run = test::run_invoke({"sync_notify_test", "{}"});
    EXPECT_EQ(test::chomp(run.out), "true");
    EXPECT_NE(run.err.find("Notifications are wired. You will hear from us when a sync job runs."), std::string::npos);
}

TEST_F(SyncRunCommands, RestoreAnswersAndItsUnchangedTexts) {
    auto r = invoke("backup_broadcast_run", Json{{"req", {{"repo_path", repo()}, {"destination_ids", {"d1"}}}}});
    const std::string key = r.value["outcomes"][0]["key"];
    const auto target = base_ / "restored";
    r = invoke("sync_restore", Json{{"req", Json::array({"d1", key, target.string(), true})}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"bytes_written", "target_path", "cloned_path", "sha256_hex"}));
    EXPECT_EQ(r.value["sha256_hex"], read_manifest_entries(1)[0].sha256_hex);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(r.value["cloned_path"].get<std::string>()) / "README"));

    // Both go out as they stand: no prefix, nothing sanitised away.
    r = invoke("sync_restore", Json{{"req", {{"destination_id", "zz"}, {"key", "k"}, {"target_dir", target.string()}}}});
    EXPECT_EQ(r.value, "no destination 'zz'");
    test::write_file(base_ / "disk" / "shop" / "bundle" / "bad.bundle", "junk");
    r = invoke("sync_restore", Json{{"req", Json::array({"d1", "shop/bundle/bad.bundle", target.string(), true})}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.value.get<std::string>().starts_with("git clone from bundle failed: ")) << r.value;
    EXPECT_NE(r.value.get<std::string>().find(target.string()), std::string::npos) << "git's text, path included";
}

}  // namespace
}  // namespace qm::sync
