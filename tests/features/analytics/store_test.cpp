/*
 * Drives the analytics store through its own calls and then reads the tables back with plain SQL,
 * so the tests check the stored rows as well as the return values. Writes go through
 * with_analytics_store, which hands the lambda an open Database, while seed puts a whole small
 * repository in place and counts_of sums it up as one line of text. The prune tests seed
 * repositories under paths whose folders do or do not exist, prune, and compare those counts. Each
 * store test begins with its own StoreEnv, and the last test works on plain values without a
 * database.
 */
#include "features/analytics/store.hpp"

#include <cerrno>

#include "analytics_fixture.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "log_capture.hpp"

namespace fs = std::filesystem;
using namespace qm::analytics;
using qm::sqlite::Database;
using qm::test::StoreEnv;

namespace {

// Builds a commit whose totals agree with its file list: files {"x", 3, 1} and {"y", 1, 1} give
// additions 4, deletions 2 and files_changed 2. The author is the same for every row, so tests
// tell commits apart by oid and ts.
CommitRow row(const std::string& oid, std::int64_t ts, std::vector<FileChangeRow> files = {}) {
    CommitRow r;
    r.oid = oid;
    r.author_name = "Ann";
    r.author_email = "ann@example.com";
    r.message = "msg " + oid;
    r.ts = ts;
    r.parent_count = 1;
    for (const auto& f : files) {
        r.additions += f.additions;
        r.deletions += f.deletions;
    }
    // The size has to be read before the move on the next line, which may leave files empty.
    r.files_changed = static_cast<std::int64_t>(files.size());
    r.files = std::move(files);
    return r;
}

// A repository's rows in each of the four tables.
std::string counts_of(StoreEnv& s, const std::string& repo) {
    return s.sql(fmt::format(
        "SELECT (SELECT COUNT(*) FROM repos WHERE path='{0}'), (SELECT COUNT(*) FROM commits WHERE repo_path='{0}'),"
        " (SELECT COUNT(*) FROM file_changes WHERE repo_path='{0}'), (SELECT COUNT(*) FROM tags WHERE repo_path='{0}')",
        repo));
}

// Leaves one repos row, the given number of commits with one file change each, and one tag, which
// counts_of shows as "1|2|2|1" for the default. The oids are the loop index padded to 40 digits,
// so they repeat across repositories and only repo_path separates them. At least one commit is
// needed, because rows.back() is read afterwards.
void seed(const std::string& repo, int commits = 2) {
    std::vector<CommitRow> rows;
    for (int i = 0; i < commits; ++i) rows.push_back(row(fmt::format("{:040}", i), 100 + i, {{"f.txt", 1, 0}}));
    with_analytics_store([&](Database& db) { store_insert_commits(db, repo, rows); });
    store_mark_indexed(repo, rows.back().oid, {{"v1", rows.back().oid, 101}});
}

}  // namespace

TEST(AnalyticsStore, OpensOnceWithItsSchemaAndKeepsRowsAcrossOpens) {
    StoreEnv s;
    seed("/r");
    // The journal mode is stored in the database file itself, so it holds for every later
    // connection too.
    EXPECT_EQ(s.sql("PRAGMA journal_mode"), "wal\n");
    // Makes the next store call open the database again. The second seed therefore runs the schema
    // setup on a file that already has it, and must neither add a second meta row nor lose what
    // "/r" holds.
    qm::analytics::forget_analytics_store();
    seed("/other");
    EXPECT_EQ(s.sql("SELECT key, value FROM meta"), "schema_version|1\n");
    EXPECT_EQ(counts_of(s, "/r"), "1|2|2|1\n");
    // The name pattern leaves out the indexes SQLite makes by itself for keys, whose names begin
    // with sqlite_autoindex.
    EXPECT_EQ(s.sql("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"),
              "idx_commits_author\nidx_commits_repo_ts\nidx_files_repo_path\nidx_files_repo_ts\nidx_tags_repo_ts\n");
    EXPECT_FALSE(analytics_store_in_memory());
}

TEST(AnalyticsStore, WritersKeepTheFirstRowAndRollBackWhole) {
    StoreEnv s;
    const std::string a(40, 'a');
    with_analytics_store([&](Database& db) {
        EXPECT_EQ(store_insert_commits(db, "/r", {}), 0u);
        EXPECT_EQ(store_insert_commits(db, "/r", {row(a, 10, {{"x", 3, 1}})}), 1u);
        // Same oid as the stored commit, but with another time, other line counts and a second
        // file, so that a partial overwrite would show in either table.
        auto changed = row(a, 99, {{"x", 7, 7}, {"y", 1, 1}});
        EXPECT_EQ(store_insert_commits(db, "/r", {changed}), 1u);  // counted, not written
        store_replace_tags(db, "/r", {{"v1", a, 10}, {"v2", a, 10}});
        // Two tags of one name break the insert after the old set has been removed. That v1 and v2
        // are still there below shows that removal and insert are undone together.
        EXPECT_EQ(qm::test::app_error_of([&] { store_replace_tags(db, "/r", {{"v3", a, 1}, {"v3", a, 2}}); }).kind(),
                  qm::ErrorKind::Sqlite);
    });
    EXPECT_EQ(s.sql("SELECT ts, additions, files_changed FROM commits"), "10|3|1\n");
    // No row for "y": a commit that is already stored brings in none of its file changes either.
    EXPECT_EQ(s.sql("SELECT file_path, additions FROM file_changes"), "x|3\n");
    EXPECT_EQ(s.sql("SELECT name FROM tags ORDER BY name"), "v1\nv2\n");

    // Dropping goes with the writing: a failing insert keeps the dropped commit.
    with_analytics_store([&](Database& db) {
        // Refuses commits whose oid begins with b, which gives a failure in the middle of a write
        // on demand. The trigger stays in the database, so the later insert uses an oid of c's.
        db.exec("CREATE TRIGGER no_b BEFORE INSERT ON commits WHEN new.oid LIKE 'b%' BEGIN SELECT RAISE(ABORT, 'no'); END");
        // The last argument lists the oids to drop in the same call as the insert.
        EXPECT_EQ(qm::test::app_error_of([&] { store_insert_commits(db, "/r", {row(std::string(40, 'b'), 1)}, {a}); }).text(),
                  "sqlite error: no");
    });
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM commits WHERE oid LIKE 'a%'"), "1\n");
    with_analytics_store([&](Database& db) { store_insert_commits(db, "/r", {row(std::string(40, 'c'), 1)}, {a}); });
    EXPECT_EQ(s.sql("SELECT oid FROM commits"), std::string(40, 'c') + "\n");
    // The new commit has no files, so a count of 0 means the dropped commit took its file change
    // "x" with it.
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM file_changes"), "0\n");

    // An empty set is a valid replacement: it clears the repository's tags and does not mean
    // "leave as they are".
    with_analytics_store([&](Database& db) { EXPECT_EQ(store_replace_tags(db, "/r", {}), 0u); });
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM tags"), "0\n");
}

TEST(AnalyticsStore, TheSameTagsAgainAreNotWrittenAgain) {
    StoreEnv s;
    const std::string a(40, 'a'), b(40, 'b');
    // Rows in the order written: a replacement writes the repository's rows after the others.
    const auto written_order = [&] { return s.sql("SELECT name FROM tags ORDER BY rowid"); };
    with_analytics_store([&](Database& db) {
        store_replace_tags(db, "/r", {{"v2", b, 20}, {"v1", a, 10}});
        store_replace_tags(db, "/other", {{"o1", a, 10}});
    });
    // The baseline: "/r" was written first, so its rows come before o1. Rows deleted and inserted
    // again would get higher rowids than o1 and move behind it, which is how a rewrite becomes
    // visible.
    ASSERT_EQ(written_order(), "v2\nv1\no1\n");
    // The same set in another order: nothing written.
    with_analytics_store([&](Database& db) { EXPECT_EQ(store_replace_tags(db, "/r", {{"v1", a, 10}, {"v2", b, 20}}), 2u); });
    EXPECT_EQ(written_order(), "v2\nv1\no1\n");
    // A tag that moved, one more, one fewer: each replaces the set.
    const std::vector<std::vector<TagRow>> changes = {
        {{"v1", a, 10}, {"v2", a, 10}}, {{"v1", a, 10}, {"v2", a, 10}, {"v3", b, 20}}, {{"v3", b, 20}}};
    // Starting from v1 on a and v2 on b, the first set moves v2 to a, the second adds v3, and the
    // third leaves v3 alone. The sets are listed by name, so the names joined in the loop match
    // the sorted query.
    for (const auto& tags : changes) {
        with_analytics_store([&](Database& db) { store_replace_tags(db, "/r", tags); });
        std::string names;
        for (const TagRow& t : tags) names += t.name + "\n";
        EXPECT_EQ(s.sql("SELECT name FROM tags WHERE repo_path = '/r' ORDER BY name"), names);
        EXPECT_TRUE(written_order().starts_with("o1\n")) << written_order();
    }
    EXPECT_EQ(s.sql("SELECT target_oid FROM tags WHERE name = 'v3'"), b + "\n");
}

TEST(AnalyticsStore, MarkAndResumePoint) {
    StoreEnv s;
    // The second member tells an unknown repository from a known one without a resume point: true
    // without a repos row, false once there is one, even if no oid has been recorded.
    EXPECT_EQ(store_last_indexed_oid("/r"), (LastIndexed{std::nullopt, true}));
    with_analytics_store([](Database& db) { db.exec("INSERT INTO repos(path) VALUES ('/r')"); });
    EXPECT_EQ(store_last_indexed_oid("/r"), (LastIndexed{std::nullopt, false}));
    store_mark_indexed("/r", std::string(40, 'a'), {});
    // Marking again updates the existing row, hence the count of 1 below with the newer oid.
    store_mark_indexed("/r", std::string(40, 'b'), {{"t", std::string(40, 'b'), 5}});
    EXPECT_EQ(store_last_indexed_oid("/r"), (LastIndexed{std::string(40, 'b'), false}));
    // SQLite yields 1 for a comparison that holds, so four ones mean one row with both oids equal,
    // a time set and no remote pull recorded.
    const std::string stored = s.sql("SELECT COUNT(*), head_oid = last_indexed_oid, last_indexed_at > 0, "
                                     "last_remote_pull_at IS NULL FROM repos");
    EXPECT_EQ(stored, "1|1|1|1\n");
}

TEST(AnalyticsStore, AnUnusableFileLeavesAWorkingStoreInMemory) {
    StoreEnv s;
    fs::create_directories(s.db_path());  // a folder where the file belongs
    // Capturing has to start before seed, since the first use of the store is what opens it and
    // logs the failure.
    qm::test::LogCapture log;
    seed("/r");
    EXPECT_TRUE(analytics_store_in_memory());
    EXPECT_EQ(store_last_indexed_oid("/r").last_oid, fmt::format("{:040}", 1));
    auto errors = log.messages(spdlog::level::err);
    // Several store calls have run by now, yet the failure is reported once and the in-memory
    // store is kept between them; otherwise the oid read above would be gone.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("analytics store init failed: sqlite error: ")) << errors[0];
}

TEST(AnalyticsStorePrune, OnlyAFolderThatIsGoneLosesItsRows) {
    StoreEnv s;
    const fs::path root = s.env.root() / "repos";
    fs::create_directories(root / "present");
    fs::create_directories(root / "linked-target");
    fs::create_directory_symlink(root / "linked-target", root / "link");
    qm::test::write_file(root / "now-a-file", "x");
    // Created and removed again, so the path is missing while its parent exists. That is the
    // difference from the unmounted case, where the parent is missing as well.
    fs::create_directories(root / "deleted");
    fs::remove(root / "deleted");
    const struct {
        std::string path;
        bool gone;
    } cases[] = {
        {(root / "present").string(), false},
        {(root / "link").string(), false},
        {(root / "now-a-file").string(), true},
        {(root / "deleted").string(), true},
        // the drive or share it lived on is not mounted: its folder is missing too
        {(s.env.root() / "media" / "usb" / "repo").string(), false},
    };
    for (const auto& c : cases) seed(c.path);
    qm::test::LogCapture log;
    analytics_store_prune();
    for (const auto& c : cases) EXPECT_EQ(counts_of(s, c.path), c.gone ? "0|0|0|0\n" : "1|2|2|1\n") << c.path;
    EXPECT_TRUE(log.messages(spdlog::level::warn).empty());

    // What stat() answers decides, never a guess: no permission, an I/O error or a parent that
    // is no folder keep the rows.
    const struct {
        // The errno of the stat on the folder, 0 when it succeeded; mode counts only then. The
        // next two fields give the same for the parent folder.
        int error;
        mode_t mode;
        int parent_error;
        mode_t parent_mode;
        bool gone;
    } probes[] = {
        {0, S_IFDIR, 0, S_IFDIR, false}, {0, S_IFREG, 0, S_IFDIR, true},    {ENOENT, 0, 0, S_IFDIR, true},
        {ENOENT, 0, ENOENT, 0, false},   {ENOENT, 0, 0, S_IFREG, false},    {EACCES, 0, 0, S_IFDIR, false},
        {EIO, 0, 0, S_IFDIR, false},     {ENOTDIR, 0, 0, S_IFDIR, false},   {ELOOP, 0, 0, S_IFDIR, false},
        {ENOENT, 0, EACCES, 0, false},   {ENOENT, 0, EIO, 0, false},
    };
    for (const auto& p : probes) {
        // Answers for the repository path with the first pair and for any other path with the
        // parent's. So {ENOENT, 0, 0, S_IFDIR} reads as a missing folder in a folder that exists,
        // which is gone, while {ENOENT, 0, ENOENT, 0} keeps its rows.
        auto probe = [&](const fs::path& path) {
            return path == "/m/r" ? PathProbe{p.error, p.mode} : PathProbe{p.parent_error, p.parent_mode};
        };
        EXPECT_EQ(repo_folder_gone("/m/r", probe), p.gone) << p.error << " " << p.parent_error;
    }
}

TEST(AnalyticsStorePrune, AFailingDeleteKeepsEveryRepositoryAndIsLoggedOnce) {
    StoreEnv s;
    std::vector<std::string> gone;
    for (int i = 0; i < 5; ++i) {
        // These folders are never created, but their parent is the test's root, which exists, so
        // each one counts as gone.
        gone.push_back((s.env.root() / fmt::format("gone{}", i)).string());
        seed(gone.back());
    }
    s.sql(fmt::format("CREATE TRIGGER keep_third BEFORE DELETE ON repos WHEN old.path = '{}' "
                      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END",
                      gone[2]));
    qm::test::LogCapture log;
    analytics_store_prune();
    // Only the third delete is refused, yet the other four repositories keep their rows too: the
    // prune succeeds or is undone as a whole.
    for (const auto& g : gone) EXPECT_EQ(counts_of(s, g), "1|2|2|1\n") << g;
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"analytics store cleanup failed: sqlite error: refused by trigger"});
}

TEST(AnalyticsStorePrune, CompactsOnlyWhenMuchOfTheFileIsFree) {
    StoreEnv s;
    const std::string big = (s.env.root() / "big").string(), small = (s.env.root() / "small").string();
    fs::create_directories(big);
    std::vector<CommitRow> rows;
    // Enough rows that deleting them later frees a large part of the file, compared with the
    // single commit seeded for small.
    for (int i = 0; i < 3000; ++i)
        rows.push_back(row(fmt::format("{:040}", i), i, {{fmt::format("some/long/path/file{}.txt", i), 5, 5}}));
    with_analytics_store([&](Database& db) { store_insert_commits(db, big, rows); });
    store_mark_indexed(big, rows.back().oid, {});
    seed(small, 1);
    auto pruned = with_analytics_store([](Database& db) { return prune_gone_repos(db); });
    EXPECT_EQ(pruned.removed, std::vector<std::string>{small});
    EXPECT_FALSE(pruned.vacuumed);  // one commit of thousands: not worth rewriting the file

    // The folder is empty, so a plain remove is enough to make the repository gone.
    fs::remove(big);
    pruned = with_analytics_store([](Database& db) { return prune_gone_repos(db); });
    EXPECT_EQ(pruned.removed, std::vector<std::string>{big});
    EXPECT_TRUE(pruned.vacuumed);
    // No free pages are left, which shows that the file was really rewritten.
    EXPECT_EQ(s.sql("PRAGMA freelist_count"), "0\n");
    // Nothing gone: nothing done.
    pruned = with_analytics_store([](Database& db) { return prune_gone_repos(db); });
    EXPECT_TRUE(pruned.removed.empty());
}

// The first tag on a commit wins, so "1.0-final" goes as a repeat of "1.0". A pre-release must not
// claim its commit: "1.1-rc.1" is skipped and "1.1" on the same commit b is still kept. Case does
// not matter for the markers, as "2.0-RC1" and "1.0-Beta" show, but "1.0rc1" and
// "release-candidate" pass because neither contains "-rc".
TEST(AnalyticsStore, DeploymentTagsSkipPreReleasesAndRepeatsOfACommit) {
    const std::vector<DeploymentTag> rows = {
        {"1.0", "a", 1},     {"1.0-final", "a", 2}, {"1.1-rc.1", "b", 3},  {"1.1", "b", 4},
        {"2.0-RC1", "c", 5}, {"1.0-Beta", "d", 6},  {"nightly-dev-build", "e", 7}, {"1.0rc1", "f", 8},
        {"release-candidate", "g", 9}, {"x-alpha", "h", 10}, {"x-nightly", "i", 11},
    };
    std::vector<std::string> kept;
    for (const DeploymentTag* t : deployment_tags(rows)) kept.push_back(t->name);
    EXPECT_EQ(kept, (std::vector<std::string>{"1.0", "1.1", "1.0rc1", "release-candidate"}));
    EXPECT_TRUE(deployment_tags({}).empty());
}
