// Repository metadata and its todos, journal and pins through the headless driver.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "driver.hpp"

namespace qm::test {
namespace {

using RepoMetaCommands = WorkspaceDriver;

// What a path without stored data is answered with. It lists every field of an entry, so a field
// added to or removed from the answer has to be changed here too.
const Json kEmptyEntry = Json::parse(R"({"tags":[],"color":null,"icon":null,"notes":"","todos":[],"journal":[],)"
                                     R"("pins":[],"focus_seconds":0,"last_focused_ts":null})");

// Arguments for the commands that take a path and one more field inside req. The value is Json so
// that a null can be sent as well as a string.
Json req(const std::string& path, const char* key, const Json& v) { return {{"req", {{"path", path}, {key, v}}}}; }

TEST_F(RepoMetaCommands, LookupsNeverInsertAndPathsAreKeysInOneSpelling) {
    auto replies = serve({
        {"repo_meta_get", {{"path", "/never"}}},
        {"repo_meta_get_many", {{"paths", {"/b", "/a", "/b"}}}},
        {"repo_meta_get_many", {{"paths", Json::array()}}},
        {"repo_todo_list", {{"path", "/never"}}},
        {"repo_pin_list", {{"path", "/never"}}},
        {"repo_meta_tag_add", req("/r", "tag", "x")},
        {"repo_meta_get", {{"path", "/r/"}}},
        {"repo_meta_get_many", {{"paths", {"/r", "/r/"}}}},
    });
    // An unknown path is no error: it is answered with the defaults.
    EXPECT_EQ(replies[0].value, kEmptyEntry);
    // The paths were sent as /b, /a, /b. The dumped text is compared because it shows the order of
    // the keys, and it has to be /a and then /b.
    EXPECT_EQ(replies[1].value.dump(), Json({{"/a", kEmptyEntry}, {"/b", kEmptyEntry}}).dump()) << "byte order, once";
    EXPECT_EQ(replies[2].value, Json::object());
    EXPECT_EQ(replies[3].value, Json::array());
    EXPECT_EQ(replies[4].value, Json::array());
    EXPECT_EQ(replies[6].value["tags"], Json::array({"x"})) << "a trailing slash names the same repository";
    // Asking for /r and /r/ gives one key, since both spellings are reduced to /r before the
    // answer is built.
    EXPECT_EQ(replies[7].value.size(), 1u) << replies[7].value.dump();
    EXPECT_EQ(replies[7].value["/r"]["tags"], Json::array({"x"}));
    Json meta = stored()["repo_meta"];
    // The tag was the only write. Lookups of /never, /a and /b went before it, and an entry for
    // any of them would raise this count.
    EXPECT_EQ(meta.size(), 1u) << meta.dump();
    EXPECT_TRUE(meta.contains("/r"));
}

TEST_F(RepoMetaCommands, UpdatesCheckTheirValuesInBytes) {
    // Refusals as the front end sees them: the reply path trims a closing parenthesis at the end.
    const struct {
        const char* cmd;
        Json args;
        std::string error;  // empty: accepted
        // Left null in refused rows, so it must not be used before the error is known to be empty.
        const char* key;    // the field checked after an accepted update
        Json expected;
    } cases[] = {
        {"repo_meta_tag_add", req("/r", "tag", "  spaced\t"), "", "tags", {"spaced"}},
        {"repo_meta_tag_add", req("/r", "tag", "spaced"), "", "tags", {"spaced"}},
        {"repo_meta_tag_add", req("/r", "tag", std::string(64, 't')), "", "tags", {"spaced", std::string(64, 't')}},
        {"repo_meta_tag_add", req("/r", "tag", std::string(65, 't')), "invalid argument: tag must be 64 chars or fewer"},
        {"repo_meta_tag_add", req("/r", "tag", " \n "), "invalid argument: tag must not be empty"},
        {"repo_meta_tag_remove", req("/r", "tag", " spaced "), "", "tags", {"spaced", std::string(64, 't')}},
        {"repo_meta_tag_remove", req("/r", "tag", "spaced"), "", "tags", {std::string(64, 't')}},
        {"repo_color_set", req("/r", "color", "#abcdef"), "", "color", "#abcdef"},
        {"repo_color_set", req("/r", "color", ""), "", "color", ""},
        {"repo_color_set", req("/r", "color", nullptr), "", "color", nullptr},
        {"repo_color_set", req("/r", "color", std::string(33, 'c')),
         "invalid argument: color must be 32 chars or fewer (e.g. '#abcdef' or a token name)"},
        {"repo_icon_set", req("/r", "icon", std::string(2048, 'i')), "", "icon", std::string(2048, 'i')},
        {"repo_icon_set", req("/r", "icon", std::string(2049, 'i')),
         "invalid argument: icon must be 2048 chars or fewer (emoji, lucide id, or data URL)"},
        {"repo_icon_set", {{"req", {{"path", "/r"}}}}, "", "icon", nullptr},
        {"repo_notes_set", req("/r", "notes", std::string(200'000, 'n')), "", "notes", std::string(200'000, 'n')},
        {"repo_notes_set", req("/r", "notes", std::string(200'001, 'n')),
         "invalid argument: notes must be 200,000 chars or fewer; consider linking an external doc"},
        {"repo_notes_set", req("/r", "notes", ""), "", "notes", ""},
    };
    // A driver process each: the large texts would fill both pipes of one shared process.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Several rows share a command, so the row number is needed to tell which one failed.
        SCOPED_TRACE(fmt::format("{} #{}", c.cmd, i));
        // Each call starts a new process, so a value set by one row reaches the next through the
        // store file.
        Reply reply = call(c.cmd, c.args);
        // Also checked for accepted rows, where an empty error is expected; a refusal there shows
        // its text.
        EXPECT_EQ(reply.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(reply.value[c.key], c.expected);
        }
    }
    // A tag removed from a path without an entry creates the empty entry.
    EXPECT_EQ(value("repo_meta_tag_remove", req("/fresh", "tag", "x")), kEmptyEntry);
    // Removing a tag that was not there still saves, so a new process would find the entry in the
    // file.
    EXPECT_EQ(stored()["repo_meta"]["/fresh"], kEmptyEntry);
}

TEST_F(RepoMetaCommands, TodosAreTrimmedTickedAndRemoved) {
    std::string three_bytes;
    // The letter a is written as \x61 because a plain a after \xA9 would be read as one more
    // hexadecimal digit of that escape.
    for (int i = 0; i < 400; ++i) three_bytes += "\xC3\xA9\x61";  // 800 characters in 1200 bytes
    auto replies = serve({
        {"repo_todo_add", {{"path", "/r"}, {"body", " \n write\nthe tests \t"}}},
        {"repo_todo_add", {{"path", "/r"}, {"body", std::string(1024, 'b')}}},
        {"repo_todo_add", {{"path", "/r"}, {"body", std::string(1025, 'b')}}},
        {"repo_todo_add", {{"path", "/r"}, {"body", three_bytes}}},
        {"repo_todo_add", {{"path", "/r"}, {"body", " \n\t "}}},
        {"repo_todo_remove", {{"path", "/other"}, {"id", "nope"}}},
        {"repo_todo_set_done", {{"path", "/r"}, {"id", "nope"}, {"done", true}}},
    });
    Json todo = replies[0].value;
    // Trimming touches the ends alone; the line break inside the text stays.
    EXPECT_EQ(todo["body"], "write\nthe tests");
    EXPECT_TRUE(is_item_id(todo["id"], "todo")) << todo["id"];
    EXPECT_EQ(todo["done"], false);
    EXPECT_EQ(todo["completed_ts"], nullptr);
    EXPECT_TRUE(replies[1].ok);
    // 1024 letters were accepted in the reply before this one, and 1025 are refused.
    EXPECT_EQ(replies[2].error, "invalid argument: todo body must be 1024 chars or fewer");
    // 800 characters would fit a limit of 1024, so this refusal shows that the limit counts bytes,
    // whatever the message says about chars.
    EXPECT_EQ(replies[3].error, "invalid argument: todo body must be 1024 chars or fewer");
    EXPECT_EQ(replies[4].error, "invalid argument: todo body must not be empty");
    EXPECT_EQ(replies[5].error, "invalid argument: todo `nope` not found");
    EXPECT_EQ(replies[6].error, "invalid argument: todo `nope` not found");
    EXPECT_TRUE(stored()["repo_meta"].contains("/r"));

    // Ticking off stamps anew every time; clearing writes null. Two todos sharing an id both go.
    Json s = stored();
    s["repo_meta"]["/r"]["todos"] = Json::parse(R"([{"id":"t","body":"a","done":true,"created_ts":1,"completed_ts":2},
                                                    {"id":"keep","body":"b"},{"id":"t","body":"c"}])");
    write_store(s);
    auto ticked = serve({
        {"repo_todo_set_done", {{"path", "/r"}, {"id", "t"}, {"done", true}}},
        {"repo_todo_set_done", {{"path", "/r"}, {"id", "keep"}, {"done", false}}},
        {"repo_todo_remove", {{"path", "/r"}, {"id", "t"}}},
        {"repo_todo_remove", {{"path", "/r"}, {"id", "t"}}},
        {"repo_todo_list", {{"path", "/r"}}},
    });
    EXPECT_GT(ticked[0].value["completed_ts"].get<std::int64_t>(), 2);
    EXPECT_EQ(ticked[0].value["body"], "a");
    EXPECT_EQ(ticked[0].value["created_ts"], 1);
    EXPECT_EQ(ticked[1].value["completed_ts"], nullptr);
    EXPECT_EQ(ticked[2].value, nullptr);
    EXPECT_EQ(ticked[3].error, "invalid argument: todo `t` not found");
    ASSERT_EQ(ticked[4].value.size(), 1u);
    EXPECT_EQ(ticked[4].value[0]["id"], "keep");
}

TEST_F(RepoMetaCommands, JournalEntriesAreFiledUnderTheUtcDateOrTheDateGiven) {
    // Builds the expected date from the system clock. Rounding down to whole days uses no time
    // zone, so the result is the UTC date, padded to the form 2020-01-01.
    auto today = [] {
        auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
        std::chrono::year_month_day ymd(day);
        return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                           static_cast<unsigned>(ymd.day()));
    };
    // Set before serve() so that the driver process starts with it. From 10:00 UTC on, the local
    // date there is already the next day, and an entry filed by local time would fail the date
    // check.
    env_.set("TZ", "Pacific/Kiritimati");  // fourteen hours ahead: the local date is often another
    std::string before = today();
    auto replies = serve({
        {"repo_journal_add", {{"path", "/r"}, {"body", "  first  "}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", "second"}, {"date", nullptr}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", "third"}, {"date", ""}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", "fourth"}, {"date", " 2020-01-01 "}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", std::string(50'001, 'j')}, {"date", "x"}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", " "}}},
        {"repo_journal_add", {{"path", "/r"}, {"body", std::string(50'000, 'j')}}},
        {"repo_meta_get", {{"path", "/r"}}},
    });
    // Taken again after the answers, because midnight UTC may pass while the driver runs; either
    // date is then right.
    std::string after = today();
    Json first = replies[0].value;
    EXPECT_TRUE(first["date"] == before || first["date"] == after) << first["date"];
    EXPECT_EQ(first["body"], "first");
    EXPECT_TRUE(is_item_id(first["id"], "j")) << first["id"];
    // A new entry gets one time for both stamps.
    EXPECT_EQ(first["updated_ts"], first["created_ts"]);
    // A null date counts as not given and falls back to the current one.
    EXPECT_EQ(replies[1].value["date"], first["date"]);
    // An empty date is not replaced by today's: any text sent is kept as it is, and the spaces
    // around the next date stay too.
    EXPECT_EQ(replies[2].value["date"], "");
    EXPECT_EQ(replies[3].value["date"], " 2020-01-01 ");
    // The body length is what refuses this entry; its odd date "x" is not mentioned.
    EXPECT_EQ(replies[4].error, "invalid argument: journal entry must be 50,000 chars or fewer");
    EXPECT_EQ(replies[5].error, "invalid argument: journal entry body must not be empty");
    EXPECT_TRUE(replies[6].ok);
    std::vector<std::string> bodies;
    // Cutting each body to six characters keeps a failure message short, since the last body has
    // 50,000; "first" is shorter and comes through whole.
    for (const auto& j : replies[7].value["journal"]) bodies.push_back(j["body"].get<std::string>().substr(0, 6));
    // The entry dated 2020 stays fourth, so the journal is not sorted by date, and the two refused
    // entries are missing.
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second", "third", "fourth", "jjjjjj"})) << "in added order";
}

TEST_F(RepoMetaCommands, PinsNeedALabelAndAnAllowedAddress) {
    // The refusal must reach the user readable, through the sanitiser that hides addresses.
    const std::string prefix_refusal =
        "invalid argument: pin url must start with http, https, file or qvx, followed by a colon and two slashes";
    const struct {
        std::string label;
        std::string url;
        std::string error;       // empty: accepted
        std::string stored_url;  // when accepted
    } cases[] = {
        {" Docs ", "  https://example.test/docs  ", "", "https://example.test/docs"},
        {"f", "file://", "", "file://"},
        {"q", "qvx://", "", "qvx://"},
        {"h", "http://x", "", "http://x"},
        {"u", "HTTPS://x", prefix_refusal},
        {"u", "ftp://x", prefix_refusal},
        {"u", "example.test", prefix_refusal},
        {std::string(300, 'l'), "ftp://x", "invalid argument: pin label/url too long"},
        {std::string(256, 'l'), "https://x", "", "https://x"},
        {"l", "https://" + std::string(4089, 'x'), "invalid argument: pin label/url too long"},
        {" ", "https://x", "invalid argument: pin label and url are required"},
        {"l", "\t", "invalid argument: pin label and url are required"},
    };
    std::vector<Request> requests;
    // The requests keep the order of the rows, so reply i belongs to row i in the loop below.
    for (const auto& c : cases) requests.push_back({"repo_pin_add", {{"path", "/r"}, {"label", c.label}, {"url", c.url}}});
    auto replies = serve(requests);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The trace is cut to 40 characters because one address is thousands long.
        SCOPED_TRACE(c.url.substr(0, 40));
        EXPECT_EQ(replies[i].error, c.error);
        // A refused pin has no value, so there is no address or id to check. Skipping it also
        // means that ids holds accepted pins alone.
        if (!c.error.empty()) continue;
        EXPECT_EQ(replies[i].value["url"], c.stored_url);
        EXPECT_TRUE(is_item_id(replies[i].value["id"], "pin")) << replies[i].value["id"];
        ids.push_back(replies[i].value["id"]);
    }
    // The label was sent as " Docs " and is trimmed like the address.
    EXPECT_EQ(replies[0].value["label"], "Docs");

    auto removed = serve({{"repo_pin_remove", {{"path", "/r"}, {"id", ids[1]}}},
                          {"repo_pin_remove", {{"path", "/r"}, {"id", "pin-none"}}},
                          {"repo_pin_list", {{"path", "/r"}}}});
    EXPECT_EQ(removed[0].value, nullptr);
    EXPECT_EQ(removed[1].error, "invalid argument: pin `pin-none` not found");
    std::vector<std::string> left;
    for (const auto& p : removed[2].value) left.push_back(p["id"]);
    // The other four pins keep their order, and the failed removal of pin-none changed nothing.
    EXPECT_EQ(left, (std::vector<std::string>{ids[0], ids[2], ids[3], ids[4]}));
}

TEST_F(RepoMetaCommands, AFailedSaveIsReportedAndTheChangeStaysInMemory) {
    // A folder in the file's place can be neither read nor replaced: every save fails.
    std::filesystem::create_directories(store_file());
    auto replies = serve({{"repo_todo_add", {{"path", "/r"}, {"body", "kept"}}}, {"repo_todo_list", {{"path", "/r"}}}});
    // rfind with position 0 tests whether the text starts with the prefix; what follows it is left
    // open.
    EXPECT_EQ(replies[0].error.rfind("io error: ", 0), 0u) << replies[0].error;
    ASSERT_EQ(replies[1].value.size(), 1u);
    EXPECT_EQ(replies[1].value[0]["body"], "kept");
    EXPECT_TRUE(std::filesystem::is_directory(store_file())) << "never replaced";
}

}  // namespace
}  // namespace qm::test
