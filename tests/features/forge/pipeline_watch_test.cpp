// The pipeline watch: the merge of polled runs into the remembered statuses, the process-wide
// store it lives in (workspace.json), and the sync's grouping of repositories.
#include "features/forge/pipeline_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/store.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

using Map = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// One private configuration folder for the whole binary: the workspace store is process-wide.
// Each test uses repository paths of its own.
test::TempEnv* g_env = nullptr;
// GoogleTest calls SetUp before the first test and TearDown after the last, so g_env is valid
// inside tests but null while static objects are being built.
class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override { g_env = new test::TempEnv; }
    void TearDown() override {
        delete g_env;
        g_env = nullptr;
    }
};
// Registering from a static initialiser makes sure the environment is known before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

PipelineRun run(std::string repo, std::string id, std::string status, std::string updated = "2026-01-01T00:00:00Z",
                std::string ref = "main", std::string url = "") {
    PipelineRun r;
    r.id = std::move(id);
    r.repo_path = repo;
    r.repo_name = repo.substr(repo.rfind('/') + 1);
    r.provider = "github";
    r.ref_name = std::move(ref);
    r.status = std::move(status);
    r.web_url = url.empty() ? "https://ci.test/" + r.id : url;
    r.updated_at = std::move(updated);
    return r;
}

// Records the drafts it is given and hands back entries made from them.
struct Drafts {
    std::vector<NotificationDraft> seen;
    // The callback keeps a pointer to this object, so the Drafts must outlive each merge it is
    // passed to. Ids are "n1", "n2" and so on, counted over all merges that share the object.
    PushNotification push() {
        return [this](const NotificationDraft& d) {
            seen.push_back(d);
            workspace::NotificationEntry e;
            e.id = "n" + std::to_string(seen.size());
            e.kind = d.kind;
            e.title = d.title;
            e.body = d.body;
            e.repo = d.repo;
            e.link = d.link;
            return e;
        };
    }
};

std::vector<std::string> titles(const PipelineWatchOutcome& o) {
    std::vector<std::string> out;
    for (const auto& n : o.notifications) out.push_back(n.kind + ": " + n.title);
    return out;
}

TEST(PipelineWatchMerge, FirstSyncIsSilentThenFailuresAndRecoveriesNotifyOnce) {
    // The map and the drafts are carried through all the steps below, so each merge starts from
    // what the one before remembered, and their order matters.
    Map map;
    Drafts drafts;
    // First sight of the repository: recorded, never announced.
    auto o = merge_pipeline_watch(map, {run("/w/app", "7", "failed")}, drafts.push());
    EXPECT_TRUE(o.notifications.empty());
    EXPECT_TRUE(o.changes.empty());
    // A repository has two sorts of key: "|p|" plus the run's id holds that run's status, and
    // "|r|" plus the branch holds the last result of the branch.
    EXPECT_EQ(map, (Map{{"/w/app|p|7", "failed"}, {"/w/app|r|main", "failed"}}));

    // The same run again: nothing.
    o = merge_pipeline_watch(map, {run("/w/app", "7", "failed")}, drafts.push());
    EXPECT_TRUE(o.changes.empty());

    // A new run that runs, then fails: one notification, then silence while it stays failed.
    o = merge_pipeline_watch(map, {run("/w/app", "8", "running", "2026-01-02")}, drafts.push());
    EXPECT_TRUE(o.changes.empty());
    o = merge_pipeline_watch(map, {run("/w/app", "8", "failed", "2026-01-02", "main", "https://ci.test/run/8")},
                             drafts.push());
    // The branch was already "failed" because of run 7, yet run 8 is still announced: a failure is
    // judged by the run's own key going from "running" to "failed", not by the branch's.
    EXPECT_EQ(titles(o), std::vector<std::string>{"error: app build failed on main"});
    EXPECT_EQ(o.changes, (std::vector<PipelineStatusChange>{{"/w/app", "failed"}}));
    EXPECT_EQ(o.notified, 1u);
    // The drafts hold one entry although four merges have run, so the silent ones did not ask for
    // a notification and then drop it.
    ASSERT_EQ(drafts.seen.size(), 1u);
    EXPECT_EQ(drafts.seen[0].body, "app #8 on main\nhttps://ci.test/run/8");
    EXPECT_EQ(drafts.seen[0].link, "https://ci.test/run/8");
    EXPECT_EQ(drafts.seen[0].repo, "/w/app");
    o = merge_pipeline_watch(map, {run("/w/app", "8", "failed", "2026-01-02")}, drafts.push());
    EXPECT_EQ(o.notified, 0u);

    // Green again on the branch that had failed.
    o = merge_pipeline_watch(map, {run("/w/app", "9", "success", "2026-01-03")}, drafts.push());
    // A recovery is judged by the branch key, since run 9 is new and has no status of its own to
    // compare with.
    EXPECT_EQ(titles(o), std::vector<std::string>{"success: app build passed again on main"});
    EXPECT_EQ(map.at("/w/app|r|main"), "success");

    // Green after green, or on a branch never seen: a change, no notification.
    o = merge_pipeline_watch(map, {run("/w/app", "10", "success", "2026-01-04"),
                                   run("/w/app", "11", "success", "2026-01-04", "topic")},
                             drafts.push());
    EXPECT_EQ(o.changes.size(), 2u);
    EXPECT_EQ(o.notified, 0u);
}

// Each case is one merge starting from a given map, and the whole map is compared afterwards, so a
// key that should have gone or should not have appeared fails the case. The second case traces as
// follows: main is "success", run 1 of 1 January fails and run 2 of 2 January passes, giving two
// changes and ending in "success". Taken as they arrived, the pair would end in "failed".
TEST(PipelineWatchMerge, EdgeCasesOfOneSync) {
    struct Case {
        const char* what;
        Map before;
        // For the path holding "|", cutting the key at its first bar would give "/a" and make
        // "/a|b" look new, so its failure would be silent.
        std::vector<PipelineRun> runs;
        Map after;
        std::vector<std::string> titles;
        // This counts status changes, which can exceed the titles: a success after a success is a
        // change without a notification. A canceled run counts as neither.
        std::size_t changes;
    } cases[] = {
        {"a canceled run touches its run key only", {{"/r|r|main", "failed"}},
         {run("/r", "1", "canceled")}, {{"/r|p|1", "canceled"}, {"/r|r|main", "failed"}}, {}, 0},
        {"runs of one branch are taken oldest first, whatever order they came in", {{"/r|r|main", "success"}},
         {run("/r", "2", "success", "2026-01-02"), run("/r", "1", "failed", "2026-01-01")},
         {{"/r|p|1", "failed"}, {"/r|p|2", "success"}, {"/r|r|main", "success"}},
         {"error: r build failed on main", "success: r build passed again on main"}, 2},
        {"job keys go at every merge", {{"/r|j|5", "x"}, {"/other|j|1", "y"}}, {},
         {}, {}, 0},
        {"job keys alone do not make a repository known", {{"/r|j|5", "x"}}, {run("/r", "1", "failed")},
         {{"/r|p|1", "failed"}, {"/r|r|main", "failed"}}, {}, 0},
        {"a path holding \"|\" is still recognised as known", {{"/a|b|r|main", "success"}},
         {run("/a|b", "3", "failed")}, {{"/a|b|p|3", "failed"}, {"/a|b|r|main", "failed"}},
         {"error: a|b build failed on main"}, 1},
    };
    for (const auto& c : cases) {
        // The merge edits its map in place, so each case works on a copy.
        Map map = c.before;
        Drafts drafts;
        const auto o = merge_pipeline_watch(map, c.runs, drafts.push());
        EXPECT_EQ(map, c.after) << c.what;
        EXPECT_EQ(titles(o), c.titles) << c.what;
        EXPECT_EQ(o.changes.size(), c.changes) << c.what;
    }

    // Without a web page: a one-line body and no link.
    Map map{{"/r|r|main", "success"}};
    Drafts drafts;
    PipelineRun bare = run("/r", "4", "failed");
    // The address has to be cleared here because run() fills in a default when it is given an
    // empty one.
    bare.web_url.clear();
    merge_pipeline_watch(map, {bare}, drafts.push());
    ASSERT_EQ(drafts.seen.size(), 1u);
    EXPECT_EQ(drafts.seen[0].body, "r #4 on main");
    EXPECT_EQ(drafts.seen[0].link, std::nullopt);
}

TEST(PipelineWatchMerge, TheMapKeepsOnlyEachRepositorysLatestRuns) {
    // These keys belong to a repository that is in none of the pages below, so they must come
    // through all fifty merges untouched.
    Map map{{"/quiet|p|1", "success"}, {"/quiet|r|main", "success"}};
    Drafts drafts;
    // Fifty syncs, each answering a page of five new runs on a few branches.
    int id = 0;
    // The ids run from 0 to 249. The sync number becomes the minute and the position in the page
    // the second, so the times rise with the ids and sort correctly as text.
    for (int sync = 0; sync < 50; ++sync) {
        std::vector<PipelineRun> page;
        for (int i = 0; i < 5; ++i, ++id)
            page.push_back(run("/busy", std::to_string(id), id % 3 ? "success" : "failed",
                               fmt::format("2026-01-01T00:{:02}:{:02}Z", sync, i), "b" + std::to_string(id % 4)));
        merge_pipeline_watch(map, page, drafts.push());
    }
    std::size_t runs = 0, refs = 0;
    for (const auto& [key, value] : map) {
        if (key.rfind("/busy|p|", 0) == 0) ++runs;
        if (key.rfind("/busy|r|", 0) == 0) ++refs;
    }
    EXPECT_EQ(runs, 5u);  // the last page
    // Branches are id modulo 4, so five ids in a row touch all four: the last page, 245 to 249,
    // falls on b1, b2, b3, b0 and b1.
    EXPECT_EQ(refs, 4u);  // one per branch
    EXPECT_TRUE(map.count("/busy|p|249"));
    // A repository that did not answer keeps its keys.
    EXPECT_EQ(map.at("/quiet|p|1"), "success");
    EXPECT_EQ(map.at("/quiet|r|main"), "success");
}

// The watch is read back through the workspace store and returned by value, so a map taken earlier
// can be compared with a later one.
Map stored_watch() {
    auto read = workspace::read_workspace_store();
    return read.store.pipeline_watch;
}

TEST(PipelineWatchStore, StoresTheMapAndNotifiesThroughTheWorkspace) {
    // The first sync only makes the repository known. It has to come first, or the failure of run
    // 2 would be a silent first sight.
    apply_pipeline_watch({run("/s1/app", "1", "failed")});
    EXPECT_EQ(stored_watch().at("/s1/app|p|1"), "failed");

    const auto o = apply_pipeline_watch({run("/s1/app", "2", "failed", "2026-01-02")});
    ASSERT_EQ(o.notifications.size(), 1u);
    EXPECT_EQ(o.notifications[0].title, "app build failed on main");
    EXPECT_EQ(o.notifications[0].kind, "error");
    EXPECT_EQ(o.notifications[0].repo, "/s1/app");

    // Both the map and the notification are in workspace.json.
    const auto file = nlohmann::json::parse(test::read_file(g_env->program_config_dir() / "workspace.json"));
    EXPECT_EQ(file["pipeline_watch"]["/s1/app|p|2"], "failed");
    EXPECT_FALSE(file["pipeline_watch"].contains("/s1/app|p|1"));  // no longer on the forge's page
    bool found = false;
    // The list may also hold notifications pushed by other tests in this process, so the entry is
    // looked for by its id and not by its place.
    for (const auto& n : file["notifications"]) found |= n["id"] == o.notifications[0].id;
    EXPECT_TRUE(found);
}

TEST(PipelineWatchStore, ANotificationThatCannotBeMadeStoresNothing) {
    // A known repository with a passing branch is needed here; on first sight no notification
    // would be made and there would be nothing to fail.
    apply_pipeline_watch({run("/s2/app", "1", "success")});
    const Map before = stored_watch();
    PipelineRun loud = run("/s2/app", "2", "failed", "2026-01-02");
    loud.repo_name = std::string(300, 'x');  // title over 200 bytes
    try {
        apply_pipeline_watch({loud});
        FAIL() << "expected the notification's error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: notification title/body too long");
    }
    // The new run's status must not be kept when its notification fails. Had it been stored, the
    // next sync would see "failed" as old news and the user would never be told.
    EXPECT_EQ(stored_watch(), before);
    // The next sync finds the same change again.
    loud.repo_name = "app";
    EXPECT_EQ(apply_pipeline_watch({loud}).notified, 1u);
}

TEST(PipelineWatchStore, ASyncEndsWhileAnotherThreadPushesNotifications) {
    // This seeds the branch as green, so that the first failure in the loop is already a change
    // that notifies.
    apply_pipeline_watch({run("/s3/app", "0", "success")});
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        // The pusher writes to the same workspace store for as long as the sync runs, so both
        // threads keep contending for it.
        for (int i = 0; !stop; ++i) workspace::push_workspace_notification("info", "other " + std::to_string(i), "", {}, {});
    });
    auto syncing = std::async(std::launch::async, [] {
        std::uint32_t notified = 0;
        // Odd ids fail and even ids pass: run 1 fails after the seed's success, run 2 is a
        // recovery, and so on through run 20. The two-digit day keeps the dates in order as text.
        for (int i = 1; i <= 20; ++i)
            notified += apply_pipeline_watch({run("/s3/app", std::to_string(i), i % 2 ? "failed" : "success",
                                                  fmt::format("2026-02-{:02}", i))})
                            .notified;
        return notified;
    });
    const bool ended = syncing.wait_for(60s) == std::future_status::ready;
    // The pusher is stopped and joined before the assertion, because a failing ASSERT returns from
    // the test and destroying a thread that is still joinable ends the program.
    stop = true;
    pusher.join();
    ASSERT_TRUE(ended) << "the sync did not end";
    EXPECT_EQ(syncing.get(), 20u);  // every flip notifies: failed, passed again, failed, ...
}

TEST(PipelineSync, PollsAtMost80RepositoriesSixAtATimeAndCountsTheResolvedOnes) {
    std::atomic<int> now{0}, most{0};
    std::mutex mutex;
    std::vector<std::string> asked;
    // The two empty answers differ: nullopt stands for a repository that could not be resolved and
    // is not counted as watched, while an empty list is a watched repository without runs.
    SyncRepo sync = [&](const std::string& path, bool jobs) -> std::optional<std::vector<PipelineRun>> {
        EXPECT_TRUE(jobs);
        const int running = ++now;
        // This raises the recorded maximum without a lock. When another thread changes it first,
        // the failed exchange reloads "seen", and the loop ends once the stored value is at least
        // as high as this one.
        for (int seen = most; running > seen && !most.compare_exchange_weak(seen, running);) {
        }
        // The pause makes the polls overlap; if they ended at once, too many running together
        // might go unnoticed.
        std::this_thread::sleep_for(20ms);
        {
            // The callback runs on several threads at a time, and a vector can't be appended to
            // from two of them without a lock.
            std::lock_guard lock(mutex);
            asked.push_back(path);
        }
        --now;
        if (path.find("/none") != std::string::npos) return std::nullopt;
        if (path.find("/empty") != std::string::npos) return std::vector<PipelineRun>{};
        return std::vector<PipelineRun>{run(path, "1", "success")};
    };
    PipelineWatchReq req;
    req.include_jobs = true;
    req.paths = {"/p/a", "/p/none", "/p/empty", "/p/a"};  // the same path twice counts twice
    // Four paths plus 77 make 81, one over the limit, so the last one, "/p/r76", has to be left
    // out.
    for (int i = 0; i < 77; ++i) req.paths.push_back("/p/r" + std::to_string(i));
    ASSERT_EQ(req.paths.size(), 81u);

    Drafts drafts;
    const auto o = pipelines_sync(req, sync, drafts.push());
    EXPECT_LE(most.load(), 6);
    EXPECT_EQ(asked.size(), 80u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/p/r76"), 0);  // the 81st
    // Of the 80 paths polled, "/p/none" is not resolved, which leaves 79. "/p/empty" is watched
    // but has no run, so 78 runs are gathered.
    EXPECT_EQ(o.result.watched, 79u);                                // all but "/p/none"
    ASSERT_EQ(o.result.pipelines.size(), 78u);                       // nothing from "/p/empty"
    // Gathered in path order, not in the order the polls ended.
    EXPECT_EQ(o.result.pipelines[0].repo_path, "/p/a");
    EXPECT_EQ(o.result.pipelines[1].repo_path, "/p/a");
    EXPECT_EQ(o.result.pipelines[2].repo_path, "/p/r0");
    EXPECT_EQ(o.result.pipelines.back().repo_path, "/p/r75");

    // No paths: nothing polled, but the (empty) merge still runs and saves.
    const auto none = pipelines_sync({}, sync, drafts.push());
    EXPECT_EQ(none.result.watched, 0u);
    EXPECT_TRUE(none.result.pipelines.empty());
}

TEST(PipelineJobs, PipelineIdsAreSignedDecimalIntegers) {
    struct Case {
        const char* text;
        // An id that is not set marks a text that must be refused, so valid and invalid texts can
        // share one table. One leading sign is accepted, spaces are not trimmed, and a number one
        // past the largest is an error instead of being cut to fit.
        std::optional<std::int64_t> id;
    } cases[] = {
        {"12", 12}, {"+12", 12}, {"-5", -5}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"", {}}, {" 12", {}}, {"12 ", {}}, {"12a", {}}, {"+", {}}, {"-", {}}, {"+-1", {}}, {"9223372036854775808", {}},
        {"1.0", {}},
    };
    for (const auto& c : cases) {
        if (c.id) {
            EXPECT_EQ(parse_pipeline_id(c.text), *c.id) << c.text;
            continue;
        }
        try {
            parse_pipeline_id(c.text);
            // ADD_FAILURE records the problem and goes on, so one wrongly accepted text does not
            // hide the remaining cases.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "invalid argument: pipeline id must be numeric") << c.text;
        }
    }
}

}  // namespace
}  // namespace qm::forge
