// The sync job and report commands as the front end runs them: through the headless driver, each
// run reading the stores afresh.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/resume_crumb_records.hpp"
#include "features/sync/sync_config.hpp"
#include "invoke.hpp"

namespace qm::sync {
namespace {

using Json = nlohmann::ordered_json;
using test::invoke;

class SyncJobCommands : public test::InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        change_sync_jobs([](SyncJobsFile& f) {
            for (const char* id : {"a", "b"}) {
                SyncJob j;
                j.id = id;
                j.repo_path = fmt::format("/home/u/{}", id);
                f.sync_jobs.push_back(j);
            }
            f.sync_jobs[1].state = SyncJobState::cancelled;
        });
    }
};

TEST_F(SyncJobCommands, PauseAndResume) {
    auto r = invoke("sync_pause", Json{{"ids", {"a", "a"}}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.value.dump(), R"({"changed":[{"id":"a","previous":"active","current":"paused"}],"unchanged":["a"]})");
    EXPECT_EQ(load_sync_jobs().sync_jobs[0].state, SyncJobState::paused);

    // An unknown id: the whole call fails and nothing changes.
    r = invoke("sync_resume", Json{{"ids", {"a", "zz"}}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.value, "invalid argument: no sync job 'zz'");
    EXPECT_EQ(load_sync_jobs().sync_jobs[0].state, SyncJobState::paused);

    r = invoke("sync_resume_all");
    EXPECT_EQ(r.value.dump(), R"({"changed":[{"id":"a","previous":"paused","current":"active"}],"unchanged":[]})");
    r = invoke("sync_pause_all");
    EXPECT_EQ(r.value["changed"].size(), 1u);  // the cancelled job is left alone
    EXPECT_EQ(load_sync_jobs().sync_jobs[1].state, SyncJobState::cancelled);

    EXPECT_EQ(invoke("sync_pause", Json::object()).exit_code, 1);  // ids missing
    EXPECT_EQ(invoke("sync_pause", Json{{"ids", "a"}}).exit_code, 1);
}

TEST_F(SyncJobCommands, ListAndCrumbClear) {
    auto r = invoke("sync_jobs_list_with_meta");
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.value.size(), 2u);
    EXPECT_EQ(r.value[0]["job"]["id"], "a");
    EXPECT_EQ(r.value[0]["job"]["display_name"], nullptr);
    EXPECT_EQ(r.value[0]["crumb"], nullptr);
    EXPECT_EQ(r.value[0]["last_manifest"], nullptr);
    EXPECT_EQ(r.value[0]["destinations_resolved"], 0);

    test::write_file(sync_resume_crumb_path("a"), R"([ "a", "snap", 1, 2, 3, 4 ])");
    EXPECT_EQ(invoke("sync_jobs_list_with_meta").value[0]["crumb"]["snapshot_key"], "snap");
    EXPECT_EQ(invoke("sync_resume_crumb_clear", Json{{"jobId", "a"}}).value, true);
    EXPECT_EQ(invoke("sync_resume_crumb_clear", Json{{"jobId", "a"}}).value, false);
    EXPECT_EQ(invoke("sync_resume_crumb_clear", Json::object()).exit_code, 1);
}

TEST_F(SyncJobCommands, DestinationDefaults) {
    auto r = invoke("backup_destination_defaults", Json{{"kind", "r2"}});
    ASSERT_EQ(r.exit_code, 0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "display", "default_endpoint_hint", "default_region",
                                              "access_key_label", "secret_key_label", "docs_url"}));
    EXPECT_EQ(r.value["default_region"], "auto");
    // The refusal goes out as it stands, the kind as sent.
    for (const char* kind : {"S3", ""}) {
        r = invoke("backup_destination_defaults", Json{{"kind", kind}});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.value, fmt::format("unknown destination kind '{}'", kind));
    }
}

TEST_F(SyncJobCommands, HealthAndRestoreBrowse) {
    SyncConfig config;
    config.destinations = {DestinationConfig{.id = "d", .display_name = "Disk", .bucket_or_path = "/b"}};
    save_sync_config(config);
    std::string text;
    for (int i = 0; i < 40; ++i) {
        ManifestEntry e{.ts = 1000 + i, .repo_path = i % 2 ? "/home/u/Shop" : "/home/u/blog", .destination_id = "d",
                        .key = fmt::format("k{}", i), .bytes = 1, .sha256_hex = "aa", .ok = true};
        text += records::to_json(e) + "\n";
    }
    test::write_file(manifest_path(), text);

    auto r = invoke("sync_restore_browse", Json{{"req", {{"repo_filter", " shop "}, {"scan_limit", 10}}}});
    ASSERT_EQ(r.exit_code, 0) << r.value;
    ASSERT_EQ(r.value.size(), 1u);
    EXPECT_EQ(r.value[0]["snapshot_count"], 5);
    EXPECT_EQ(r.value[0]["candidates"][0]["ts"], 1039);
    EXPECT_EQ(r.value[0]["candidates"][0]["destination_kind"], "local");
    EXPECT_EQ(invoke("sync_restore_browse", Json{{"req", Json::array()}}).value.size(), 2u);
    EXPECT_EQ(invoke("sync_restore_browse", Json{{"req", {{"per_repo_limit", -1}}}}).exit_code, 1);
    EXPECT_EQ(invoke("sync_restore_browse", Json::object()).exit_code, 1);

    r = invoke("sync_health_summary");
    ASSERT_EQ(r.exit_code, 0) << r.value;
    EXPECT_EQ(r.value["totals"]["manifest_entry_count"], 40);
    EXPECT_EQ(r.value["totals"]["job_count"], 2);
    EXPECT_EQ(r.value["destinations"][0]["last_attempt_ts"], 1039);
    EXPECT_EQ(r.value["destinations"][0]["stale"], true);
    EXPECT_EQ(r.value["jobs"][0]["display_name"], "a (bundle)");

    // A damaged jobs file is reported, sanitised, and left as it is.
    test::write_file(sync_jobs_path(), "[[sync_jobs]]\nid = 1\n");
    r = invoke("sync_health_summary");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.value.get<std::string>().find("toml parse error"), std::string::npos) << r.value;
    EXPECT_EQ(test::read_file(sync_jobs_path()), "[[sync_jobs]]\nid = 1\n");
}

}  // namespace
}  // namespace qm::sync
