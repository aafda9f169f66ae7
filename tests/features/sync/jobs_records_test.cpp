#include "features/sync/jobs_records.hpp"

#include "core/error/app_error.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::sync;
using qm::test::read_file;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// The bare reason a document fails with, or "ok".
std::string failure_of(const std::string& doc) {
    try {
        (void)qm::records::from_toml_text<SyncJobsFile>(doc);
    } catch (const qm::records::ReadError& e) {
        return e.message();
    }
    return "ok";
}

const std::string kJobHead = "[[sync_jobs]]\nid = \"j\"\nrepo_path = \"/r\"\ndestination_ids = []\n";
const std::string kJob = kJobHead + "engine = \"bundle\"\n";

}  // namespace

TEST(SyncJobsRecords, BadValuesFailTheWholeFileWithTheReadersText) {
    const std::string engines = "`bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, `tarball`";
    const struct {
        std::string doc;
        std::string error;
    } cases[] = {
        // Jobs.
        {"[[sync_jobs]]\nrepo_path = \"/r\"\ndestination_ids = []\nengine = \"bundle\"\n", "missing field `id`"},
        {kJobHead, "missing field `engine`"},
        {"[[sync_jobs]]\nrepo_path = \"/r\"\ndestination_ids = []\n", "missing field `id`"},
        {"[[sync_jobs]]\nid = \"j\"\nrepo_path = \"/r\"\nengine = \"bundle\"\n", "missing field `destination_ids`"},
        {kJobHead + "engine = \"Bundle\"\n", "unknown variant `Bundle`, expected one of " + engines},
        {kJobHead + "engine = \"bare-mirror\"\n", "unknown variant `bare-mirror`, expected one of " + engines},
        {kJobHead + "engine = {}\n", "wanted exactly 1 element, found 0 elements"},
        {kJob + "state = \"stopped\"\n", "unknown variant `stopped`, expected one of `active`, `paused`, `cancelled`"},
        {kJob + "state = {}\n", "expected table with exactly 1 entry, found empty table"},
        {kJob + "state = 1\n", "wanted string or table"},
        {kJob + "triggers = [\"post_commit\", \"pre_push\"]\n",
         "unknown variant `pre_push`, expected one of `post_commit`, `post_push`, `post_merge`, `post_pull`, "
         "`on_branch_switch`"},
        {kJob + "retention = { keep_daily = -1 }\n", "invalid value: integer `-1`, expected u32"},
        {kJob + "retention = { keep_weekly = 4294967296 }\n", "invalid value: integer `4294967296`, expected u32"},
        {kJob + "network = { max_kbps = 1.5 }\n", "invalid type: floating point `1.5`, expected u32"},
        {kJob + "network = { require_ac = \"true\" }\n", "invalid type: string \"true\", expected a boolean"},
        {kJob + "stats = { run_count = -1 }\n", "invalid value: integer `-1`, expected u64"},
        {kJob + "schedule = 3\n", "invalid type: integer `3`, expected struct JobSchedule"},
        {"sync_jobs = { id = \"j\" }\n", "invalid type: map, expected a sequence"},
        {"sync_jobs = [[\"j\", \"/r\", []]]\n", "invalid length 3, expected struct SyncJob with 15 elements"},
        // The second of three jobs fails: the whole file fails.
        {kJob + kJobHead + kJob, "missing field `engine`"},
        // Mirrors, bulk-clone accounts, templates.
        {"[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\nenabled = \"yes\"\n",
         "invalid type: string \"yes\", expected a boolean"},
        {"[[mirrors]]\nid = \"m\"\n", "missing field `repo_path`"},
        {"mirrors = [[\"m\"]]\n", "invalid length 1, expected struct MirrorConfig with 10 elements"},
        {"[[bulk_clone_accounts]]\nid = \"b\"\nforge_kind = \"github\"\naccount = \"me\"\n", "missing field `host`"},
        {"bulk_clone_accounts = [[\"b\", \"github\", \"h\"]]\n",
         "invalid length 3, expected struct BulkCloneAccount with 7 elements"},
        {"[[templates]]\nid = \"t\"\nengine = \"borg\"\n", "missing field `display_name`"},
        {"[[templates]]\nid = \"t\"\ndisplay_name = \"T\"\n", "missing field `engine`"},
        {"[[templates]]\nid = \"t\"\ndisplay_name = \"T\"\nengine = \"zfs\"\n",
         "unknown variant `zfs`, expected one of " + engines},
        {"templates = [[\"t\", \"T\"]]\n", "invalid length 2, expected struct SyncTemplate with 11 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.doc), c.error) << c.doc;
}

TEST(SyncJobsRecords, AbsentKeysTakeTheirDefaults) {
    EXPECT_EQ(qm::records::from_toml_text<SyncJobsFile>(""), SyncJobsFile{});

    // A whole absent nested table is all empty; a present partial one takes that record's defaults.
    auto bare = qm::records::from_toml_text<SyncJobsFile>(kJob + "unknown = { any = 1 }\n").sync_jobs.at(0);
    EXPECT_EQ(bare.state, SyncJobState::active);
    EXPECT_FALSE(bare.resumable);
    EXPECT_TRUE(bare.notify);
    EXPECT_EQ(bare.schedule, (JobSchedule{.cron = "", .preset = ""}));
    EXPECT_EQ(bare.network, (JobNetwork{.max_kbps = 0, .allow_metered = false, .require_ac = false}));
    EXPECT_EQ(bare.selective, JobSelective{.branch_policy = ""});
    EXPECT_EQ(bare.retention, JobRetention{});
    EXPECT_EQ(bare.stats, JobStats{});
    EXPECT_FALSE(bare.display_name);

    auto partial = qm::records::from_toml_text<SyncJobsFile>(
                       kJob + "state = \"paused\"\ntriggers = [\"post_commit\", \"post_merge\"]\n"
                              "schedule = {}\nnetwork = {}\nselective = {}\n"
                              "retention = { keep_yearly = 4294967295 }\nstats = { last_run_ms = -5 }\n")
                       .sync_jobs.at(0);
    EXPECT_EQ(partial.state, SyncJobState::paused);
    EXPECT_EQ(partial.triggers, (std::vector{JobTriggers::post_commit, JobTriggers::post_merge}));
    EXPECT_EQ(partial.schedule.preset, "off");
    EXPECT_TRUE(partial.network.require_ac);
    EXPECT_EQ(partial.selective.branch_policy, "all");
    EXPECT_EQ(partial.retention.keep_yearly, 4294967295u);
    EXPECT_EQ(partial.stats.last_run_ms, -5);

    // A schedule given as an array of one text is its cron.
    EXPECT_EQ(qm::records::from_toml_text<SyncJobsFile>(kJob + "schedule = [\"0 3 * * *\"]\n").sync_jobs.at(0).schedule,
              (JobSchedule{.cron = "0 3 * * *", .preset = "off"}));

    auto others = qm::records::from_toml_text<SyncJobsFile>(
        "[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\n"
        "[[bulk_clone_accounts]]\nid = \"b\"\nforge_kind = \"x\"\nhost = \"h\"\naccount = \"a\"\ntarget_root = \"/t\"\n"
        "[[templates]]\nid = \"t\"\ndisplay_name = \"T\"\nengine = \"tarball\"\n");
    EXPECT_EQ(others.mirrors.at(0), (MirrorConfig{.id = "m", .repo_path = "/r"}));
    EXPECT_EQ(others.mirrors.at(0).direction, "push");
    EXPECT_EQ(others.mirrors.at(0).role, "private");
    EXPECT_TRUE(others.mirrors.at(0).enabled);
    EXPECT_EQ(others.bulk_clone_accounts.at(0),
              (BulkCloneAccount{.id = "b", .forge_kind = "x", .host = "h", .account = "a", .target_root = "/t"}));
    const SyncTemplate& t = others.templates.at(0);
    EXPECT_EQ(t, (SyncTemplate{.id = "t", .display_name = "T", .engine = EngineKind::tarball}));
    EXPECT_EQ(t.schedule.preset, "");
    EXPECT_FALSE(t.network.require_ac);
    EXPECT_EQ(t.selective.branch_policy, "");
    EXPECT_TRUE(t.notify);
    EXPECT_FALSE(t.resumable);
}

// A template puts `notify` tenth, a job puts `state` there: the positional forms differ.
TEST(SyncJobsRecords, PositionalFormsFollowEachRecordsOrder) {
    const std::string nine = "[], {}, [], {}, {}, {}, ";
    auto f = qm::records::from_toml_text<SyncJobsFile>("templates = [[\"t\", \"T\", \"rsync\", " + nine +
                                                       "false]]\nsync_jobs = [[\"j\", \"/r\", [], \"borg\", {}, [], "
                                                       "{}, {}, {}, \"cancelled\"]]\n");
    EXPECT_FALSE(f.templates.at(0).notify);
    EXPECT_EQ(f.sync_jobs.at(0).state, SyncJobState::cancelled);
    EXPECT_EQ(f.sync_jobs.at(0).engine, EngineKind::borg);
}

TEST(SyncJobsRecords, WrittenFileKeepsTheDeclaredOrderAndReadsBack) {
    SyncJobsFile file;
    SyncJob job{.id = "j1", .repo_path = "/r", .destination_ids = {"d1"}, .engine = EngineKind::bare_mirror};
    job.triggers = {JobTriggers::on_branch_switch};
    job.stats.last_ok = false;
    job.stats.last_error = "boom";
    job.display_name = "Nightly";
    file.sync_jobs.push_back(job);
    file.mirrors.push_back(MirrorConfig{.id = "m", .repo_path = "/r", .local_destination_id = "usb"});
    file.templates.push_back(SyncTemplate{.id = "t", .display_name = "T", .engine = EngineKind::restic});
    const std::string text = qm::records::to_toml(file);
    EXPECT_EQ(text,
              "bulk_clone_accounts = []\n"
              "\n"
              "[[sync_jobs]]\n"
              "id = \"j1\"\n"
              "repo_path = \"/r\"\n"
              "destination_ids = [\"d1\"]\n"
              "engine = \"bare_mirror\"\n"
              "triggers = [\"on_branch_switch\"]\n"
              "state = \"active\"\n"
              "resumable = false\n"
              "notify = true\n"
              "display_name = \"Nightly\"\n"
              "\n"
              "[sync_jobs.schedule]\n"
              "cron = \"\"\n"
              "preset = \"\"\n"
              "\n"
              "[sync_jobs.network]\n"
              "max_kbps = 0\n"
              "allow_metered = false\n"
              "require_ac = false\n"
              "\n"
              "[sync_jobs.selective]\n"
              "include_branches = []\n"
              "exclude_branches = []\n"
              "include_globs = []\n"
              "exclude_globs = []\n"
              "branch_policy = \"\"\n"
              "\n"
              "[sync_jobs.retention]\n"
              "keep_daily = 0\n"
              "keep_weekly = 0\n"
              "keep_monthly = 0\n"
              "keep_yearly = 0\n"
              "\n"
              "[sync_jobs.stats]\n"
              "last_ok = false\n"
              "last_error = \"boom\"\n"
              "run_count = 0\n"
              "failure_count = 0\n"
              "bytes_last_run = 0\n"
              "\n"
              "[[mirrors]]\n"
              "id = \"m\"\n"
              "repo_path = \"/r\"\n"
              "remote_url = \"\"\n"
              "local_destination_id = \"usb\"\n"
              "direction = \"push\"\n"
              "include_branches = []\n"
              "exclude_branches = []\n"
              "role = \"private\"\n"
              "enabled = true\n"
              "\n"
              "[mirrors.stats]\n"
              "run_count = 0\n"
              "failure_count = 0\n"
              "bytes_last_run = 0\n"
              "\n"
              "[[templates]]\n"
              "id = \"t\"\n"
              "display_name = \"T\"\n"
              "engine = \"restic\"\n"
              "destination_ids = []\n"
              "triggers = []\n"
              "notify = true\n"
              "resumable = false\n"
              "\n"
              "[templates.schedule]\n"
              "cron = \"\"\n"
              "preset = \"\"\n"
              "\n"
              "[templates.network]\n"
              "max_kbps = 0\n"
              "allow_metered = false\n"
              "require_ac = false\n"
              "\n"
              "[templates.selective]\n"
              "include_branches = []\n"
              "exclude_branches = []\n"
              "include_globs = []\n"
              "exclude_globs = []\n"
              "branch_policy = \"\"\n"
              "\n"
              "[templates.retention]\n"
              "keep_daily = 0\n"
              "keep_weekly = 0\n"
              "keep_monthly = 0\n"
              "keep_yearly = 0\n");
    EXPECT_EQ(qm::records::from_toml_text<SyncJobsFile>(text), file);
}

TEST(SyncJobsStore, MissingFileIsEmptyAndChangesAreSavedWhole) {
    TempEnv env;
    EXPECT_EQ(load_sync_jobs(), SyncJobsFile{});
    change_sync_jobs([](SyncJobsFile& f) { f.mirrors.push_back(MirrorConfig{.id = "m", .repo_path = "/r"}); });
    EXPECT_EQ(sync_jobs_path(), env.program_data_dir() / "sync" / "sync_jobs.toml");
    EXPECT_EQ(load_sync_jobs().mirrors.at(0).id, "m");
    EXPECT_EQ(qm::test::mode_of(sync_jobs_path(), 0777), 0600u);
}

// A damaged file is reported and kept for the user to mend: neither a load nor a save replaces it.
TEST(SyncJobsStore, DamagedFileIsReportedAndNeverWrittenOver) {
    TempEnv env;
    const std::string damaged = "[[sync_jobs]]\nid = \"j\"\n";
    write_file(sync_jobs_path(), damaged);
    auto load = qm::test::app_error_of([] { load_sync_jobs(); });
    EXPECT_EQ(load.kind(), qm::ErrorKind::TomlDe);
    EXPECT_NE(load.text().find("missing field `repo_path`"), std::string::npos) << load.text();
    EXPECT_EQ(qm::test::app_error_of([] { save_sync_jobs({}); }).kind(), qm::ErrorKind::TomlDe);
    EXPECT_EQ(qm::test::app_error_of([] { change_sync_jobs([](SyncJobsFile&) {}); }).kind(), qm::ErrorKind::TomlDe);
    EXPECT_EQ(read_file(sync_jobs_path()), damaged);

    // Something there that cannot be read is an I/O failure, never an empty file to write over.
    fs::remove(sync_jobs_path());
    fs::create_directory(sync_jobs_path());
    EXPECT_EQ(qm::test::app_error_of([] { load_sync_jobs(); }).kind(), qm::ErrorKind::Io);
    EXPECT_EQ(qm::test::app_error_of([] { save_sync_jobs({}); }).kind(), qm::ErrorKind::Io);
}

// A save that stops before its rename leaves the old file whole: one that cannot be encoded, and
// the temporary file a killed save leaves behind, which no load takes for the file.
TEST(SyncJobsStore, AnInterruptedSaveLeavesTheOldFileWhole) {
    TempEnv env;
    change_sync_jobs([](SyncJobsFile& f) { f.mirrors.push_back(MirrorConfig{.id = "old", .repo_path = "/r"}); });
    const std::string before = read_file(sync_jobs_path());
    auto bad = qm::test::app_error_of([] {
        change_sync_jobs([](SyncJobsFile& f) { f.mirrors.at(0).id = std::string("\xff\xfe", 2); });
    });
    EXPECT_EQ(bad.kind(), qm::ErrorKind::TomlSer);
    write_file(sync_jobs_path().parent_path() / ".sync_jobs.toml.tmp-999999-0-1", "[[mirrors]]\nid = \"half");
    EXPECT_EQ(read_file(sync_jobs_path()), before);
    EXPECT_EQ(load_sync_jobs().mirrors.at(0).id, "old");
}
