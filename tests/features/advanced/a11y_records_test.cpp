// The accessibility state: its defaults in both forms, its texts, and its file.
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/advanced/a11y_records.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;

// Checks the accessibility records as JSON text and then as a kept file. The tests that need no
// file parse strings into the record types, with read_failure turning a thrown ReadError into text
// that can be compared, and write one state back out. The A11yFile tests go through the snapshot
// and update calls against a temporary config directory. That state outlives a single call, so the
// fixture resets it around a test, and a test that edits the file afterwards resets it again to
// make the next snapshot read the disk.
template <class T>
std::string read_failure(const std::string& text) {
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

TEST(A11yRecords, EveryFieldTakesItsDefaultInBothForms) {
    const A11yState defaults = records::from_json<A11yState>("{}");
    // An absent version reads as 0, while default_a11y_state() carries 1, so text without a
    // version can be told from a state saved out of the defaults.
    EXPECT_EQ(defaults.schema_version, 0u);
    EXPECT_EQ(defaults.sidebar, (SidebarConfig{"normal", "left", {}, {}, std::nullopt}));
    EXPECT_EQ(defaults.prefs, (A11yPrefs{"auto", true, "polite", false, false}));
    EXPECT_EQ(records::from_json<A11yState>("[]"), defaults);
    // The array form fills fields by position, so [1] sets the leading schema_version and leaves
    // the rest at their defaults.
    EXPECT_EQ(records::from_json<A11yState>("[1]").schema_version, 1u);
    EXPECT_EQ(records::from_json<A11yPrefs>(R"(["off"])"), (A11yPrefs{"off", true, "polite", false, false}));
    EXPECT_EQ(records::from_json<SidebarConfig>(R"(["compact"])"), (SidebarConfig{"compact", "left", {}, {}, std::nullopt}));
    EXPECT_EQ(records::from_json<A11yPrefs>(R"({"announcer_enabled":false})"), (A11yPrefs{"auto", false, "polite", false, false}));
    // Texts are taken as written: refusing them is the commands' business.
    EXPECT_EQ(records::from_json<A11yPrefs>(R"({"reduced_motion":"sometimes"})").reduced_motion, "sometimes");
}

TEST(A11yRecords, BadInputsFailWithTheirTexts) {
    struct Case {
        const char* text;
        // Holds "read" where the text is accepted. 4294967296 is 2^32, one past the largest u32,
        // and is refused, while a null width is accepted because that field is optional.
        const char* failure;
    } cases[] = {
        {R"({"sidebar":{"width_px":null}})", "read"},
        {R"({"sidebar":{"width_px":0}})", "read"},
        {R"({"sidebar":{"width_px":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"sidebar":{"width_px":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"sidebar":{"density":3}})", "invalid type: integer `3`, expected a string"},
        {R"({"sidebar":{"hidden_sections":null}})", "invalid type: null, expected a sequence"},
        {R"({"sidebar":null})", "invalid type: null, expected struct SidebarConfig"},
        {R"({"prefs":{"announcer_enabled":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"schema_version":1.0})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"schema_version":1,"schema_version":1})", "duplicate field `schema_version`"},
        {R"({"prefs":{},"later":{"x":[1]}})", "read"},
        {R"({} {})", "trailing characters"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_failure<A11yState>(c.text), c.failure) << c.text;
}

TEST(A11yRecords, WritesEveryKeyInDeclarationOrder) {
    A11yState state = default_a11y_state();
    state.sidebar.hidden_sections = {"stash"};
    state.sidebar.width_px = 280;
    // The comparison is on the exact text, so reordering the record's fields breaks it. The empty
    // pinned_sections is still written out.
    EXPECT_EQ(records::to_json(state),
              R"({"schema_version":1,"sidebar":{"density":"normal","position":"left","hidden_sections":["stash"],)"
              R"("pinned_sections":[],"width_px":280},"prefs":{"reduced_motion":"auto","announcer_enabled":true,)"
              R"("default_politeness":"polite","focus_ring_always_visible":false,"high_visibility_focus":false}})");
}

class A11yFile : public ::testing::Test {
protected:
    // Reset on both sides because the state is not owned by the fixture: a leftover from another
    // test would hide this test's file.
    void SetUp() override { reset_a11y_state_for_tests(); }
    void TearDown() override { reset_a11y_state_for_tests(); }
    fs::path file() const { return env_.program_config_dir() / "a11y_state.json"; }

    // Built before SetUp and destroyed after TearDown, so both resets run while the temporary
    // environment is in place.
    test::TempEnv env_;
};

TEST_F(A11yFile, AMissingOrBlankFileGivesTheDefaultStateAndASaveWritesVersionOne) {
    EXPECT_EQ(a11y_state_snapshot(), default_a11y_state());
    test::write_file(file(), " \n\t");
    // Without this the snapshot could come from memory, and the blank file would go untested.
    reset_a11y_state_for_tests();
    EXPECT_EQ(a11y_state_snapshot(), default_a11y_state());
    // The update starts from the default state, so version 1 reaches the disk rather than the 0 of
    // an absent field.
    a11y_state_update([](A11yState& s) { s.prefs.default_politeness = "assertive"; });
    const A11yState saved = records::from_json<A11yState>(test::read_file(file()));
    EXPECT_EQ(saved.schema_version, 1u);
    EXPECT_EQ(saved.prefs.default_politeness, "assertive");
}

TEST_F(A11yFile, ADamagedFileIsSetAsideOnceAndReported) {
    // Well-formed JSON with a word where a boolean belongs: one wrong type is enough to give up
    // the entire file.
    test::write_file(file(), R"({"prefs":{"announcer_enabled":"yes"}})");
    test::LogCapture logs;
    EXPECT_EQ(a11y_state_snapshot(), default_a11y_state());
    EXPECT_EQ(test::read_file(env_.program_config_dir() / "a11y_state.json.invalid"),
              R"({"prefs":{"announcer_enabled":"yes"}})");
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
    // A save after the recovery writes a fresh main file and must leave the copy set aside as it
    // was.
    a11y_state_update([](A11yState& s) { s.sidebar.position = "right"; });
    EXPECT_EQ(test::read_file(env_.program_config_dir() / "a11y_state.json.invalid"),
              R"({"prefs":{"announcer_enabled":"yes"}})");
    EXPECT_EQ(records::from_json<A11yState>(test::read_file(file())).sidebar.position, "right");
}

TEST_F(A11yFile, AnInterruptedSaveLeavesTheOldFileWholeAndAnUnreadableOneFailsTheSave) {
    a11y_state_update([](A11yState& s) { s.sidebar.width_px = 300; });
    const std::string before = test::read_file(file());
    // Stands in for what a save cut off midway leaves behind: half a document under a temporary
    // name, which the next load has to ignore.
    test::write_file(env_.program_config_dir() / ".a11y_state.json.tmp-999999-1-abcd", "{\"sidebar\":");
    reset_a11y_state_for_tests();
    EXPECT_EQ(a11y_state_snapshot().sidebar.width_px, 300u);
    EXPECT_EQ(test::read_file(file()), before);

    fs::remove(file());
    // A directory at the file's path cannot be read as a file. Reading falls back to the defaults,
    // but saving throws, and the directory stays in place.
    fs::create_directories(file());
    reset_a11y_state_for_tests();
    EXPECT_EQ(a11y_state_snapshot(), default_a11y_state());
    EXPECT_THROW(a11y_state_update([](A11yState& s) { s.prefs.high_visibility_focus = true; }), AppError);
    EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace qm::advanced
