#include "features/sync/jobs_store.hpp"

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

using namespace qm::sync;
using qm::test::app_error_of;
using qm::test::error_of;
using qm::test::read_file;
using qm::test::TempEnv;

namespace {

const std::string kMirrorPasswordRefusal =
    "mirror remote_url must not contain a password or token; remove it from the address and let Git's credential "
    "helper supply it";

SyncJob job(std::string id, SyncJobState state = SyncJobState::active) {
    SyncJob j;
    j.id = std::move(id);
    j.repo_path = "/home/u/app";
    j.state = state;
    return j;
}

MirrorConfig mirror(std::string id, std::string url = "https://example.test/r.git") {
    return MirrorConfig{.id = std::move(id), .repo_path = "/home/u/app", .remote_url = std::move(url)};
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST(SyncJobRuns, RecordedOnTheFirstJobWithTheId) {
    SyncJobsFile file;
    file.sync_jobs = {job("a"), job("a"), job("b")};
    file.sync_jobs[0].stats = {.last_error = "old", .run_count = 4, .failure_count = 2};

    const auto before = now_ms();
    record_sync_job_run(file, "a", false, 10, "disk full");
    const auto& failed = file.sync_jobs[0].stats;
    EXPECT_GE(failed.last_run_ms.value_or(0), before);
    EXPECT_EQ(failed.last_ok, false);
    EXPECT_EQ(failed.last_error, "disk full");
    EXPECT_EQ(failed.run_count, 5u);
    EXPECT_EQ(failed.failure_count, 3u);
    EXPECT_EQ(failed.bytes_last_run, 10u);
    EXPECT_EQ(file.sync_jobs[1].stats, JobStats{});  // the second job with the same id is left alone

    // Success clears the error even when one is passed, and leaves the failures as they were.
    record_sync_job_run(file, "a", true, 99, "ignored");
    EXPECT_EQ(file.sync_jobs[0].stats.last_ok, true);
    EXPECT_EQ(file.sync_jobs[0].stats.last_error, std::nullopt);
    EXPECT_EQ(file.sync_jobs[0].stats.run_count, 6u);
    EXPECT_EQ(file.sync_jobs[0].stats.failure_count, 3u);
    EXPECT_EQ(file.sync_jobs[0].stats.bytes_last_run, 99u);

    // Counts at their largest stay there.
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    file.sync_jobs[2].stats.run_count = kMax;
    file.sync_jobs[2].stats.failure_count = kMax;
    record_sync_job_run(file, "b", false, 0, std::nullopt);
    EXPECT_EQ(file.sync_jobs[2].stats.run_count, kMax);
    EXPECT_EQ(file.sync_jobs[2].stats.failure_count, kMax);
    EXPECT_EQ(file.sync_jobs[2].stats.last_error, std::nullopt);

    const SyncJobsFile kept = file;
    EXPECT_EQ(error_of([&] { record_sync_job_run(file, "x", true, 1, std::nullopt); }),
              "invalid argument: no sync job 'x'");
    EXPECT_EQ(error_of([&] { record_mirror_run(file, "x", true, 1, std::nullopt); }),
              "invalid argument: no mirror 'x'");
    EXPECT_EQ(file, kept);

    file.mirrors = {mirror("m")};
    record_mirror_run(file, "m", false, 3, "refused");
    EXPECT_EQ(file.mirrors[0].stats.failure_count, 1u);
    EXPECT_EQ(file.mirrors[0].stats.last_error, "refused");
}

TEST(SyncMirrorUpsert, ReplacesInPlaceKeepingItsRecordOrAppends) {
    SyncJobsFile file;
    file.mirrors = {mirror("m1"), mirror("m2"), mirror("m3")};
    file.mirrors[1].stats.run_count = 7;

    auto replacement = mirror("m2", "https://example.test/new.git");
    replacement.stats.run_count = 100;
    upsert_mirror_config(file, replacement);
    ASSERT_EQ(file.mirrors.size(), 3u);
    EXPECT_EQ(file.mirrors[1].remote_url, "https://example.test/new.git");
    EXPECT_EQ(file.mirrors[1].stats.run_count, 7u);

    auto fresh = mirror("m4");
    fresh.stats.run_count = 2;
    upsert_mirror_config(file, fresh);
    ASSERT_EQ(file.mirrors.size(), 4u);
    EXPECT_EQ(file.mirrors[3], fresh);

    const struct {
        MirrorConfig mirror;
        std::string error;
    } refused[] = {
        {{.id = " ", .repo_path = "/r", .remote_url = "u"}, "mirror id required"},
        {{.id = "m", .repo_path = "\t", .remote_url = "u"}, "mirror repo_path required"},
        {{.id = "m", .repo_path = "/r", .remote_url = "  "}, "mirror needs either remote_url or local_destination_id"},
        // An address git would read as one of its options.
        {{.id = "m", .repo_path = "/r", .remote_url = " --upload-pack=touch /tmp/x"},
         "mirror remote_url must not start with '-'"},
        // A password or token in the address would stand in sync_jobs.toml and on git's command line.
        {{.id = "m", .repo_path = "/r", .remote_url = "https://ci:tok3n@git.example/x.git"}, kMirrorPasswordRefusal},
        {{.id = "m", .repo_path = "/r", .remote_url = "ssh://git:pw@git.example/x.git"}, kMirrorPasswordRefusal},
    };
    const SyncJobsFile kept = file;
    for (const auto& c : refused) {
        EXPECT_EQ(validate_mirror_config(c.mirror), c.error);
        EXPECT_EQ(error_of([&] { upsert_mirror_config(file, c.mirror); }), "invalid argument: " + c.error);
    }
    EXPECT_EQ(file, kept);
    EXPECT_EQ(validate_mirror_config({.id = "m", .repo_path = "/r", .local_destination_id = "d"}), std::nullopt);
}

TEST(SyncJobState, PauseAndResumeOneAndAll) {
    TempEnv env;
    change_sync_jobs([](SyncJobsFile& f) {
        f.sync_jobs = {job("a"), job("b"), job("c", SyncJobState::cancelled), job("a", SyncJobState::paused)};
    });
    auto states = [] {
        std::vector<SyncJobState> out;
        for (const auto& j : load_sync_jobs().sync_jobs) out.push_back(j.state);
        return out;
    };
    using S = SyncJobState;

    // The same id twice: changed once, then unchanged; only the first job with the id moves.
    auto r = set_sync_jobs_state(S::paused, {"a", "a"});
    EXPECT_EQ(r, (PauseResumeResult{{{"a", S::active, S::paused}}, {"a"}}));
    EXPECT_EQ(states(), (std::vector<S>{S::paused, S::active, S::cancelled, S::paused}));

    // An unknown id fails the whole list: the known id before it is not changed either.
    EXPECT_EQ(error_of([] { set_sync_jobs_state(S::paused, {"b", "nope"}); }),
              "invalid argument: no sync job 'nope'");
    EXPECT_EQ(states()[1], S::active);

    // Nothing to change writes nothing (the file keeps its time).
    const auto written = std::filesystem::last_write_time(sync_jobs_path());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(set_sync_jobs_state(S::paused, {}), PauseResumeResult{});
    EXPECT_EQ(set_sync_jobs_state(S::paused, {"a"}), (PauseResumeResult{{}, {"a"}}));
    EXPECT_EQ(std::filesystem::last_write_time(sync_jobs_path()), written);

    // All: cancelled jobs are never picked; a cancelled job named by id is resumed.
    r = set_all_sync_jobs_state(S::active, S::paused);
    EXPECT_EQ(r, (PauseResumeResult{{{"b", S::active, S::paused}}, {}}));
    EXPECT_EQ(set_all_sync_jobs_state(S::active, S::paused), PauseResumeResult{});
    r = set_all_sync_jobs_state(S::paused, S::active);
    // The fourth job shares the first one's id, so its turn finds the first already active.
    EXPECT_EQ(r, (PauseResumeResult{{{"a", S::paused, S::active}, {"b", S::paused, S::active}}, {"a"}}));
    EXPECT_EQ(states(), (std::vector<S>{S::active, S::active, S::cancelled, S::paused}));
    r = set_sync_jobs_state(S::active, {"c"});
    EXPECT_EQ(r, (PauseResumeResult{{{"c", S::cancelled, S::active}}, {}}));
}

// Changes made at the same time from many threads each land: none is undone by another's save.
TEST(SyncJobState, ConcurrentChangesLoseNothing) {
    TempEnv env;
    constexpr int kJobs = 12;
    change_sync_jobs([](SyncJobsFile& f) {
        for (int i = 0; i < kJobs; ++i) f.sync_jobs.push_back(job(fmt::format("j{}", i)));
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) {
        threads.emplace_back([i] {
            if (i % 2 == 0) {
                set_sync_jobs_state(SyncJobState::paused, {fmt::format("j{}", i)});
            } else {
                change_sync_jobs([i](SyncJobsFile& f) {
                    record_sync_job_run(f, fmt::format("j{}", i), true, static_cast<std::uint64_t>(i), std::nullopt);
                });
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto jobs = load_sync_jobs().sync_jobs;
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(jobs[i].state, SyncJobState::paused) << i;
        } else {
            EXPECT_EQ(jobs[i].stats.run_count, 1u) << i;
            EXPECT_EQ(jobs[i].stats.bytes_last_run, static_cast<std::uint64_t>(i)) << i;
        }
    }
}

TEST(SyncJobLabel, DisplayNameOrFolderAndEngine) {
    const struct {
        std::optional<std::string> display_name;
        std::string repo_path;
        EngineKind engine;
        std::string label;
    } cases[] = {
        {" My app ", "/home/u/app", EngineKind::bundle, " My app "},
        {"   ", "/home/u/app", EngineKind::tarball, "app (tarball)"},
        {std::nullopt, "/home/u/app/", EngineKind::bare_mirror, "app (bare_mirror)"},
        {std::nullopt, "/", EngineKind::bundle, "/ (bundle)"},
        {std::nullopt, "relative", EngineKind::restic, "relative (restic)"},
    };
    for (const auto& c : cases) {
        SyncJob j = job("x");
        j.display_name = c.display_name;
        j.repo_path = c.repo_path;
        j.engine = c.engine;
        EXPECT_EQ(job_display_label(j), c.label) << c.repo_path;
    }
}
