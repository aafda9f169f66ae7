// The element records of the productivity-suite store: what each reader refuses and with which
// text, what it fills in, and the written form.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {
namespace {

template <class T>
std::string read_error(std::string_view text) {
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "reads";
}

const char* kSticky = R"({"id":"n1","body":"hi","color":"#fde68a","x":-40,"y":2,"w":200,"h":100,"created_ts":1,"updated_ts":2})";
const char* kYear =
    R"({"year":2024,"generated_ts":5,"commits":10,"repos":2,"top_repos":[["/a",7]],"top_days":[["2024-03-01",4]],)"
    R"("longest_streak":3,"summary_md":"# 2024"})";

std::string year_with_days(const char* top_days) {
    std::string text = kYear;
    std::string from = R"([["2024-03-01",4]])";
    return text.replace(text.find(from), from.size(), top_days);
}

TEST(SuiteItemRecords, TheReadersRefuseWithTheReadingRulesTexts) {
    const struct {
        const char* what;
        std::string error;
        const char* expected;
    } cases[] = {
        {"a sticky without id", read_error<Sticky>(R"({"body":"b"})"), "missing field `id`"},
        {"a sticky position with a fraction", read_error<Sticky>(R"(["n","b","c",1.5,0,0,0,0,0])"),
         "invalid type: floating point `1.5`, expected i32"},
        {"a sticky position beyond 32 bits", read_error<Sticky>(R"(["n","b","c",2147483648,0,0,0,0,0])"),
         "invalid value: integer `2147483648`, expected i32"},
        {"a sticky array cut before updated_ts", read_error<Sticky>(R"(["n","b","c",0,0,0,0,0])"),
         "invalid length 8, expected struct Sticky with 11 elements"},
        {"a sticky array past anchor", read_error<Sticky>(R"(["n","b","c",0,0,0,0,0,0,null,null,1])"),
         "trailing characters"},
        {"a port above 16 bits",
         read_error<DigestSmtp>(R"({"host":"h","port":65536,"username":"u","from_addr":"f","to_addr":"t","use_tls":true})"),
         "invalid value: integer `65536`, expected u16"},
        {"a negative port", read_error<DigestSmtp>(R"(["h",-1,"u","f","t",true])"),
         "invalid value: integer `-1`, expected u16"},
        {"use_tls null", read_error<DigestSmtp>(R"(["h",25,"u","f","t",null])"), "invalid type: null, expected a boolean"},
        {"a time session without seconds",
         read_error<TimeSession>(R"({"repo_path":"/r","started_ts":1,"ended_ts":2})"), "missing field `seconds`"},
        {"an achievement array of three", read_error<CrossRepoAchievement>(R"(["k","l",1])"),
         "invalid length 3, expected struct CrossRepoAchievement with 4 elements"},
        {"a year of a pair of three", read_error<YearInGit>(year_with_days(R"([["d",1,2]])")), "trailing characters"},
        {"a year of a pair of one", read_error<YearInGit>(year_with_days(R"([["d"]])")),
         "invalid length 1, expected a tuple of size 2"},
        {"a year of a pair given as an object", read_error<YearInGit>(year_with_days(R"([{"d":1}])")),
         "invalid type: map, expected a tuple of size 2"},
        {"a year of negative commits", read_error<YearInGit>(R"([2024,0,-1])"),
         "invalid value: integer `-1`, expected u32"},
        {"an action with a repeated key",
         read_error<PaletteAction>(R"({"id":"a","id":"a","label":"l","command":"c","description":"d","enabled":true})"),
         "duplicate field `id`"},
        {"a button without command_id", read_error<StreamDeckButton>(R"({"id":"b","label":"l","icon":"i"})"),
         "missing field `command_id`"},
        {"a button array without the icon's element", read_error<StreamDeckButton>(R"(["b","l","c"])"),
         "invalid length 3, expected struct StreamDeckButton with 4 elements"},
        {"a snippet without updated_ts",
         read_error<LibrarySnippet>(R"({"id":"s","title":"t","language":"sh","body":"ls","tags":[],"created_ts":1})"),
         "missing field `updated_ts`"},
        {"a snippet without tags", read_error<LibrarySnippet>(R"(["s","t","sh","ls"])"),
         "invalid length 4, expected struct LibrarySnippet with 7 elements"},
        {"negative touches", read_error<SmartTouch>(R"({"repo_path":"/r","rel_path":"a","ts":1,"touches":-1})"),
         "invalid value: integer `-1`, expected u32"},
        {"a text where a record stands", read_error<SmartTouch>(R"("x")"),
         "invalid type: string \"x\", expected struct SmartTouch"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
}

TEST(SuiteItemRecords, OptionalFieldsReadAsNoneWhereTheRulesAllow) {
    const Sticky note{"n1", "hi", "#fde68a", -40, 2, 200, 100, 1, 2, std::nullopt, std::nullopt};
    EXPECT_EQ(records::from_json<Sticky>(kSticky), note);
    EXPECT_EQ(records::from_json<Sticky>(R"(["n1","hi","#fde68a",-40,2,200,100,1,2])"), note);
    EXPECT_EQ(records::from_json<Sticky>(R"(["n1","hi","#fde68a",-40,2,200,100,1,2,"/r"])").repo_path, "/r");
    EXPECT_EQ(records::from_json<Sticky>(R"(["n1","hi","#fde68a",-40,2,200,100,1,2,null,null])"), note);

    EXPECT_EQ(records::from_json<CrossRepoAchievement>(R"(["k","l",1,null])"),
              (CrossRepoAchievement{"k", "l", 1, std::nullopt}));
    EXPECT_EQ(records::from_json<StreamDeckButton>(R"({"id":"b","label":"l","command_id":"c"})").icon, std::nullopt);
    EXPECT_TRUE(records::from_json<LibrarySnippet>(R"(["s","t","","",[],0,0])").tags.empty());
    EXPECT_EQ(records::from_json<DigestSmtp>(R"(["smtp.example.invalid",587,"","","",false])").port, 587);
    EXPECT_EQ(records::from_json<YearInGit>(kYear).top_days, (std::vector<CountedName>{{"2024-03-01", 4}}));

    const char* action = R"({"id":"a","label":"l","command":"c","description":"d","enabled":true})";
    const char* with_hotkey = R"({"id":"a","label":"l","hotkey":"Ctrl+K","command":"c","description":"d","enabled":true})";
    EXPECT_EQ(records::from_json<PaletteAction>(with_hotkey), records::from_json<PaletteAction>(action));
}

TEST(SuiteItemRecords, EveryKeyIsWrittenInDeclarationOrderAndReadsBack) {
    auto round_trip = [](const auto& record, const std::string& expected) {
        using T = std::remove_cvref_t<decltype(record)>;
        std::string text = records::to_json(record);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(records::from_json<T>(text), record);
    };
    round_trip(Sticky{"n1", "hi", "#fde68a", -40, 2, 200, 100, 1, 2, "/r", std::nullopt},
               R"({"id":"n1","body":"hi","color":"#fde68a","x":-40,"y":2,"w":200,"h":100,"created_ts":1,"updated_ts":2,)"
               R"("repo_path":"/r","anchor":null})");
    round_trip(DigestSmtp{"smtp.example.invalid", 465, "me", "a@x", "b@x", true},
               R"({"host":"smtp.example.invalid","port":465,"username":"me","from_addr":"a@x","to_addr":"b@x","use_tls":true})");
    round_trip(TimeSession{"/r", 10, 70, 60}, R"({"repo_path":"/r","started_ts":10,"ended_ts":70,"seconds":60})");
    round_trip(CrossRepoAchievement{"streak-7", "A week", 9, std::nullopt},
               R"({"key":"streak-7","label":"A week","awarded_ts":9,"detail":null})");
    round_trip(records::from_json<YearInGit>(kYear), kYear);
    round_trip(PaletteAction{"a", "Fetch all", "fetch_all", "", false},
               R"({"id":"a","label":"Fetch all","command":"fetch_all","description":"","enabled":false})");
    round_trip(StreamDeckButton{"b", "Push", "push", "arrow-up"},
               R"({"id":"b","label":"Push","command_id":"push","icon":"arrow-up"})");
    round_trip(LibrarySnippet{"s", "List", "sh", "ls -la", {"fs", "shell"}, 1, 2},
               R"({"id":"s","title":"List","language":"sh","body":"ls -la","tags":["fs","shell"],"created_ts":1,"updated_ts":2})");
    round_trip(SmartTouch{"/r", "src/main.rs", -1, 4294967295u},
               R"({"repo_path":"/r","rel_path":"src/main.rs","ts":-1,"touches":4294967295})");
}

}  // namespace
}  // namespace qm::productivity
