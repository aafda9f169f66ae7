/*
 * Runs the indexer's commands as a caller would, through a responder that captures each answer,
 * and compares the answers with the indexer's own records and with the cache file on disk. Indexer
 * and worker pool keep their state for the whole process, so the fixture resets both around each
 * test. A refresh has to come first, since the snapshot and the statistics report what it stored.
 */
#include "features/indexer/commands/indexer_commands.hpp"

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "git_repo.hpp"
#include "features/indexer/indexer.hpp"
#include "features/indexer/worker_pool.hpp"
#include "temp_env.hpp"

namespace qm::indexer::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;

using Reply = test::CaptureResponder::Answer;

// May share its name with the namespace: before "::" the compiler looks up only namespaces and
// types, so call::BodyFn still resolves.
Reply call(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    return test::call_body(name, body, std::move(args));
}

class IndexerCommands : public ::testing::Test {
protected:
    void SetUp() override {
        indexer::reset_indexer_for_tests();
        indexer::reset_worker_pool_for_tests();
    }
    // Runs before env_ and dir_ are destroyed, so the reset happens while their folders still
    // exist.
    void TearDown() override {
        indexer::reset_indexer_for_tests();
        indexer::reset_worker_pool_for_tests();
    }
    // Built from the environment instead of asked of the indexer, which makes the later check of
    // cache_path an independent one.
    fs::path cache_file() const { return env_.program_data_dir() / "cache" / "metadata.json"; }

    test::TempEnv env_;
    test::TempDir dir_{"qm-index-cmd"};
};

TEST_F(IndexerCommands, RefreshSnapshotStatsAndClear) {
    test::GitRepo repo(dir_.path() / "app");
    repo.commit_file("a.txt", "a", "first");
    const std::string path = repo.path().string();

    // The inner braces make "repos" a list with one path. A bare string is refused, as the last
    // test shows.
    Reply r = call("repo_indexer_refresh_now", repo_indexer_refresh_now, {{"repos", {path}}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, 1);
    // Nothing was committed in between, so the repository is unchanged and none is refreshed.
    EXPECT_EQ(call("repo_indexer_refresh_now", repo_indexer_refresh_now, {{"repos", {path}}}).value, 0);

    r = call("repo_indexer_snapshot", repo_indexer_snapshot);
    ASSERT_TRUE(r.ok);
    const Json& e = r.value["repos"][path];
    EXPECT_EQ(e["name"], "app");
    EXPECT_EQ(e["branch"], "main");
    EXPECT_EQ(e["last_commit_summary"], "first");
    EXPECT_EQ(e["fingerprint"]["head_secs"].get<std::int64_t>(), indexer::git_fingerprint(path).head_secs);
    // Both answers are the records as their writer puts them: fields in declaration order.
    EXPECT_EQ(r.value, Json::parse(records::to_json(indexer::indexer_metadata_snapshot())));
    // Kept as text because the order of the fields is checked, which a comparison of parsed values
    // would not show.
    const std::string stats = records::to_json(indexer::indexer_stats());
    EXPECT_EQ(stats.find(R"({"schema_version":1,"indexed_repo_count":1,"last_full_pass_ts":)"), 0u) << stats;
    EXPECT_LT(stats.find("\"cache_path\""), stats.find("\"cache_file_bytes\""));
    EXPECT_LT(stats.find("\"fingerprints_in_memory\""), stats.find("\"worker_pool_max\""));
    const Json s = call("repo_indexer_stats", repo_indexer_stats).value;
    EXPECT_EQ(s, Json::parse(stats));
    EXPECT_EQ(s["cache_path"], cache_file().string());
    EXPECT_EQ(s["cache_file_bytes"], fs::file_size(cache_file()));
    EXPECT_EQ(s["fingerprints_in_memory"], 1);
    EXPECT_EQ(s["worker_pool_max"], 8);

    r = call("repo_indexer_cache_clear", repo_indexer_cache_clear);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_FALSE(fs::exists(cache_file()));
    // Clearing deletes the file but keeps the indexed record in memory. The fingerprint is
    // forgotten, so the next refresh takes the unchanged repository as new and answers 1 again.
    EXPECT_EQ(call("repo_indexer_stats", repo_indexer_stats).value["indexed_repo_count"], 1);
    EXPECT_EQ(call("repo_indexer_refresh_now", repo_indexer_refresh_now, {{"repos", {path}}}).value, 1);
}

TEST_F(IndexerCommands, WorkerPoolSetAnswersTheRecordedMaximum) {
    struct Case {
        Json n;
        int recorded;
    };
    // The size is held between 1 and 64: 0 is raised to 1, 1000 is lowered to 64, and 12 stays.
    for (const Case& c : {Case{0, 1}, Case{1000, 64}, Case{12, 12}}) {
        Reply r = call("repo_indexer_worker_pool_set", repo_indexer_worker_pool_set, {{"n", c.n}});
        ASSERT_TRUE(r.ok) << r.value;
        EXPECT_EQ(r.value, c.recorded);
    }
    EXPECT_EQ(call("repo_indexer_stats", repo_indexer_stats).value["worker_pool_max"], 12);
}

TEST_F(IndexerCommands, IllFormedArgumentsFailBeforeAnythingRuns) {
    struct Case {
        const char* name;
        call::BodyFn body;
        Json args;
    };
    // A missing list, a string in place of a list, a negative size, and a missing size.
    const Case cases[] = {
        {"repo_indexer_refresh_now", repo_indexer_refresh_now, Json::object()},
        {"repo_indexer_refresh_now", repo_indexer_refresh_now, {{"repos", "/one/path"}}},
        {"repo_indexer_worker_pool_set", repo_indexer_worker_pool_set, {{"n", -1}}},
        {"repo_indexer_worker_pool_set", repo_indexer_worker_pool_set, Json::object()},
    };
    for (const Case& c : cases) {
        Reply r = call(c.name, c.body, c.args);
        EXPECT_FALSE(r.ok) << c.name << " " << c.args;
    }
    // The pool still has the size it has after a reset, and no cache file was written, so the
    // refused calls changed nothing.
    EXPECT_EQ(indexer::worker_pool_max(), 8u);
    EXPECT_FALSE(fs::exists(cache_file()));
}

}  // namespace
}  // namespace qm::indexer::commands
