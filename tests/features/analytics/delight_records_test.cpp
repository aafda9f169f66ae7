/*
 * Checks how the preference and analytics records are read from and written to TOML, and how the
 * store keeps them on disk. The record tests mostly work on text alone, through from_toml_text and
 * to_toml. The store tests put files into a temporary program data folder, load or change them
 * through the store's functions, and then compare file contents, values in memory and errors.
 * Loaded values outlive a single call, so each store test holds a Fresh, which forgets them at
 * both ends.
 */
#include "features/analytics/delight_records.hpp"

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::analytics;
using qm::test::read_file;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// Gives the reader's message, or "ok" when the document was read, so a bad document that is
// accepted shows up as a mismatch. Exceptions of another type are not caught here and fail the
// test.
template <class T>
std::string failure_of(const std::string& doc) {
    try {
        (void)qm::records::from_toml_text<T>(doc);
    } catch (const qm::records::ReadError& e) {
        return e.message();
    }
    return "ok";
}

// A fresh environment and nothing loaded yet.
struct Fresh {
    TempEnv env;
    Fresh() { forget_delight_files(); }
    // Runs before env is destroyed, so nothing read from this folder is left for the next test.
    ~Fresh() { forget_delight_files(); }
    fs::path dir() const { return env.program_data_dir() / "delight-analytics"; }
};

}  // namespace

// The message is compared whole. Where two fields are missing, as in the entry with only a tab,
// the first one in the record's order is named: repo, not closed_at.
TEST(DelightRecords, BadValuesFailTheWholeFileWithTheReadersText) {
    const struct {
        std::string doc;
        std::string error;
    } ux[] = {
        {"mascot_enabled = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"dyn_background_enabled = \"true\"\n", "invalid type: string \"true\", expected a boolean"},
        {"wallpapers = [\"a\"]\n", "invalid type: sequence, expected a map"},
        {"recently_closed = { repo = \"r\" }\n", "invalid type: map, expected a sequence"},
        {"[[recently_closed]]\nrepo = \"r\"\ntab = \"t\"\n", "missing field `closed_at`"},
        {"[[recently_closed]]\ntab = \"t\"\n", "missing field `repo`"},
        {"[[recently_closed]]\nrepo = \"r\"\ntab = \"t\"\nclosed_at = 1.5\n",
         "invalid type: floating point `1.5`, expected i64"},
        {"recently_closed = [[\"r\", \"t\"]]\n", "invalid length 2, expected struct ClosedTab with 3 elements"},
        {"tab_layout = { r = \"files\" }\n", "invalid type: string \"files\", expected a sequence"},
        {"branding = 3\n", "invalid type: integer `3`, expected struct BrandingPref"},
    };
    for (const auto& c : ux) EXPECT_EQ(failure_of<UxPrefsFile>(c.doc), c.error) << c.doc;
    // A target of 10.5 is refused, not cut to 10. A KPI array needs its four elements, unlike the
    // goals, where a short array is filled up with defaults.
    const struct {
        std::string doc;
        std::string error;
    } goals[] = {
        {"[[kpis]]\nid = \"k\"\nlabel = \"L\"\nsource = \"s\"\n", "missing field `target`"},
        {"[[kpis]]\nid = \"k\"\nsource = \"s\"\ntarget = 1\n", "missing field `label`"},
        {"[[kpis]]\nid = \"k\"\nlabel = \"L\"\nsource = \"s\"\ntarget = 10.5\n",
         "invalid type: floating point `10.5`, expected i64"},
        {"kpis = [[\"k\", \"L\", \"s\"]]\n", "invalid length 3, expected struct CustomKpi with 4 elements"},
        {"kpis = { id = \"k\" }\n", "invalid type: map, expected a sequence"},
        {"goals = 5\n", "invalid type: integer `5`, expected struct WeeklyGoals"},
        {"goals = { commits = \"3\" }\n", "invalid type: string \"3\", expected i64"},
    };
    for (const auto& c : goals) EXPECT_EQ(failure_of<AnalyticsFile>(c.doc), c.error) << c.doc;

    // The command arguments read the same records from JSON.
    EXPECT_EQ(qm::records::from_value<WeeklyGoals>(nlohmann::json::object()), WeeklyGoals{});
    // Without the ADD_FAILURE, a read that wrongly succeeds would skip the catch block and the
    // test would pass.
    try {
        (void)qm::records::from_value<CustomKpi>(nlohmann::json{{"id", "k"}, {"source", "s"}, {"target", 1}});
        ADD_FAILURE() << "a KPI without a label was read";
    } catch (const qm::records::ReadError& e) {
        EXPECT_EQ(e.message(), "missing field `label`");
    }
}

TEST(DelightRecords, AbsentKeysAndShortArraysTakeTheDefaults) {
    // Unknown keys are ignored, so a file holding nothing else reads as the defaults.
    EXPECT_EQ(qm::records::from_toml_text<UxPrefsFile>("unknown = 1\n"), UxPrefsFile{});
    EXPECT_EQ(qm::records::from_toml_text<AnalyticsFile>(""), AnalyticsFile{});
    EXPECT_EQ(qm::records::from_toml_text<UxPrefsFile>("[branding]\naccent = \"#fff\"\nextra = 1\n").branding,
              (BrandingPref{.name = "", .accent = "#fff", .logo_path = ""}));
    // In the array form the values go by position and the rest keep their defaults: two elements
    // set name and accent, and logo_path stays empty.
    EXPECT_EQ(qm::records::from_toml_text<UxPrefsFile>("branding = [\"N\", \"#000\"]\n").branding,
              (BrandingPref{.name = "N", .accent = "#000", .logo_path = ""}));
    // Elements past the last field are ignored, so "more" is dropped. A negative closed_at is kept
    // as it is.
    EXPECT_EQ(qm::records::from_toml_text<UxPrefsFile>("recently_closed = [[\"r\", \"t\", -7, \"more\"]]\n")
                  .recently_closed,
              (std::vector<ClosedTab>{{"r", "t", -7}}));
    EXPECT_EQ(qm::records::from_toml_text<AnalyticsFile>("goals = [4, 2]\n").goals,
              (WeeklyGoals{.commits = 4, .reviews = 2, .focus_minutes = 0}));
    EXPECT_EQ(qm::records::from_toml_text<AnalyticsFile>("[goals]\nreviews = 3\n").goals,
              (WeeklyGoals{.commits = 0, .reviews = 3, .focus_minutes = 0}));
    // Arrays and tables may be mixed within one list. The reader does not look for duplicate ids:
    // both "k" entries stay, in file order.
    auto twice = qm::records::from_toml_text<AnalyticsFile>(
        "kpis = [[\"k\", \"A\", \"s\", -1], { id = \"k\", label = \"B\", source = \"s\", target = 2, x = 1 }]\n");
    EXPECT_EQ(twice.kpis, (std::vector<CustomKpi>{{"k", "A", "s", -1}, {"k", "B", "s", 2}}));
}

TEST(DelightRecords, WrittenFilesKeepTheDeclaredOrderAndSortedMaps) {
    UxPrefsFile ux;
    ux.branding.name = "Q";
    // Added in reverse order, so that the sorted output below is not just the order of insertion.
    ux.wallpapers = {{"zeta", "z.png"}, {"alpha", "a.png"}};
    ux.mascot_enabled = true;
    ux.tab_layout = {{"/r", {"files", "log"}}};
    ux.recently_closed = {{"/r", "log", 1700000000}};
    const std::string text = qm::records::to_toml(ux);
    // The plain values have to come before the first table, because in TOML a key after a [table]
    // header belongs to that table. Empty and false values are written out too, and "/r" is quoted
    // because a bare key cannot hold a slash.
    EXPECT_EQ(text,
              "dyn_background_enabled = false\n"
              "holiday_themes_enabled = false\n"
              "mascot_enabled = true\n"
              "\n"
              "[branding]\n"
              "name = \"Q\"\n"
              "accent = \"\"\n"
              "logo_path = \"\"\n"
              "\n"
              "[wallpapers]\n"
              "alpha = \"a.png\"\n"
              "zeta = \"z.png\"\n"
              "\n"
              "[tab_layout]\n"
              "\"/r\" = [\"files\", \"log\"]\n"
              "\n"
              "[[recently_closed]]\n"
              "repo = \"/r\"\n"
              "tab = \"log\"\n"
              "closed_at = 1700000000\n");
    // Reading the text back must give an equal record, so that saving and loading loses nothing.
    EXPECT_EQ(qm::records::from_toml_text<UxPrefsFile>(text), ux);

    AnalyticsFile goals{.kpis = {{"k", "Merged", "prs", 5}}, .goals = {3, 2, 90}};
    const std::string goals_text = qm::records::to_toml(goals);
    EXPECT_EQ(goals_text,
              "[[kpis]]\nid = \"k\"\nlabel = \"Merged\"\nsource = \"prs\"\ntarget = 5\n\n"
              "[goals]\ncommits = 3\nreviews = 2\nfocus_minutes = 90\n");
    EXPECT_EQ(qm::records::from_toml_text<AnalyticsFile>(goals_text), goals);
}

// The older folder name is taken over once; a folder already under the new name is never replaced.
TEST(DelightStore, TheOlderFolderIsMovedOnce) {
    Fresh f;
    fs::path legacy = f.env.program_data_dir() / "w9j";
    fs::create_directories(legacy);
    write_file(legacy / "analytics.toml", "goals = [1, 2, 3]\n");
    // Loading is what triggers the move: the goals come from the old folder, which is gone
    // afterwards.
    EXPECT_EQ(load_analytics_file().goals, (WeeklyGoals{1, 2, 3}));
    EXPECT_FALSE(fs::exists(legacy));
    // The old folder appears again with other goals, so a second takeover would show as 9, 9, 9.
    fs::create_directories(legacy);
    write_file(legacy / "analytics.toml", "goals = [9, 9, 9]\n");
    EXPECT_EQ(delight_analytics_dir(), f.dir());
    EXPECT_EQ(load_analytics_file().goals, (WeeklyGoals{1, 2, 3}));
    EXPECT_TRUE(fs::exists(legacy / "analytics.toml"));
}

TEST(DelightStore, ChangesAreSavedWholeAndUnknownKeysDropped) {
    Fresh f;
    write_file(f.dir() / "ux_prefs.toml", "mascot_enabled = true\nlegacy = 1\n[wallpapers]\nb = \"2\"\na = \"1\"\n");
    // The edit touches only the closed tabs. The flag and wallpapers from the file must come
    // through because the whole record is written back.
    change_ux_prefs([](UxPrefsFile& p) { p.recently_closed.insert(p.recently_closed.begin(), {"/r", "t", 5}); });
    // Read from the disk and not through ux_prefs, so this checks what was saved; the last line
    // then checks that memory agrees with it.
    auto back = qm::records::from_toml_text<UxPrefsFile>(read_file(f.dir() / "ux_prefs.toml"));
    EXPECT_TRUE(back.mascot_enabled);
    EXPECT_EQ(back.recently_closed.size(), 1u);
    EXPECT_EQ(read_file(f.dir() / "ux_prefs.toml").find("legacy"), std::string::npos);
    EXPECT_EQ(ux_prefs(), back);
}

// A file that does not read is set aside once and the defaults are used; the next save cannot
// destroy it. One that exists but cannot be read at all makes saves fail and stays.
TEST(DelightStore, DamagedFileIsSetAsideAndUnreadableOneIsKept) {
    Fresh f;
    // Valid TOML, but the KPI lacks its label, which is enough for the whole file to be refused.
    const std::string damaged = "[[kpis]]\nid = \"k\"\n";
    write_file(f.dir() / "analytics.toml", damaged);
    // This first read sets the file aside, so the copy must already be there, byte for byte,
    // before anything is saved.
    EXPECT_EQ(analytics_file(), AnalyticsFile{});
    EXPECT_EQ(read_file(f.dir() / "analytics.toml.invalid"), damaged);
    // The save writes a new analytics.toml and must leave the copy that was set aside untouched.
    change_analytics_file([](AnalyticsFile& a) { a.goals.commits = 4; });
    EXPECT_EQ(read_file(f.dir() / "analytics.toml.invalid"), damaged);
    EXPECT_EQ(load_analytics_file().goals.commits, 4);

    // A folder in the file's place exists but cannot be read as a file. Reading falls back to the
    // defaults, while saving fails as an Io error and leaves the folder there.
    fs::create_directory(f.dir() / "ux_prefs.toml");
    EXPECT_EQ(ux_prefs(), UxPrefsFile{});
    auto err = qm::test::app_error_of([] { change_ux_prefs([](UxPrefsFile& p) { p.mascot_enabled = true; }); });
    EXPECT_EQ(err.kind(), qm::ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(f.dir() / "ux_prefs.toml"));
    EXPECT_FALSE(ux_prefs().mascot_enabled);  // a failed save leaves the value as it was
}

// A save that stops before its rename (here: a text the TOML writer refuses) leaves the old file whole.
TEST(DelightStore, AnInterruptedSaveLeavesTheOldFileWhole) {
    Fresh f;
    // Leaves a good file with one KPI, both for the comparison below and so that kpis[0] exists in
    // the next change.
    change_analytics_file([](AnalyticsFile& a) { a.kpis.push_back({"k", "L", "s", 1}); });
    const std::string before = read_file(f.dir() / "analytics.toml");
    // The byte 0xff never occurs in valid UTF-8, so the writer refuses the label. The kind is
    // Other and not Io because encoding fails, not the disk.
    auto err = qm::test::app_error_of(
        [] { change_analytics_file([](AnalyticsFile& a) { a.kpis[0].label = std::string("\xff", 1); }); });
    EXPECT_EQ(err.kind(), qm::ErrorKind::Other);
    // rfind from position 0 can only match at the very start, so 0 means that the text begins with
    // "encode: ".
    EXPECT_EQ(err.text().rfind("encode: ", 0), 0u) << err.text();
    EXPECT_EQ(read_file(f.dir() / "analytics.toml"), before);
}
