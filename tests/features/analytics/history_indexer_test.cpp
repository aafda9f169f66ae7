#include "features/analytics/history_indexer.hpp"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "analytics_fixture.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/helper_process.hpp"
#include "features/analytics/store.hpp"
#include "error_text.hpp"
#include "git_numstat.hpp"
#include "log_capture.hpp"
#include "long_history.hpp"
#include "text.hpp"

namespace fs = std::filesystem;
using namespace qm::analytics;
using qm::sqlite::Database;
using qm::test::GitRepo;
using qm::test::StoreEnv;

namespace {

// Every stored commit of a repository with its file rows, as text, for comparing two indexes.
std::map<std::string, std::string> stored_history(const std::string& repo) {
    return with_analytics_store([&](Database& db) {
        std::map<std::string, std::string> out;
        auto c = db.prepare(
            "SELECT oid, author_name, author_email, message, ts, parent_count, additions, deletions, files_changed, "
            "is_merge FROM commits WHERE repo_path = ?1");
        c.bind(1, repo);
        while (c.step()) {
            std::string text;
            for (int i = 1; i < 10; ++i) text += c.text(i).value_or("NULL") + "|";
            out[*c.text(0)] = text;
        }
        auto f = db.prepare("SELECT commit_oid, file_path, additions, deletions, ts FROM file_changes "
                            "WHERE repo_path = ?1 ORDER BY file_path");
        f.bind(1, repo);
        while (f.step()) out[*f.text(0)] += fmt::format(" {}:{}/{}@{}", *f.text(1), f.int64(2), f.int64(3), f.int64(4));
        return out;
    });
}

// The stored lines per file of each non-merge commit, shaped as git_numstat gives them.
qm::test::HistoryCounts stored_counts(const std::string& repo) {
    return with_analytics_store([&](Database& db) {
        qm::test::HistoryCounts out;
        auto c = db.prepare("SELECT oid FROM commits WHERE repo_path = ?1 AND is_merge = 0");
        c.bind(1, repo);
        while (c.step()) out[*c.text(0)];
        auto f = db.prepare("SELECT commit_oid, file_path, additions, deletions FROM file_changes WHERE repo_path = ?1");
        f.bind(1, repo);
        while (f.step()) out[*f.text(0)][*f.text(1)] = {f.int64(2), f.int64(3)};
        return out;
    });
}

std::string rev(const GitRepo& repo, const std::string& what) { return repo.git({"rev-parse", what}).substr(0, 40); }

// A small history with a merge, a rename, a binary file and a tag.
void small_history(const GitRepo& repo) {
    repo.write("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    repo.write("b.txt", "1\n2\n3\n4\n5\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "root"});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit_file("side.txt", "s\n", "side work");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("a.txt", "1\n2\nthree\n4\n", "edit a");
    repo.git({"merge", "-q", "--no-ff", "side", "-m", "merge side"});
    fs::create_directories(repo.path() / "moved");
    repo.git({"mv", "b.txt", "moved/b.txt"});
    repo.git({"commit", "-q", "-m", "move b"});
    repo.write("img.bin", std::string("\x89PNG\x00\x00\x01", 7));
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "binary only"});
    repo.git({"tag", "-a", "v1.0", "-m", "release"});
}

}  // namespace

TEST(HistoryIndexer, FirstRunStoresWhatGitNumstatSays) {
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    small_history(repo);
    const std::string path = repo.path().string();
    std::vector<AnalyticsSyncProgress> events;
    const auto written = analytics_sync_repo(path, [&](const AnalyticsSyncProgress& p) { events.push_back(p); });

    EXPECT_EQ(std::to_string(written) + "\n", repo.git({"rev-list", "--count", "HEAD"}));
    EXPECT_TRUE(events.empty());  // fewer than one batch
    auto expected = qm::test::git_numstat(repo);
    auto merges = repo.git({"rev-list", "--merges", "HEAD"});
    expected.erase(merges.substr(0, 40));
    EXPECT_EQ(stored_counts(path), expected);
    EXPECT_EQ(s.sql(fmt::format("SELECT is_merge, parent_count, additions, deletions, files_changed FROM commits "
                                "WHERE oid = '{}'",
                                merges.substr(0, 40))),
              "1|2|0|0|0\n");
    EXPECT_EQ(s.sql("SELECT files_changed, additions FROM commits WHERE message LIKE 'binary only%'"), "0|0\n");
    EXPECT_EQ(s.sql("SELECT file_path, additions, deletions FROM file_changes WHERE commit_oid = (SELECT oid FROM "
                    "commits WHERE message LIKE 'move b%') ORDER BY file_path"),
              "b.txt|0|5\nmoved/b.txt|5|0\n");
    const std::string head = rev(repo, "HEAD");
    EXPECT_EQ(s.sql("SELECT head_oid, last_indexed_oid FROM repos"), head + "|" + head + "\n");
    EXPECT_EQ(s.sql("SELECT name, target_oid, ts FROM tags"),
              fmt::format("v1.0|{}|{}", head, repo.git({"log", "-1", "--format=%ct"})));
}

TEST(HistoryIndexer, BatchesReportProgressAndLaterRunsTakeOnlyWhatIsNew) {
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    qm::test::fast_commits(repo, 1234, 1700000000);
    const std::string path = repo.path().string();
    std::vector<AnalyticsSyncProgress> events;
    auto sink = [&](const AnalyticsSyncProgress& p) { events.push_back(p); };
    EXPECT_EQ(analytics_sync_repo(path, sink), 1234u);
    ASSERT_EQ(events.size(), 2u);
    const std::string head = rev(repo, "main");
    EXPECT_EQ(events[0].indexed, 500u);
    EXPECT_EQ(events[0].total_seen, 500u);
    EXPECT_EQ(events[1].indexed, 1000u);
    EXPECT_EQ(events[1].head_oid, head);
    EXPECT_TRUE(events[1].is_initial);

    // Nothing new: no walk, no event, the mark's time stays.
    s.sql("UPDATE repos SET last_indexed_at = 7");
    events.clear();
    EXPECT_EQ(analytics_sync_repo(path, sink), 0u);
    EXPECT_EQ(s.sql("SELECT last_indexed_at FROM repos"), "7\n");

    repo.git({"checkout", "-q", "-f", "main"});
    for (int i = 0; i < 3; ++i) repo.commit_file("n.txt", std::to_string(i) + "\n", "new " + std::to_string(i));
    EXPECT_EQ(analytics_sync_repo(path, sink), 3u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM commits"), "1237\n");
}

// However HEAD moved, the store ends up holding what indexing HEAD afresh gives.
TEST(HistoryIndexer, RewrittenHistoryIndexesLikeAFreshOne) {
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    small_history(repo);
    repo.commit_file("c.txt", "c\n", "third");
    const std::string path = repo.path().string();
    // A second spelling of the same folder: a key of its own, indexed afresh each time.
    const fs::path fresh = s.env.root() / "fresh";
    fs::create_directory_symlink(repo.path(), fresh);

    const struct {
        const char* what;
        std::vector<std::vector<std::string>> steps;
    } moves[] = {
        {"amend", {{"commit", "-q", "--amend", "-m", "third, reworded"}}},
        {"reset", {{"reset", "-q", "--hard", "HEAD~2"}}},
        {"rebase", {{"checkout", "-q", "-b", "topic", "HEAD~1"}, {"commit", "-q", "--allow-empty", "-m", "topic"},
                    {"checkout", "-q", "main"}, {"commit", "-q", "--allow-empty", "-m", "main moves"},
                    {"checkout", "-q", "topic"}, {"rebase", "-q", "main"}}},
        {"switch", {{"checkout", "-q", "side"}}},
    };
    analytics_sync_repo(path);
    for (const auto& m : moves) {
        for (const auto& step : m.steps) repo.git(step);
        analytics_sync_repo(path);
        with_analytics_store([&](Database& db) {
            db.prepare("DELETE FROM commits WHERE repo_path = ?1").bind(1, fresh.string()).run();
            db.prepare("DELETE FROM file_changes WHERE repo_path = ?1").bind(1, fresh.string()).run();
            db.prepare("DELETE FROM repos WHERE path = ?1").bind(1, fresh.string()).run();
        });
        analytics_sync_repo(fresh.string());
        EXPECT_EQ(stored_history(path), stored_history(fresh.string())) << m.what;
        EXPECT_EQ(s.sql(fmt::format("SELECT COUNT(*) FROM commits WHERE repo_path = '{}'", path)),
                  repo.git({"rev-list", "--count", "HEAD"}))
            << m.what;
    }
}

// A shallow clone is indexed as git counts it (the commits at the cut as roots), and once more
// of its history is fetched, under the same HEAD, the store holds what indexing it afresh gives.
TEST(HistoryIndexer, AShallowCloneFetchedDeeperIndexesLikeAFreshOne) {
    StoreEnv s;
    GitRepo source(s.env.root() / "source");
    small_history(source);
    for (int i = 0; i < 6; ++i) source.commit_file("a.txt", fmt::format("line {}\n", i), fmt::format("step {}", i));
    const fs::path clone = s.env.root() / "clone";
    const auto made = qm::test::run_command({"git", "clone", "-q", "--depth", "2", "file://" + source.path().string(),
                                             clone.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    GitRepo repo(clone);
    const std::string path = clone.string();
    const fs::path fresh = s.env.root() / "fresh";
    fs::create_directory_symlink(clone, fresh);
    for (const char* fetch : {"", "--deepen=3", "--unshallow"}) {
        SCOPED_TRACE(fetch);
        if (*fetch) repo.git({"fetch", "-q", fetch});
        analytics_sync_repo(path);
        with_analytics_store([&](Database& db) {
            db.prepare("DELETE FROM commits WHERE repo_path = ?1").bind(1, fresh.string()).run();
            db.prepare("DELETE FROM file_changes WHERE repo_path = ?1").bind(1, fresh.string()).run();
            db.prepare("DELETE FROM repos WHERE path = ?1").bind(1, fresh.string()).run();
        });
        analytics_sync_repo(fresh.string());
        EXPECT_EQ(stored_history(path), stored_history(fresh.string()));
        EXPECT_EQ(s.sql(fmt::format("SELECT COUNT(*) FROM commits WHERE repo_path = '{}'", path)),
                  repo.git({"rev-list", "--count", "HEAD"}));
        auto expected = qm::test::git_numstat(repo);
        for (const auto& merge : qm::test::split(repo.git({"rev-list", "--merges", "HEAD"}), '\n')) expected.erase(merge);
        EXPECT_EQ(stored_counts(path), expected);
    }
}

TEST(HistoryIndexer, EmptyRepositoriesLongMessagesAndAuthorsThatAreNotText) {
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    const std::string path = repo.path().string();
    EXPECT_EQ(analytics_sync_repo(path), 0u);
    EXPECT_TRUE(store_last_indexed_oid(path).is_new);

    // 3,000 characters of two bytes each: 2,048 characters are kept, not 2,048 bytes.
    std::string message;
    for (int i = 0; i < 3000; ++i) message += "\xc3\xa9";
    repo.write("a.txt", "x\n");
    repo.git({"add", "a.txt"});
    repo.git({"commit", "-q", "-m", message});
    repo.git({"-c", "i18n.commitEncoding=latin1", "-c", "user.name=Ren\xe9", "commit", "-q", "--allow-empty", "-m",
              "latin"});
    std::vector<AnalyticsSyncProgress> events;
    EXPECT_EQ(analytics_sync_repo(path, [&](const AnalyticsSyncProgress& p) { events.push_back(p); }), 2u);
    EXPECT_EQ(s.sql("SELECT length(message) FROM commits WHERE message LIKE '\xc3\xa9%'"), "2048\n");
    EXPECT_EQ(s.sql("SELECT author_name FROM commits WHERE message LIKE 'latin%'"), "\n");

    EXPECT_EQ(qm::test::app_error_of([&] { analytics_sync_repo((s.env.root() / "none").string()); }).kind(),
              qm::ErrorKind::Git);
}

TEST(HistoryIndexer, TwoRunsForOnePathIndexOnce) {
    // The start-up pass and an insight command may ask at the same moment: the history is walked
    // and written once, the later run finding the store up to date.
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    qm::test::fast_commits(repo, 1200, 1700000000);
    const std::string path = repo.path().string();
    std::uint64_t first = 0, second = 0;
    std::thread a([&] { first = analytics_sync_repo(path); });
    std::thread b([&] { second = analytics_sync_repo(path); });
    a.join();
    b.join();
    EXPECT_EQ(first + second, 1200u);
    EXPECT_EQ(std::min(first, second), 0u);
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM commits"), "1200\n");
}

namespace {

// The repository's row (marks) and its tags, as text.
std::string stored_marks(const StoreEnv& s, const std::string& repo) {
    return s.sql(fmt::format("SELECT head_oid, last_indexed_oid FROM repos WHERE path = '{0}';"
                             "SELECT name, target_oid, ts FROM tags WHERE repo_path = '{0}' ORDER BY name",
                             repo));
}

}  // namespace

// A pass over many small repositories hands their writes over and they are written together:
// what it stores is what each run alone would have stored, a run elsewhere of a repository whose
// writes wait finds them written first, and a run of a batch or more writes as it always did.
TEST(HistoryIndexer, APassOverManySmallRepositoriesStoresWhatEachRunAloneWould) {
    StoreEnv s;
    std::vector<std::unique_ptr<GitRepo>> repos;
    auto make = [&](const std::string& name) -> GitRepo& {
        repos.push_back(std::make_unique<GitRepo>(s.env.root() / name));
        return *repos.back();
    };
    small_history(make("merges"));
    make("plain").commit_file("a.txt", "a\nb\n", "one");
    repos.back()->commit_file("a.txt", "a\n", "two");
    make("unborn");
    GitRepo& rewritten = make("rewritten");
    rewritten.commit_file("x.txt", "x\n", "first");
    rewritten.commit_file("x.txt", "y\n", "second");
    GitRepo& long_one = make("long");
    qm::test::fast_commits(long_one, 600, 1700000000);

    // The same repositories under a second spelling each, indexed alone for comparison.
    std::vector<std::string> paths, alone;
    for (const auto& r : repos) {
        paths.push_back(r->path().string());
        alone.push_back(r->path().string() + "-alone");
        fs::create_directory_symlink(r->path(), alone.back());
    }
    // Indexed once before the pass, then amended: the pass drops the abandoned commit.
    analytics_sync_repo(paths[3]);
    analytics_sync_repo(alone[3]);
    rewritten.git({"commit", "-q", "--amend", "-m", "second, reworded"});
    for (const auto& p : alone) analytics_sync_repo(p);

    std::vector<std::uint64_t> written;
    std::vector<AnalyticsSyncProgress> events;
    {
        BatchedIndexWrites batched;
        for (const auto& p : paths)
            written.push_back(analytics_sync_repo(p, [&](const AnalyticsSyncProgress& e) { events.push_back(e); }, SyncAsker::program, &batched));
        // Waiting: no mark yet for the small ones; the long one was written as it went.
        EXPECT_EQ(stored_marks(s, paths[1]), "");
        EXPECT_NE(stored_marks(s, paths[4]), "");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].indexed, 500u);
        // An insight's run of a waiting repository: the waiting writes go first, it finds the
        // store up to date.
        EXPECT_EQ(analytics_sync_repo(paths[1]), 0u);
        EXPECT_NE(stored_marks(s, paths[0]), "");
        analytics_sync_repo(paths[0], {}, SyncAsker::program, &batched);  // up to date: nothing waits
    }
    EXPECT_EQ(written, (std::vector<std::uint64_t>{6, 2, 0, 1, 600}));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(stored_history(paths[i]), stored_history(alone[i])) << paths[i];
        EXPECT_EQ(stored_marks(s, paths[i]), stored_marks(s, alone[i])) << paths[i];
    }
    EXPECT_EQ(s.sql(fmt::format("SELECT COUNT(*) FROM commits WHERE repo_path = '{}'", paths[3])), "2\n");
}

namespace {

using qm::test::HelperScope;
using qm::test::noting_helper;

// A store and a repository of `commits` commits, and where the noting helper notes its starts.
struct HelperCase {
    explicit HelperCase(int commits) { qm::test::fast_commits(repo, commits, 1700000000); }
    StoreEnv s;
    GitRepo repo{s.env.root() / "r"};
    const std::string path = repo.path().string();
    const fs::path calls = s.env.root() / "calls";
};

}  // namespace

TEST(HistoryIndexer, ALongRunGoesToTheHelperAndAFewNewCommitsStayHere) {
    HelperCase c(1234);
    auto& [s, repo, path, calls] = c;
    HelperScope helper(noting_helper(s.env, calls));

    std::vector<AnalyticsSyncProgress> events;
    auto sink = [&](const AnalyticsSyncProgress& p) { events.push_back(p); };
    qm::test::LogCapture logs;
    EXPECT_EQ(analytics_sync_repo(path, sink), 1234u);
    EXPECT_EQ(qm::test::read_file(calls), "-- " + path + "\n");
    // The helper's log line is this process's, as the run here would have logged it.
    const auto said = logs.messages(spdlog::level::info);
    const std::string start = "analytics sync: " + path + " +1234 commits in ";
    EXPECT_EQ(std::ranges::count_if(said, [&](const std::string& m) { return m.starts_with(start) && m.ends_with("ms (initial=true)"); }), 1)
        << fmt::format("{}", fmt::join(said, "\n"));
    // Its progress comes through as the run here would have sent it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].repo_path, path);
    EXPECT_EQ(events[1].indexed, 1000u);
    EXPECT_EQ(events[1].total_seen, 1000u);
    EXPECT_EQ(events[1].head_oid, rev(repo, "main"));
    EXPECT_TRUE(events[1].is_initial);
    EXPECT_EQ(s.sql("SELECT COUNT(*), SUM(additions) FROM commits"), "1234|1234\n");
    EXPECT_EQ(s.sql("SELECT last_indexed_oid FROM repos"), rev(repo, "main") + "\n");

    // Up to date, or a few commits on top: no helper.
    EXPECT_EQ(analytics_sync_repo(path), 0u);
    repo.git({"checkout", "-q", "-f", "main"});
    for (int i = 0; i < 3; ++i) repo.commit_file("n.txt", std::to_string(i) + "\n", "new " + std::to_string(i));
    EXPECT_EQ(analytics_sync_repo(path), 3u);
    EXPECT_EQ(qm::test::read_file(calls), "-- " + path + "\n");
}

// However the helper ends without an answer, the run fails in words that say how, having relayed
// what came before; a helper that stays silent, or whose job stops advancing, is ended at the
// stall limit.
TEST(HistoryIndexer, TheHelpersFailureIsTheRunsFailure) {
    HelperCase hc(600);
    auto& [s, repo, path, calls] = hc;
    s.env.set("QVX_TEST_HELPER_STALL_MS", "400");
    const std::string progress = "echo 'progress 500 500 " + rev(repo, "main") + " 1'\n";
    const struct {
        std::string body;
        qm::ErrorKind kind;
        std::string text;
        std::vector<std::string> kept;
        std::size_t events;
    } cases[] = {
        {R"(printf '%s\n' 'failed {"kind":"sqlite","text":"disk I/O error\nat /r/x","kept":["/r/x"]}'; exit 1)" "\n",
         qm::ErrorKind::Sqlite, "sqlite error: disk I/O error\nat /r/x", {"/r/x"}, 0},
        {progress + "exec sleep 3600\n", qm::ErrorKind::Other,
         "the history index stopped answering: it said nothing for 400 ms and was ended", {}, 1},
        // The real helper, its job held where nothing advances: time passing is no sign of life.
        {"export QVX_TEST_HELPER_JOB=stuck\n", qm::ErrorKind::Other,
         "the history index stopped answering: it said nothing for 400 ms and was ended", {}, 0},
        {progress + "exit 3\n", qm::ErrorKind::Other, "the history index stopped before it was done (it ended with status 3)", {}, 1},
        {"kill -9 $$\n", qm::ErrorKind::Other, "the history index stopped before it was done (it was ended by signal 9)", {}, 0},
        {"exit 0\n", qm::ErrorKind::Other, "the history index stopped before it was done (it ended with status 0)", {}, 0},
        {"echo 'failed 6 disk I/O error'; exit 1\n", qm::ErrorKind::Other, "the history index failed: 6 disk I/O error", {}, 0},
    };
    for (const auto& c : cases) {
        HelperScope helper(noting_helper(s.env, calls, c.body));
        std::size_t events = 0;
        const qm::AppError e =
            qm::test::app_error_of([&] { analytics_sync_repo(path, [&](const AnalyticsSyncProgress&) { ++events; }); });
        EXPECT_EQ(e.kind(), c.kind) << c.body;
        EXPECT_EQ(e.text(), c.text) << c.body;
        EXPECT_EQ(e.kept(), c.kept) << c.body;
        EXPECT_EQ(events, c.events) << c.body;
    }
    {
        HelperScope helper(s.env.root() / "no-such-helper");
        EXPECT_EQ(qm::test::app_error_of([&] { analytics_sync_repo(path); }).kind(), qm::ErrorKind::Io);
    }
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM repos"), "0\n");
}

// A job slow at a step that still advances is not ended, however long it says nothing of its own:
// the helper says it is alive while it works.
TEST(HistoryIndexer, AHelperWhoseJobAdvancesSlowlyIsNotEnded) {
    HelperCase hc(600);
    auto& [s, repo, path, calls] = hc;
    s.env.set("QVX_TEST_HELPER_STALL_MS", "1000");
    HelperScope helper(noting_helper(s.env, calls, "export QVX_TEST_HELPER_JOB=crawling\n"));
    std::size_t events = 0;
    EXPECT_EQ(analytics_sync_repo(path, [&](const AnalyticsSyncProgress&) { ++events; }), 600u);
    EXPECT_EQ(events, 1u);
    EXPECT_EQ(qm::test::read_file(calls), "-- " + path + "\n");
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM commits"), "600\n");
}

// A run a view asked for ends when that view's repository is closed; the program's own runs do not.
TEST(HistoryIndexer, ClosingTheRepositoryEndsTheRunItsViewAskedFor) {
    HelperCase hc(600);
    auto& [s, repo, path, calls] = hc;
    const fs::path started = s.env.root() / "started";
    // Tells that it started, then hangs (far longer than any test runs).
    HelperScope helper(noting_helper(s.env, calls, fmt::format("touch '{}'\nexec sleep 3600\n", started.string())));
    const auto run = [&](SyncAsker asker) {
        fs::remove(started);
        auto asked = std::async(std::launch::async, [&] {
            return qm::test::app_error_of([&] { analytics_sync_repo(path, {}, asker); });
        });
        while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (asker == SyncAsker::view) {
            qm::platform::cancel_view_helpers(s.env.root().string() + "/other");
            EXPECT_EQ(asked.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        }
        qm::platform::cancel_view_helpers(path);
        return asked.get().text();
    };
    EXPECT_EQ(run(SyncAsker::view), "the history index was cancelled");
    s.env.set("QVX_TEST_HELPER_STALL_MS", "300");
    EXPECT_EQ(run(SyncAsker::program), "the history index stopped answering: it said nothing for 300 ms and was ended");
}

// The window's helper, a headless run and the window itself write one file: a write that finds
// another process's transaction open waits for it instead of failing with "database is locked".
TEST(HistoryIndexer, ARunInAnotherProcessWaitsForThisOnesTransaction) {
    StoreEnv s;
    GitRepo a(s.env.root() / "a"), b(s.env.root() / "b");
    qm::test::fast_commits(a, 1200, 1700000000);
    qm::test::fast_commits(b, 700, 1700000000);
    with_analytics_store([](Database&) {});  // the file and its schema exist
    Database other = Database::open(s.db_path());
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO meta(key, value) VALUES ('held', 'by another connection')");

    std::optional<qm::test::CommandResult> helper;
    std::thread run([&] {
        helper = qm::test::run_command({(qm::test::build_dir() / "bin" / qm::platform::kHistoryHelperName).string(), "--", a.path().string()});
    });
    // The helper reads its first batch in well under this time and then has to wait to write it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    other.exec("COMMIT");
    // Meanwhile this process indexes another repository into the same file.
    EXPECT_EQ(analytics_sync_repo(b.path().string()), 700u);
    run.join();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->exit_code, 0) << helper->out << helper->err;
    EXPECT_TRUE(helper->out.ends_with("done 1200\n")) << helper->out;
    EXPECT_EQ(s.sql("SELECT repo_path = '" + a.path().string() + "', COUNT(*) FROM commits GROUP BY repo_path ORDER BY 1"),
              "0|700\n1|1200\n");
}

// Waiting for another process's transaction is no stall: the helper stays alive through the wait
// (which has a bound of its own) and writes once the other one is done.
TEST(HistoryIndexer, AHelperWaitingForAnotherProcesssTransactionIsNotEnded) {
    HelperCase hc(1200);
    auto& [s, repo, path, calls] = hc;
    s.env.set("QVX_TEST_HELPER_STALL_MS", "400");
    with_analytics_store([](Database&) {});  // the file and its schema exist
    Database other = Database::open(s.db_path());
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO meta(key, value) VALUES ('held', 'by another connection')");
    HelperScope helper(noting_helper(s.env, calls));
    auto indexed = std::async(std::launch::async, [&] { return analytics_sync_repo(path); });
    // The helper reads the history in well under this time and then waits to write it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    other.exec("COMMIT");
    EXPECT_EQ(indexed.get(), 1200u);
    EXPECT_EQ(qm::test::read_file(calls), "-- " + path + "\n");
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM commits"), "1200\n");
}

// An index that wrote a history leaves no write-ahead log for later readers to go through.
TEST(HistoryIndexer, ALongRunEmptiesTheLogWhenItEnds) {
    StoreEnv s;
    GitRepo repo(s.env.root() / "r");
    qm::test::fast_commits(repo, 1500, 1700000000);
    EXPECT_EQ(analytics_sync_repo(repo.path().string()), 1500u);
    const fs::path wal = s.db_path().string() + "-wal";
    std::error_code ec;
    EXPECT_EQ(fs::file_size(wal, ec), 0u) << ec.message();
    EXPECT_EQ(s.sql("SELECT COUNT(*) FROM file_changes"), "1500\n");
}
