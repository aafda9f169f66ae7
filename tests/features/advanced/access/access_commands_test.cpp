// The accessibility, display, wizard and experience-mode commands as the window calls them: the
// words each one takes, the exact refusals (with nothing on disk changed), and the files they keep.
#include "features/advanced/access/commands/access_commands.hpp"

#include <thread>
#include <vector>

#include "capture.hpp"
#include "child_processes.hpp"
#include "features/advanced/a11y_records.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace qm::advanced::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::read_file;
using test::write_file;

// Calls the command bodies by name with JSON arguments and compares both the answers and the files
// left in a temporary config directory. Most of the flow is the same: call a command, check its
// answer or refusal text, then read the file back to see that a success was stored and a refusal
// changed nothing. The accessibility state is also held in the process, so the fixture resets it
// around a test. The other files are edited directly between calls, and the next call is expected
// to see the edit. Two tests run commands from several threads to show that no change is lost.
test::CaptureResponder::Answer call(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    return test::call_body(name, body, std::move(args));
}

// Gives a test its own config directory and a cleared accessibility state. The env member outlives
// SetUp and TearDown, so both resets happen inside the temporary environment.
class AccessTest : public ::testing::Test {
protected:
    void SetUp() override { reset_a11y_state_for_tests(); }
    void TearDown() override { reset_a11y_state_for_tests(); }
    fs::path config(const std::string& name) const { return env.program_config_dir() / name; }
    test::TempEnv env;
};

const Json kDefaultPrefs = Json::parse(R"({"reduced_motion":"auto","announcer_enabled":true,
    "default_politeness":"polite","focus_ring_always_visible":false,"high_visibility_focus":false})");

TEST_F(AccessTest, WordSettersTakeOnlyTheirExactWordsAndLeaveTheFileOnRefusal) {
    EXPECT_EQ(call("a11y_get_prefs", a11y_get_prefs).value, kDefaultPrefs);
    // Asking for the preferences must not create the file; a change is what first writes it.
    EXPECT_FALSE(fs::exists(config("a11y_state.json")));

    auto a = call("a11y_set_reduced_motion", a11y_set_reduced_motion, {{"mode", "on"}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value["reduced_motion"], "on");
    // Taken after a successful change, so the refusals below are compared with real content and
    // not with a missing file.
    const std::string stored = read_file(config("a11y_state.json"));

    // One refusal: the command, its single argument and the text the answer must contain.
    struct Case {
        call::BodyFn body;
        const char* name;
        const char* key;
        const char* word;
        const char* text;
    };
    // The words are matched exactly: other letter case, an empty word and a leading blank are
    // refused, not corrected.
    const Case refusals[] = {
        {a11y_set_reduced_motion, "a11y_set_reduced_motion", "mode", "ON", "reduced_motion must be auto / on / off, got: ON"},
        // The answer's text goes through the sanitiser, which trims and folds blanks.
        {a11y_set_reduced_motion, "a11y_set_reduced_motion", "mode", "", "reduced_motion must be auto / on / off, got"},
        {a11y_set_reduced_motion, "a11y_set_reduced_motion", "mode", " on", "reduced_motion must be auto / on / off, got: on"},
        {a11y_set_default_politeness, "a11y_set_default_politeness", "politeness", "Polite",
         "politeness must be polite or assertive, got: Polite"},
    };
    for (const Case& c : refusals) {
        auto r = call(c.name, c.body, {{c.key, c.word}});
        EXPECT_FALSE(r.ok) << c.word;
        // Searches the dumped answer, so its surrounding shape is left open. Dumping escapes
        // double quotes and backslashes, so an expected text holding either would have to be
        // written in its escaped form.
        EXPECT_NE(r.value.dump().find(c.text), std::string::npos)
            << r.value;
    }
    EXPECT_EQ(read_file(config("a11y_state.json")), stored);

    EXPECT_EQ(call("a11y_set_default_politeness", a11y_set_default_politeness, {{"politeness", "assertive"}})
                  .value["default_politeness"],
              "assertive");
    EXPECT_EQ(call("a11y_set_announcer_enabled", a11y_set_announcer_enabled, {{"enabled", false}}).value["announcer_enabled"],
              false);
    EXPECT_EQ(call("a11y_set_focus_ring_always_visible", a11y_set_focus_ring_always_visible, {{"enabled", true}})
                  .value["focus_ring_always_visible"],
              true);
    EXPECT_EQ(call("a11y_set_high_visibility_focus", a11y_set_high_visibility_focus, {{"enabled", true}})
                  .value["high_visibility_focus"],
              true);
    reset_a11y_state_for_tests();  // as after a restart
    // All five values now differ from the defaults, so a setter that dropped another's change, or
    // kept its own in memory alone, would show here.
    const Json kept = call("a11y_get_prefs", a11y_get_prefs).value;
    EXPECT_EQ(kept, Json::parse(R"({"reduced_motion":"on","announcer_enabled":false,"default_politeness":"assertive",
                                    "focus_ring_always_visible":true,"high_visibility_focus":true})"));
    // A string is not taken for a boolean, even a word such as "yes".
    EXPECT_FALSE(call("a11y_set_announcer_enabled", a11y_set_announcer_enabled, {{"enabled", "yes"}}).ok);
}

TEST_F(AccessTest, ResetClearsTheSidebarAndWritesTheFile) {
    fs::create_directories(env.program_config_dir());
    // The file has no schema_version and holds a reduced_motion word the setter would refuse;
    // reading accepts both.
    write_file(config("a11y_state.json"),
               R"({"sidebar":{"density":"compact","position":"right","hidden_sections":["a"],"width_px":280},
                   "prefs":{"reduced_motion":"sometimes"}})");
    EXPECT_EQ(call("a11y_get_prefs", a11y_get_prefs).value["reduced_motion"], "sometimes");  // as stored
    // A change keeps the sidebar and the schema version the file had.
    call("a11y_set_announcer_enabled", a11y_set_announcer_enabled, {{"enabled", true}});
    const Json kept = Json::parse(read_file(config("a11y_state.json")));
    // The absent version was read as 0 and is written back as 0. An ordinary change does not raise
    // it; the reset below does.
    EXPECT_EQ(kept["schema_version"], 0);
    EXPECT_EQ(kept["sidebar"]["width_px"], 280);

    auto a = call("a11y_reset_to_defaults", a11y_reset_to_defaults);
    ASSERT_TRUE(a.ok);
    // The reset answers with the entire state, not just the preferences, and a width that is not
    // set has no key at all.
    EXPECT_EQ(a.value, Json::parse(R"({"schema_version":1,"sidebar":{"density":"normal","position":"left",
        "hidden_sections":[],"pinned_sections":[]},"prefs":)" + kDefaultPrefs.dump() + "}"));
    // The stored width of 280 must be gone from the file too, not merely from the answer.
    EXPECT_FALSE(Json::parse(read_file(config("a11y_state.json")))["sidebar"].contains("width_px"));
}

TEST_F(AccessTest, DisplaySwitchesKeepTheWholeRecord) {
    const Json defaults = Json::parse(
        R"({"sound_effects":false,"haptic_feedback":false,"closed_captions":true,"rtl":false,"rtl_locales":["ar","he","fa","ur"]})");
    EXPECT_EQ(call("a11y_prefs_get", a11y_prefs_get).value, defaults);

    // A file under the older name is taken over when the current one is missing.
    fs::create_directories(env.program_config_dir());
    // Its values differ from the defaults in four places, so the answers below show whether they
    // came from this file. The extra key x must not stop it from being read.
    write_file(config("w9h-a11y-prefs.json"),
               R"({"sound_effects":true,"haptic_feedback":true,"closed_captions":false,"rtl":false,"rtl_locales":["he"],"x":1})");
    EXPECT_EQ(call("a11y_prefs_get", a11y_prefs_get).value["rtl_locales"], Json::array({"he"}));
    // The older file is gone after a mere read, so the takeover does not wait for the first
    // change.
    EXPECT_FALSE(fs::exists(config("w9h-a11y-prefs.json")));
    auto a = call("rtl_set", rtl_set, {{"enabled", true}});
    ASSERT_TRUE(a.ok) << a.value;
    // Only rtl changes. The true sound_effects and the single locale come from the file taken
    // over, so the switch worked on the stored record and not on the defaults.
    EXPECT_EQ(a.value, Json::parse(
        R"({"sound_effects":true,"haptic_feedback":true,"closed_captions":false,"rtl":true,"rtl_locales":["he"]})"));
    EXPECT_EQ(Json::parse(read_file(config("a11y-prefs.json"))), a.value);  // the extra key dropped

    // A partial file reads as the defaults and is kept aside for the user, not written over.
    write_file(config("a11y-prefs.json"), R"({"sound_effects":true,"rtl":false})");
    // This record needs its fields present: with haptic_feedback and others missing, nothing is
    // salvaged. The stored true for sound_effects is dropped, and switching it to false gives
    // exactly the defaults.
    EXPECT_EQ(call("sound_effects_set", sound_effects_set, {{"enabled", false}}).value, defaults);
    EXPECT_EQ(read_file(config("a11y-prefs.json.invalid")), R"({"sound_effects":true,"rtl":false})");
}

// Both switches live in one file, so each change reads the record, alters a field and writes it
// back. If two of these overlapped, the later write could restore the other switch's old value.
TEST_F(AccessTest, SwitchesChangedAtOnceAreAllKept) {
    std::vector<std::thread> threads;
    // Odd numbers switch rtl and even ones sound effects, four threads for each. All of them set
    // true, so the end result does not depend on who runs last. The number is captured by value
    // because the loop goes on changing it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] {
            call(i % 2 ? "rtl_set" : "sound_effects_set", i % 2 ? rtl_set : sound_effects_set, {{"enabled", true}});
        });
    // Joined before the file is read, so the last write has finished.
    for (auto& t : threads) t.join();
    const Json stored = Json::parse(read_file(config("a11y-prefs.json")));
    EXPECT_EQ(stored["rtl"], true);
    EXPECT_EQ(stored["sound_effects"], true);
}

TEST_F(AccessTest, ExperienceModeWords) {
    struct Case {
        const char* word;
        bool ok;
        const char* mode;  // or the refusal
    };
    // "normal" is accepted as another word for "default" and is answered as "default". The refused
    // word comes last, when the file already exists, so the comparison below has content to work
    // on.
    const Case cases[] = {
        {"beginner", true, "beginner"},
        {"pro", true, "pro"},
        {"normal", true, "default"},
        {"Pro", false, "unknown mode `Pro` (expected beginner|pro|default)"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since an accepted word rewrites the file. Before the first one
        // the file may not exist yet.
        const std::string before = fs::exists(config("onboarding.toml")) ? read_file(config("onboarding.toml")) : "";
        auto a = call("experience_mode_set", experience_mode_set, {{"mode", c.word}});
        ASSERT_EQ(a.ok, c.ok) << c.word << a.value;
        if (c.ok) {
            EXPECT_EQ(a.value["mode"], c.mode);
            // The two flags follow from the mode: "normal" ends as "default", so both are false.
            EXPECT_EQ(a.value["beginner"], std::string(c.mode) == "beginner");
            EXPECT_EQ(a.value["pro"], std::string(c.mode) == "pro");
            // A second command has to report the same mode, which shows that the change was stored
            // and not just echoed.
            EXPECT_EQ(call("skill_mode_current", skill_mode_current).value, c.mode);
        } else {
            EXPECT_NE(a.value.dump().find(c.mode), std::string::npos) << a.value;
            EXPECT_EQ(read_file(config("onboarding.toml")), before);
        }
    }
}

TEST_F(AccessTest, WizardRecordsItsAnswersAndKeepsProgress) {
    EXPECT_EQ(call("onboarding_wizard_get", onboarding_wizard_get).value,
              Json::parse(R"({"roots":[],"identity_name":null,"identity_email":null,"providers":[],"enable_ai":false,"mode":"default"})"));
    // Progress kept by other learning features, edited by hand, survives the wizard and the mode.
    std::string text = read_file(config("onboarding.toml"));
    // Relies on the read above having left a file with the default progress in it. If the text
    // were not found, replace would throw std::out_of_range. The counts are the lengths of the
    // replaced texts: 6 for "xp = 0" and 14 for "tips_seen = []".
    text.replace(text.find("xp = 0"), 6, "xp = 42");
    text.replace(text.find("tips_seen = []"), 14, "tips_seen = [\"stash\"]");
    write_file(config("onboarding.toml"), text);

    auto refused = call("onboarding_wizard_submit", onboarding_wizard_submit, {{"req", {{"mode", "expert"}}}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.value.dump().find("unknown wizard mode `expert`"), std::string::npos) << refused.value;
    // The refused mode must leave the hand-edited file as it is, byte for byte.
    EXPECT_EQ(read_file(config("onboarding.toml")), text);

    auto a = call("onboarding_wizard_submit", onboarding_wizard_submit,
                  {{"req", {{"roots", {"/src"}}, {"identity_name", "Ada"}, {"providers", {"github"}}, {"enable_ai", true},
                            {"mode", "beginner"}}}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value["wizard_complete"], true);
    EXPECT_EQ(a.value["beginner_mode"], true);
    // The submit rewrites the file, and the edited 42 has to come through it; a fresh record would
    // show 0.
    EXPECT_EQ(a.value["xp"], 42);
    EXPECT_EQ(a.value["tips_seen"], Json::array({"stash"}));
    // The email was left out of the request and reads back as null.
    EXPECT_EQ(call("onboarding_wizard_get", onboarding_wizard_get).value,
              Json::parse(R"({"roots":["/src"],"identity_name":"Ada","identity_email":null,"providers":["github"],"enable_ai":true,"mode":"beginner"})"));

    // A null mode is the default one; the mode switch leaves the wizard's record alone.
    EXPECT_EQ(call("onboarding_wizard_submit", onboarding_wizard_submit, {{"req", {{"mode", nullptr}}}}).value["beginner_mode"],
              false);
    // The experience mode and the mode in the wizard's answers are separate values: after
    // switching to pro, the stored wizard answer is still "default".
    call("experience_mode_set", experience_mode_set, {{"mode", "pro"}});
    const std::string stored = read_file(config("onboarding.toml"));
    EXPECT_NE(stored.find("xp = 42"), std::string::npos);
    EXPECT_NE(stored.find("wizard_complete = true"), std::string::npos);
    EXPECT_NE(stored.find("mode = \"default\""), std::string::npos);

    // A stored alias is a damaged file: every command refuses it and nothing is rewritten.
    write_file(config("onboarding.toml"), "[wizard_answers]\nmode = \"normal\"\n");
    EXPECT_FALSE(call("skill_mode_current", skill_mode_current).ok);
    EXPECT_FALSE(call("experience_mode_set", experience_mode_set, {{"mode", "pro"}}).ok);
    EXPECT_EQ(read_file(config("onboarding.toml")), "[wizard_answers]\nmode = \"normal\"\n");
}

TEST_F(AccessTest, AccountProfilesAreStoredWholeUnderTheirExactIdentifier) {
    EXPECT_EQ(call("account_profile_list", account_profile_list).value, Json::parse(R"({"profiles":{}})"));
    auto set = [](Json profile) { return call("account_profile_set", account_profile_set, {{"profile", profile}}); };
    // 4294967295 is the largest 32-bit unsigned value and is accepted; the -1 further down is
    // refused.
    ASSERT_TRUE(set({{"account_id", "b"}, {"theme", "dark"}, {"locale", "de"}, {"font_scale", 4294967295u}}).ok);
    // A second save under the same identifier replaces the profile and does not merge into it: the
    // locale and font scale set before become null.
    auto a = set({{"account_id", "b"}, {"theme", "light"}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value, Json::parse(R"({"account_id":"b","theme":"light","density":null,"font_scale":null,
        "color_blind_palette":null,"layout_preset":null,"locale":null,"timezone":null})"));
    // The blank check ignores surrounding spaces, but the identifier is stored with them: " a " is
    // a valid key of its own, while two spaces count as empty.
    ASSERT_TRUE(set({{"account_id", " a "}}).ok);
    auto blank = set({{"account_id", "  "}});
    EXPECT_FALSE(blank.ok);
    EXPECT_NE(blank.value.dump().find("account_id is empty"), std::string::npos) << blank.value;
    EXPECT_FALSE(set({{"account_id", "c"}, {"font_scale", -1}}).ok);

    Json listed = call("account_profile_list", account_profile_list).value["profiles"];
    // Two and not three or more: the second save of "b" replaced the first, and the refused
    // profiles left nothing behind.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.begin().key(), " a ");  // byte order
    EXPECT_EQ(listed["b"]["locale"], nullptr);
    // Removing an unknown identifier succeeds and changes nothing. Here "a" must not match the
    // stored " a ".
    EXPECT_TRUE(call("account_profile_remove", account_profile_remove, {{"accountId", "a"}}).ok);  // not there
    EXPECT_EQ(call("account_profile_list", account_profile_list).value["profiles"].size(), 2u);
    call("account_profile_remove", account_profile_remove, {{"accountId", " a "}});
    EXPECT_EQ(call("account_profile_list", account_profile_list).value["profiles"].size(), 1u);

    // One damaged profile makes the file unreadable: it is set aside whole, never lost to a save.
    const std::string damaged = R"({"profiles":{"x":{"theme":"dark"}}})";
    write_file(config("account-profiles.json"), damaged);
    EXPECT_EQ(call("account_profile_list", account_profile_list).value, Json::parse(R"({"profiles":{}})"));
    EXPECT_EQ(read_file(config("account-profiles.json.invalid")), damaged);
}

// Builds a complete theme whose name comes from its id, so a blank id still has a name that is not
// blank and the refusal is about the id. A created time of 0 leaves it to the save to fill in.
Json theme(const std::string& id, Json variables, std::int64_t created = 0) {
    return {{"id", id}, {"name", "Theme " + id}, {"variables", variables}, {"created_ts", created}, {"updated_ts", 0}};
}

TEST_F(AccessTest, ThemeChecksRefuseWhatCouldBreakTheStyleSheet) {
    struct Case {
        Json theme;
        const char* text;  // "" when it passes
    };
    // The values go into a style sheet as text, so whatever could end a declaration, a rule, a
    // style element or open a comment is refused. The last case marks the limits: blanks around
    // the id, an underscore in a key and a lone slash in a value are fine.
    const Case cases[] = {
        {theme("  ", Json::object()), "invalid argument: theme id is empty"},
        {{{"id", "a"}, {"name", " "}, {"variables", Json::object()}, {"created_ts", 0}, {"updated_ts", 0}},
         "invalid argument: theme name is empty"},
        {theme("a", {{"bg", "#fff"}}), "variable key 'bg' must start with '--'"},
        {theme("a", {{"--a b", "1"}}), "variable key '--a b' may hold only letters, digits, '-' and '_'"},
        {theme("a", {{"--", "1"}}), "variable key '--' may hold only letters, digits, '-' and '_'"},
        {theme("a", {{"--bg", "red;x"}}), "variable value for '--bg' contains newline or semicolon"},
        {theme("a", {{"--bg", "red}body{color:red"}}), "variable value for '--bg' holds a character a style sheet could break on"},
        {theme("a", {{"--bg", "</style>"}}), "holds a character a style sheet could break on"},
        {theme("a", {{"--bg", "red /* x"}}), "holds a character a style sheet could break on"},
        {theme("a", {{"--bg", "url(\\x)"}}), "holds a character a style sheet could break on"},
        {theme(" a ", {{"--bg_2", "rgb(0 0 0 / 50%)"}}), ""},
    };
    for (const Case& c : cases) {
        auto a = call("custom_theme_preview", custom_theme_preview, {{"theme", c.theme}});
        // An empty expected text means the theme must pass, so the same line checks both outcomes.
        EXPECT_EQ(a.ok, std::string(c.text).empty()) << c.theme << a.value;
        if (!a.ok) EXPECT_NE(a.value.dump().find(c.text), std::string::npos) << a.value;
    }
    // The variables come out in name order, --accent before --bg, although they are listed here
    // the other way round.
    EXPECT_EQ(call("custom_theme_preview", custom_theme_preview, {{"theme", theme("a", {{"--bg", "#fff"}, {"--accent", "red"}})}})
                  .value,
              ":root {\n  --accent: red;\n  --bg: #fff;\n}\n");
    EXPECT_EQ(call("custom_theme_preview", custom_theme_preview, {{"theme", theme("a", Json::object())}}).value, ":root {\n}\n");
    // None of the previews, accepted or refused, may have stored a theme.
    EXPECT_FALSE(fs::exists(config("custom-themes.json")));
}

TEST_F(AccessTest, ThemesSavedActivatedRemovedAndMovedAsABundle) {
    auto a = call("custom_theme_save", custom_theme_save, {{"theme", theme("sea", {{"--accent", "teal"}})}});
    ASSERT_TRUE(a.ok) << a.value;
    const std::int64_t created = a.value["created_ts"];
    // The theme came with 0, so the save put in a time of its own.
    EXPECT_GT(created, 0);
    a = call("custom_theme_save", custom_theme_save, {{"theme", theme("sea", {{"--accent", "navy"}}, 5)}});
    EXPECT_EQ(a.value["created_ts"], created);  // kept on a second save
    EXPECT_EQ(a.value["variables"]["--accent"], "navy");
    // A new theme that brings its own created time keeps it: 7 stays 7. The 5 sent above was
    // ignored because "sea" was already stored.
    EXPECT_EQ(call("custom_theme_save", custom_theme_save, {{"theme", theme("sun", Json::object(), 7)}}).value["created_ts"], 7);

    auto active = call("custom_theme_set_active", custom_theme_set_active, {{"id", "sea"}});
    EXPECT_EQ(active.value["active_id"], "sea");
    auto gone = call("custom_theme_set_active", custom_theme_set_active, {{"id", "moon"}});
    EXPECT_FALSE(gone.ok);
    EXPECT_NE(gone.value.dump().find("That theme is no longer saved."), std::string::npos) << gone.value;

    // Export, then import replacing: the same themes, no active one.
    const std::string bundle = call("custom_theme_export_json", custom_theme_export_json).value;
    EXPECT_EQ(Json::parse(bundle), Json::parse(read_file(config("custom-themes.json"))));
    auto replaced = call("custom_theme_import_json", custom_theme_import_json, {{"json", bundle}, {"merge", false}});
    ASSERT_TRUE(replaced.ok) << replaced.value;
    Json expected = Json::parse(bundle);
    // "sea" was active when the bundle was exported, yet replacing clears the active theme, so the
    // expected value differs from the bundle in this one field.
    expected["active_id"] = nullptr;
    EXPECT_EQ(replaced.value, expected);

    // A merge replaces a stored id in its place and appends new ones; one bad theme refuses it all.
    call("custom_theme_set_active", custom_theme_set_active, {{"id", "sun"}});
    const std::string before = read_file(config("custom-themes.json"));
    // The first theme is valid and the second has a key without the leading dashes. If themes were
    // stored as they were checked, "sea" would already be red when the refusal came.
    Json bad = {{"themes", {theme("sea", {{"--accent", "red"}}, 1), theme("x", {{"accent", "red"}})}}};
    auto refused = call("custom_theme_import_json", custom_theme_import_json, {{"json", bad.dump()}, {"merge", true}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(read_file(config("custom-themes.json")), before);
    // A lone brace is not complete JSON, so the text is refused before there are themes to look
    // at.
    EXPECT_FALSE(call("custom_theme_import_json", custom_theme_import_json, {{"json", "{"}, {"merge", true}}).ok);
    Json good = {{"themes", {theme("sea", {{"--accent", "red"}}, 1), theme("new", Json::object(), 2)}}, {"active_id", "new"}};
    auto merged = call("custom_theme_import_json", custom_theme_import_json, {{"json", good.dump()}, {"merge", true}});
    ASSERT_TRUE(merged.ok) << merged.value;
    // "sea" and "sun" were stored and "new" is added, which makes three: "sea" keeps index 0 and
    // "new" goes to index 2.
    ASSERT_EQ(merged.value["themes"].size(), 3u);
    EXPECT_EQ(merged.value["themes"][0]["variables"]["--accent"], "red");
    // An import takes the bundle's created time of 1, unlike a save, which keeps the stored one.
    EXPECT_EQ(merged.value["themes"][0]["created_ts"], 1);
    EXPECT_EQ(merged.value["themes"][2]["id"], "new");
    // The bundle names "new" as active, but a merge keeps the user's current choice.
    EXPECT_EQ(merged.value["active_id"], "sun");

    // Removing the active theme must also clear active_id, or it would point to a theme that no
    // longer exists.
    call("custom_theme_remove", custom_theme_remove, {{"id", "sun"}});
    EXPECT_EQ(call("custom_theme_list", custom_theme_list).value["active_id"], nullptr);
}

TEST_F(AccessTest, ADamagedThemeFileIsSetAsideAndConcurrentSavesAllStay) {
    fs::create_directories(env.program_config_dir());
    // The theme has an id and a name but no variables or times, which is enough to make the entire
    // file unreadable.
    const std::string damaged = R"({"themes":[{"id":"a","name":"A"}]})";
    write_file(config("custom-themes.json"), damaged);
    EXPECT_EQ(call("custom_theme_list", custom_theme_list).value, Json::parse(R"({"themes":[],"active_id":null})"));
    EXPECT_EQ(read_file(config("custom-themes.json.invalid")), damaged);

    std::vector<std::thread> threads;
    // Twenty different ids, so each save has to add an entry. Two saves working from the same old
    // list would lose one, and the count would fall below 20.
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([i] {
            call("custom_theme_save", custom_theme_save, {{"theme", theme("t" + std::to_string(i), Json::object())}});
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(Json::parse(read_file(config("custom-themes.json")))["themes"].size(), 20u);
}

}  // namespace
}  // namespace qm::advanced::commands
