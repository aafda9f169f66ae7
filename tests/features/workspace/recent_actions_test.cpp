// The recent actions of the workspace store: the list rules, and the process-wide store's file.
#include "features/workspace/recent_actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "core/error/app_error.hpp"
#include "log_capture.hpp"
#include "core/records/record.hpp"
#include "temp_env.hpp"
#include "features/workspace/recent_action.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::read_file;
using test::TempEnv;
using test::write_file;

// This has to name the same path that the store uses under the config home; otherwise the tests
// would prepare and read a file the store never touches.
fs::path store_file(const TempEnv& env) { return env.config_home() / "quillmoor" / "workspace.json"; }

// An omitted repo or detail is nullopt, not "". The list rules treat the two as different, so
// action(1, "a") and action(2, "a", "") are not the same action.
RecentAction action(std::int64_t ts, std::string op, std::optional<std::string> repo = std::nullopt,
                    std::optional<std::string> detail = std::nullopt) {
    return {ts, std::move(op), std::move(repo), std::move(detail)};
}

// Renders a list as "a@1,b@2", so one string comparison covers the order, the number of entries
// and which time survived. Repo and detail are left out.
std::string ops_of(const std::vector<RecentAction>& actions) {
    std::string out;
    for (const auto& a : actions) out += (out.empty() ? "" : ",") + a.op + "@" + std::to_string(a.ts);
    return out;
}

// Two actions are identical when op, repo and detail all match; the time is not compared. Only the
// last entry is looked at, which is why A, B, A stays three entries.
TEST(RecentActions, OnlyAnIdenticalLastEntryIsReplacedAndTheNewest25Stay) {
    const struct {
        const char* name;
        std::vector<RecentAction> pushes;
        std::string expected;
    } cases[] = {
        {"same op and repo twice: one entry with the later time",
         {action(1, "commit", "/r", "fix"), action(2, "commit", "/r", "fix")}, "commit@2"},
        {"A, B, A: three entries", {action(1, "a", "/r"), action(2, "b", "/r"), action(3, "a", "/r")}, "a@1,b@2,a@3"},
        {"absent repo and empty repo differ", {action(1, "a"), action(2, "a", "")}, "a@1,a@2"},
        {"absent detail and empty detail differ", {action(1, "a", "/r"), action(2, "a", "/r", "")}, "a@1,a@2"},
        {"other detail", {action(1, "commit", "/r", "one"), action(2, "commit", "/r", "two")}, "commit@1,commit@2"},
        {"other repo", {action(1, "switch", "/r", "main"), action(2, "switch", "/s", "main")}, "switch@1,switch@2"},
    };
    for (const auto& c : cases) {
        std::vector<RecentAction> list;
        for (const auto& a : c.pushes) add_recent_action(list, a);
        EXPECT_EQ(ops_of(list), c.expected) << c.name;
    }

    std::vector<RecentAction> list;
    // The ops all differ, so nothing collapses: 26 additions exceed the limit by one and op1 is
    // the entry that goes.
    for (int i = 1; i <= 26; ++i) add_recent_action(list, action(i, "op" + std::to_string(i)));
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.front().op, "op2");
    EXPECT_EQ(list.back().op, "op26");

    // A longer list (a file written by hand) is cut to the newest 25, the new one included.
    std::vector<RecentAction> long_list;
    // The list is filled directly, because add_recent_action would already keep it at 25. Adding
    // the new entry makes 41, the oldest 16 go, and old17 comes first.
    for (int i = 1; i <= 40; ++i) long_list.push_back(action(i, "old" + std::to_string(i)));
    add_recent_action(long_list, action(41, "new"));
    ASSERT_EQ(long_list.size(), 25u);
    EXPECT_EQ(long_list.front().op, "old17");
    EXPECT_EQ(long_list.back().op, "new");
}

TEST(RecentActions, AnUnreadableListMakesTheStoreFileUnreadable) {
    // The list has the wrong type, an entry lacks op, a repo is a number, a time is a string. One
    // bad entry condemns the whole file; it is not skipped on its own.
    for (const char* damaged : {R"({"recent_actions": {}})", R"({"recent_actions": [{"ts": 1}]})",
                                R"({"recent_actions": [{"ts": 1, "op": "a", "repo": 5}]})",
                                R"({"recent_actions": [{"ts": "1", "op": "a"}]})"}) {
        SCOPED_TRACE(damaged);
        TempEnv env;
        test::LogCapture logs;
        write_file(store_file(env), damaged);
        // Loading does not throw on such a file; it carries on with a store that has no actions.
        WorkspaceStore store = workspace_store_init();
        EXPECT_TRUE(store.recent_actions.empty());
        EXPECT_EQ(read_file(store_file(env).string() + ".invalid"), damaged) << "set aside, not overwritten later";
    }
    // Missing repo and detail read as none.
    TempEnv env;
    // The keys are out of their usual order and one is unknown; neither makes the entry
    // unreadable.
    write_file(store_file(env), R"({"recent_actions": [{"op": "a", "ts": 7, "extra": true}]})");
    EXPECT_EQ(workspace_store_init().recent_actions, std::vector<RecentAction>{action(7, "a")});
}

TEST(RecentActions, TheStoreWritesThemBesideItsOtherKeys) {
    TempEnv env;
    // Unknown keys sit at three levels (future_key, later, extra), and several known top-level
    // keys are missing. Saving has to drop the former and fill in the latter.
    Json existing = Json::parse(R"({
        "schema_version": 1,
        "active_workspace_id": "w1",
        "workspaces": [{"id": "w1", "name": "Mine", "later": [1, 2]}],
        "pomodoro": {"phase": "idle", "planned_seconds": 1500, "completed_focus_cycles": 0},
        "recent_actions": [{"ts": 4, "op": "old", "repo": "/r4", "extra": 1}],
        "future_key": {"kept": false}
    })");
    // The store is parsed from text, not loaded, so the file read back below can only come from
    // workspace_store_save.
    WorkspaceStore store = parse_workspace_store(existing.dump());
    add_recent_action(store.recent_actions, action(100, "commit", "/work/repo", "Fix the parser"));
    workspace_store_save(store);

    Json saved = Json::parse(read_file(store_file(env)));
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "active_workspace_id", "workspaces", "repo_meta",
                                              "smart_filters", "notifications", "pipeline_watch", "pomodoro",
                                              "focus_mode", "recent_actions"}));
    EXPECT_EQ(saved["active_workspace_id"], "w1");
    EXPECT_EQ(saved["workspaces"][0]["name"], "Mine");
    // The text comparison fixes the key order within an entry, shows the absent detail written as
    // null, and shows that "extra" is gone.
    EXPECT_EQ(saved["recent_actions"].dump(), R"([{"ts":4,"op":"old","repo":"/r4","detail":null},)"
                                              R"({"ts":100,"op":"commit","repo":"/work/repo","detail":"Fix the parser"}])");
}

TEST(RecentActions, PushGoesThroughTheProcessWideStore) {
    TempEnv env;
    std::vector<RecentAction> old;
    for (int i = 1; i <= 27; ++i) old.push_back(action(i, "old", "/r" + std::to_string(i)));
    {
        // The list is replaced in memory only, and the first push below writes it out. The block
        // ends the access before push_recent_action needs the same store. Assigning the whole list
        // also removes what earlier tests in this process may have left.
        auto access = lock_workspace_store();
        access.store.recent_actions = old;
    }
    // Each call reads the file anew, so the checks are about what was saved and not about the list
    // in memory.
    auto saved_actions = [&] {
        return records::from_json<std::vector<RecentAction>>(
            Json::parse(read_file(store_file(env)))["recent_actions"].dump());
    };

    push_recent_action(action(100, "commit", "/work/repo", "Fix the parser"));
    auto list = saved_actions();
    // 27 old entries and the new one make 28, so /r1 to /r3 are dropped.
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.front().repo, "/r4") << "the oldest three went";
    EXPECT_EQ(list.back(), action(100, "commit", "/work/repo", "Fix the parser"));

    // The same action again moves to the end with its new time.
    push_recent_action(action(101, "commit", "/work/repo", "Fix the parser"));
    list = saved_actions();
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.back().ts, 101);
    // The entry before the last is still an old one, so the repeated action took the place of its
    // earlier self and did not push anything out.
    EXPECT_EQ(list[23].repo, "/r27");

    // A failed save is the caller's error; the change stays in memory and goes out next time.
    fs::remove(store_file(env));
    // A directory in the file's place makes the save fail even for a user whom file permissions
    // would not stop.
    fs::create_directory(store_file(env));
    try {
        push_recent_action(action(102, "switch", "/work/repo", "main"));
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io) << e.text();
    }
    // The directory is empty, so this removes it and clears the path for the next save.
    fs::remove(store_file(env));
    push_recent_action(action(103, "switch", "/work/repo", "dev"));
    list = saved_actions();
    // "main" was never saved by its own push; it reaches the file with the save for "dev", and
    // still ahead of it.
    EXPECT_EQ(list[23].detail, "main");
    EXPECT_EQ(list[24].detail, "dev");
    auto access = lock_workspace_store();
    EXPECT_EQ(access.store.recent_actions, list);
}

// Notes recorded quickly from several threads land in the store in the order they were recorded,
// their times rising with it, whichever of the pool's jobs runs first; each one's future ready
// means that note is written.
TEST(RecentActions, NotesRecordedAtOnceLandInTheOrderRecorded) {
    TempEnv env;
    {
        // The store is shared by the whole process, so entries from earlier tests are cleared
        // before the threads start.
        auto access = lock_workspace_store();
        access.store.recent_actions.clear();
    }
    constexpr int kThreads = 6, kEach = 40;
    // Held over both the note in `recorded` and the call that records the action. If it were
    // released in between, another thread could slip in and `recorded` would no longer show the
    // order of the calls. It also protects the two vectors.
    std::mutex order;
    std::vector<std::string> recorded;
    std::vector<std::future<void>> notes;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and round make each detail unique, such as "b2-17", so no note replaces
                // the one before it as a repeat.
                const std::string detail = "b" + std::to_string(t) + "-" + std::to_string(i);
                std::lock_guard lock(order);
                recorded.push_back(detail);
                notes.push_back(record_recent_action_async("switch", "/work/repo", detail));
            }
        });
    }
    // After the joins no thread touches the vectors any more, so they are read without the mutex
    // from here on.
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // get() waits for the note to be written and rethrows an error from the job, which would
        // then fail the test.
        notes[i].get();
        const auto list = recent_actions_get();
        const std::string& own = recorded[i];
        // A note may already have been pushed out by later ones. With 240 notes and a limit of 25,
        // that excuse holds for indexes 0 to 214; the last 25 must be found.
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const RecentAction& a) { return a.detail == own; }) ||
                    i + kMaxRecentActions < notes.size())
            << own << " not written once its future was ready";
    }
    const auto list = recent_actions_get();
    ASSERT_EQ(list.size(), kMaxRecentActions);
    std::vector<std::string> landed;
    for (const auto& a : list) landed.push_back(a.detail.value_or(""));
    EXPECT_EQ(landed, std::vector<std::string>(recorded.end() - kMaxRecentActions, recorded.end()));
    // Equal times are fine, since several notes can fall within one millisecond; a time that goes
    // backwards is not.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].ts, list[i].ts) << i;
    const auto saved = records::from_json<std::vector<RecentAction>>(
        Json::parse(read_file(store_file(env)))["recent_actions"].dump());
    EXPECT_EQ(saved, list);
}

}  // namespace
}  // namespace qm::workspace
