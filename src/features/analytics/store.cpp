#include "features/analytics/store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::analytics"); }

constexpr const char* kSchema = R"(PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
PRAGMA temp_store = MEMORY;
-- The history index writes in bulk: a checkpoint (each one a flush to disk) only once the log
-- has grown to 64 MiB. After a checkpoint the log file is cut back to 4 MiB, and an index run
-- that wrote a history empties it (store_checkpoint), so readers never go through a long log.
PRAGMA wal_autocheckpoint = 16384;
PRAGMA journal_size_limit = 4194304;
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS repos (
    path TEXT PRIMARY KEY,
    last_indexed_oid TEXT,
    last_indexed_at INTEGER,
    last_remote_pull_at INTEGER,
    head_oid TEXT
);
CREATE TABLE IF NOT EXISTS commits (
    oid TEXT NOT NULL,
    repo_path TEXT NOT NULL,
    author_name TEXT NOT NULL DEFAULT '',
    author_email TEXT NOT NULL DEFAULT '',
    message TEXT NOT NULL DEFAULT '',
    ts INTEGER NOT NULL,
    parent_count INTEGER NOT NULL DEFAULT 0,
    additions INTEGER NOT NULL DEFAULT 0,
    deletions INTEGER NOT NULL DEFAULT 0,
    files_changed INTEGER NOT NULL DEFAULT 0,
    is_merge INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (repo_path, oid)
);
CREATE INDEX IF NOT EXISTS idx_commits_repo_ts ON commits(repo_path, ts);
CREATE INDEX IF NOT EXISTS idx_commits_author ON commits(repo_path, author_email);
CREATE TABLE IF NOT EXISTS file_changes (
    repo_path TEXT NOT NULL,
    commit_oid TEXT NOT NULL,
    file_path TEXT NOT NULL,
    additions INTEGER NOT NULL DEFAULT 0,
    deletions INTEGER NOT NULL DEFAULT 0,
    ts INTEGER NOT NULL,
    PRIMARY KEY (repo_path, commit_oid, file_path)
);
CREATE INDEX IF NOT EXISTS idx_files_repo_path ON file_changes(repo_path, file_path);
CREATE INDEX IF NOT EXISTS idx_files_repo_ts ON file_changes(repo_path, ts);
CREATE TABLE IF NOT EXISTS tags (
    repo_path TEXT NOT NULL,
    name TEXT NOT NULL,
    target_oid TEXT NOT NULL,
    ts INTEGER NOT NULL,
    PRIMARY KEY (repo_path, name)
);
CREATE INDEX IF NOT EXISTS idx_tags_repo_ts ON tags(repo_path, ts);
)";

// The process-wide store. Never destroyed: the detached maintenance thread may outlive exit.
struct Store {
    std::mutex lock;
    std::optional<sqlite::Database> db;
    bool in_memory = false;
};

Store& store() {
    static auto* s = new Store();
    return *s;
}

sqlite::Database open_process_store(bool& in_memory) {
    try {
        in_memory = false;
        return analytics_store_open();
    } catch (const AppError& e) {
        // A file another process keeps busy is no reason to lose this run's history: the caller
        // gets the error and the next use of the store tries the file again.
        if (sqlite::is_busy(e)) throw;
        lg().error("analytics store init failed: {}", e.text());
    }
    in_memory = true;
    try {
        auto db = sqlite::Database::open_memory();
        try {
            analytics_store_init_schema(db);
        } catch (const AppError&) {
        }
        return db;
    } catch (const AppError& e) {
        panic::panic("open in-memory sqlite: " + e.text());
    }
}

// How long a statement waits for another process's lock on the file: longer than any write of
// the program holds it (a compaction of a large store included).
constexpr std::chrono::milliseconds kBusyWait = std::chrono::minutes(5);

// The longest pause between two tries at setting up the file.
constexpr std::chrono::milliseconds kOpenRetryPauseLimit{100};

// More than this share of the file as free pages makes the prune pass compact it.
constexpr std::int64_t kVacuumFreeShareDivisor = 4;

std::int64_t pragma_value(sqlite::Database& db, const char* pragma) {
    auto q = db.prepare(pragma);
    return q.step() ? q.int64(0) : 0;
}

}  // namespace

fs::path analytics_dir() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor" / "analytics";
    state::create_folder_if_absent(dir);
    return dir;
}

std::mutex& analytics_store_lock() { return store().lock; }

sqlite::Database& analytics_store_connection() {
    Store& s = store();
    if (!s.db) s.db.emplace(open_process_store(s.in_memory));
    return *s.db;
}

bool analytics_store_in_memory() {
    std::lock_guard guard(analytics_store_lock());
    (void)analytics_store_connection();
    return store().in_memory;
}

void forget_analytics_store() {
    std::lock_guard guard(analytics_store_lock());
    store().db.reset();
    store().in_memory = false;
}

sqlite::Database analytics_store_open() {
    const fs::path path = analytics_dir() / "store.db";
    // Setting up a file that several processes open at the same moment (the first start of the
    // window beside a headless run) can meet a lock that SQLite will not wait for, since two
    // connections would then wait on each other: each holds a read lock and asks for the write
    // lock. One of them has to let go; here it is this one, with its whole connection, and it
    // starts again a moment later, until the wait bound.
    const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
    std::chrono::milliseconds pause{2};
    for (;;) {
        try {
            auto db = sqlite::Database::open(path);
            // The window, a headless run and the history index helper all write this file: a
            // write that finds another process's transaction open waits for it.
            db.wait_when_busy(kBusyWait);
            analytics_store_init_schema(db);
            return db;
        } catch (const AppError& e) {
            if (!sqlite::is_busy(e) || std::chrono::steady_clock::now() + pause > deadline) throw;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kOpenRetryPauseLimit);
    }
}

void analytics_store_init_schema(sqlite::Database& db) {
    // A store that has the schema already is only read here: nothing is written, so nothing is
    // synced to disk, in every process that opens it.
    db.exec(kSchema);
    auto version = db.prepare("SELECT value FROM meta WHERE key = 'schema_version'");
    const bool current = version.step() && version.text(0) == "1";
    if (current) return;
    db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('schema_version', ?1)").bind(1, "1").run();
    store_checkpoint(db);
}

void store_checkpoint(sqlite::Database& db) noexcept {
    try {
        auto checkpoint = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        (void)checkpoint.step();
    } catch (const AppError&) {
    }
}

void store_bulk_writes(sqlite::Database& db, bool bulk) {
    if (bulk) {
        db.exec("PRAGMA cache_size = -16384");
    } else {
        db.exec("PRAGMA cache_size = -2000");
        db.exec("PRAGMA shrink_memory");
    }
}

namespace {

// The writers' statements, for use inside a transaction the caller holds.

void insert_rows(sqlite::Database& db, const std::string& repo, const std::vector<CommitRow>& rows,
                 const std::vector<std::string>& drop) {
    if (!drop.empty()) {
        auto drop_files = db.prepare("DELETE FROM file_changes WHERE repo_path = ?1 AND commit_oid = ?2");
        auto drop_commit = db.prepare("DELETE FROM commits WHERE repo_path = ?1 AND oid = ?2");
        for (const auto& oid : drop) {
            drop_files.bind(1, repo).bind(2, oid).run();
            drop_commit.bind(1, repo).bind(2, oid).run();
        }
    }
    if (rows.empty()) return;
    auto commit = db.prepare(
        "INSERT OR IGNORE INTO commits(oid, repo_path, author_name, author_email, message, ts, parent_count, "
        "additions, deletions, files_changed, is_merge) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    auto file = db.prepare(
        "INSERT OR IGNORE INTO file_changes(repo_path, commit_oid, file_path, additions, deletions, ts) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // In the order of the keys: each insert lands beside the one before in the tables' trees,
    // on pages already in hand, instead of anywhere in them.
    std::vector<const CommitRow*> sorted;
    sorted.reserve(rows.size());
    for (const CommitRow& r : rows) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const CommitRow* a, const CommitRow* b) { return a->oid < b->oid; });
    for (const CommitRow* row : sorted) {
        const CommitRow& r = *row;
        commit.bind(1, r.oid).bind(2, repo).bind(3, r.author_name).bind(4, r.author_email).bind(5, r.message);
        commit.bind(6, r.ts).bind(7, r.parent_count).bind(8, r.additions).bind(9, r.deletions);
        commit.bind(10, r.files_changed).bind(11, std::int64_t{r.is_merge ? 1 : 0}).run();
        // A commit stored before keeps its rows as they were: its files were written with it.
        if (db.changes() == 0) continue;
        for (const FileChangeRow& f : r.files) {
            file.bind(1, repo).bind(2, r.oid).bind(3, f.file_path).bind(4, f.additions).bind(5, f.deletions);
            file.bind(6, r.ts).run();
        }
    }
}

// Every report of an up-to-date repository scans its tags again, and they have rarely moved:
// the same set already stored is left as it is, with nothing written to the file.
bool same_tags(sqlite::Database& db, const std::string& repo, const std::vector<TagRow>& tags) {
    std::vector<TagRow> stored;
    auto read = db.prepare("SELECT name, target_oid, ts FROM tags WHERE repo_path = ?1 ORDER BY name");
    read.bind(1, repo);
    while (read.step())
        stored.push_back({read.text(0).value_or(std::string()), read.text(1).value_or(std::string()), read.int64(2)});
    if (stored.size() != tags.size()) return false;
    std::vector<const TagRow*> given;
    given.reserve(tags.size());
    for (const TagRow& t : tags) given.push_back(&t);
    std::sort(given.begin(), given.end(), [](const TagRow* a, const TagRow* b) { return a->name < b->name; });
    for (std::size_t i = 0; i < given.size(); ++i)
        if (!(*given[i] == stored[i])) return false;
    return true;
}

void write_tags(sqlite::Database& db, const std::string& repo, const std::vector<TagRow>& tags) {
    db.prepare("DELETE FROM tags WHERE repo_path = ?1").bind(1, repo).run();
    auto insert = db.prepare("INSERT INTO tags(repo_path, name, target_oid, ts) VALUES (?1, ?2, ?3, ?4)");
    for (const TagRow& t : tags) insert.bind(1, repo).bind(2, t.name).bind(3, t.target_oid).bind(4, t.ts).run();
}

// The meta key under which a repository's history cut is kept.
std::string history_cut_key(const std::string& repo) { return "history_cut:" + repo; }

void write_mark(sqlite::Database& db, const std::string& repo, const std::string& head_oid, std::int64_t now,
                const std::string& history_cut) {
    if (history_cut.empty()) {
        db.prepare("DELETE FROM meta WHERE key = ?1").bind(1, history_cut_key(repo)).run();
    } else {
        db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)")
            .bind(1, history_cut_key(repo))
            .bind(2, history_cut)
            .run();
    }
    db.prepare(
          "INSERT INTO repos(path, head_oid, last_indexed_oid, last_indexed_at)\n"
          "VALUES (?1, ?2, ?3, ?4)\n"
          "ON CONFLICT(path) DO UPDATE SET\n"
          "head_oid = excluded.head_oid,\n"
          "last_indexed_oid = excluded.last_indexed_oid,\n"
          "last_indexed_at = excluded.last_indexed_at")
        .bind(1, repo)
        .bind(2, head_oid)
        .bind(3, head_oid)
        .bind(4, now)
        .run();
}

}  // namespace

std::size_t store_insert_commits(sqlite::Database& db, const std::string& repo, const std::vector<CommitRow>& rows,
                                 const std::vector<std::string>& drop) {
    if (rows.empty() && drop.empty()) return 0;
    sqlite::transaction(db, [&] { insert_rows(db, repo, rows, drop); });
    return rows.size();
}

std::size_t store_replace_tags(sqlite::Database& db, const std::string& repo, const std::vector<TagRow>& tags) {
    if (same_tags(db, repo, tags)) return tags.size();
    sqlite::transaction(db, [&] { write_tags(db, repo, tags); });
    return tags.size();
}

void store_mark_indexed(const std::string& repo, const std::string& head_oid, const std::vector<TagRow>& tags,
                        const std::string& history_cut) {
    with_analytics_store([&](sqlite::Database& db) {
        sqlite::transaction(db, [&] {
            write_mark(db, repo, head_oid, time_text::unix_now(), history_cut);
            if (!same_tags(db, repo, tags)) write_tags(db, repo, tags);
        });
    });
}

void store_write_runs(sqlite::Database& db, const std::vector<IndexedRun>& runs) {
    if (runs.empty()) return;
    const std::int64_t now = time_text::unix_now();
    sqlite::transaction(db, [&] {
        for (const IndexedRun& run : runs) {
            insert_rows(db, run.repo, run.rows, run.drop);
            write_mark(db, run.repo, run.head_oid, now, run.history_cut);
            if (!same_tags(db, run.repo, run.tags)) write_tags(db, run.repo, run.tags);
        }
    });
}

LastIndexed store_last_indexed_oid(const std::string& repo) {
    return with_analytics_store([&](sqlite::Database& db) {
        auto exists = db.prepare("SELECT EXISTS(SELECT 1 FROM repos WHERE path = ?1)");
        exists.bind(1, repo);
        if (!exists.step() || exists.int64(0) == 0) return LastIndexed{std::nullopt, true};
        auto cut = db.prepare("SELECT value FROM meta WHERE key = ?1");
        cut.bind(1, history_cut_key(repo));
        std::string history_cut = cut.step() ? cut.text(0).value_or(std::string()) : std::string();
        auto read = db.prepare("SELECT last_indexed_oid FROM repos WHERE path = ?1");
        read.bind(1, repo);
        if (!read.step()) return LastIndexed{std::nullopt, false, std::move(history_cut)};
        return LastIndexed{read.text(0), false, std::move(history_cut)};
    });
}

std::unordered_set<std::string> store_commit_oids(sqlite::Database& db, const std::string& repo) {
    std::unordered_set<std::string> oids;
    auto q = db.prepare("SELECT oid FROM commits WHERE repo_path = ?1");
    q.bind(1, repo);
    while (q.step()) {
        if (auto oid = q.text(0)) oids.insert(std::move(*oid));
    }
    return oids;
}

PathProbe probe_path(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {errno, 0};
    return {0, st.st_mode};
}

bool repo_folder_gone(const fs::path& path, const ProbePath& probe) {
    const PathProbe p = probe(path);
    if (p.error == 0) return !S_ISDIR(p.mode);
    // Nothing there: gone only when the folder that held it is there. A missing parent is a
    // drive or share that is not mounted now; any other failure (no permission, an I/O error,
    // a loop of links) says nothing about the repository.
    if (p.error != ENOENT) return false;
    const fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) return false;
    const PathProbe up = probe(parent);
    return up.error == 0 && S_ISDIR(up.mode);
}

PruneResult prune_gone_repos(sqlite::Database& db, const ProbePath& probe) {
    PruneResult result;
    std::vector<std::string> gone;
    {
        auto q = db.prepare("SELECT path FROM repos");
        while (q.step()) {
            auto path = q.text(0).value_or(std::string());
            if (repo_folder_gone(path, probe)) gone.push_back(std::move(path));
        }
    }
    if (gone.empty()) return result;
    sqlite::transaction(db, [&] {
        auto files = db.prepare("DELETE FROM file_changes WHERE repo_path = ?1");
        auto commits = db.prepare("DELETE FROM commits WHERE repo_path = ?1");
        auto tags = db.prepare("DELETE FROM tags WHERE repo_path = ?1");
        auto repos = db.prepare("DELETE FROM repos WHERE path = ?1");
        for (const auto& path : gone) {
            files.bind(1, path).run();
            commits.bind(1, path).run();
            tags.bind(1, path).run();
            repos.bind(1, path).run();
        }
    });
    result.removed = std::move(gone);
    // Compacting rewrites the whole file while every user of the store waits: only worth it once
    // a good part of the file is free pages.
    const std::int64_t pages = pragma_value(db, "PRAGMA page_count");
    const std::int64_t free_pages = pragma_value(db, "PRAGMA freelist_count");
    if (free_pages > 0 && free_pages * kVacuumFreeShareDivisor > pages) {
        db.exec("VACUUM");
        result.vacuumed = true;
    }
    return result;
}

void analytics_store_prune() noexcept {
    try {
        with_analytics_store([](sqlite::Database& db) { (void)prune_gone_repos(db); });
    } catch (const AppError& e) {
        lg().warn("analytics store cleanup failed: {}", e.text());
    } catch (const std::exception& e) {
        lg().warn("analytics store cleanup failed: {}", e.what());
    }
}

void start_analytics_maintenance() {
    static std::atomic<bool> started{false};
    { std::lock_guard guard(analytics_store_lock()); (void)analytics_store_connection(); }
    if (started.exchange(true)) return;
    try {
        std::thread(analytics_store_prune).detach();
    } catch (const std::system_error& e) {
        panic::panic(std::string("failed to start the analytics maintenance thread: ") + e.what());
    }
}

void init_analytics(void (*load_insights_cache)(), bool maintain) {
    analytics_dir();
    load_insights_cache();
    if (maintain) start_analytics_maintenance();
}

std::vector<const DeploymentTag*> deployment_tags(const std::vector<DeploymentTag>& rows) {
    static constexpr const char* kPrerelease[] = {"-rc", "-alpha", "-beta", "-nightly", "-dev"};
    std::vector<const DeploymentTag*> kept;
    std::unordered_set<std::string> seen;
    for (const DeploymentTag& row : rows) {
        const std::string lower = utf8::ascii_lower(row.name);
        bool pre = false;
        for (const char* marker : kPrerelease) pre = pre || lower.find(marker) != std::string::npos;
        if (pre) continue;
        if (!seen.insert(row.target_oid).second) continue;
        kept.push_back(&row);
    }
    return kept;
}

}  // namespace qm::analytics
