// The navigation store, the productivity suite's store and the streak file: their readers' texts,
// their written forms, and the loaders (legacy name, damaged file, the two stores that used to
// share "productivity.json", interrupted saves).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/productivity/navigation_records.hpp"
#include "features/productivity/streak_records.hpp"
#include "features/productivity/suite_records.hpp"
#include "temp_env.hpp"

namespace qm::productivity {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The bare reading failure, or "" when the text reads.
template <class T>
std::string read_error(std::string_view text) {
    // The parsed value is thrown away because just the outcome matters. ReadError is the one type
    // caught, so any other exception leaves the helper and fails the test that called it.
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    // An accepted text and an empty message look the same here, so a row expecting "" states that
    // the text must read.
    return "";
}

// One row of a table. The readers run while the table is being built, so got already holds the
// outcome when check() starts. An exception that read_error lets through therefore ends the test
// before a single row is compared.
struct Case {
    const char* what;
    std::string got;
    const char* expected;
};

// EXPECT_EQ does not stop the loop, so one run reports every row that differs, each labelled by
// its what text. The comparison is by content, since got is a std::string.
void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// The navigation store's shape of a year: it has authors, streak_longest and summary_markdown,
// where the suite's shape has longest_streak and summary_md and no authors. Several tests splice
// it into larger texts and rely on that difference, so changing a key here changes which store
// accepts those texts.
constexpr const char* kYear2024 =
    R"({"year":2024,"generated_ts":5,"commits":9,"authors":2,"repos":3,"top_repos":[["/r",4]],)"
    R"("top_days":[["2024-01-02",3]],"streak_longest":6,"summary_markdown":"# 2024"})";

TEST(NavigationRecords, ItemAndHistoryTexts) {
    // Objects and arrays follow different rules for optional fields. PinnedFile may omit label as
    // an object, but as an array it needs all four places, with null standing for no label.
    // QuickAction is the exception: three elements read, two do not. The uses rows mark both ends
    // of u32: -1 fails and 4294967295, which is 2^32 - 1, reads. Messages are compared word for
    // word, so a change of wording in the reader fails these rows.
    check({
        {"quick action without hotkey", read_error<QuickAction>(R"({"id":"a","label":"b","command_id":"c"})"), ""},
        {"quick action array of three", read_error<QuickAction>(R"(["a","b","c"])"), ""},
        {"quick action array of two", read_error<QuickAction>(R"(["a","b"])"),
         "invalid length 2, expected struct QuickAction with 4 elements"},
        {"run script defaults", read_error<RunScript>(R"({"id":"a","label":"b","command":"c"})"), ""},
        {"run script null flag", read_error<RunScript>(R"({"id":"a","label":"b","command":"c","auto_detected":null})"),
         "invalid type: null, expected a boolean"},
        {"pinned file without label", read_error<PinnedFile>(R"({"id":"i","repo_path":"r","rel_path":"p"})"), ""},
        {"pinned file array of three", read_error<PinnedFile>(R"(["i","r","p"])"),
         "invalid length 3, expected struct PinnedFile with 4 elements"},
        {"pinned file array with null", read_error<PinnedFile>(R"(["i","r","p",null])"), ""},
        {"launcher without template", read_error<BrowserLauncher>(R"({"id":"i","label":"l","extra":[1]})"),
         "missing field `url_template`"},
        {"sticky note fraction", read_error<StickyNote>(R"({"id":"i","repo_path":"r","anchor":"a","body":"b","created_ts":1.5})"),
         "invalid type: floating point `1.5`, expected i64"},
        {"sticky note body in other case", read_error<StickyNote>(R"({"id":"i","repo_path":"r","anchor":"a","Body":"b"})"),
         "missing field `body`"},
        {"bookmark without target", read_error<RepoBookmark>(R"({"id":"i","kind":"k","label":"l"})"),
         "missing field `target`"},
        {"snippet null tags", read_error<Snippet>(R"({"id":"i","title":"t","language":"l","body":"b","tags":null})"),
         "invalid type: null, expected a sequence"},
        {"snippet number tag", read_error<Snippet>(R"({"id":"i","title":"t","language":"l","body":"b","tags":[1]})"),
         "invalid type: integer `1`, expected a string"},
        {"recent file time as text", read_error<RecentFile>(R"({"repo_path":"r","rel_path":"p","ts":"1"})"),
         "invalid type: string \"1\", expected i64"},
        {"recent command without uses", read_error<RecentCommand>(R"({"command_id":"c","label":"l","ts":1})"),
         "missing field `uses`"},
        {"recent command negative uses", read_error<RecentCommand>(R"(["c","l",1,-1])"),
         "invalid value: integer `-1`, expected u32"},
        {"recent command largest uses", read_error<RecentCommand>(R"(["c","l",1,4294967295])"), ""},
        {"recent action array of two", read_error<RecentUserAction>(R"(["k","s"])"),
         "invalid length 2, expected struct RecentUserAction with 4 elements"},
        {"quick fix without audit id",
         read_error<QuickFixEntry>(R"({"id":"i","repo_path":null,"problem":"p","answer":"a","provider":"v","model":"m","ts":1})"),
         "missing field `audit_id`"},
        {"achievement with key", read_error<Achievement>(R"({"key":"k","label":"l","awarded_ts":1})"),
         "missing field `id`"},
        {"achievement array of three", read_error<Achievement>(R"(["i","l",1])"),
         "invalid length 3, expected struct Achievement with 4 elements"},
    });
}

TEST(NavigationRecords, StoreTexts) {
    const std::string year = std::string(R"({"year_in_git":{"2024":)") + kYear2024 + "}}";
    std::string no_summary = year;
    const std::string summary = R"(,"summary_markdown":"# 2024")";
    // The removed piece begins with its comma, so the text stays valid JSON and the missing field
    // is the one thing wrong with it. If kYear2024 stopped containing the piece, find would return
    // npos and replace would throw.
    no_summary.replace(no_summary.find(summary), summary.size(), "");
    // An absent settings object is fine, but one that is present must hold one_key_commit. Year
    // keys are read as numbers inside quotes: "24a" yields 24 and then fails where the closing
    // quote should be, "y2024" fails at its first letter, and 2147483648 is one more than the
    // largest i32. In the last row the suite's own keys hold values of odd types and still read,
    // because they are skipped without being checked.
    check({
        {"settings empty", read_error<ProductivityStore>(R"({"settings":{}})"), "missing field `one_key_commit`"},
        {"settings empty array", read_error<ProductivityStore>(R"({"settings":[]})"),
         "invalid length 0, expected struct ProductivitySettings with 9 elements"},
        {"settings null", read_error<ProductivityStore>(R"({"settings":null})"),
         "invalid type: null, expected struct ProductivitySettings"},
        {"window empty", read_error<ProductivityStore>(R"({"window":{}})"), "missing field `multi_window_open`"},
        {"window negative width", read_error<ProductivityStore>(R"({"window":{"multi_window_open":[],"mini_w":-1}})"),
         "invalid value: integer `-1`, expected u32"},
        {"year", read_error<ProductivityStore>(year), ""},
        {"year without summary", read_error<ProductivityStore>(no_summary), "missing field `summary_markdown`"},
        {"year key with letters after", read_error<ProductivityStore>(R"({"year_in_git":{"24a":{}}})"), "expected `\"`"},
        {"year key a word", read_error<ProductivityStore>(R"({"year_in_git":{"y2024":{}}})"),
         "invalid value: expected key to be a number in quotes"},
        {"year key beyond i32", read_error<ProductivityStore>(R"({"year_in_git":{"2147483648":{}}})"),
         "invalid value: integer `2147483648`, expected i32"},
        {"top day of one element",
         read_error<YearInGitCache>(R"([2024,1,1,1,1,[],[["d"]],1,"s"])"),
         "invalid length 1, expected a tuple of size 2"},
        {"top day as object", read_error<YearInGitCache>(R"([2024,1,1,1,1,[],[{"d":1}],1,"s"])"),
         "invalid type: map, expected a tuple of size 2"},
        // Neither store's shape: the navigation store's own text.
        {"snippet of neither shape", read_error<ProductivityStore>(R"({"snippets":[{"id":"x"}]})"),
         "missing field `title`"},
        {"suite keys skipped", read_error<ProductivityStore>(R"({"stickies":[{"x":1}],"palette_actions":7})"), ""},
    });
}

TEST(NavigationRecords, DefaultsAndWrittenForm) {
    // An empty object and an empty array both stand for a store with nothing set, and both must
    // give the same defaults.
    for (const char* text : {"{}", "[]"}) {
        ProductivityStore s = parse_productivity_store(text);
        EXPECT_EQ(s, ProductivityStore{}) << text;
        EXPECT_EQ(s.settings, default_productivity_settings());
        EXPECT_EQ(s.settings.one_key_commit, "Mod+Enter");
        EXPECT_TRUE(s.settings.respawn_last_repo && s.settings.tray_dirty_badge && s.settings.tray_update_indicator);
        EXPECT_FALSE(s.settings.slim_sidebar || s.settings.mini_always_on_top || s.settings.stream_deck_enabled);
    }
    // With one_key_commit given, the other settings may be left out; the scale then falls back to
    // 1.0 and not to zero.
    EXPECT_EQ(parse_productivity_store(R"({"settings":{"one_key_commit":"F5"}})").settings.reading_mode_scale, 1.0F);

    ProductivityStore s;
    s.bookmark_bar = {"b"};
    s.recent_actions = {{"commit", "did it", std::nullopt, 7}};
    s.year_in_git[2024] = records::from_json<YearInGitCache>(kYear2024);
    // The cache stored under -1 still says year 2024. Key and content are not matched against each
    // other, and the round trip at the end of the test has to preserve the pair as it is. The
    // negative key also shows that years are signed.
    s.year_in_git[-1] = s.year_in_git[2024];
    s.window.mini_x = -20;
    s.per_repo["/r"].quick_actions = {{"q", "Q", "cmd", std::nullopt}};
    // Entered with b before a, so that the check on the written text proves the keys come out
    // sorted and not in insertion order.
    s.settings.hotkeys = {{"b", "B"}, {"a", "A"}};
    const std::string text = records::to_json(s);
    // Cutting the text just before recent_commands pins the first keys and their order:
    // bookmark_bar, recent_files, then recent_commands. If that key were not found, substr would
    // return the whole text and the comparison would fail.
    EXPECT_EQ(text.substr(0, text.find(R"(,"recent_commands")")),
              R"({"bookmark_bar":["b"],"recent_files":[])");
    // An absent optional is written as an explicit null, not left out. The same holds for the
    // window's fields and for hotkey below.
    EXPECT_NE(text.find(R"("recent_actions":[{"kind":"commit","summary":"did it","repo_path":null,"ts":7}])"),
              std::string::npos);
    EXPECT_NE(text.find(R"("year_in_git":{"-1":{"year":2024,)"), std::string::npos);
    EXPECT_LT(text.find(R"("-1":)"), text.find(R"("2024":)"));
    EXPECT_NE(text.find(R"("window":{"mini_x":-20,"mini_y":null,"mini_w":null,"mini_h":null,"last_main_repo":null,)"
                        R"("multi_window_open":[]})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("quick_actions":[{"id":"q","label":"Q","command_id":"cmd","hotkey":null}])"), std::string::npos);
    EXPECT_NE(text.find(R"("hotkeys":{"a":"A","b":"B"})"), std::string::npos);
    // Reading the written text must give back an equal store, which covers the fields that have no
    // text check of their own.
    EXPECT_EQ(parse_productivity_store(text), s);
}

TEST(SuiteRecords, StoreTexts) {
    // The array form may stop early: "[7]" sets the version and leaves the rest at defaults. It
    // may not run long: the 32nd element is one too many and is reported as trailing characters.
    // palette_plugins is a second name for palette_actions, so giving both counts as a duplicate,
    // reported under the name that is written. A whole number with a fraction part, 25.0, is still
    // refused for a u32.
    check({
        {"only a version", read_error<ProductivitySuiteStore>("[7]"), ""},
        {"32 elements", read_error<ProductivitySuiteStore>(
                            "[0,[],null,0,null,{},[],0,0,0,0,null,[],{},[],false,false,false,[],[],[],{},0,false,[],[],0,"
                            "null,null,null,{},1]"),
         "trailing characters"},
        {"both palette keys", read_error<ProductivitySuiteStore>(R"({"palette_actions":[],"palette_plugins":[]})"),
         "duplicate field `palette_actions`"},
        {"null list", read_error<ProductivitySuiteStore>(R"({"widget_repos":null})"),
         "invalid type: null, expected a sequence"},
        {"fraction for minutes", read_error<ProductivitySuiteStore>(R"({"pomodoro_focus_min":25.0})"),
         "invalid type: floating point `25.0`, expected u32"},
        {"year key a word", read_error<ProductivitySuiteStore>(R"({"year_in_git":{"last":{}}})"),
         "invalid value: expected key to be a number in quotes"},
        {"navigation keys skipped",
         read_error<ProductivitySuiteStore>(R"({"per_repo":{"/r":{}},"settings":{},"window":1,"recent_files":[1]})"), ""},
        {"achievement of neither shape", read_error<ProductivitySuiteStore>(R"({"achievements":[{"label":"l"}]})"),
         "missing field `key`"},
    });
    // Covers the lenient side of reading: the second name for the palette list, an action given as
    // an array, a whole number for a float, null for digest_smtp and a negative year key in the
    // suite's own shape.
    ProductivitySuiteStore s = parse_productivity_suite_store(R"({"palette_plugins":[["p","P","c","d",true]],)"
                                                              R"("reading_scale":2,"digest_smtp":null,"year_in_git":{"-1":)"
                                                              R"({"year":-1,"generated_ts":1,"commits":1,"repos":1,)"
                                                              R"("top_repos":[],"top_days":[],"longest_streak":1,"summary_md":""}}})");
    EXPECT_EQ(s.palette_actions.size(), 1u);
    EXPECT_EQ(s.reading_scale, 2.0F);
    EXPECT_EQ(s.year_in_git.count(-1), 1u);
    EXPECT_EQ(parse_productivity_suite_store("{}"), ProductivitySuiteStore{});
    EXPECT_EQ(parse_productivity_suite_store("[]"), ProductivitySuiteStore{});

    s.time_totals = {{"z", 1}, {"a", 2}};
    s.streak_last_day = "2024-02-02";
    // Reading accepts both palette names, but writing uses palette_actions alone, so a store read
    // under the other name changes its key at the next save. The float 2 is written as 2.0, and
    // archived_repos must be the last key because the closing brace follows it directly.
    const std::string text = records::to_json(s);
    EXPECT_EQ(text.substr(0, text.find(R"(,"digest_smtp")")),
              R"({"schema_version":0,"stickies":[],"last_weekly_markdown":null,"last_weekly_generated":0)");
    EXPECT_NE(text.find(R"("time_totals":{"a":2,"z":1})"), std::string::npos);
    EXPECT_NE(text.find(R"("palette_actions":[{"id":"p")"), std::string::npos);
    EXPECT_EQ(text.find("palette_plugins"), std::string::npos);
    EXPECT_NE(text.find(R"("reading_scale":2.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("archived_repos":{}})"), std::string::npos);
    EXPECT_EQ(parse_productivity_suite_store(text), s);
}

// The keys both stores use, written in one store's shape, are absent for the other.
TEST(SharedKeys, TheOtherStoresShapeReadsAsAbsent) {
    // What marks each entry as the navigation store's: the snippet has no updated_ts, the
    // achievement is named by id and not by key, and the year is kYear2024.
    const std::string nav_shape =
        std::string(R"({"snippets":[{"id":"s","title":"t","language":"sh","body":"b","tags":[],"created_ts":1}],)"
                    R"("achievements":[{"id":"a","label":"A","awarded_ts":1,"detail":null}],"year_in_git":{"2024":)") +
        kYear2024 + "}}";
    // The snippet here has every field of the navigation snippet plus updated_ts, so that one
    // extra key is what must keep the navigation store from taking it as its own.
    const std::string suite_shape =
        R"({"snippets":[{"id":"s","title":"t","language":"sh","body":"b","tags":[],"created_ts":1,"updated_ts":2}],)"
        R"("achievements":[{"key":"k","label":"K","awarded_ts":1,"detail":null}],"year_in_git":{"2023":)"
        R"({"year":2023,"generated_ts":1,"commits":1,"repos":1,"top_repos":[],"top_days":[],"longest_streak":1,"summary_md":""}}})";

    ProductivityStore nav = parse_productivity_store(nav_shape);
    EXPECT_EQ(nav.snippets.size(), 1u);
    EXPECT_EQ(nav.achievements.size(), 1u);
    EXPECT_EQ(nav.year_in_git.count(2024), 1u);
    // Comparing with a whole default store proves two things at once: foreign entries do not raise
    // a reading failure, and nothing of them leaks into another field. Entries that fit neither
    // shape are a different case and do fail, as the StoreTexts tests show.
    EXPECT_EQ(parse_productivity_suite_store(nav_shape), ProductivitySuiteStore{});

    ProductivitySuiteStore suite = parse_productivity_suite_store(suite_shape);
    EXPECT_EQ(suite.snippets.size(), 1u);
    EXPECT_EQ(suite.achievements.size(), 1u);
    EXPECT_EQ(suite.year_in_git.count(2023), 1u);
    EXPECT_EQ(parse_productivity_store(suite_shape), ProductivityStore{});
}

TEST(StreakRecords, TextsAndLoader) {
    // The counts are signed, so -1 reads, while 2147483648 is one past the largest i32. Both
    // counts are required; the date may be null or absent, and unknown keys such as x are skipped.
    check({
        {"both counts", read_error<StreakInfo>(R"({"current_streak_days":1,"longest_streak_days":-1,"x":[]})"), ""},
        {"null date", read_error<StreakInfo>(R"({"current_streak_days":1,"longest_streak_days":2,"last_commit_date":null})"), ""},
        {"no longest", read_error<StreakInfo>(R"({"current_streak_days":1})"), "missing field `longest_streak_days`"},
        {"neither", read_error<StreakInfo>("{}"), "missing field `current_streak_days`"},
        {"beyond i32", read_error<StreakInfo>(R"({"current_streak_days":2147483648,"longest_streak_days":1})"),
         "invalid value: integer `2147483648`, expected i32"},
    });
    // Three starting points: no file, an empty file and a text that is not a streak record. The
    // cast is needed because a braced list in a range-for must deduce one type, and a bare nullptr
    // would clash with the string literals.
    for (const char* content : {static_cast<const char*>(nullptr), "", "[1, 2]"}) {
        test::TempEnv env;
        fs::path file = env.program_config_dir() / "streak.json";
        if (content) write_file(file, content);
        EXPECT_EQ(load_streak_file(), StreakInfo{}) << (content ? content : "missing");
        // A damaged file is set aside, never left to be read wrongly again.
        EXPECT_EQ(fs::exists(env.program_config_dir() / "streak.json.invalid"), content && *content);
    }
    test::TempEnv env;
    write_file(env.program_config_dir() / "streak.json", R"({"current_streak_days":3,"longest_streak_days":9,"last_commit_date":"2024-05-01"})");
    EXPECT_EQ(load_streak_file(), (StreakInfo{3, 9, "2024-05-01"}));
}

// Gives each test its own configuration directory and stores that are not loaded yet. env is a
// member, so it exists before SetUp and outlives TearDown; both resets therefore run while the
// temporary environment is in place.
class ProductivityFiles : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    // Drops both stores held in memory, so the next snapshot or change has to load from disk.
    // Tests also call it midway to act as a restarted program; without it a snapshot would answer
    // from memory and prove nothing about the files.
    static void forget() {
        reset_navigation_store_for_tests();
        reset_productivity_suite_for_tests();
    }
    fs::path dir() const { return env.program_config_dir(); }
    test::TempEnv env;
};

TEST_F(ProductivityFiles, LegacySuiteFileIsMovedOnceAndPomodoroDefaultsApply) {
    // The legacy text leaves out the Pomodoro minutes and has a scale of -1, so the load must fill
    // in 25, 5 and 15 and bring the scale to 1.0 while keeping the streak of 4.
    write_file(dir() / "w9f.json", R"({"streak_days":4,"reading_scale":-1})");
    ProductivitySuiteStore s = productivity_suite_snapshot();
    EXPECT_EQ(s.streak_days, 4u);
    EXPECT_EQ(s.pomodoro_focus_min, 25u);
    EXPECT_EQ(s.pomodoro_short_break_min, 5u);
    EXPECT_EQ(s.pomodoro_long_break_min, 15u);
    EXPECT_EQ(s.reading_scale, 1.0F);
    EXPECT_FALSE(fs::exists(dir() / "w9f.json"));
    // A legacy file that turns up later never replaces the current one.
    write_file(dir() / "w9f.json", R"({"streak_days":99})");
    // Forces a second load with both files present. A result of 4 and not 99 shows that the
    // current file won, and the legacy file is left where it is.
    forget();
    EXPECT_EQ(productivity_suite_snapshot().streak_days, 4u);
    EXPECT_TRUE(fs::exists(dir() / "w9f.json"));
}

TEST_F(ProductivityFiles, DamagedFilesAreSetAsideNotOverwritten) {
    // Each text is valid JSON that its own reader refuses: a word where a number belongs, and
    // settings without the required one_key_commit. Both loads then answer with a fresh store and
    // keep the refused text under the .invalid name.
    write_file(dir() / "productivity.json", R"({"streak_days":"four"})");
    write_file(dir() / "navigation.json", R"({"settings":{}})");
    EXPECT_EQ(productivity_suite_snapshot().schema_version, 0u);
    EXPECT_EQ(navigation_store_snapshot(), ProductivityStore{});
    EXPECT_EQ(read_file(dir() / "productivity.json.invalid"), R"({"streak_days":"four"})");
    EXPECT_EQ(read_file(dir() / "navigation.json.invalid"), R"({"settings":{}})");
    // Saves a new productivity.json after the damaged one was moved away; the copy set aside must
    // survive that save unchanged.
    change_productivity_suite([](ProductivitySuiteStore& s) { s.streak_days = 1; });
    EXPECT_EQ(read_file(dir() / "productivity.json.invalid"), R"({"streak_days":"four"})");
}

TEST_F(ProductivityFiles, AFileThatCannotBeReadMakesSavesFail) {
    // A directory under the store's name is neither missing nor damaged text, so the change must
    // throw instead of starting from an empty store and saving over what is there.
    fs::create_directories(dir() / "productivity.json");  // exists, but is no file
    EXPECT_THROW(change_productivity_suite([](ProductivitySuiteStore& s) { s.streak_days = 1; }), AppError);
    fs::create_directories(dir() / "navigation.json");
    EXPECT_THROW(change_navigation_store([](ProductivityStore& s) { s.bookmark_bar = {"x"}; }), AppError);
    // The failed change must not have renamed or replaced what stood at the path.
    EXPECT_TRUE(fs::is_directory(dir() / "productivity.json"));
}

// An older build kept both stores in productivity.json: both read their part, and a save by
// either keeps everything of the other.
TEST_F(ProductivityFiles, AnOlderSharedFileIsReadByBothAndNeitherSaveLosesTheOther) {
    // A mix of both stores' keys: the version, streak and stickies belong to the suite, the
    // bookmarks and settings to navigation. The snippet has no updated_ts and the year is in the
    // navigation shape, so both of those shared keys belong to navigation.
    const std::string old = std::string(R"({"schema_version":1,"streak_days":3,"bookmark_bar":["main"],)"
                                         R"("settings":{"one_key_commit":"F9"},"stickies":[],)"
                                         R"("snippets":[{"id":"s","title":"t","language":"sh","body":"b"}],)"
                                         R"("year_in_git":{"2024":)") +
                            kYear2024 + "}}";
    // Whichever store saves first meets the combined file, so both orders are run, each from a
    // fresh copy of the old text.
    for (bool suite_first : {true, false}) {
        test::TempEnv scope;
        // Has to come after scope is created: the stores must load from the new environment and
        // not keep what the previous round left in memory. Paths in the loop come from scope for
        // the same reason, since dir() asks the fixture's env.
        forget();
        fs::path d = scope.program_config_dir();
        write_file(d / "productivity.json", old);
        if (suite_first) {
            change_productivity_suite([](ProductivitySuiteStore& s) { s.streak_days = 4; });
        } else {
            change_navigation_store([](ProductivityStore& s) { s.bookmark_bar.push_back("dev"); });
        }
        // From here the checks read what the save left on disk, not the store that was just
        // changed in memory.
        forget();
        ProductivityStore nav = navigation_store_snapshot();
        ProductivitySuiteStore suite = productivity_suite_snapshot();
        EXPECT_EQ(nav.settings.one_key_commit, "F9") << suite_first;
        EXPECT_EQ(nav.snippets.size(), 1u) << suite_first;
        EXPECT_EQ(nav.year_in_git.count(2024), 1u) << suite_first;
        // The old file has one bookmark and a streak of 3. When the suite saves first, the streak
        // becomes 4 and the bookmark stays alone; when navigation saves first, "dev" makes two
        // bookmarks and the streak stays 3.
        EXPECT_EQ(nav.bookmark_bar.size(), suite_first ? 1u : 2u);
        EXPECT_EQ(suite.streak_days, suite_first ? 4u : 3u);
        EXPECT_TRUE(suite.snippets.empty());
        // Holds in both rounds, so navigation gets its own file even when the suite made the only
        // change.
        EXPECT_TRUE(fs::exists(d / "navigation.json"));
        // Keys of the other store in a shared file are no damage, so nothing may be set aside.
        EXPECT_FALSE(fs::exists(d / "productivity.json.invalid"));
    }
}

// A crash between writing the temporary sibling and renaming it leaves the old file whole.
TEST_F(ProductivityFiles, AnInterruptedSaveLeavesTheOldFileWhole) {
    change_productivity_suite([](ProductivitySuiteStore& s) { s.streak_days = 8; });
    change_navigation_store([](ProductivityStore& s) { s.bookmark_bar = {"kept"}; });
    const std::string suite_text = read_file(dir() / "productivity.json");
    // Stands in for the crash: a cut-off text under a temporary name beside the finished file.
    // After forget() the loaders must take the real names and ignore these leftovers.
    write_file(dir() / ".productivity.json.tmp-999999-0-1f", "{\"streak_da");
    write_file(dir() / ".navigation.json.tmp-999999-0-1f", "{\"bookm");
    forget();
    EXPECT_EQ(productivity_suite_snapshot().streak_days, 8u);
    EXPECT_EQ(navigation_store_snapshot().bookmark_bar, std::vector<std::string>{"kept"});
    // Compared as text, so loading with leftovers present must not rewrite the file either.
    EXPECT_EQ(read_file(dir() / "productivity.json"), suite_text);
    // A file made on a new system starts at the first layout's version.
    EXPECT_NE(suite_text.find("\n  \"schema_version\": 0,"), std::string::npos);
}

}  // namespace
}  // namespace qm::productivity
