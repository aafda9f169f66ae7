// The navigation commands through the headless driver: hotkey slots in "navigation.json" (and
// its one import from a "productivity.json" an older build wrote), a workspace's sort mode and
// order in the workspace store, changes that meet, what a drop holds, and the recent actions of
// both stores in one list.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "suite_driver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class Navigation : public SuiteDriver {
protected:
    Json navigation() const { return Json::parse(read_file(navigation_file())); }
    void write_navigation(const Json& store) const {
        fs::create_directories(env_.program_config_dir());
        write_file(navigation_file(), store.dump(2));
    }
};

Json slot_req(int slot, const std::string& path) { return {{"req", {{"slot", slot}, {"repo_path", path}}}}; }

TEST_F(Navigation, HotkeySlotsAreKeptInTheSettingsHotkeys) {
    write_navigation({{"settings", {{"one_key_commit", "Ctrl+K"}, {"hotkeys", {{"open", "Mod+O"}}}}}});
    auto r = serve({
        {"prod_hotkey_slots_list", {}},
        {"prod_hotkey_slot_set", slot_req(7, "/r/seven")},
        {"prod_hotkey_slot_set", slot_req(2, "/r/two")},
        {"prod_hotkey_slot_set", slot_req(3, "/r/x")},
        {"prod_hotkey_slot_set", slot_req(3, "/r/two")},
        {"prod_hotkey_resolve", {{"slot", 3}}},
        {"prod_hotkey_resolve", {{"slot", 4}}},
        {"prod_hotkey_slot_clear", {{"slot", 7}}},
        {"prod_hotkey_slot_clear", {{"slot", 9}}},
    });
    for (const Reply& x : r) EXPECT_TRUE(x.ok) << x.error;
    EXPECT_EQ(r[0].value, Json::array());  // other hotkeys never show as slots
    EXPECT_EQ(r[2].value.dump(), R"([{"slot":2,"repo_path":"/r/two"},{"slot":7,"repo_path":"/r/seven"}])");
    EXPECT_EQ(r[4].value.dump(),
              R"([{"slot":2,"repo_path":"/r/two"},{"slot":3,"repo_path":"/r/two"},{"slot":7,"repo_path":"/r/seven"}])");
    EXPECT_EQ(r[5].value, "/r/two");
    EXPECT_EQ(r[6].value, nullptr);
    EXPECT_EQ(r[7].value.size(), 2u);
    EXPECT_EQ(r[8].value, r[7].value);  // clearing an empty slot changes nothing and succeeds

    Json settings = navigation()["settings"];
    EXPECT_EQ(settings["one_key_commit"], "Ctrl+K");
    EXPECT_EQ(settings["hotkeys"].dump(), R"({"open":"Mod+O","slot_2":"/r/two","slot_3":"/r/two"})");
    EXPECT_EQ(settings["respawn_last_repo"], true);
    EXPECT_EQ(settings["slim_sidebar"], false);
    EXPECT_FALSE(fs::exists(suite_file()));

    for (int slot : {0, 10}) {
        const std::string want = "invalid argument: slot " + std::to_string(slot) + " out of range (1..=9)";
        EXPECT_EQ(error("prod_hotkey_slot_set", slot_req(slot, "/r")), want);
        EXPECT_EQ(error("prod_hotkey_slot_clear", {{"slot", slot}}), want);
        EXPECT_EQ(error("prod_hotkey_resolve", {{"slot", slot}}), want);
    }
    for (const Json& bad : {Json(256), Json(-1), Json("1"), Json(1.5)})
        EXPECT_EQ(error("prod_hotkey_resolve", {{"slot", bad}}).find("out of range"), std::string::npos) << bad;
}

TEST_F(Navigation, TheOlderSharedFileIsImportedOnceAndNeverWritten) {
    // As an older build wrote it: both stores' keys in one file.
    Json old = Json::parse(R"({
      "schema_version": 1,
      "stickies": [],
      "touch_bar_items": ["t"],
      "bookmark_bar": ["/repo/one"],
      "recent_actions": [{"kind": "open", "summary": "opened one", "repo_path": "/repo/one", "ts": 5}],
      "window": {"mini_x": -4, "multi_window_open": ["/repo/one"]},
      "per_repo": {"/repo/one": {"run_scripts": [{"id": "r", "label": "L", "command": "make"}]}},
      "settings": {"one_key_commit": "Mod+Enter", "hotkeys": {"slot_1": "/repo/one"}, "slim_sidebar": true}
    })");
    write_suite(old);
    const std::string suite_bytes = read_file(suite_file());

    EXPECT_EQ(value("prod_hotkey_resolve", {{"slot", 1}}), "/repo/one");
    Json r = value("prod_hotkey_slot_set", slot_req(2, "/repo/two"));
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(read_file(suite_file()), suite_bytes);  // the suite's file is never written here

    Json nav = navigation();
    EXPECT_EQ(nav["bookmark_bar"], Json::array({"/repo/one"}));
    EXPECT_EQ(nav["window"]["mini_x"], -4);
    EXPECT_EQ(nav["window"]["multi_window_open"], Json::array({"/repo/one"}));
    EXPECT_EQ(nav["per_repo"]["/repo/one"]["run_scripts"][0]["command"], "make");
    EXPECT_EQ(nav["settings"]["slim_sidebar"], true);
    EXPECT_FALSE(nav.contains("touch_bar_items"));

    // Once "navigation.json" exists, later contents of the older file are not taken again.
    old["settings"]["hotkeys"]["slot_1"] = "/elsewhere";
    write_suite(old);
    EXPECT_EQ(value("prod_hotkey_resolve", {{"slot", 1}}), "/repo/one");

    // A save of the suite keeps the navigation file as it is.
    ASSERT_TRUE(call("touch_bar_set", {{"items", {"u"}}}).ok);
    EXPECT_EQ(navigation(), nav);
    EXPECT_EQ(value("prod_hotkey_slots_list").size(), 2u);
}

TEST_F(Navigation, BothStoresChangedAtOnceFromAnOlderSharedFileLoseNothing) {
    // As an older build wrote it, then changed by both stores at once from the first command on:
    // the suite's first save and the navigation store's first load race for the one import.
    write_suite(Json::parse(R"({
      "touch_bar_items": ["old"],
      "streak_days": 4,
      "bookmark_bar": ["/repo/one"],
      "settings": {"one_key_commit": "Mod+Enter", "hotkeys": {"slot_9": "/repo/nine"}}
    })"));
    auto note = [](const std::string& body) {
        return Json{{"sticky", {{"id", ""}, {"body", body}, {"color", ""}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1},
                                {"created_ts", 0}, {"updated_ts", 0}}}};
    };
    std::vector<Request> here, there;
    for (int i = 1; i <= 8; ++i) {
        auto& side = i % 2 ? here : there;
        side.push_back({"sticky_upsert", note("s" + std::to_string(i))});
        side.push_back({"prod_hotkey_slot_set", slot_req(i, "/r/" + std::to_string(i))});
    }
    std::vector<Reply> a, b;
    {
        std::thread other([&] { b = serve_concurrently(there); });  // a second driver process
        a = serve_concurrently(here);
        other.join();
    }
    for (const auto* replies : {&a, &b})
        for (const Reply& r : *replies) EXPECT_TRUE(r.ok) << r.error;

    Json suite_now = suite();
    EXPECT_EQ(suite_now["stickies"].size(), 8u);
    EXPECT_EQ(suite_now["touch_bar_items"], Json::array({"old"}));
    EXPECT_EQ(suite_now["streak_days"], 4);
    for (const char* other_key : {"bookmark_bar", "settings", "window"}) EXPECT_FALSE(suite_now.contains(other_key)) << other_key;
    Json nav = navigation();
    EXPECT_EQ(nav["bookmark_bar"], Json::array({"/repo/one"}));
    EXPECT_EQ(nav["settings"]["hotkeys"].size(), 9u) << nav["settings"];
    EXPECT_EQ(nav["settings"]["hotkeys"]["slot_9"], "/repo/nine");
    EXPECT_FALSE(nav.contains("stickies"));
}

TEST_F(Navigation, HotkeyChangesThatMeetAllSurvive) {
    std::vector<Request> first, second;
    for (int slot = 1; slot <= 9; ++slot)
        (slot % 2 ? first : second).push_back({"prod_hotkey_slot_set", slot_req(slot, "/r/" + std::to_string(slot))});
    std::vector<Reply> a, b;
    std::thread other([&] { b = serve_concurrently(second); });
    a = serve_concurrently(first);
    other.join();
    for (const auto* replies : {&a, &b})
        for (const Reply& x : *replies) EXPECT_TRUE(x.ok) << x.error;
    EXPECT_EQ(value("prod_hotkey_slots_list").size(), 9u);
}

Json workspace_req(const std::string& id) { return {{"req", {{"id", id}, {"name", "W " + id}}}}; }

TEST_F(Navigation, SortModeAndOrderChangeTheWorkspaceInPlace) {
    ASSERT_TRUE(call("workspace_save", workspace_req("w1")).ok);
    auto sort_req = [](const std::string& ws, const Json& mode) {
        return Json{{"req", {{"workspace_id", ws}, {"mode", mode}}}};
    };
    for (const char* mode : {"Alpha", "alpha ", ""})
        EXPECT_EQ(error("prod_repo_sort_mode_set", sort_req("w1", mode)),
                  std::string("invalid argument: unknown sort mode `") + mode +
                      "`, expected one of alpha|recent|dirtiest|custom");
    // The mode is checked before the workspace.
    EXPECT_NE(error("prod_repo_sort_mode_set", sort_req("nope", "Alpha")).find("unknown sort mode"), std::string::npos);
    EXPECT_EQ(error("prod_repo_sort_mode_set", sort_req("nope", "alpha")),
              "invalid argument: workspace `nope` not found");
    EXPECT_EQ(error("prod_repo_order_set", {{"req", {{"workspace_id", "nope"}, {"order", Json::array()}}}}),
              "invalid argument: workspace `nope` not found");

    auto r = serve({
        {"prod_repo_sort_mode_set", sort_req("w1", "alpha")},
        {"prod_repo_order_set", {{"req", Json::array({"w1", Json::array({"/b", "", "/b"})})}}},
        {"prod_repo_sort_mode_set", sort_req("w1", "recent")},
    });
    for (const Reply& x : r) EXPECT_TRUE(x.ok) << x.error;
    EXPECT_EQ(r[0].value, "alpha");
    EXPECT_EQ(r[1].value, Json::array({"/b", "", "/b"}));
    Json w;
    const Json ws_store = stored();
    ASSERT_TRUE(ws_store.contains("workspaces")) << ws_store.dump();
    for (const auto& item : ws_store["workspaces"])
        if (item["id"] == "w1") w = item;
    EXPECT_EQ(w["sort_key"], "recent");
    EXPECT_EQ(w["custom_order"], Json::array({"/b", "", "/b"}));  // kept for a switch back to custom
    EXPECT_EQ(w["name"], "W w1");

    // A sort change that meets a delete never brings the workspace back, and two sort changes to
    // two workspaces both stay.
    ASSERT_TRUE(call("workspace_save", workspace_req("w2")).ok);
    auto m = serve_concurrently({
        {"workspace_delete", {{"id", "w1"}}},
        {"prod_repo_sort_mode_set", sort_req("w1", "dirtiest")},
        {"prod_repo_order_set", {{"req", {{"workspace_id", "w2"}, {"order", {"/x"}}}}}},
        {"prod_repo_sort_mode_set", sort_req("default", "alpha")},
    });
    EXPECT_TRUE(m[0].ok) << m[0].error;
    EXPECT_TRUE(m[2].ok && m[3].ok);
    std::map<std::string, std::string> modes;
    const Json after = stored();
    for (const auto& item : after["workspaces"]) modes[item["id"]] = item["sort_key"];
    EXPECT_EQ(modes, (std::map<std::string, std::string>{{"default", "alpha"}, {"w2", "custom"}}));
}

TEST_F(Navigation, DropsAreSortedIntoAddressesAndFolders) {
    fs::path dir = env_.root() / "some dir";
    fs::create_directories(dir);
    write_file(env_.root() / "file.txt", "x");
    fs::create_directory_symlink(dir, env_.root() / "link");
    const std::string payload = "  git@gitserver:team/app.git \r\n\n" + (env_.root() / "file.txt").string() + "\n\t" +
                                (env_.root() / "link").string() + "\r\n" + (env_.root() / "missing").string();
    Json r = value("prod_drop_classify", {{"payload", payload}});
    EXPECT_EQ(r.dump(), R"({"kind":"multi","urls":["git@gitserver:team/app.git"],"folders":[")" +
                            (env_.root() / "link").string() +
                            R"("],"parsed":[{"raw":"git@gitserver:team/app.git","host":"gitserver","owner":"team",)"
                            R"("repo":"app","suggested_folder":"app","kind":"ssh"}]})");
    EXPECT_EQ(value("prod_drop_classify", {{"payload", dir.string()}})["kind"], "folder");
    EXPECT_EQ(value("prod_drop_classify", {{"payload", " \n\r\n"}}).dump(),
              R"({"kind":"unknown","urls":[],"folders":[],"parsed":[]})");
}

TEST_F(Navigation, RecallMergesBothStoresNewestFirst) {
    ASSERT_TRUE(call("workspace_list").ok);  // a fresh workspace store
    Json ws = stored();
    ws["recent_actions"] = Json::parse(R"([
      {"ts": 30, "op": "commit", "repo": "/a", "detail": "d1"},
      {"ts": 10, "op": "switch", "repo": null, "detail": null},
      {"ts": 20, "op": "commit", "repo": "/a/", "detail": null}])");
    write_store(ws);
    write_navigation(Json::parse(R"({"recent_actions": [
      {"kind": "open", "summary": "opened a", "repo_path": "/a", "ts": 30},
      {"kind": "note", "summary": "n", "ts": 40}]})"));

    Json all = value("prod_recall_unified");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].dump(),
              R"({"ts":40,"source":"productivity","kind":"note","summary":"n","repo":null,"detail":null})");
    EXPECT_EQ(all[1].dump(),
              R"({"ts":30,"source":"workspace","kind":"commit","summary":"commit","repo":"/a","detail":"d1"})");
    EXPECT_EQ(all[2]["source"], "productivity");  // same time: the workspace store's entry first
    EXPECT_EQ(all[4]["ts"], 10);

    Json only_a = value("prod_recall_unified", {{"repo", "/a"}});
    ASSERT_EQ(only_a.size(), 2u);
    EXPECT_EQ(only_a[0]["source"], "workspace");
    EXPECT_EQ(value("prod_recall_unified", {{"repo", nullptr}}).size(), 5u);

    const struct {
        Json limit;
        std::size_t count;
    } limits[] = {{0, 1}, {2, 2}, {1000, 5}};
    for (const auto& c : limits) EXPECT_EQ(value("prod_recall_unified", {{"limit", c.limit}}).size(), c.count);

    // 30 actions in all: 25 without a limit, all of them with a large one.
    Json many = Json::array();
    for (int i = 0; i < 27; ++i) many.push_back({{"kind", "k"}, {"summary", "s"}, {"ts", 100 + i}});
    write_navigation({{"recent_actions", many}});
    EXPECT_EQ(value("prod_recall_unified").size(), 25u);
    EXPECT_EQ(value("prod_recall_unified", {{"limit", 1000}}).size(), 30u);
}

TEST_F(Navigation, AWindowNeedsTheWindowShell) {
    EXPECT_EQ(error("prod_window_open_for_repo", {{"repoPath", "/srv/app"}}),
              "window build failed: this process has no window shell");
    EXPECT_FALSE(fs::exists(navigation_file()));
}

}  // namespace
}  // namespace qm::test
