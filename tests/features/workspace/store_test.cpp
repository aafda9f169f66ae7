// The workspace store's file: its first load, its records, its save and the default workspace
// the setup hook ensures.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "core/error/app_error.hpp"
#include "log_capture.hpp"
#include "core/records/record.hpp"
#include "temp_env.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/store.hpp"
#include "text.hpp"
#include "clock.hpp"
#include "child_processes.hpp"

namespace qm::workspace {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::clock_ms;
using test::keys_of;
using test::read_file;
using test::run_in_children;
using test::TempEnv;
using test::write_file;

fs::path store_file(const TempEnv& env) { return env.config_home() / "quillmoor" / "workspace.json"; }

// The copies of workspace.json set aside beside it, by name, with their content.
std::map<std::string, std::string> set_aside_copies(const TempEnv& env) {
    // The map sorts by name, and the plain "workspace.json.invalid" sorts before any longer name
    // that starts with it. The check on the first copy relies on that when it takes begin().
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(store_file(env).parent_path())) {
        std::string name = e.path().filename().string();
        // A prefix match, because further copies need names of their own beyond the first.
        if (name.starts_with("workspace.json.invalid")) out[name] = read_file(e.path());
    }
    return out;
}

// The top-level keys in the order a save writes them. The tests compare them as a sequence, so a
// new store field has to be added here in its place.
const std::vector<std::string> kStoreKeys = {"schema_version", "active_workspace_id", "workspaces",
                                             "repo_meta",      "smart_filters",       "notifications",
                                             "pipeline_watch", "pomodoro",            "focus_mode",
                                             "recent_actions"};

TEST(WorkspaceStore, AMissingFileIsCreatedWithTheDefaultWorkspace) {
    TempEnv env;
    // The two clock readings enclose the load, so the created_ts stamped in between can be checked
    // without knowing its exact value.
    std::int64_t before = clock_ms();
    WorkspaceStore store = workspace_store_init();
    std::int64_t after = clock_ms();

    std::string text = read_file(store_file(env));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << "no newline after the closing brace";
    // Fixes the two-space indentation and schema_version as the first key, with 1 for a newly
    // created store.
    EXPECT_EQ(text.substr(0, 24), "{\n  \"schema_version\": 1,");
    Json saved = Json::parse(text);
    EXPECT_EQ(keys_of(saved), kStoreKeys);
    EXPECT_EQ(saved["active_workspace_id"], "default");
    ASSERT_EQ(saved["workspaces"].size(), 1u);
    Json w = saved["workspaces"][0];
    std::int64_t created = w["created_ts"];
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    // Once its range has been checked, the time is removed so that the rest of the record can be
    // compared as exact text, key order and nulls included.
    w.erase("created_ts");
    EXPECT_EQ(w.dump(), R"({"id":"default","name":"Everything","color":null,"icon":null,"included_repos":[],)"
                        R"("tags_filter":[],"sort_key":"recent","custom_order":[],"default_status_filter":null})");
    EXPECT_EQ(saved["pomodoro"].dump(),
              R"({"phase":"idle","started_ts":null,"planned_seconds":1500,"completed_focus_cycles":0})");
    EXPECT_EQ(saved["focus_mode"].dump(), R"({"repo":null,"started_ts":null})");
    struct stat st {};
    ASSERT_EQ(::stat(store_file(env).c_str(), &st), 0);
    // The file may be read and written by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The return value says whether the store was changed. It is false here because the load of a
    // missing file has already added the workspace and made it active.
    EXPECT_FALSE(add_default_workspace(store)) << "nothing more to do";
    // Workspaces are compared whole, so this also shows that created_ts is read back and not
    // stamped again.
    EXPECT_EQ(workspace_store_init().workspaces, store.workspaces) << "the second load reads the same";
}

TEST(WorkspaceStore, TheDefaultWorkspaceIsAddedOnlyWhereMissing) {
    // `changed` is the expected result of add_default_workspace; `ids` and `active` describe the
    // file after the save. Two conditions are handled separately: a missing default workspace is
    // appended, and an active id is set only where there is none. An id that points at no
    // workspace counts as set.
    const struct {
        const char* name;
        std::string file;
        bool changed;
        std::vector<std::string> ids;
        std::string active;
    } cases[] = {
        {"default missing: appended after the others, the active one stays",
         R"({"schema_version":3,"workspaces":[{"id":"w1","name":"Mine","future":{"a":[1,2]}}],"active_workspace_id":"w1"})",
         true, {"w1", "default"}, "w1"},
        {"default present, another active: nothing changes",
         R"({"workspaces":[{"id":"w1","name":"A"},{"id":"default","name":"Renamed"}],"active_workspace_id":"w1"})",
         false, {"w1", "default"}, "w1"},
        {"active id pointing nowhere is left alone",
         R"({"workspaces":[{"id":"default","name":"Everything"}],"active_workspace_id":"gone"})", false, {"default"},
         "gone"},
        {"default present, none active: it becomes active",
         R"({"workspaces":[{"id":"default","name":"Everything"}],"active_workspace_id":null})", true, {"default"},
         "default"},
        {"an empty object", R"({})", true, {"default"}, "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempEnv env;
        write_file(store_file(env), c.file);
        WorkspaceStore store = workspace_store_init();
        // Adding the default workspace to an existing file is a step of its own, so the load by
        // itself leaves the text as it was, byte for byte.
        EXPECT_EQ(read_file(store_file(env)), c.file) << "loading never rewrites the file";
        EXPECT_EQ(add_default_workspace(store), c.changed);
        // Saved even where nothing changed, so the checks on keys and versions below apply to
        // every case.
        workspace_store_save(store);
        Json saved = Json::parse(read_file(store_file(env)));
        std::vector<std::string> ids;
        for (const auto& w : saved["workspaces"]) ids.push_back(w["id"]);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(saved["active_workspace_id"], c.active);
        // A file without a version reads as 0 and is saved as 0, while the first case keeps its 3.
        // Only a newly created store starts at 1.
        EXPECT_EQ(saved["schema_version"], Json::parse(c.file).value("schema_version", 0)) << "never bumped";
        EXPECT_EQ(keys_of(saved), kStoreKeys);
        // Only the first case puts a "future" key on a workspace. Index 0 exists in the others
        // too, since each saved list holds at least the default workspace.
        EXPECT_FALSE(saved["workspaces"][0].contains("future")) << "unknown keys go at the next save";
    }
}

TEST(WorkspaceStore, RecordsReadTheirDefaultsAndAreWrittenWhole) {
    TempEnv env;
    // The records leave out most of their fields, so the save shows the defaults. "/a" and "/a/"
    // are separate entries on purpose: paths are used as keys exactly as written.
    write_file(store_file(env), R"({
        "repo_meta": {
            "/z": {"tags": ["b"]},
            "/a": {"todos": [{"id": "todo-1", "body": "x"}], "color": null, "extra": 1},
            "/a/": {"pins": [{"id": "pin-1", "label": "l", "url": "qvx://", "created_ts": 2}]}
        },
        "pomodoro": {"phase": "longbreak", "planned_seconds": 300, "completed_focus_cycles": 2},
        "notifications": [{"id": "notif-1", "kind": "", "title": "t", "body": "", "created_ts": 5}],
        "smart_filters": [{"id": "filt-1", "name": "n", "expression": "e"}],
        "pipeline_watch": {"k|p|1": "failed"},
        "recent_actions": [{"op": "a", "ts": 7, "extra": true}]
    })");
    WorkspaceStore store = workspace_store_init();
    workspace_store_save(store);
    Json saved = Json::parse(read_file(store_file(env)));
    // The file had /z first; the save sorts the paths. "/a" is a prefix of "/a/" and so comes
    // before it.
    EXPECT_EQ(keys_of(saved["repo_meta"]), (std::vector<std::string>{"/a", "/a/", "/z"})) << "byte order";
    EXPECT_EQ(saved["repo_meta"]["/z"].dump(),
              R"({"tags":["b"],"color":null,"icon":null,"notes":"","todos":[],"journal":[],"pins":[],)"
              R"("focus_seconds":0,"last_focused_ts":null})");
    EXPECT_EQ(saved["repo_meta"]["/a"]["todos"].dump(),
              R"([{"id":"todo-1","body":"x","done":false,"created_ts":0,"completed_ts":null}])");
    EXPECT_FALSE(saved["repo_meta"]["/a"].contains("extra"));
    // The file spells the phase "longbreak", which is accepted on reading, but "long_break" is the
    // spelling that is written.
    EXPECT_EQ(saved["pomodoro"].dump(),
              R"({"phase":"long_break","started_ts":null,"planned_seconds":300,"completed_focus_cycles":2})");
    // An empty kind is kept as it is, while the absent repo, dismissal time and link are written
    // as null.
    EXPECT_EQ(saved["notifications"].dump(),
              R"([{"id":"notif-1","kind":"","repo":null,"title":"t","body":"","created_ts":5,"dismissed_ts":null,"link":null}])");
    EXPECT_EQ(saved["smart_filters"].dump(), R"([{"id":"filt-1","name":"n","expression":"e","created_ts":0}])");
    EXPECT_EQ(saved["pipeline_watch"].dump(), R"({"k|p|1":"failed"})");
    EXPECT_EQ(saved["recent_actions"].dump(), R"([{"ts":7,"op":"a","repo":null,"detail":null}])");
    // Loading an existing file adds nothing: the version stays 0, no workspace is active and the
    // list is empty until add_default_workspace runs.
    EXPECT_EQ(saved["schema_version"], 0);
    EXPECT_EQ(saved["active_workspace_id"], nullptr);
    EXPECT_EQ(saved["workspaces"], Json::array());
}

TEST(WorkspaceStore, ADamagedFileIsSetAsideOnceAndAnUnreadableOneIsNeverOverwritten) {
    {
        // One environment serves all the damaged files, so the copies pile up and each new one has
        // to find a free name.
        TempEnv env;
        test::LogCapture logs;
        std::map<std::string, std::string> kept;  // the copies set aside so far: name, content
        // The damage ranges from text that is not JSON, through wrong types and missing fields, to
        // values out of range. The phase "Focus" shows that case matters, a null pomodoro is not
        // the same as a missing one, and a repeated key is refused although a plain JSON parser
        // would quietly keep one of the two.
        for (const char* damaged : {
                 "", "{\"workspaces\": [", "[1, 2]", R"({"workspaces": {"id": "w"}})", R"({"active_workspace_id": 5})",
                 R"({"workspaces": [{"id": "w"}]})",
                 R"({"repo_meta": {"/r": {"journal": [{"id": "j-1", "body": "b", "created_ts": 1, "updated_ts": 1}]}}})",
                 R"({"pomodoro": {"phase": "Focus", "planned_seconds": 1, "completed_focus_cycles": 0}})",
                 R"({"pomodoro": null})", R"({"notifications": [{"id": "n", "kind": "k", "title": "t", "created_ts": 1}]})",
                 R"({"schema_version": -1})", R"({"workspaces": [], "workspaces": []})"}) {
            SCOPED_TRACE(damaged);
            write_file(store_file(env), damaged);
            WorkspaceStore store = workspace_store_init();
            // The store that replaces a damaged one is already usable: it holds the default
            // workspace, and that workspace is active.
            ASSERT_EQ(store.workspaces.size(), 1u);
            EXPECT_EQ(store.workspaces[0].id, "default");
            EXPECT_EQ(store.active_workspace_id, "default");
            EXPECT_FALSE(fs::exists(store_file(env))) << "moved aside, not left for the next save";
            // Each damaged file gets a copy of its own: none set aside before is replaced.
            std::map<std::string, std::string> now = set_aside_copies(env);
            // Exactly one copy is added per damaged file, also when it is the empty one.
            ASSERT_EQ(now.size(), kept.size() + 1);
            for (const auto& [name, content] : kept) EXPECT_EQ(now[name], content) << name;
            // The new copy is found as the one name not known before, so the naming of later
            // copies is left open.
            for (const auto& [name, content] : now)
                if (!kept.contains(name)) EXPECT_EQ(content, damaged) << name;
            kept = now;
            workspace_store_save(store);  // a fresh file; the damaged ones stay aside
            EXPECT_EQ(set_aside_copies(env), kept);
            // The fresh file must be readable again; otherwise the next load would set aside the
            // store's own output.
            EXPECT_NO_THROW(parse_workspace_store(read_file(store_file(env))));
        }
        EXPECT_EQ(kept.begin()->first, "workspace.json.invalid") << "the first copy keeps the name it always had";
        // The first damaged file in the list is the empty one, so the copy with the plain name has
        // to be empty as well.
        EXPECT_EQ(kept.begin()->second, "");
        bool warned = false;
        // It is enough that one of the warnings starts with this text; the parser's own words
        // after it are not fixed.
        for (const auto& w : logs.messages(spdlog::level::warn))
            warned = warned || w.rfind("workspace store load failed, starting empty: json error: ", 0) == 0;
        EXPECT_TRUE(warned);
    }
    TempEnv env;
    // A directory in the file's place cannot be read at all, which is a different case from
    // damaged content. It is not set aside; the store is marked unreadable, and that mark makes
    // the later save throw.
    fs::create_directories(store_file(env));
    WorkspaceStore store = workspace_store_init();
    ASSERT_TRUE(store.unreadable);
    try {
        workspace_store_save(store);
        ADD_FAILURE() << "saved over something that could not be read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io) << e.text();
    }
    // Neither the load nor the refused save may move or replace what stands at the path.
    EXPECT_TRUE(fs::is_directory(store_file(env)));
}

TEST(WorkspaceStore, NotificationsAreListedAndPrunedAtTheirLimits) {
    // A fixed time is passed in instead of the clock, so the limits can be tested to the
    // millisecond.
    constexpr std::int64_t now = 10'000'000'000;
    constexpr std::int64_t day = 86'400'000;
    // Sets only what the age rules look at. The id doubles as the description of the case in
    // failure messages.
    auto entry = [](std::string id, std::int64_t created, std::optional<std::int64_t> dismissed) {
        NotificationEntry n;
        n.id = std::move(id);
        n.created_ts = created;
        n.dismissed_ts = dismissed;
        return n;
    };
    // Listing and keeping are separate decisions. A dismissed entry leaves the default list at
    // once but is kept for one more day, counted from its dismissal: the one created 10 days ago
    // and dismissed an hour ago (day / 24) stays. An active entry is listed and kept for 7 days
    // from its creation. Both limits include the exact moment and end 1 ms later.
    const struct {
        NotificationEntry n;
        bool listed;       // by the default list at `now`
        bool kept;         // by a push at `now`
    } cases[] = {
        {entry("exactly 7 days", now - 7 * day, std::nullopt), true, true},
        {entry("7 days and 1 ms", now - 7 * day - 1, std::nullopt), false, false},
        {entry("8 days, active", now - 8 * day, std::nullopt), false, false},
        {entry("2 days, dismissed 1 day and 1 ms ago", now - 2 * day, now - day - 1), false, false},
        {entry("dismissed exactly 1 day ago", now - 2 * day, now - day), false, true},
        {entry("10 days, dismissed an hour ago", now - 10 * day, now - day / 24), false, true},
        {entry("new", now, std::nullopt), true, true},
    };
    std::vector<NotificationEntry> list;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        EXPECT_EQ(notification_listed(c.n, false, now), c.listed) << c.n.id;
        // With dismissed entries included, the age limits no longer hide anything in the table:
        // the 8-day-old entry is listed too.
        EXPECT_TRUE(notification_listed(c.n, true, now)) << c.n.id;
        list.push_back(c.n);
        if (c.kept) kept.push_back(c.n.id);
    }
    // Pruning runs once over the full list, so the comparison below also catches an entry that is
    // dropped because of its neighbours.
    prune_notifications(list, now);
    std::vector<std::string> ids;
    for (const auto& n : list) ids.push_back(n.id);
    EXPECT_EQ(ids, kept) << "the rest keep their order";
}

TEST(WorkspaceStore, EnsureDefaultWorkspaceUsesTheProcessWideStore) {
    TempEnv env;
    // The file has one workspace and no active id, so both parts of the default step have work to
    // do. It is written before the store is first used in this environment.
    write_file(store_file(env), R"({"workspaces":[{"id":"w1","name":"Mine"}]})");
    // Does the whole round in one call: read the file, add what is missing, save. Unlike in the
    // tests above, no separate save follows.
    ensure_default_workspace();
    Json saved = Json::parse(read_file(store_file(env)));
    EXPECT_EQ(saved["active_workspace_id"], "default");
    ASSERT_EQ(saved["workspaces"].size(), 2u);
    EXPECT_EQ(saved["workspaces"][1]["id"], "default");
    // Looks at the store in memory after the file, to show that both hold the same change.
    auto access = read_workspace_store();
    EXPECT_EQ(access.store.workspaces.size(), 2u);
    EXPECT_EQ(access.store.active_workspace_id, "default");
}

// Processes that each hold the store in memory and change it at the same time: every saved
// change is in the file at the end, and this process reads them all too.
TEST(WorkspaceStore, ChangesFromSeveralProcessesAreAllKept) {
    TempEnv env;
    (void)read_workspace_store().store.workspaces.size();  // loaded first, as in a running window
    constexpr int kProcesses = 6;
    constexpr int kChanges = 15;
    int ok = run_in_children(kProcesses, [](int p) {
        for (int i = 0; i < kChanges; ++i) {
            // The lock is taken for each change and given up at the end of the round, so the
            // processes take turns. It has to be held from before the change until after the save;
            // otherwise two processes could start from the same content and the later save would
            // drop the other's entry.
            auto access = lock_workspace_store();
            // Process and round make a key such as "/p2/7" that nobody else writes, so each lost
            // save lowers the final count.
            access.store.repo_meta["/p" + std::to_string(p) + "/" + std::to_string(i)] = RepoMeta{};
            workspace_store_save(access.store);
        }
    });
    // Stops here if a child failed, since the counts below would then say nothing about lost
    // changes.
    ASSERT_EQ(ok, kProcesses);
    const std::size_t all = kProcesses * kChanges;
    // Six processes with 15 changes each give 90 entries.
    EXPECT_EQ(parse_workspace_store(read_file(store_file(env))).repo_meta.size(), all);
    // This process loaded the store before the children started, so it sees the 90 entries only if
    // the access reads the file again.
    EXPECT_EQ(read_workspace_store().store.repo_meta.size(), all) << "the other processes' saves are read";

    // A change made here now goes on top of theirs.
    {
        auto access = lock_workspace_store();
        access.store.repo_meta["/here"] = RepoMeta{};
        workspace_store_save(access.store);
    }
    // 91 entries: a save built on the copy from before the children ran would have left just this
    // one.
    EXPECT_EQ(parse_workspace_store(read_file(store_file(env))).repo_meta.size(), all + 1);
}

}  // namespace
}  // namespace qm::workspace
