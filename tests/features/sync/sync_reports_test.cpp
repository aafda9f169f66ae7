/*
 * Feeds hand-built manifest lines, destinations and jobs to the health summary, the restore
 * browser and the job list, and compares their reports with exact expected values. Some tests pass
 * config, jobs and entries as arguments; others create a TempEnv, save the stores there and call
 * the forms that read them back. In those the TempEnv has to exist before a store is written or
 * its path asked for. The destination defaults are checked at the end without any store.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/sync/destination_defaults.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/destinations.hpp"
#include "features/sync/job_settings.hpp"
#include "features/sync/manifest_log.hpp"
#include "features/sync/restore_browse.hpp"
#include "features/sync/sync_config.hpp"
#include "features/sync/sync_health.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::sync;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// A fixed present in milliseconds, handed to the summary instead of the clock, so that a stamp can
// lie exactly on a limit or one millisecond past it.
constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

// The key comes from the timestamp, so entries with equal ts share a key. A failed entry ignores
// the bytes argument and leaves size and hash at their defaults.
ManifestEntry entry(std::int64_t ts, std::string repo, std::string dest, bool ok = true,
                    EngineKind engine = EngineKind::bundle, std::uint64_t bytes = 100) {
    ManifestEntry e{.ts = ts, .repo_path = std::move(repo), .destination_id = std::move(dest), .engine = engine};
    e.key = fmt::format("k{}", ts);
    if (ok) {
        e.bytes = bytes;
        e.sha256_hex = "ab";
        e.ok = true;
    } else {
        e.error = "unreachable";
    }
    return e;
}

DestinationConfig dest(std::string id, DestinationKind kind = DestinationKind::local_folder) {
    return DestinationConfig{.id = id, .display_name = "D " + id, .kind = kind, .bucket_or_path = "/b", .enabled = true};
}

SyncJob job(std::string id, std::string repo, SyncJobState state = SyncJobState::active) {
    SyncJob j;
    j.id = std::move(id);
    j.repo_path = std::move(repo);
    j.state = state;
    return j;
}

// A manifest of `runs` bundle lines, run i stored at end - runs + i for repository "/r{i % 3}".
std::string manifest_of_runs(int runs, std::int64_t end) {
    std::string text;
    for (int i = 0; i < runs; ++i) {
        // The last line is stamped end - 1. With 6000 runs it is i = 5999, and 5999 % 3 = 2 puts
        // it in /r2; the previous line of /r2 is i = 5996, at end - 4.
        text += qm::records::to_json(entry(end - runs + i, fmt::format("/r{}", i % 3), "d1"));
        // The newline also closes the last record, so that a later append starts on a line of its
        // own.
        text += '\n';
    }
    return text;
}

}  // namespace

TEST(SyncHealth, CountersRatesLagAndStaleness) {
    SyncConfig config;
    config.destinations = {dest("fresh", DestinationKind::aws_s3), dest("edge"), dest("old"), dest("never")};
    SyncJobsFile jobs;
    // The cancelled job counts in job_count but neither as active nor as paused, which is why 2 +
    // 1 falls short of 4.
    jobs.sync_jobs = {job("ok", "/home/u/app"), job("failed", "/home/u/lib", SyncJobState::paused),
                      job("odd", "/home/u/x", SyncJobState::cancelled), job("new", "/home/u/y")};
    jobs.sync_jobs[0].stats = {.last_run_ms = kNow - 5000, .last_ok = true, .run_count = 3, .failure_count = 1,
                               .bytes_last_run = 42};
    jobs.sync_jobs[1].stats = {.last_run_ms = kNow - 10, .last_ok = false, .last_error = "boom", .run_count = 3,
                               .failure_count = 5};
    jobs.mirrors = {MirrorConfig{.id = "m", .repo_path = "/r"}};

    const std::vector<ManifestEntry> entries = {
        entry(kNow - 30 * kDay - 1, "/r", "fresh", true, EngineKind::bundle, 1000),  // outside the window
        entry(kNow - 30 * kDay, "/r", "fresh", true, EngineKind::bundle, 200),       // on its edge
        entry(kNow - 7 * kDay, "/r", "edge"),
        entry(kNow - 8 * kDay, "/r", "old"),
        entry(kNow - 2, "/r", "fresh", false),
        entry(kNow - 1, "/r", "fresh"),
        entry(kNow, "/r", "old", false),
        entry(kNow + kDay, "/r", "gone"),  // stamped in the future: still counted
    };
    auto s = summarize_sync_health(config, jobs, entries, kNow);

    // The line older than 30 days still counts among the 8 entries and 6 successes, but its 1000
    // bytes stay out of the sum, which is 600. Failed lines add no bytes. The rate is 6 * 100 / 8
    // = 75.
    EXPECT_EQ(s.totals, (SyncHealthTotals{.destination_count = 4, .job_count = 4, .mirror_count = 1,
                                          .active_job_count = 2, .paused_job_count = 1, .manifest_entry_count = 8,
                                          .manifest_ok_count = 6, .manifest_error_count = 2,
                                          .bytes_last_30d = 200 + 100 + 100 + 100 + 100, .success_rate_pct = 75}));

    ASSERT_EQ(s.jobs.size(), 4u);
    EXPECT_EQ(s.jobs[0].display_name, "app (bundle)");
    // (3 - 1) * 100 / 3 is 66.67, cut to 66 and not rounded up.
    EXPECT_EQ(s.jobs[0].success_rate_pct, 66u);
    EXPECT_EQ(s.jobs[0].lag_ms, 5000);
    EXPECT_EQ(s.jobs[0].bytes_last_run, 42u);
    EXPECT_EQ(s.jobs[1].success_rate_pct, 0u);  // more failures than runs
    EXPECT_EQ(s.jobs[1].lag_ms, std::nullopt);  // the last run failed
    EXPECT_TRUE(s.jobs[1].paused);
    EXPECT_EQ(s.jobs[1].last_error, "boom");
    EXPECT_FALSE(s.jobs[2].paused);
    EXPECT_EQ(s.jobs[3].last_run_ms, std::nullopt);
    EXPECT_EQ(s.jobs[3].success_rate_pct, 0u);

    // The newest lines tell how a destination stands; exactly seven days is not yet stale.
    const std::vector<DestinationHealthRow> rows = {
        {"fresh", "D fresh", "s3", kNow - 1, kNow - 1, false},
        {"edge", "D edge", "local", kNow - 7 * kDay, kNow - 7 * kDay, false},
        {"old", "D old", "local", kNow - 8 * kDay, kNow, true},
        {"never", "D never", "local", std::nullopt, std::nullopt, true},
    };
    // Staleness is measured from the last success, not the last attempt: old was tried at kNow,
    // yet its last success lies eight days back. A destination without a success is stale too. The
    // id gone is in the manifest but not in the config, so it gets no row.
    EXPECT_EQ(s.destinations, rows);
    // One millisecond later the last success of edge is 7 days and 1 ms old, which crosses the
    // limit.
    EXPECT_TRUE(summarize_sync_health(config, jobs, entries, kNow + 1).destinations[1].stale);

    // Written with the keys in order and absent values as null.
    auto json = nlohmann::ordered_json::parse(qm::records::to_json(s));
    EXPECT_EQ(json["jobs"][1]["lag_ms"], nullptr);
    EXPECT_EQ(json["jobs"][1]["state"], "paused");
    // ordered_json keeps the keys as they were written, where plain json would sort them, so the
    // dump can pin both key order and null fields.
    EXPECT_EQ(json["destinations"][3].dump(),
              R"({"destination_id":"never","display_name":"D never","kind":"local","last_ok_ts":null,)"
              R"("last_attempt_ts":null,"stale":true})");
}

// Missing stores count as empty ones, and asking for the report must not create the manifest.
TEST(SyncHealth, NoStoresGiveZeros) {
    TempEnv env;
    auto s = sync_health_summary();
    EXPECT_EQ(s, SyncHealthSummary{});
    EXPECT_FALSE(fs::exists(manifest_path()));
}

TEST(RestoreBrowse, GroupsLimitsFilterAndRemovedDestinations) {
    SyncConfig config;
    config.destinations = {dest("d1", DestinationKind::web_dav)};
    // The failed line at 40 and the restic line at 50 are the newest of their repositories, so
    // letting either in would change the counts and the group order. The lines are out of time
    // order to make the sorting visible.
    const std::vector<ManifestEntry> entries = {
        entry(10, "/home/u/my-app", "d1"),
        entry(30, "/home/u/my-app", "d1", true, EngineKind::tarball),
        entry(20, "/home/u/my-app", "gone", true, EngineKind::bare_mirror),
        entry(40, "/home/u/my-app", "d1", false),                        // failed upload
        entry(50, "/home/u/App2", "d1", true, EngineKind::restic),       // self-driving engine
        entry(25, "/home/u/App2", "d1"),
        entry(30, "/home/u/App2/", "d1"),                               // a separate group
        entry(5, "/home/u/other", "d1"),
    };

    auto groups = browse_restore_candidates(config, entries, {});
    // App2/ and my-app both have 30 as their newest time and fall back to path order, where A
    // sorts before m; App2 follows with 25 and other with 5. Paths are compared as written, so a
    // trailing slash makes a separate group.
    std::vector<std::pair<std::string, std::uint32_t>> shape;
    for (const auto& g : groups) shape.emplace_back(g.repo_path, g.snapshot_count);
    // Equal newest times keep ascending repo_path order.
    EXPECT_EQ(shape, (std::vector<std::pair<std::string, std::uint32_t>>{
                         {"/home/u/App2/", 1}, {"/home/u/my-app", 3}, {"/home/u/App2", 1}, {"/home/u/other", 1}}));
    // A reference into groups: the checks through it must come before groups is assigned again
    // below.
    const auto& app = groups[1].candidates;
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ((std::vector<std::int64_t>{app[0].ts, app[1].ts, app[2].ts}), (std::vector<std::int64_t>{30, 20, 10}));
    EXPECT_EQ(app[0].destination_kind, "webdav");
    EXPECT_EQ(app[0].destination_display, "D d1");
    EXPECT_TRUE(app[0].destination_reachable);
    EXPECT_EQ(app[1].destination_kind, "?");
    EXPECT_EQ(app[1].destination_display, "(removed)");
    EXPECT_FALSE(app[1].destination_reachable);

    // The filter is trimmed and ignores case, so it matches my-app and both App2 paths but not
    // other. A per-repository limit of 0 acts as 1 and shortens only the candidate list;
    // snapshot_count still tells all 3.
    groups = browse_restore_candidates(config, entries, {.repo_filter = "  APP ", .per_repo_limit = 0});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1].repo_path, "/home/u/my-app");
    EXPECT_EQ(groups[1].snapshot_count, 3u);
    EXPECT_EQ(groups[1].candidates.size(), 1u);
    EXPECT_EQ(browse_restore_candidates(config, entries, {.repo_filter = "   "}).size(), 4u);

    // Limits out of range are clamped, not refused: 0 becomes 1, and larger values drop to 500 per
    // repository and 50,000 scanned lines. The first row holds the defaults.
    const struct {
        RestoreBrowseRequest request;
        std::size_t scan;
        std::size_t per_repo;
    } limits[] = {
        {{}, 2000, 25},
        {{.per_repo_limit = 0, .scan_limit = 0}, 1, 1},
        {{.per_repo_limit = 501, .scan_limit = 10'000'000}, 50'000, 500},
        {{.per_repo_limit = 500, .scan_limit = 50'000}, 50'000, 500},
    };
    for (const auto& l : limits) {
        EXPECT_EQ(restore_scan_limit(l.request), l.scan);
        EXPECT_EQ(restore_per_repo_limit(l.request), l.per_repo);
    }

    // The request reads missing and null fields alike and refuses what no limit can be.
    EXPECT_EQ(qm::records::from_json<RestoreBrowseRequest>(R"({"repo_filter":null,"scan_limit":4294967296})"),
              (RestoreBrowseRequest{.scan_limit = 4294967296ull}));
    EXPECT_EQ(qm::records::from_json<RestoreBrowseRequest>(R"(["x", 3])"),
              (RestoreBrowseRequest{.repo_filter = "x", .per_repo_limit = 3}));
    // 4294967296 is 2^32, one more than a 32-bit limit can hold, so per_repo_limit refuses it
    // while scan_limit accepted it above. Reading itself does not clamp.
    for (const char* bad : {R"({"per_repo_limit":4294967296})", R"({"scan_limit":-1})", R"({"scan_limit":1.5})",
                            R"({"scan_limit":1,"scan_limit":2})"}) {
        EXPECT_THROW(qm::records::from_json<RestoreBrowseRequest>(bad), qm::records::ReadError) << bad;
    }
}

// After 6,000 runs the reports read the newest lines of the manifest, not its oldest.
TEST(SyncManifest, AfterSixThousandRunsTheReportsShowTheNewest) {
    TempEnv env;
    // Stamped up to now, so that the health figures judge them as fresh.
    const std::int64_t end = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    write_file(manifest_path(), manifest_of_runs(6000, end));
    SyncConfig config;
    config.destinations = {dest("d1")};
    // restore_browse and sync_health_summary take no config, so d1 must be saved for them to find
    // it.
    save_sync_config(config);

    // The newest three lines come back oldest first: end - 3, end - 2, end - 1.
    auto recent = read_manifest_entries(3);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent.back().ts, end - 1);
    EXPECT_EQ(recent.front().ts, end - 3);

    // A destination's recent backups are its newest lines, newest first.
    auto on_d1 = recent_destination_entries("d1", 2);
    ASSERT_EQ(on_d1.size(), 2u);
    EXPECT_EQ(on_d1[0].ts, end - 1);
    EXPECT_EQ(on_d1[1].ts, end - 2);

    // The scan limit counts lines of all repositories before they are grouped, so 30 lines give 10
    // to each of the three. per_repo_limit then shortens the candidates but not snapshot_count.
    auto groups = restore_browse({.per_repo_limit = 2, .scan_limit = 30});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].candidates.at(0).ts, end - 1);
    EXPECT_EQ(groups[0].snapshot_count, 10u);  // 30 newest lines over three repositories
    EXPECT_EQ(groups[0].candidates.at(1).ts, end - 4);

    auto health = sync_health_summary();
    // The summary reads at most 5000 lines, so the 1000 oldest runs are missing from its totals.
    EXPECT_EQ(health.totals.manifest_entry_count, 5000u);
    EXPECT_EQ(health.destinations.at(0).last_attempt_ts, end - 1);
    EXPECT_FALSE(health.destinations.at(0).stale);

    SyncJobsFile jobs;
    jobs.sync_jobs = {job("j", "/r2"), job("none", "/nowhere")};
    auto rows = sync_jobs_with_meta(jobs, config, read_manifest_entries(kJobListManifestScan));
    ASSERT_TRUE(rows[0].last_manifest);
    EXPECT_EQ(rows[0].last_manifest->ts, end - 1);  // run 5999, the newest of /r2
    EXPECT_FALSE(rows[1].last_manifest);

    // A line appended after them is the newest.
    append_manifest_entry(new_manifest_entry("/r0", EngineKind::tarball,
                                              StoredObject{"d1", "k/new.tar", "cd", 7, end + 5}));
    EXPECT_EQ(read_manifest_entries(1).at(0).key, "k/new.tar");
}

TEST(SyncManifest, NewEntriesFromReceiptsAndFailures) {
    auto stored = new_manifest_entry("/r", EngineKind::bundle, StoredObject{"d", "repo/x.bundle", "ff", 12, 99});
    EXPECT_EQ(stored, (ManifestEntry{.ts = 99, .repo_path = "/r", .destination_id = "d", .engine = EngineKind::bundle,
                                     .key = "repo/x.bundle", .bytes = 12, .sha256_hex = "ff", .ok = true}));
    // An error text makes the entry a failure even though a receipt is given.
    EXPECT_FALSE(new_manifest_entry("/r", EngineKind::bundle, StoredObject{}, "late").ok);

    auto failed = new_failed_manifest_entry("/r", "d", EngineKind::restic, "(self-driving engine)", "no repo");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.bytes, 0u);
    EXPECT_EQ(failed.sha256_hex, "");
    EXPECT_EQ(failed.error, "no repo");
    // No receipt supplies a time here, so only a lower bound is checked: 1,800,000,000,000 -
    // 86,400,000,000 = 1,713,600,000,000. A time in seconds would fall below it.
    EXPECT_GT(failed.ts, kNow - 1000 * kDay);
    EXPECT_EQ(parse_manifest_entry(qm::records::to_json(failed)), failed);
}

TEST(SyncJobSettings, ListWithCrumbsManifestAndDestinations) {
    TempEnv env;
    EXPECT_TRUE(list_sync_jobs_with_meta().empty());

    SyncConfig config;
    config.destinations = {dest("a"), dest("b"), dest("c")};
    config.groups = {DestinationGroup{.id = "g", .display_name = "G", .destination_ids = {"a", "b", "c"}}};
    save_sync_config(config);
    change_sync_jobs([](SyncJobsFile& f) {
        f.sync_jobs = {job("a/b:c", "/r1"), job("plain", "/r2")};
        // The group g expands to a, b and c, the unknown id is left out, and a counts once
        // although it is named again, so destinations_resolved is 3.
        f.sync_jobs[0].destination_ids = {"g", "missing", "a"};
    });
    write_file(manifest_path(), qm::records::to_json(entry(1, "/r1", "a")) + "\n" +
                                    qm::records::to_json(entry(2, "/r1", "b")) + "\n");
    const fs::path resume = env.program_data_dir() / "sync" / "resume";
    // The crumb's file name is the job id with slash and colon turned into underscores. The
    // unknown field extra does not stop it from being read.
    write_file(resume / "a_b_c.json",
               R"({"job_id":"a/b:c","snapshot_key":"s","chunk_index":2,"total_chunks":9,"bytes_uploaded":5,)"
               R"("updated_ms":7,"extra":true})");
    write_file(resume / "plain.json", R"({"job_id":"plain"})");

    auto rows = list_sync_jobs_with_meta();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].destinations_resolved, 3u);
    ASSERT_TRUE(rows[0].crumb);
    EXPECT_EQ(rows[0].crumb->chunk_index, 2u);
    ASSERT_TRUE(rows[0].last_manifest);
    EXPECT_EQ(rows[0].last_manifest->ts, 2);  // the latest line of the repository
    EXPECT_FALSE(rows[1].crumb);              // a crumb missing fields counts as none
    EXPECT_FALSE(rows[1].last_manifest);
    auto json = nlohmann::ordered_json::parse(qm::records::to_json(rows));
    EXPECT_EQ(json[1]["crumb"], nullptr);
    EXPECT_EQ(json[0]["job"]["id"], "a/b:c");

    // True means a crumb was removed, false that there was none; clearing twice is no error.
    EXPECT_TRUE(clear_resume_crumb("a/b:c"));
    EXPECT_FALSE(clear_resume_crumb("a/b:c"));
    EXPECT_FALSE(fs::exists(resume / "a_b_c.json"));
    // A directory under the crumb's name makes the removal fail, which has to surface as an Io
    // error and not as the false of a missing crumb.
    fs::create_directory(resume / "dir.json");
    EXPECT_EQ(qm::test::app_error_of([] { clear_resume_crumb("dir"); }).kind(), qm::ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(resume / "dir.json"));
}

TEST(DestinationDefaults, OneRowPerKind) {
    const struct {
        std::string kind;
        std::string display;
        std::string hint;
        std::string region;
        std::string access;
        std::string secret;
    } rows[] = {
        {"local", "Local folder", "C:/backup/quillmoor or /home/me/backup", "", "", ""},
        {"smb", "SMB / CIFS share", R"(\\\\server\\share or /mnt/share)", "", "SMB Username", "SMB Password"},
        {"sshfs", "SSHFS", "", "", "User", "Secret"},
        {"s3", "Amazon S3", "{bucket}.s3.{region}.amazonaws.com", "us-east-1", "Access Key ID", "Secret Access Key"},
        {"b2", "Backblaze B2", "{bucket}.s3.{region}.backblazeb2.com", "us-west-002", "Key ID (application key)",
         "Application Key"},
        {"r2", "Cloudflare R2", "{account_id}.r2.cloudflarestorage.com", "auto", "R2 Access Key ID",
         "R2 Secret Access Key"},
        {"wasabi", "Wasabi", "{bucket}.s3.{region}.wasabisys.com", "us-east-1", "Access Key", "Secret Key"},
        {"storj", "Storj DCS", "", "", "User", "Secret"},
    };
    for (const auto& r : rows) {
        auto d = destination_defaults(r.kind);
        ASSERT_TRUE(d) << r.kind;
        // docs_url is copied from the result, so this comparison leaves it out; the next line
        // checks just its scheme.
        EXPECT_EQ(*d, (DestinationDefaults{r.kind, r.display, r.hint, r.region, r.access, r.secret, d->docs_url}));
        EXPECT_TRUE(d->docs_url.starts_with("https://")) << r.kind;
    }
    // Pins the doubled backslashes kept in the text: 4 + 6 + 2 + 5 characters for the server part,
    // 4 for the word between and 10 for /mnt/share make 31.
    EXPECT_EQ(destination_defaults("smb")->default_endpoint_hint.size(), 31u);
    for (auto kind : all_destination_kinds()) EXPECT_TRUE(destination_defaults(kind_wire_name(kind))) << kind_wire_name(kind);
    // The lookup is exact: it neither folds case nor trims, and aws_s3 does not stand in for the
    // wire name s3.
    for (const char* unknown : {"S3", "", "aws_s3", "local "}) EXPECT_FALSE(destination_defaults(unknown)) << unknown;
}
