// The per-repository notes through the headless driver: where the file lives and how it is
// written, the todo, journal, link, bookmark, launcher and pin commands, what a file written by
// hand or by an older build turns into, damaged files, and changes that meet.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../workspace/commands/driver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class Notes : public WorkspaceDriver {
protected:
    fs::path notes_dir() const { return env_.program_config_dir() / "repo-productivity"; }
    // "abc" hashes to e71fa2190541574b.
    fs::path abc_file() const { return notes_dir() / "repo-e71fa2190541574b.json"; }
    std::vector<fs::path> notes_files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(notes_dir(), ec))
            if (e.path().extension() == ".json") out.push_back(e.path().filename());
        return out;
    }
    void write_abc(const std::string& text) const {
        fs::create_directories(notes_dir());
        write_file(abc_file(), text);
    }
};

std::vector<std::uint64_t> ids_of(const Json& list) {
    std::vector<std::uint64_t> out;
    for (const auto& item : list) out.push_back(item["id"]);
    return out;
}

TEST_F(Notes, TheFileIsNamedAfterTheHashAndWrittenIndentedInKeyOrder) {
    // Reading creates the folder, never the file.
    for (const char* cmd : {"todo_list", "journal_list", "doc_link_list", "productivity_bookmark_list", "launcher_list",
                            "productivity_pin_list"})
        EXPECT_EQ(value(cmd, {{"repo", "abc"}}), Json::array()) << cmd;
    EXPECT_TRUE(fs::is_directory(notes_dir()));
    EXPECT_TRUE(notes_files().empty());

    Json todo = value("todo_add", {{"repo", "abc"}, {"text", "write \"it\""}});
    const std::string created = todo["created"];
    EXPECT_GT(std::stoll(created), 1'600'000'000);
    EXPECT_EQ(std::to_string(std::stoll(created)), created);  // plain decimal seconds
    EXPECT_EQ(todo.dump(), R"({"id":1,"text":"write \"it\"","done":false,"created":")" + created + "\"}");
    EXPECT_EQ(read_file(abc_file()), "{\n  \"todos\": [\n    {\n      \"id\": 1,\n"
                                     "      \"text\": \"write \\\"it\\\"\",\n"
                                     "      \"done\": false,\n      \"created\": \"" +
                                         created +
                                         "\"\n    }\n  ],\n  \"journal\": [],\n  \"doc_links\": [],\n"
                                         "  \"bookmarks\": [],\n  \"pinned_files\": [],\n  \"annotations\": [],\n"
                                         "  \"launchers\": []\n}");
    EXPECT_EQ(fs::status(abc_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Two spellings of one folder are two files; a repository text that names nothing works.
    value("todo_add", {{"repo", "/srv/app"}, {"text", "a"}});
    value("todo_add", {{"repo", "/srv/app/"}, {"text", "b"}});
    EXPECT_EQ(value("todo_list", {{"repo", "/srv/app/"}})[0]["text"], "b");
    EXPECT_EQ(notes_files().size(), 3u);
}

TEST_F(Notes, TodosKeepTheirTextAndIdsFollowTheLargest) {
    std::string blank = error("todo_add", {{"repo", "abc"}, {"text", " \t\u3000 "}});
    EXPECT_EQ(blank, "invalid argument: todo text is empty");
    EXPECT_FALSE(fs::exists(notes_dir()));  // refused before anything was touched

    auto r = serve({
        {"todo_add", {{"repo", "abc"}, {"text", "  spaced "}}},
        {"todo_toggle", {{"repo", "abc"}, {"id", 1}}},
        {"todo_toggle", {{"repo", "abc"}, {"id", 1}}},
        {"todo_add", {{"repo", "abc"}, {"text", "b"}}},
        {"todo_add", {{"repo", "abc"}, {"text", "c"}}},
        {"todo_remove", {{"repo", "abc"}, {"id", 3}}},
        {"todo_add", {{"repo", "abc"}, {"text", "d"}}},
        {"todo_toggle", {{"repo", "abc"}, {"id", 2}}},
    });
    for (const Reply& x : r) EXPECT_TRUE(x.ok) << x.error;
    EXPECT_EQ(r[0].value["text"], "  spaced ");
    EXPECT_EQ(r[1].value, true);
    EXPECT_EQ(r[2].value, false);
    EXPECT_EQ(r[5].value, nullptr);
    EXPECT_EQ(r[6].value["id"], 3);  // the removed largest id comes back
    Json todos = value("todo_list", {{"repo", "abc"}});
    EXPECT_EQ(ids_of(todos), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(todos[0]["done"], false);
    EXPECT_EQ(todos[1]["done"], true);

    // Ids 1, 5, 2 in a file: the next is 6.
    Json stored = Json::parse(read_file(abc_file()));
    stored["todos"][1]["id"] = 5;
    stored["todos"][2]["id"] = 2;
    write_abc(stored.dump());
    EXPECT_EQ(value("todo_add", {{"repo", "abc"}, {"text", "e"}})["id"], 6);

    // An unknown id changes nothing, not even the file's bytes.
    const std::string before = read_file(abc_file());
    EXPECT_EQ(error("todo_toggle", {{"repo", "abc"}, {"id", 42}}), "invalid argument: todo id 42 not found");
    EXPECT_EQ(error("todo_remove", {{"repo", "abc"}, {"id", 42}}), "invalid argument: todo id 42 not found");
    EXPECT_EQ(read_file(abc_file()), before);

    for (std::uint64_t id : {1, 5, 2, 6}) value("todo_remove", {{"repo", "abc"}, {"id", id}});
    EXPECT_EQ(Json::parse(read_file(abc_file()))["todos"], Json::array());
}

TEST_F(Notes, TheJournalListsNewestDateFirstWithoutReorderingTheFile) {
    EXPECT_EQ(error("journal_add", {{"repo", "abc"}, {"date", "2024-03-01"}, {"text", "\n"}}),
              "invalid argument: journal text is empty");
    const char* dates[] = {"2024-03-01", "2024-03-02", "2024-03-01", "", "2024-03-01T09"};
    for (const char* d : dates) value("journal_add", {{"repo", "abc"}, {"date", d}, {"text", std::string("on ") + d}});
    Json listed = value("journal_list", {{"repo", "abc"}});
    // A date that is a prefix of another sorts after it; the empty date comes last.
    EXPECT_EQ(ids_of(listed), (std::vector<std::uint64_t>{2, 5, 3, 1, 4}));
    EXPECT_EQ(ids_of(Json::parse(read_file(abc_file()))["journal"]), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));

    EXPECT_EQ(error("journal_remove", {{"repo", "abc"}, {"id", 9}}), "invalid argument: journal id 9 not found");
    value("journal_remove", {{"repo", "abc"}, {"id", 5}});
    EXPECT_EQ(value("journal_add", {{"repo", "abc"}, {"date", "x"}, {"text", "t"}})["id"], 5);
}

TEST_F(Notes, RefusedAddsAndRemovesTouchNothing) {
    const struct {
        const char* cmd;
        Json args;
        const char* error;
    } cases[] = {
        {"doc_link_add", {{"repo", "abc"}, {"label", "l"}, {"url", "   "}}, "invalid argument: url is empty"},
        {"launcher_add", {{"repo", "abc"}, {"label", "l"}, {"url", ""}}, "invalid argument: url is empty"},
        {"productivity_bookmark_add", {{"repo", "abc"}, {"kind", "Commit"}, {"target", "t"}, {"note", ""}},
         "invalid argument: invalid bookmark kind: Commit"},
        {"productivity_bookmark_add", {{"repo", "abc"}, {"kind", "files"}, {"target", "t"}, {"note", ""}},
         "invalid argument: invalid bookmark kind: files"},
    };
    for (const auto& c : cases) EXPECT_EQ(error(c.cmd, c.args), c.error) << c.cmd;
    for (const char* kind : {" file", "file ", "FILE", ""})
        EXPECT_NE(error("productivity_bookmark_add", {{"repo", "abc"}, {"kind", kind}, {"target", "t"}, {"note", ""}})
                      .find("invalid bookmark kind"),
                  std::string::npos)
            << kind;
    EXPECT_FALSE(fs::exists(notes_dir()));

    const struct {
        const char* cmd;
        const char* error;
    } removes[] = {
        {"doc_link_remove", "invalid argument: doc_link id 7 not found"},
        {"productivity_bookmark_remove", "invalid argument: bookmark id 7 not found"},
        {"launcher_remove", "invalid argument: launcher id 7 not found"},
    };
    for (const auto& c : removes) EXPECT_EQ(error(c.cmd, {{"repo", "abc"}, {"id", 7}}), c.error) << c.cmd;
    EXPECT_TRUE(notes_files().empty());

    // Ill-typed numbers fail before the body runs.
    const Json bad_ids[] = {-1, 1.5, 1.0, "1", nullptr, 18446744073709551616.0};
    for (const Json& id : bad_ids) EXPECT_FALSE(call("todo_toggle", {{"repo", "abc"}, {"id", id}}).ok) << id.dump();
    EXPECT_FALSE(call("productivity_bookmark_add",
                      {{"repo", "abc"}, {"kind", "file"}, {"target", "t"}, {"line", 4294967296LL}, {"note", ""}})
                     .ok);
    EXPECT_TRUE(notes_files().empty());
}

TEST_F(Notes, LinksBookmarksLaunchersAndPinsAreStoredAsSent) {
    auto r = serve({
        {"doc_link_add", {{"repo", "abc"}, {"label", ""}, {"url", " /docs/a b "}}},
        {"doc_link_add", {{"repo", "abc"}, {"label", "2"}, {"url", "u2"}}},
        {"doc_link_add", {{"repo", "abc"}, {"label", "3"}, {"url", "u3"}}},
        {"doc_link_remove", {{"repo", "abc"}, {"id", 2}}},
        {"doc_link_list", {{"repo", "abc"}}},
        {"productivity_bookmark_add", {{"repo", "abc"}, {"kind", "hunk"}, {"target", "src/a.c"}, {"note", ""}}},
        {"productivity_bookmark_add",
         {{"repo", "abc"}, {"kind", "file"}, {"target", "b"}, {"line", 0}, {"note", "n"}}},
        {"productivity_bookmark_add",
         {{"repo", "abc"}, {"kind", "commit"}, {"target", "c"}, {"line", nullptr}, {"note", "n"}}},
        {"launcher_add", {{"repo", "abc"}, {"label", "CI"}, {"url", "https://ci"}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", "a"}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", "b"}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", "a"}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", "./b"}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", ""}}},
        {"productivity_pin_toggle", {{"repo", "abc"}, {"file", "a"}}},
        {"productivity_pin_list", {{"repo", "abc"}}},
    });
    for (const Reply& x : r) EXPECT_TRUE(x.ok) << x.error;
    EXPECT_EQ(r[0].value["url"], " /docs/a b ");
    EXPECT_EQ(r[0].value["label"], "");
    EXPECT_EQ(ids_of(r[4].value), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(r[5].value["line"], nullptr);
    EXPECT_EQ(r[5].value.dump().find(R"("kind":"hunk","target":"src/a.c","line":null,"note":"",)"), 8u)
        << r[5].value.dump();
    EXPECT_EQ(r[6].value["line"], 0);
    EXPECT_EQ(r[7].value["id"], 3);
    EXPECT_EQ(r[8].value.dump(), R"({"id":1,"label":"CI","url":"https://ci"})");
    const bool pinned[] = {true, true, false, true, true, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[9 + i].value, pinned[i]) << i;
    EXPECT_EQ(r[15].value, Json::array({"b", "./b", "", "a"}));
}

TEST_F(Notes, AFileFromElsewhereIsReadAndWrittenBackInTheRecordsShape) {
    // Blank files are empty notes.
    for (const char* blank : {"", " \n\t "}) {
        write_abc(blank);
        EXPECT_EQ(value("todo_list", {{"repo", "abc"}}), Json::array());
    }
    write_abc(R"({"extra": 1,
      "bookmarks": [{"id": 4, "kind": "anything", "target": "t", "note": "", "created": "00"}],
      "annotations": [{"id": 2, "file": "f", "line": 9, "text": "why", "created": "x", "more": true}]})");
    EXPECT_EQ(value("productivity_bookmark_list", {{"repo", "abc"}})[0]["line"], nullptr);
    value("launcher_add", {{"repo", "abc"}, {"label", ""}, {"url", "u"}});
    Json now = Json::parse(read_file(abc_file()));
    std::vector<std::string> keys;
    for (auto it = now.begin(); it != now.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"todos", "journal", "doc_links", "bookmarks", "pinned_files",
                                              "annotations", "launchers"}));
    EXPECT_EQ(now["bookmarks"][0].dump(),
              R"({"id":4,"kind":"anything","target":"t","line":null,"note":"","created":"00"})");
    EXPECT_EQ(now["annotations"].dump(), R"([{"id":2,"file":"f","line":9,"text":"why","created":"x"}])");
}

TEST_F(Notes, ADamagedFileIsMovedAsideOnceAndReported) {
    const struct {
        const char* text;
        const char* needle;
    } cases[] = {
        {R"({"todos":[{"id":1,"text":"t","done":false}]})", "missing field `created`"},
        {R"({"todos":null})", "invalid type"},
        {R"({"todos":[],"todos":[]})", "duplicate field `todos`"},
        {R"({"todos":[{"id":-1,"text":"t","done":false,"created":"1"}]})", "invalid value"},
        {R"({"todos":[]} x)", "trailing characters"},
    };
    int round = 0;
    for (const auto& c : cases) {
        write_abc(c.text);
        std::string e = error("todo_add", {{"repo", "abc"}, {"text", "t"}});
        EXPECT_EQ(e.rfind("json error: ", 0), 0u) << e;
        EXPECT_NE(e.find(c.needle), std::string::npos) << e;
        EXPECT_NE(e.find("the damaged notes file was moved aside"), std::string::npos) << e;
        EXPECT_FALSE(fs::exists(abc_file())) << c.text;
        // The next command starts from empty notes; each damaged text is kept under a name of its own.
        EXPECT_EQ(value("todo_list", {{"repo", "abc"}}), Json::array());
        ++round;
        std::size_t kept = 0;
        for (const auto& entry : fs::directory_iterator(notes_dir()))
            if (entry.path().filename().string().find(".json.invalid") != std::string::npos) ++kept;
        EXPECT_EQ(kept, static_cast<std::size_t>(round));
    }
    EXPECT_EQ(read_file(notes_dir() / "repo-e71fa2190541574b.json.invalid"), cases[0].text);

    // A file that is no UTF-8 cannot be read; it is left in place.
    write_abc(std::string("{\"todos\":[{\"id\":1,\"text\":\"\xff\",\"done\":false,\"created\":\"1\"}]}"));
    EXPECT_EQ(error("todo_list", {{"repo", "abc"}}).rfind("io error: ", 0), 0u);
    EXPECT_TRUE(fs::exists(abc_file()));
}

TEST_F(Notes, TheLegacyFolderIsTakenOverOnlyWhileTheNewOneIsMissing) {
    fs::path legacy = env_.program_config_dir() / "w8c";
    fs::create_directories(legacy);
    write_file(legacy / "repo-e71fa2190541574b.json", R"({"todos":[{"id":7,"text":"old","done":true,"created":"5"}]})");
    EXPECT_EQ(ids_of(value("todo_list", {{"repo", "abc"}})), std::vector<std::uint64_t>{7});
    EXPECT_FALSE(fs::exists(legacy));

    fs::create_directories(legacy);
    write_file(legacy / "repo-0000000000000001.json", "{}");
    EXPECT_EQ(ids_of(value("todo_list", {{"repo", "abc"}})), std::vector<std::uint64_t>{7});
    EXPECT_TRUE(fs::exists(legacy / "repo-0000000000000001.json"));
}

TEST_F(Notes, ChangesThatMeetAllSurvive) {
    std::vector<Request> requests;
    for (int i = 0; i < 8; ++i) {
        requests.push_back({"todo_add", {{"repo", "abc"}, {"text", "t" + std::to_string(i)}}});
        requests.push_back({"journal_add", {{"repo", "abc"}, {"date", "d"}, {"text", "j" + std::to_string(i)}}});
        requests.push_back({"productivity_pin_toggle", {{"repo", "abc"}, {"file", "f" + std::to_string(i)}}});
    }
    std::vector<Reply> a, b;
    std::thread other([&] { b = serve_concurrently(requests); });
    a = serve_concurrently(requests);
    other.join();
    for (const auto* replies : {&a, &b})
        for (const Reply& x : *replies) EXPECT_TRUE(x.ok) << x.error;
    Json stored = Json::parse(read_file(abc_file()));
    auto distinct = [](const Json& list) {
        std::vector<std::uint64_t> ids = ids_of(list);
        std::sort(ids.begin(), ids.end());
        return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
    };
    EXPECT_EQ(stored["todos"].size(), 16u);
    EXPECT_EQ(stored["journal"].size(), 16u);
    EXPECT_TRUE(distinct(stored["todos"]));
    EXPECT_TRUE(distinct(stored["journal"]));
    // Each file was toggled twice, once by each process: pinned and unpinned again.
    EXPECT_EQ(stored["pinned_files"], Json::array());
}

}  // namespace
}  // namespace qm::test
