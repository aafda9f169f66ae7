// The productivity-suite store through the headless driver: what survives a save of a file that
// older builds shared with the navigation store, concurrent changes, the list rules of stickies and
// Stream Deck buttons, the touch bar, window modes and reading preferences.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

using SuiteStore = SuiteDriver;

// Builds a sticky with the required fields only; repo_path and anchor are left out unless `more`
// brings them. Keys in `more` replace the defaults, so {{"color", " "}} overrides the empty
// colour.
Json sticky(const std::string& id, const std::string& body, const Json& more = Json::object()) {
    Json s = {{"id", id}, {"body", body}, {"color", ""}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4},
              {"created_ts", 5}, {"updated_ts", 6}};
    s.update(more);
    return s;
}

// Collects one text field of each entry in list order, so the comparisons below also check
// positions. The field must be a string in every entry, or the conversion throws.
std::vector<std::string> field_of(const Json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[key]);
    return out;
}

TEST_F(SuiteStore, AFileHoldingBothStoresKeysLosesNothingWhenTheSuiteSaves) {
    // As an older build wrote it: the navigation store's keys beside the suite's, and `snippets`
    // in the navigation store's shape.
    Json old = Json::parse(R"({
      "schema_version": 7,
      "stickies": [{"id":"s1","body":"keep","color":"#fff","x":0,"y":0,"w":1,"h":1,"created_ts":1,"updated_ts":1,
                    "repo_path":null,"anchor":null}],
      "palette_plugins": [{"id":"p","label":"P","command":"c","description":"d","enabled":true}],
      "archived_repos": {"/r/b": 2, "/r/a": 1},
      "bookmark_bar": ["/repo/one"],
      "per_repo": {"/repo/one": {"bookmarks": [], "quick_actions": [], "run_scripts": [], "pinned_files": [],
                                 "browser_launchers": []}},
      "snippets": [{"id":"n1","title":"nav","language":"sh","body":"ls","tags":["t"],"created_ts":3}]
    })");
    // The file is in place before the first request, so the upsert below has to load the old form,
    // split it and save it.
    write_suite(old);

    auto r = serve({{"sticky_upsert", {{"sticky", sticky("", "new")}}}, {"sticky_list", {}}});
    ASSERT_TRUE(r[0].ok) << r[0].error;
    EXPECT_EQ(field_of(r[1].value, "body"), (std::vector<std::string>{"keep", "new"}));

    Json now = suite();
    // The version found in the file is carried through the save, not reset.
    EXPECT_EQ(now["schema_version"], 7);
    // The old key palette_plugins is read as palette_actions and written back under the new name
    // only.
    EXPECT_EQ(now["palette_actions"][0]["id"], "p");
    EXPECT_FALSE(now.contains("palette_plugins"));
    // The old file lists "/r/b" first; the saved text has the paths sorted, so the output does not
    // depend on the order of arrival.
    EXPECT_EQ(now["archived_repos"].dump(), R"({"/r/a":1,"/r/b":2})");
    // Fields absent from the old file are written with their defaults, two of which are checked
    // next. A field added to or dropped from the saved store changes this count.
    EXPECT_EQ(now.size(), 31u) << now.dump();
    EXPECT_EQ(now["pomodoro_focus_min"], 25);
    EXPECT_EQ(now["reading_scale"], 1.0);

    // The navigation store's keys went to its own file before the suite rewrote this one.
    Json nav = Json::parse(read_file(navigation_file()));
    EXPECT_EQ(nav["bookmark_bar"], Json::array({"/repo/one"}));
    EXPECT_TRUE(nav["per_repo"].contains("/repo/one"));
    // The old snippet has no updated_ts, which the suite's own snippets require, so it belongs in
    // the navigation file.
    ASSERT_EQ(nav["snippets"].size(), 1u);
    EXPECT_EQ(nav["snippets"][0]["title"], "nav");

    // A second save (another process) keeps both files as they are.
    ASSERT_TRUE(call("touch_bar_set", {{"items", {"a"}}}).ok);
    // The split must not run a second time in a way that repeats or drops entries: the navigation
    // file has to stay equal to what the first save left.
    EXPECT_EQ(Json::parse(read_file(navigation_file())), nav);
    EXPECT_EQ(suite()["stickies"].size(), 2u);
}

TEST_F(SuiteStore, ConcurrentChangesAllReachTheFile) {
    std::vector<Request> requests;
    // Each sticky goes in with an empty id and so gets an id of its own; with a shared id the
    // upserts would replace each other and the count below would prove nothing.
    for (int i = 0; i < 12; ++i) requests.push_back({"sticky_upsert", {{"sticky", sticky("", "n" + std::to_string(i))}}});
    requests.push_back({"stream_deck_upsert", {{"button", {{"id", ""}, {"label", "L"}, {"command_id", "c"}}}}});
    requests.push_back({"multi_repo_archive", {{"repos", {"/x", "/y"}}}});
    requests.push_back({"touch_bar_set", {{"items", {"t"}}}});
    // The changes touch four different parts of one file. A save built on an outdated copy would
    // drop a neighbour's change even where the parts do not overlap.
    auto replies = serve_concurrently(requests);
    for (const Reply& r : replies) EXPECT_TRUE(r.ok) << r.error;
    // Two driver processes at once, too: neither undoes the other's saves.
    std::vector<Reply> a, b;
    {
        // Each thread assigns only its own reply list, so the lists need no lock.
        std::thread other([&] { b = serve_concurrently({{"sticky_upsert", {{"sticky", sticky("", "b1")}}},
                                                        {"sticky_upsert", {{"sticky", sticky("", "b2")}}}}); });
        a = serve_concurrently({{"sticky_upsert", {{"sticky", sticky("", "a1")}}},
                                {"sticky_upsert", {{"sticky", sticky("", "a2")}}}});
        // The join must come before the file is read; otherwise the second process could still be
        // saving.
        other.join();
    }
    Json s = suite();
    // 12 from the first round and 2 from each of the two processes make 16; a smaller number means
    // a lost save.
    EXPECT_EQ(s["stickies"].size(), 16u);
    EXPECT_EQ(s["stream_deck_buttons"].size(), 1u);
    EXPECT_EQ(s["archived_repos"].size(), 2u);
    EXPECT_EQ(s["touch_bar_items"], Json::array({"t"}));
}

TEST_F(SuiteStore, StickyUpsertFillsInIdTimesAndColourAndKeepsPlace) {
    // An empty id asks for a new sticky, and then id, both times and an empty colour are filled
    // in. With an id given, the times stay as sent, although "given" is not in the store yet.
    auto r = serve({
        {"sticky_upsert", {{"sticky", sticky("", "first", {{"repo_path", "/r"}})}}},
        {"sticky_upsert", {{"sticky", sticky("given", "second", {{"color", " "}})}}},
        {"sticky_list", {}},
    });
    Json first = r[0].value;
    EXPECT_TRUE(is_uuid_v4(first["id"])) << first["id"];
    EXPECT_EQ(first["created_ts"], first["updated_ts"]);
    // The times are in milliseconds; a value in seconds would be about a thousand times too small
    // to pass this bound.
    EXPECT_GT(first["created_ts"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(first["color"], "#fde68a");
    EXPECT_EQ(r[1].value["id"], "given");
    EXPECT_EQ(r[1].value["created_ts"], 5);  // kept as sent
    // A single blank is not an empty colour, so the default is not put in its place.
    EXPECT_EQ(r[1].value["color"], " ");
    EXPECT_EQ(r[1].value["anchor"], nullptr);

    // Updating keeps the place in the list and replaces every field with what was sent.
    Json changed = first;
    changed["body"] = "first, edited";
    changed["created_ts"] = 42;
    // `changed` keeps the generated id, so the first request is an update. The repository filter
    // compares exact text, so "/r/" misses a sticky of "/r", and removing an unknown id succeeds
    // with null and leaves both entries.
    auto u = serve({
        {"sticky_upsert", {{"sticky", changed}}},
        {"sticky_list", {}},
        {"sticky_for_repo", {{"repo", "/r"}}},
        {"sticky_for_repo", {{"repo", "/r/"}}},
        {"sticky_remove", {{"id", "nothing"}}},
        {"sticky_list", {}},
    });
    EXPECT_EQ(field_of(u[1].value, "body"), (std::vector<std::string>{"first, edited", "second"}));
    EXPECT_EQ(u[1].value[0]["created_ts"], 42);
    EXPECT_EQ(field_of(u[2].value, "body"), std::vector<std::string>{"first, edited"});
    EXPECT_TRUE(u[3].value.empty());
    EXPECT_EQ(u[4].value, nullptr);
    EXPECT_EQ(u[5].value.size(), 2u);

    // Two stickies sharing an id: an upsert replaces the first only, a removal takes both.
    Json s = suite();
    // The duplicate ids are written straight into the file, because an upsert with a known id
    // replaces an entry and could not create them.
    s["stickies"] = Json::array({sticky("d", "one"), sticky("e", "mid"), sticky("d", "two")});
    write_suite(s);
    auto d = serve({{"sticky_upsert", {{"sticky", sticky("d", "new")}}},
                    {"sticky_list", {}},
                    {"sticky_remove", {{"id", "d"}}},
                    {"sticky_list", {}}});
    // From d, e, d the upsert makes "new", "mid", "two"; the removal of "d" then leaves only
    // "mid".
    EXPECT_EQ(field_of(d[1].value, "body"), (std::vector<std::string>{"new", "mid", "two"}));
    EXPECT_EQ(field_of(d[3].value, "body"), std::vector<std::string>{"mid"});
}

TEST_F(SuiteStore, ArgumentsAreReadStrictly) {
    const struct {
        const char* cmd;
        Json args;
        const char* needle;
    } cases[] = {
        {"sticky_upsert", {{"sticky", Json::array({"", "b", "c", 0, 0, 0, 0, 0})}}, "struct Sticky with 11 elements"},
        {"sticky_upsert", {{"sticky", {{"id", ""}, {"body", "b"}}}}, "missing field `color`"},
        {"window_modes_set", {{"flags", {{"mini_mode_on", true}, {"pip_status_on", false}, {"widget_mode_on", false}}}},
         "missing field `widget_repos`"},
        {"reading_prefs_set", {{"prefs", {{"scale", "big"}, {"two_column", true}}}}, "invalid type"},
    };
    // Each needle is only a part of the error text, so the wording around it may change without
    // breaking the case.
    for (const auto& c : cases) EXPECT_NE(error(c.cmd, c.args).find(c.needle), std::string::npos) << c.cmd;
    // Arguments are checked before anything is saved, so after four refusals the store file does
    // not even exist.
    EXPECT_FALSE(std::filesystem::exists(suite_file()));
    // The array form may leave the two optional fields off.
    Json nine = value("sticky_upsert", {{"sticky", Json::array({"", "b", "c", 0, 0, 0, 0, 0, 0})}});
    EXPECT_EQ(nine["repo_path"], nullptr);
}

TEST_F(SuiteStore, ButtonsTouchBarAndTheExportText) {
    EXPECT_EQ(value("stream_deck_export"), "[]");
    // The labels carry a quote, a line break and two control characters to exercise the escaping
    // in the export. The first button has neither an id nor an icon.
    auto r = serve({
        {"stream_deck_upsert", {{"button", {{"id", ""}, {"label", "Pull \"all\"\n"}, {"command_id", "pull"}}}}},
        {"stream_deck_upsert", {{"button", {{"id", "b2"}, {"label", "x\x01\x7f"}, {"command_id", "c"}, {"icon", "i"}}}}},
        {"stream_deck_export", {}},
        {"touch_bar_set", {{"items", {"b", "a", "b"}}}},
        {"touch_bar_get", {}},
    });
    std::string id = r[0].value["id"];
    EXPECT_TRUE(is_uuid_v4(id));
    EXPECT_EQ(r[2].value.get<std::string>(),
              "[\n  {\n    \"id\": \"" + id +
                  "\",\n    \"label\": \"Pull \\\"all\\\"\\n\",\n    \"command_id\": \"pull\",\n    \"icon\": null\n  },\n"
                  "  {\n    \"id\": \"b2\",\n    \"label\": \"x\\u0001\x7f\",\n    \"command_id\": \"c\",\n"
                  "    \"icon\": \"i\"\n  }\n]");
    // The touch bar keeps its items as sent; the repeated "b" is neither merged nor moved.
    EXPECT_EQ(r[3].value, Json::array({"b", "a", "b"}));
    EXPECT_EQ(r[4].value, Json::array({"b", "a", "b"}));
    // Removing an unknown button is not an error: the reply is null and "b2" stays.
    auto gone = serve({{"stream_deck_remove", {{"id", id}}}, {"stream_deck_remove", {{"id", "none"}}}, {"stream_deck_list", {}}});
    EXPECT_EQ(gone[1].value, nullptr);
    EXPECT_EQ(field_of(gone[2].value, "id"), std::vector<std::string>{"b2"});
}

TEST_F(SuiteStore, ReadingPrefsAndWindowModes) {
    // A new system: the defaults, and the folder but no file.
    Json fresh = value("reading_prefs_get");
    EXPECT_EQ(fresh.dump(), R"({"scale":1.0,"two_column":false})");
    // Reading alone answers with defaults and must not create the file.
    EXPECT_FALSE(std::filesystem::exists(suite_file()));

    const struct {
        double sent;
        double stored;
    } scales[] = {{10, 4.0}, {0.1, 0.5}, {1.25, 1.25}, {-3, 0.5}};
    // The scale is held within 0.5 to 4.0: 10 becomes 4.0, 0.1 and -3 become 0.5, and 1.25 passes
    // unchanged.
    for (const auto& c : scales) {
        Json got = value("reading_prefs_set", {{"prefs", {{"scale", c.sent}, {"two_column", true}}}});
        EXPECT_EQ(got["scale"], c.stored) << c.sent;
        // The reply to a set is the adjusted value, the same one a later get returns, so a caller
        // can show it without asking again.
        EXPECT_EQ(value("reading_prefs_get"), got);
        EXPECT_EQ(suite()["reading_scale"], c.stored);
    }

    // The repeated "/b" and the unsorted order must come back unchanged; the widget rows follow
    // this list.
    Json flags = {{"mini_mode_on", true}, {"pip_status_on", false}, {"widget_mode_on", true},
                  {"widget_repos", {"/b", "/a", "/b"}}};
    EXPECT_EQ(value("window_modes_set", {{"flags", flags}}), flags);
    EXPECT_EQ(value("window_modes_get"), flags);
}

TEST_F(SuiteStore, ADamagedFileIsSetAsideNotOverwritten) {
    // This is well-formed JSON, but the sticky has no "w". A record that lacks a required field
    // makes the whole file count as damaged.
    write_suite(Json::parse(R"({"stickies":[{"id":"s","body":"b","color":"c","x":0,"y":0,"h":1,
                                              "created_ts":1,"updated_ts":1}]})"));
    std::string damaged = read_file(suite_file());
    Json got = value("sticky_list");
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(call("touch_bar_set", {{"items", {"x"}}}).ok);
    // The copy must match byte for byte, since it is the only place where the old content survives
    // once the new store is saved.
    EXPECT_EQ(read_file(suite_file().string() + ".invalid"), damaged);
    EXPECT_EQ(suite()["touch_bar_items"], Json::array({"x"}));
}

TEST_F(SuiteStore, TheLegacyFileIsTakenOverOnlyWhenTheCurrentOneIsMissing) {
    const auto legacy = env_.program_config_dir() / "w9f.json";
    std::filesystem::create_directories(env_.program_config_dir());
    // The 0 minutes and the scale of -2 are out of range on purpose, to show what loading makes of
    // them.
    write_file(legacy, R"({"touch_bar_items":["legacy"],"pomodoro_focus_min":0,"reading_scale":-2})");
    EXPECT_EQ(value("touch_bar_get"), Json::array({"legacy"}));
    // A bad scale in a file falls back to the default 1.0. That differs from reading_prefs_set,
    // which would raise -2 to the lower bound 0.5.
    EXPECT_EQ(value("reading_prefs_get")["scale"], 1.0);
    // A mere read already completes the move: the old file is gone and the current one holds its
    // content.
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_EQ(Json::parse(read_file(suite_file()))["touch_bar_items"], Json::array({"legacy"}));

    // Now that the current file exists, a legacy file that turns up again is neither read nor
    // deleted, even when the store is saved.
    write_file(legacy, R"({"touch_bar_items":["stale"]})");
    EXPECT_EQ(value("touch_bar_get"), Json::array({"legacy"}));
    ASSERT_TRUE(call("touch_bar_set", {{"items", {"x"}}}).ok);
    EXPECT_EQ(read_file(legacy), R"({"touch_bar_items":["stale"]})");
    // The 0 minutes from the legacy file were replaced by the default 25 and saved that way.
    EXPECT_EQ(suite()["pomodoro_focus_min"], 25);
}

TEST_F(SuiteStore, WidgetSnapshotReadsExactlyTheWidgetRepositories) {
    namespace fs = std::filesystem;
    const fs::path root = fs::canonical(env_.root());
    GitRepo work(root / "work");
    work.commit_file(".gitignore", "*.log\n", "ignore logs");
    work.commit_file("a.txt", "a\n", "a");
    // a.txt is both staged and changed again, yet counts as one path. With the two files in new/
    // and without the ignored log, that makes 3 for `dirty`.
    work.write("a.txt", "staged\n");
    work.git({"add", "a.txt"});
    work.write("a.txt", "staged and changed again\n");  // one path, counted once
    work.write("new/one.txt", "1");
    work.write("new/two.txt", "2");                        // two files of an untracked folder
    work.write("debug.log", "ignored");
    GitRepo detached(root / "detached");
    detached.commit_file("a.txt", "a\n", "a");
    detached.git({"checkout", "-q", "--detach"});
    // A repository without commits still gets a row, but its branch is null; a detached one
    // reports "HEAD".
    GitRepo fresh(root / "fresh");
    fs::create_directories(root / "work" / "sub");

    const std::string w = (root / "work").string();
    // Six entries give four rows: a subfolder of a repository and a missing path are dropped,
    // while the repeated repository is answered twice. The remaining rows keep the order of this
    // list.
    Json flags = {{"mini_mode_on", false}, {"pip_status_on", false}, {"widget_mode_on", true},
                  {"widget_repos", {w, (root / "work" / "sub").string(), (root / "nothing").string(),
                                    (root / "detached").string(), (root / "fresh").string(), w}}};
    ASSERT_TRUE(call("window_modes_set", {{"flags", flags}}).ok);
    Json rows = value("widget_snapshot");
    ASSERT_EQ(rows.size(), 4u) << rows;
    EXPECT_EQ(rows[0].dump(), R"({"repo_path":")" + w + R"(","branch":"main","dirty":3,"ahead":0,"behind":0})");
    EXPECT_EQ(rows[1]["branch"], "HEAD");
    EXPECT_EQ(rows[1]["dirty"], 0);
    EXPECT_EQ(rows[2]["branch"], nullptr);
    EXPECT_EQ(rows[3], rows[0]);
}

// One widget repository whose status git would wait on (a pipe as the HEAD of a repository in
// an untracked folder) is refused on its own row, naming the pipe; the rows around it are
// answered as git counts them, with no error key, and the pipe is never opened.
TEST_F(SuiteStore, WidgetSnapshotAnswersTheReadableRowsBesideARefusedOne) {
    namespace fs = std::filesystem;
    const fs::path root = fs::canonical(env_.root());
    GitRepo blocked(root / "blocked");
    blocked.commit_file("a.txt", "a\n", "a");
    // A .git folder with objects, refs and HEAD looks like a repository, so a status of the outer
    // one would look into it and wait on the pipe.
    const fs::path nested = root / "blocked" / "untracked" / "n" / ".git";
    fs::create_directories(nested / "objects");
    fs::create_directories(nested / "refs");
    // The watch is set up before the snapshot is asked for, so that an opening during the request
    // is noticed.
    PipeWatch watch(make_fifo(nested / "HEAD"));
    GitRepo work(root / "work");
    work.commit_file("a.txt", "a\n", "a");
    work.write("a.txt", "changed\n");
    work.write("new.txt", "1");
    // With -z each entry ends in a NUL byte, and --no-renames rules out entries with a second
    // path, so the number of NUL bytes is the number of changed paths.
    const std::string listed = work.git({"status", "--porcelain=v1", "-z", "--untracked-files=all", "--no-renames"});

    const std::string b = (root / "blocked").string(), w = (root / "work").string();
    Json flags = {{"mini_mode_on", false}, {"pip_status_on", false}, {"widget_mode_on", true},
                  {"widget_repos", {b, w, (root / "gone").string(), b}}};
    ASSERT_TRUE(call("window_modes_set", {{"flags", flags}}).ok);
    Json rows = value("widget_snapshot");
    // The missing "gone" is dropped without a row, whereas the blocked repository keeps one for
    // each time it is listed.
    ASSERT_EQ(rows.size(), 3u) << rows;
    EXPECT_EQ(rows[0]["repo_path"], b);
    EXPECT_EQ(rows[0]["branch"], "main");
    // The branch is still known, but no count was made, so 0 here goes together with the error and
    // does not mean "no changes".
    EXPECT_EQ(rows[0]["dirty"], 0);
    ASSERT_TRUE(rows[0]["error"].is_string()) << rows[0];
    EXPECT_NE(rows[0]["error"].get<std::string>().find((nested / "HEAD").string() + " is not a regular file but a named pipe"),
              std::string::npos)
        << rows[0];
    // Comparing the whole text also proves that a readable row carries no error key.
    EXPECT_EQ(rows[1].dump(), R"({"repo_path":")" + w + R"(","branch":"main","dirty":)" +
                                  std::to_string(std::count(listed.begin(), listed.end(), '\0')) +
                                  R"(,"ahead":0,"behind":0})");
    EXPECT_EQ(rows[2], rows[0]);
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
}

}  // namespace
}  // namespace qm::test
