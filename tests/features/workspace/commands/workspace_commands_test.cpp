// Workspaces through the headless driver: save, list, activate, delete, export and import, the
// default workspace that always exists, and concurrent commands that lose nothing.
#include <gtest/gtest.h>

#include "driver.hpp"

namespace qm::test {
namespace {

using WorkspaceCommands = WorkspaceDriver;

std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> ids;
    for (const auto& w : list) ids.push_back(w["id"]);
    return ids;
}

// workspace_save expects its record wrapped in "req", unlike workspace_set_active and
// workspace_delete, which take "id" at the top level. With just id and name sent, the other fields
// are left to their defaults.
Json save_req(const std::string& id, const std::string& name = "Name") { return {{"req", {{"id", id}, {"name", name}}}}; }

TEST_F(WorkspaceCommands, AFreshStoreHoldsTheActiveDefaultWorkspace) {
    Json all = value("workspace_store_all");
    std::vector<std::string> keys;
    for (const auto& [k, v] : all.items()) keys.push_back(k);
    // The keys are compared as a sequence, so a key in the wrong place fails just as a missing or
    // extra one does.
    EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "active_workspace_id", "workspaces", "repo_meta",
                                              "smart_filters", "notifications", "pipeline_watch", "pomodoro",
                                              "focus_mode", "recent_actions"}));
    EXPECT_EQ(all["schema_version"], 1);
    EXPECT_EQ(all["active_workspace_id"], "default");
    EXPECT_EQ(ids_of(all["workspaces"]), std::vector<std::string>{"default"});
    EXPECT_EQ(all["workspaces"][0]["name"], "Everything");
    // The list command and the whole-store command have to agree on the same array, field by
    // field, created_ts included.
    EXPECT_EQ(value("workspace_list"), all["workspaces"]);
    EXPECT_EQ(stored()["workspaces"], all["workspaces"]) << "written at the first use";
}

// All the cases go to one store in a single batch and the file is looked at once at the end. A
// refused save that still left something behind would therefore show up as an extra id in that
// last comparison.
TEST_F(WorkspaceCommands, IdsAndNamesAreCheckedBeforeAnythingIsStored) {
    const std::string required = "invalid argument: workspace id is required";
    const std::string too_long = "invalid argument: workspace id must be 64 chars or fewer";
    const std::string slashes = "invalid argument: workspace id must not contain slashes or newlines";
    // This id tells a byte limit from a character limit: 22 characters would fit within 64, but 22
    // * 3 = 66 bytes do not, and the save must be refused.
    std::string three_bytes;
    for (int i = 0; i < 22; ++i) three_bytes += "\xE2\x82\xAC";  // 22 characters, 66 bytes
    // The rows sit on both sides of each rule. 64 bytes pass and 65 do not; an id of blanks counts
    // as missing, yet " w " is stored with its blanks; a newline or either kind of slash is
    // refused, while a carriage return is let through. Names follow the same blank rule and also
    // keep their outer spaces.
    const struct {
        std::string id;
        std::string name;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {"   ", "N", required},
        {"", "N", required},
        {" w ", "N", ""},
        {std::string(64, 'a'), "N", ""},
        {std::string(65, 'a'), "N", too_long},
        {three_bytes, "N", too_long},
        {"a\rb", "N", ""},
        {"a\nb", "N", slashes},
        {"a/b", "N", slashes},
        {"a\\b", "N", slashes},
        {"ok", " \t ", "invalid argument: workspace name is required"},
        {"named", "  spaced  ", ""},
    };
    std::vector<Request> requests;
    for (const auto& c : cases) requests.push_back({"workspace_save", save_req(c.id, c.name)});
    auto replies = serve(requests);
    std::vector<std::string> accepted = {"default"};
    // replies[i] belongs to cases[i] because the requests were built in the order of the table.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // For an accepted case the refusal is empty, so this also checks that no error came back.
        // Dumping the id as JSON escapes its control characters and keeps the failure message on
        // one line.
        EXPECT_EQ(replies[i].error, c.refusal) << Json(c.id).dump();
        if (c.refusal.empty()) {
            accepted.push_back(c.id);
            EXPECT_EQ(replies[i].value["id"], c.id) << "never trimmed";
            EXPECT_EQ(replies[i].value["name"], c.name);
        }
    }
    // Accepted ids follow "default" in the order they were saved, which is why the expected list
    // can be built up in the loop.
    EXPECT_EQ(ids_of(stored()["workspaces"]), accepted);
    // Activation applies the same length check as saving: the reply is the length error, not the
    // "not found" that an unknown id of legal length gets.
    EXPECT_EQ(error("workspace_set_active", {{"id", std::string(65, 'a')}}), too_long);
}

TEST_F(WorkspaceCommands, SaveReplacesInPlaceAndStampsEverySave) {
    // The optional fields are given values of their own, so one that is dropped or reset on the
    // way shows in the comparison. created_ts and unknown are the two that must not come back as
    // sent.
    Json full = {{"id", "w1"},
                 {"name", "One"},
                 {"color", "#abcdef"},
                 {"icon", "star"},
                 {"included_repos", {"/a", "/b"}},
                 {"tags_filter", {"t"}},
                 {"sort_key", "alpha"},
                 {"custom_order", {"/b", "/a"}},
                 {"default_status_filter", "dirty"},
                 {"created_ts", 5},
                 {"unknown", true}};
    // Read before the batch is sent, so it is a lower bound for each created_ts stamped in it. The
    // 5 sent along lies far below it and would fail the check if it were kept.
    std::int64_t before = clock_ms();
    auto replies = serve({{"workspace_save", {{"req", full}}},
                          {"workspace_save", save_req("w2")},
                          {"workspace_save", {{"req", {{"id", "w3"}, {"name", "N"}, {"sort_key", nullptr}}}}},
                          {"workspace_save", {{"req", {{"id", "w1"}, {"name", "Renamed"}}}}},
                          {"workspace_save", {{"req", {{"id", "w4"}}}}}});
    Json first = replies[0].value;
    EXPECT_GE(first["created_ts"].get<std::int64_t>(), before) << "a created_ts sent along is ignored";
    // The stamp has been checked on its own and cannot be predicted exactly, so it leaves both
    // sides; "unknown" leaves the expected side since the reply should not have it. What remains
    // must match exactly.
    first.erase("created_ts");
    full.erase("created_ts");
    full.erase("unknown");
    EXPECT_EQ(first, full);
    EXPECT_EQ(replies[1].value["sort_key"], "recent");
    EXPECT_EQ(replies[2].value["sort_key"], "recent") << "null as well as missing";
    // The second save of w1 sends just id and name. A merge would have kept "#abcdef" from the
    // first save, while a replacement puts the colour back to null.
    EXPECT_EQ(replies[3].value["color"], nullptr) << "replaced whole";
    // Saving again stamps again. Equality is allowed because both saves can fall within the same
    // millisecond.
    EXPECT_GE(replies[3].value["created_ts"], replies[0].value["created_ts"]);
    EXPECT_FALSE(replies[4].ok);
    // A missing name fails while the request is being read, so the exact wording is left open and
    // the message only has to mention the field.
    EXPECT_NE(replies[4].error.find("name"), std::string::npos) << replies[4].error;

    Json list = value("workspace_list");
    // w1 was saved again after w2 and w3 but keeps its place right after the default, and the
    // failed w4 left no entry.
    EXPECT_EQ(ids_of(list), (std::vector<std::string>{"default", "w1", "w2", "w3"}));
    EXPECT_EQ(list[1]["name"], "Renamed");
}

TEST_F(WorkspaceCommands, ActivateAndDeleteKeepTheDefaultWorkspace) {
    // The replies are checked by position, so a request added in the middle shifts the indexes
    // below. The first whole-store request comes after the two refused deletes and shows that they
    // changed nothing; the second comes after the real delete.
    auto replies = serve({
        {"workspace_save", save_req("w1")},
        {"workspace_set_active", {{"id", "w1"}}},
        {"workspace_set_active", {{"id", "nope"}}},
        {"workspace_delete", {{"id", "default"}}},
        {"workspace_delete", {{"id", "nope"}}},
        {"workspace_store_all", {}},
        {"workspace_delete", {{"id", "w1"}}},
        {"workspace_store_all", {}},
    });
    // Activation has nothing to return, so its success value is null.
    EXPECT_EQ(replies[1].value, nullptr);
    EXPECT_EQ(replies[2].error, "invalid argument: workspace `nope` not found");
    EXPECT_EQ(replies[3].error, "invalid argument: the default workspace cannot be deleted");
    EXPECT_EQ(replies[4].error, "invalid argument: workspace `nope` not found");
    EXPECT_EQ(replies[5].value["active_workspace_id"], "w1");
    EXPECT_TRUE(replies[6].ok) << replies[6].error;
    EXPECT_EQ(replies[7].value["active_workspace_id"], "default") << "deleting the active one falls back";
    EXPECT_EQ(ids_of(replies[7].value["workspaces"]), std::vector<std::string>{"default"});

    // Deleting "default" is refused even where the store has none.
    write_store({{"workspaces", {{{"id", "w9"}, {"name", "N"}}}}, {"active_workspace_id", "w9"}});
    EXPECT_EQ(error("workspace_delete", {{"id", "default"}}),
              "invalid argument: the default workspace cannot be deleted");
    EXPECT_EQ(ids_of(stored()["workspaces"]), std::vector<std::string>{"w9"}) << "nothing saved";
}

TEST_F(WorkspaceCommands, ExportCarriesWorkspacesMetadataAndFilters) {
    // The store is written sparsely on purpose: version 0, no focus_seconds, no created_ts. The
    // export then has to fill these in, and the recent action is there to show that it stays out
    // of the export.
    write_store({{"schema_version", 0},
                 {"workspaces", {{{"id", "w1"}, {"name", "N"}}}},
                 {"repo_meta", {{"/r", {{"tags", {"a"}}}}}},
                 {"smart_filters", {{{"id", "filt-1"}, {"name", "n"}, {"expression", "e"}}}},
                 {"recent_actions", {{{"ts", 1}, {"op", "o"}}}}});
    Json text = value("workspace_export_json");
    // The reply is a JSON string that holds a JSON document, so it has to be parsed a second time
    // before its keys can be read.
    ASSERT_TRUE(text.is_string());
    // The 24 characters are the opening brace, a line break, two spaces and the whole version
    // entry, which fixes both the indentation and the key that comes first.
    EXPECT_EQ(text.get<std::string>().substr(0, 24), "{\n  \"schema_version\": 1,") << "0 is exported as 1";
    Json exported = Json::parse(text.get<std::string>());
    std::vector<std::string> keys;
    for (const auto& [k, v] : exported.items()) keys.push_back(k);
    // The active workspace, the notifications and the recent actions belong to the local store and
    // are not exported, which is also why an import leaves them alone.
    EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "workspaces", "repo_meta", "smart_filters"}));
    EXPECT_EQ(exported["repo_meta"]["/r"]["tags"], Json::array({"a"}));
    // The file had neither this field nor the filter's created_ts: records are exported whole,
    // with 0 standing in for an absent number.
    EXPECT_EQ(exported["repo_meta"]["/r"]["focus_seconds"], 0);
    EXPECT_EQ(exported["smart_filters"][0]["created_ts"], 0);
    EXPECT_EQ(stored()["schema_version"], 0) << "the store keeps its own";
}

TEST_F(WorkspaceCommands, AMergingImportAddsWhatIsNewAndKeepsWhatIsThere) {
    write_store({{"schema_version", 1},
                 {"active_workspace_id", "w1"},
                 {"workspaces", {{{"id", "default"}, {"name", "Everything"}}, {{"id", "w1"}, {"name", "Old"}}}},
                 {"repo_meta",
                  {{"/r",
                    {{"tags", {"a"}},
                     {"notes", "keep"},
                     {"focus_seconds", 30},
                     {"todos", {{{"id", "todo-1"}, {"body", "mine"}}}}}}}},
                 {"smart_filters", {{{"id", "filt-1"}, {"name", "mine"}, {"expression", "e"}}}},
                 {"recent_actions", {{{"ts", 1}, {"op", "o"}}}}});
    // Each list pairs an id the store already has with a new one, and the known ids carry
    // different content, so the checks below can tell which side won.
    Json text = {{"schema_version", 7},
                 {"workspaces", {{{"id", "w1"}, {"name", "New"}}, {{"id", "w2"}, {"name", "Two"}}}},
                 {"repo_meta",
                  {{"/r",
                    {{"tags", {"b", "a"}},
                     {"notes", "theirs"},
                     {"color", "#fff"},
                     {"focus_seconds", 999},
                     {"last_focused_ts", 5},
                     {"todos", {{{"id", "todo-1"}, {"body", "theirs"}}, {{"id", "todo-2"}, {"body", "new"}}}}}},
                   {"/s", {{"notes", "fresh"}, {"focus_seconds", 7}}}}},
                 {"smart_filters",
                  {{{"id", "filt-1"}, {"name", "theirs"}, {"expression", "x"}},
                   {{"id", "filt-2"}, {"name", "new"}, {"expression", "y"}}}}};
    // No "replace" is sent, so merging is the default. Two workspaces arrive, but w1 updates an
    // existing entry and only w2 counts towards the result.
    EXPECT_EQ(value("workspace_import_json", {{"req", {{"json", text.dump()}}}}), 1) << "one workspace appended";

    Json s = stored();
    EXPECT_EQ(s["schema_version"], 1);
    EXPECT_EQ(s["active_workspace_id"], "w1");
    EXPECT_EQ(ids_of(s["workspaces"]), (std::vector<std::string>{"default", "w1", "w2"}));
    EXPECT_EQ(s["workspaces"][1]["name"], "New") << "replaced where it stands";
    Json r = s["repo_meta"]["/r"];
    // Tags are merged as a set in local order: "a" is there, "b" is added at the end, and the
    // imported "a" is not repeated.
    EXPECT_EQ(r["tags"], Json::array({"a", "b"}));
    EXPECT_EQ(r["notes"], "keep");
    EXPECT_EQ(r["color"], "#fff");
    // The local 30 stays as it is: neither the imported 999 nor the sum 1029 is taken.
    EXPECT_EQ(r["focus_seconds"], 30);
    // The time of the last focus is treated like the focus time itself, so the 5 is dropped even
    // though the local value is empty.
    EXPECT_EQ(r["last_focused_ts"], nullptr);
    EXPECT_EQ(ids_of(r["todos"]), (std::vector<std::string>{"todo-1", "todo-2"}));
    EXPECT_EQ(r["todos"][0]["body"], "mine");
    EXPECT_EQ(s["repo_meta"]["/s"]["notes"], "fresh");
    EXPECT_EQ(s["repo_meta"]["/s"]["focus_seconds"], 0) << "focus time is never imported";
    EXPECT_EQ(ids_of(s["smart_filters"]), (std::vector<std::string>{"filt-1", "filt-2"}));
    EXPECT_EQ(s["smart_filters"][0]["name"], "mine");
    EXPECT_EQ(s["recent_actions"].size(), 1u);
}

TEST_F(WorkspaceCommands, AReplacingImportSwapsTheListsAndKeepsADefaultWorkspace) {
    // After these four commands the store holds default and w1 with w1 active, metadata for /old
    // and one recent action: something for each part the import replaces or must leave.
    auto prepared = serve({{"workspace_save", save_req("w1")},
                           {"workspace_set_active", {{"id", "w1"}}},
                           {"repo_meta_tag_add", {{"req", {{"path", "/old"}, {"tag", "t"}}}}},
                           {"recent_action_push", {{"req", {{"op", "commit"}}}}}});
    for (const auto& p : prepared) ASSERT_TRUE(p.ok) << p.error;
    Json text = {{"schema_version", 1},
                 {"workspaces", {{{"id", "x"}, {"name", "X"}}, {{"id", "y"}, {"name", "Y"}}}},
                 {"repo_meta", {{"/new", Json::object()}}},
                 {"smart_filters", Json::array()}};
    // The result counts the two imported workspaces; the default workspace added back behind them
    // is not included.
    EXPECT_EQ(value("workspace_import_json", {{"req", {{"json", text.dump()}, {"replace", true}}}}), 2);
    Json s = stored();
    // The imported list has no default workspace, so one is appended after it and the list becomes
    // x, y, default.
    EXPECT_EQ(ids_of(s["workspaces"]), (std::vector<std::string>{"x", "y", "default"}));
    EXPECT_EQ(s["active_workspace_id"], "w1") << "left as it was";
    EXPECT_FALSE(s["repo_meta"].contains("/old"));
    EXPECT_TRUE(s["repo_meta"].contains("/new"));
    // Recent actions are not part of the imported text, so replacing does not clear them either.
    EXPECT_EQ(s["recent_actions"].size(), 1u);
}

TEST_F(WorkspaceCommands, ARefusedImportChangesNothing) {
    ASSERT_TRUE(call("workspace_save", save_req("w1")).ok);
    // The save above makes sure there is a file to compare with. The comparison is on the raw
    // text, so even a save that changed nothing but the layout would be noticed.
    std::string before = read_file(store_file());
    // Only the start of each message is fixed, since the JSON parser words the rest. In the fourth
    // case a valid workspace comes before a bad one: the whole list has to pass the checks before
    // the first entry is applied.
    const struct {
        std::string json;
        std::string error_prefix;
    } cases[] = {
        {R"({"schema_version":1,"workspaces":[],"repo_meta":{}})",
         "invalid argument: import JSON parse failed: missing field `smart_filters`"},
        {"not json", "invalid argument: import JSON parse failed: "},
        {R"({"schema_version":1,"workspaces":[{"id":"x"}],"repo_meta":{},"smart_filters":[]})",
         "invalid argument: import JSON parse failed: missing field `name`"},
        {R"({"schema_version":1,"workspaces":[{"id":"ok","name":"A"},{"id":"a/b","name":"B"}],"repo_meta":{},"smart_filters":[]})",
         "invalid argument: workspace id must not contain slashes or newlines"},
        {R"({"schema_version":1,"workspaces":[{"id":"a\nb","name":"B"}],"repo_meta":{},"smart_filters":[]})",
         "invalid argument: workspace id must not contain slashes or newlines"},
        {R"({"schema_version":1,"workspaces":[{"id":" ","name":"B"}],"repo_meta":{},"smart_filters":[]})",
         "invalid argument: workspace id is required"},
    };
    for (const auto& c : cases) {
        // Both modes must check before they change anything; a replacing import that cleared the
        // lists first would lose them on bad input.
        for (bool replace : {false, true}) {
            std::string e = error("workspace_import_json", {{"req", {{"json", c.json}, {"replace", replace}}}});
            // With a start position of 0, rfind can match nowhere but at the beginning, so 0 means
            // the message starts with the prefix.
            EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << c.json << "\n" << e;
            EXPECT_EQ(read_file(store_file()), before) << c.json;
        }
    }
    // Without the "json" field the request itself cannot be read, so the message is only asked to
    // name the field.
    EXPECT_NE(error("workspace_import_json", {{"req", {{"replace", true}}}}).find("json"), std::string::npos);
}

TEST_F(WorkspaceCommands, ConcurrentCommandsLoseNothing) {
    std::vector<Request> requests;
    for (int i = 0; i < 30; ++i) {
        std::string n = std::to_string(i);
        requests.push_back({"workspace_save", save_req("c" + n)});
        requests.push_back({"repo_meta_tag_add", {{"req", {{"path", "/shared"}, {"tag", "t" + n}}}}});
        requests.push_back({"repo_todo_add", {{"path", "/shared"}, {"body", "todo " + n}}});
        requests.push_back({"notification_add", {{"req", {{"kind", "success"}, {"title", "n" + n}}}}});
        requests.push_back({"time_tracker_tick", {{"repo", "/shared"}, {"seconds", 2}}});
        requests.push_back({"workspace_list", {}});
    }
    for (const auto& r : serve_concurrently(requests)) EXPECT_TRUE(r.ok) << r.error;

    // A new process reads what the file holds.
    auto after = serve({{"workspace_list", {}}, {"repo_meta_get", {{"path", "/shared"}}}, {"notifications_list", {{"includeDismissed", true}}}});
    // Thirty saved workspaces and the default one.
    EXPECT_EQ(after[0].value.size(), 31u);
    EXPECT_EQ(after[1].value["tags"].size(), 30u);
    EXPECT_EQ(after[1].value["todos"].size(), 30u);
    // Thirty ticks of 2 seconds add up to 60; ticks are sums, so a lost one shows here although it
    // leaves no entry of its own.
    EXPECT_EQ(after[1].value["focus_seconds"], 60);
    EXPECT_EQ(after[2].value.size(), 30u);
}

}  // namespace
}  // namespace qm::test
