// "sync_policies.toml": the records' failure texts and defaults, the written key order, the move
// of the older file name, a damaged file set aside once, and saves that never leave half a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/backup/mirroring_records.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::backup {
namespace {
namespace fs = std::filesystem;

// Gives the ReadError's message, or an empty string when the text reads without one, so a table
// row that wrongly parses differs from every expected text. Other exception types pass through and
// fail the calling test.
std::string failure(const std::string& text) {
    try {
        (void)records::from_toml_text<BackupMirroringStore>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// Lacks max_kbps, so by itself it is a rule that fails to read. The text ends inside the open
// table, so a line appended to it, such as "max_kbps = 1", becomes part of this same rule.
constexpr const char* kRule = "[[throttle_rules]]\nid = \"t\"\nstart_min = 1320\nend_min = 360\n";
// Reads as it stands. Anything appended has to open a table of its own, or its keys would land in
// this mirror.
constexpr const char* kMirror =
    "[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\ntarget_url = \"u\"\ndirection = \"one_way\"\nrole = \"standard\"\n";

// Messages are compared whole, so rewording one in the reader breaks a row here. The number rows
// sit just outside their type: 256 for u8, 65536 for u16, -1 for u32. The 65536 row also lacks
// end_min and max_kbps, yet the range error is the one reported: a bad value is met before absent
// fields are looked for.
TEST(MirroringRecords, FailureTexts) {
    const struct {
        // A std::string, not a pointer, so that rows can be joined from kRule and more lines.
        std::string toml;
        const char* expected;
    } cases[] = {
        {"[[throttle_rules]]\nid = \"t\"\nend_min = 1\nmax_kbps = 1\n", "missing field `start_min`"},
        {kRule, "missing field `max_kbps`"},
        {std::string(kRule) + "max_kbps = 1\ndays = [1, 256]\n", "invalid value: integer `256`, expected u8"},
        {std::string(kRule) + "max_kbps = -1\n", "invalid value: integer `-1`, expected u32"},
        {"[[throttle_rules]]\nid = \"t\"\nstart_min = 65536\n", "invalid value: integer `65536`, expected u16"},
        {"throttle_rules = [[\"t\", \"\", [], 1, 2]]\n", "invalid length 5, expected struct ThrottleRule with 7 elements"},
        {"[battery_policy]\nmin_battery_pct = 256\n", "invalid value: integer `256`, expected u8"},
        {"[network_policy]\noverride_until_ms = \"soon\"\n", "invalid type: string \"soon\", expected i64"},
        {"[[branch_policies]]\nrepo_path = \"/r\"\n", "missing field `scope`"},
        {"[[branch_policies]]\nrepo_path = \"/r\"\nscope = \"All\"\n",
         "unknown variant `All`, expected one of `all`, `default_only`, `active_only`, `tagged_only`"},
        {"[[branch_policies]]\nrepo_path = \"/r\"\nscope = { all = 1, tagged_only = 2 }\n",
         "wanted exactly 1 element, more than 1 element"},
        {"[[retention_policies]]\nkeep_daily = 1\n", "missing field `repo_path`"},
        {"[[tier_policies]]\nrepo_path = \"/r\"\nhot = \"d1\"\n", "invalid type: string \"d1\", expected a sequence"},
        {"[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\n", "missing field `target_url`"},
        {"[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\ntarget_url = \"u\"\ndirection = \"both\"\nrole = \"standard\"\n",
         "unknown variant `both`, expected `one_way` or `two_way`"},
        {"[[mirrors]]\nid = \"m\"\nrepo_path = \"/r\"\ntarget_url = \"u\"\ndirection = \"two_way\"\nrole = \"backup\"\n",
         "unknown variant `backup`, expected one of `standard`, `public_read_only`, `disaster_recovery`, "
         "`cross_account`"},
        {"[[usb_profiles]]\nid = \"u\"\nmount_path = \"/m\"\n", "missing field `mount_label`"},
        {"[[usb_profiles]]\nid = \"u\"\nmount_label = \"L\"\nmount_path = \"/m\"\nencrypt = \"true\"\n",
         "invalid type: string \"true\", expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.toml), c.expected) << c.toml;
}

// Two defaults differ here. With no table the policy defers nothing, but a table that is present
// and leaves its defer key out reads as true. The last row writes the records as arrays, taken by
// position: the empty one falls back to true, while [false] fills the first field,
// defer_on_battery.
TEST(MirroringRecords, AbsentTablesAreTheEmptyPoliciesPresentOnesDefer) {
    const struct {
        const char* toml;
        bool defer_on_metered;
        bool defer_on_battery;
    } cases[] = {
        {"", false, false},
        {"[network_policy]\n", true, false},
        {"[battery_policy]\n", false, true},
        {"network_policy = []\nbattery_policy = [false]\n", true, false},
    };
    for (const auto& c : cases) {
        const auto store = records::from_toml_text<BackupMirroringStore>(c.toml);
        EXPECT_EQ(store.network_policy.defer_on_metered, c.defer_on_metered) << c.toml;
        EXPECT_EQ(store.battery_policy.defer_on_battery, c.defer_on_battery) << c.toml;
        // The minimum stays 0 in both cases; a present but empty table switches deferring on
        // without setting a threshold.
        EXPECT_EQ(store.battery_policy.min_battery_pct, 0) << c.toml;
        EXPECT_FALSE(store.network_policy.override_active) << c.toml;
        EXPECT_EQ(store.network_policy.override_until_ms, std::nullopt) << c.toml;
    }
}

// Each record is given little beyond its required keys, so what the comparisons find in the other
// fields is the default. The few extra values are edge cases that must come through unchanged.
TEST(MirroringRecords, RecordDefaults) {
    const auto store = records::from_toml_text<BackupMirroringStore>(
        std::string(kRule) + "max_kbps = 0\ndays = [7]\n" + kMirror +
        "[network_policy]\noverride_until_ms = -1\n"
        "[[branch_policies]]\nrepo_path = \"/r\"\nscope = { active_only = {} }\n"
        "[[retention_policies]]\nrepo_path = \"/r\"\n[[tier_policies]]\nrepo_path = \"/r\"\n"
        "[[usb_profiles]]\nid = \"u\"\nmount_label = \"L\"\nmount_path = \"/m\"\n"
        "[[usb_profiles]]\nid = \"v\"\nmount_label = \"L\"\nmount_path = \"/m\"\nlast_used_ms = -5\n");
    // Day 7 and a rate of 0 are kept as written: reading checks that a number fits its type, not
    // that it makes sense. The empty job_id and the final true are defaults.
    EXPECT_EQ(store.throttle_rules, (std::vector<ThrottleRule>{{"t", "", {7}, 1320, 360, 0, true}}));
    // The expected record leaves its other members to the C++ initializers, so this holds only
    // while those agree with the reader's defaults. The same goes for the retention and tier
    // records below.
    EXPECT_EQ(store.mirrors, (std::vector<MirrorFlavor>{{.id = "m", .repo_path = "/r", .target_url = "u"}}));
    // The comparison above would still pass if the reader and the struct changed together, so the
    // flags are pinned here by value.
    EXPECT_TRUE(store.mirrors[0].include_lfs && store.mirrors[0].include_hooks && store.mirrors[0].include_tags &&
                store.mirrors[0].exclude_pr_refs && !store.mirrors[0].tags_only);
    // A negative time is a value like any other and must not be confused with an absent one.
    EXPECT_EQ(store.network_policy.override_until_ms, -1);
    // The scope was written as a table with one key, { active_only = {} }, and reads the same as
    // the plain string. 30 is the default for active_days.
    EXPECT_EQ(store.branch_policies, (std::vector<BranchPolicy>{{"/r", BranchScope::active_only, 30, {}, {}}}));
    EXPECT_EQ(store.retention_policies, (std::vector<RetentionPolicy>{{.repo_path = "/r"}}));
    EXPECT_EQ(store.tier_policies, (std::vector<TierPolicy>{{.repo_path = "/r"}}));
    EXPECT_EQ(store.usb_profiles, (std::vector<UsbProfile>{{"u", "L", "/m", false, 0}, {"v", "L", "/m", false, -5}}));
}

// Returns an equal store on every call, which lets tests compare a loaded store with a fresh call.
// It covers the shapes the writer treats differently: empty record lists, value lists of zero, one
// and two items, and an override end that is absent for the network but set for the battery. The
// braces fill fields by position, so reordering a record's members changes their meaning here.
BackupMirroringStore sample_store() {
    BackupMirroringStore s;
    s.throttle_rules.push_back({"night", "job-1", {1, 2}, 1320, 360, 512, false});
    s.network_policy = {true, {"Cafe"}, true, std::nullopt};
    s.battery_policy = {true, 20, false, 1700000000000};
    s.branch_policies.push_back({"/r", BranchScope::tagged_only, 7, {"rel-*"}, {}});
    s.mirrors.push_back({"m1", "/r", "ssh://127.0.0.1/r.git", MirrorDirection::two_way, MirrorRole::cross_account});
    s.usb_profiles.push_back({"u1", "Stick", "/media/stick", true, 42});
    return s;
}

// The empty record lists have to come before the first table header, since in TOML a plain key
// after a header belongs to that table. This is the text of to_toml itself, where days = [1, 2]
// stays on one line; the saved file lays such lists out differently.
TEST(MirroringRecords, WrittenInDeclaredOrderAndReadBack) {
    const BackupMirroringStore s = sample_store();
    const std::string text = records::to_toml(s);
    EXPECT_EQ(text,
              "retention_policies = []\ntier_policies = []\n\n"
              "[[throttle_rules]]\nid = \"night\"\njob_id = \"job-1\"\ndays = [1, 2]\nstart_min = 1320\nend_min = 360\n"
              "max_kbps = 512\nenabled = false\n\n"
              "[network_policy]\ndefer_on_metered = true\nmetered_ssids = [\"Cafe\"]\noverride_active = true\n\n"
              "[battery_policy]\ndefer_on_battery = true\nmin_battery_pct = 20\noverride_active = false\n"
              "override_until_ms = 1700000000000\n\n"
              "[[branch_policies]]\nrepo_path = \"/r\"\nscope = \"tagged_only\"\nactive_days = 7\n"
              "include_globs = [\"rel-*\"]\nexclude_globs = []\n\n"
              "[[mirrors]]\nid = \"m1\"\nrepo_path = \"/r\"\ntarget_url = \"ssh://127.0.0.1/r.git\"\n"
              "direction = \"two_way\"\nrole = \"cross_account\"\ninclude_lfs = true\ninclude_hooks = true\n"
              "include_tags = true\nbranch_globs = []\ntags_only = false\nexclude_pr_refs = true\n"
              "cross_account_label = \"\"\nlast_change_ms = 0\n\n"
              "[[usb_profiles]]\nid = \"u1\"\nmount_label = \"Stick\"\nmount_path = \"/media/stick\"\nencrypt = true\n"
              "last_used_ms = 42\n")
        << text;
    // First and last position agree, so the key occurs once, in the battery table.
    EXPECT_EQ(text.find("override_until_ms"), text.rfind("override_until_ms"));  // none is not written
    // The key left out for the network reads back as nullopt, which is what makes the round trip
    // equal.
    EXPECT_EQ(records::from_toml_text<BackupMirroringStore>(text), s);
}

// GoogleTest builds a new fixture for each test, so every test gets its own TempEnv. Tests that
// place a file by hand before the first load or save create the folder themselves.
class MirroringStoreFile : public ::testing::Test {
protected:
    test::TempEnv env;
    fs::path folder() const { return env.program_data_dir() / "sync"; }
    fs::path file() const { return folder() / "sync_policies.toml"; }
};

TEST_F(MirroringStoreFile, MissingFileIsTheEmptyStoreAndCreatesNothing) {
    EXPECT_EQ(load_backup_mirroring_store(), BackupMirroringStore{});
    // The folder does have to exist after a load; only the file stays absent.
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(file()));
}

// The saved file spreads lists of two or more plain values over lines; shorter ones and the
// records' other keys keep their one-line form, and the file reads back to the same store.
TEST_F(MirroringStoreFile, SavedListsOfPlainValuesSpanLines) {
    // Together with the sample's own lists this gives lengths zero to three. The name with quotes
    // shows that escaping survives the spreading over lines.
    BackupMirroringStore s = sample_store();
    s.network_policy.metered_ssids = {"Cafe", "Hotel \"5G\""};
    s.branch_policies[0].exclude_globs = {"wip/*", "tmp-*", "x"};
    save_backup_mirroring_store(s);
    const std::string text = test::read_file(file());
    // Each piece begins with a newline, so its key must start a line, and most run on into the
    // next key to fix where the list ends.
    for (const char* piece : {
             "\n[[throttle_rules]]\nid = \"night\"\njob_id = \"job-1\"\ndays = [\n    1,\n    2,\n]\nstart_min = 1320\n",
             "\nmetered_ssids = [\n    \"Cafe\",\n    \"Hotel \\\"5G\\\"\",\n]\noverride_active = true\n",
             "\ninclude_globs = [\"rel-*\"]\nexclude_globs = [\n    \"wip/*\",\n    \"tmp-*\",\n    \"x\",\n]\n",
             "\nbranch_globs = []\n",
         })
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin:\n" << text;
    EXPECT_TRUE(text.starts_with("retention_policies = []\ntier_policies = []\n\n[[throttle_rules]]\n")) << text;
    EXPECT_EQ(load_backup_mirroring_store(), s);
}

TEST_F(MirroringStoreFile, TheOlderNameIsMovedOnceAndNeverOverAnExistingFile) {
    fs::create_directories(folder());
    test::write_file(folder() / "sync_w9d.toml", kMirror);
    // The load that moves the file also reads it; the mirror is there at once and not only from
    // the second load.
    EXPECT_EQ(load_backup_mirroring_store().mirrors.size(), 1u);
    EXPECT_FALSE(fs::exists(folder() / "sync_w9d.toml"));
    // The text is identical to the old one, so the move does not rewrite it in the saved layout.
    EXPECT_EQ(test::read_file(file()), kMirror);

    // With both present, the older file is left alone and ignored.
    test::write_file(folder() / "sync_w9d.toml", "[[usb_profiles]]\nid = \"old\"\nmount_label = \"L\"\nmount_path = \"/m\"\n");
    EXPECT_TRUE(load_backup_mirroring_store().usb_profiles.empty());
    EXPECT_TRUE(fs::exists(folder() / "sync_w9d.toml"));
    EXPECT_EQ(backup_mirroring_store_path(), file());
}

TEST_F(MirroringStoreFile, ADamagedFileIsReportedAndSetAsideOnceNeverOverwritten) {
    fs::create_directories(folder());
    const std::string damaged = std::string(kRule);  // no max_kbps
    test::write_file(file(), damaged);
    const AppError e = test::app_error_of([] { (void)load_backup_mirroring_store(); });
    EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
    // The line number after this prefix is left open.
    EXPECT_TRUE(e.text().starts_with("toml parse error: TOML parse error at line ")) << e.text();
    EXPECT_NE(e.text().find("missing field `max_kbps`"), std::string::npos) << e.text();
    EXPECT_EQ(test::read_file(folder() / "sync_policies.toml.invalid"), damaged);
    // The file was moved, not copied, which is why the next load finds nothing to complain about.
    EXPECT_FALSE(fs::exists(file()));

    // Once set aside, loading starts from the empty store and a save keeps the damaged copy.
    EXPECT_EQ(load_backup_mirroring_store(), BackupMirroringStore{});
    save_backup_mirroring_store(sample_store());
    EXPECT_EQ(test::read_file(folder() / "sync_policies.toml.invalid"), damaged);
    EXPECT_EQ(load_backup_mirroring_store(), sample_store());

    // A file damaged by hand meanwhile fails the change that meets it and is kept beside the first
    // copy; a save that meets one sets it aside before replacing it.
    auto set_aside = [&] {
        // Collects the contents, not the names, so the test does not depend on how later copies
        // are named. Directory order is unspecified, hence the sort; by first byte '[' comes
        // before 'n' and 'n' before 't', the order of the expected lists.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string().starts_with("sync_policies.toml.invalid"))
                names.push_back(test::read_file(entry.path()));
        std::sort(names.begin(), names.end());
        return names;
    };
    test::write_file(file(), "not toml [");
    // The change itself does nothing, so the error can come only from reading the file it starts
    // from.
    EXPECT_EQ(test::app_error_of([] { change_backup_mirroring_store([](BackupMirroringStore&) {}); }).kind(),
              ErrorKind::TomlDe);
    EXPECT_EQ(set_aside(), (std::vector<std::string>{damaged, "not toml ["}));
    // Valid TOML this time, but of the wrong type for the field; it counts as damaged just like
    // text that does not parse.
    test::write_file(file(), "throttle_rules = 1\n");
    save_backup_mirroring_store(BackupMirroringStore{});
    EXPECT_EQ(set_aside(), (std::vector<std::string>{damaged, "not toml [", "throttle_rules = 1\n"}));
    EXPECT_EQ(load_backup_mirroring_store(), BackupMirroringStore{});
}

TEST_F(MirroringStoreFile, AFileThatCannotBeReadFailsLoadsAndSaves) {
    // A read failure is kept apart from damage: the kind is Io, not TomlDe, and what stands at the
    // path is neither set aside nor replaced, as the last check shows.
    fs::create_directories(file());  // a folder where the file should be
    EXPECT_EQ(test::app_error_of([] { (void)load_backup_mirroring_store(); }).kind(), ErrorKind::Io);
    EXPECT_EQ(test::app_error_of([] { save_backup_mirroring_store(sample_store()); }).kind(), ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(MirroringStoreFile, ChangesAreMadeToTheNewestFile) {
    save_backup_mirroring_store(sample_store());
    const auto saved = change_backup_mirroring_store([](BackupMirroringStore& s) { s.usb_profiles.clear(); });
    EXPECT_TRUE(saved.usb_profiles.empty());
    // The mirrors survive, so the change was applied to the saved store and not to an empty one.
    EXPECT_EQ(saved.mirrors, sample_store().mirrors);
    EXPECT_EQ(load_backup_mirroring_store(), saved);
    // A change that throws saves nothing.
    EXPECT_THROW(change_backup_mirroring_store([](BackupMirroringStore& s) {
                     // The store is altered before the throw, so a partly made change that reached
                     // the file would show in the comparison below.
                     s.mirrors.clear();
                     throw AppError::invalid("repo_path required");
                 }),
                 AppError);
    EXPECT_EQ(load_backup_mirroring_store(), saved);
}

// A writer killed at any moment leaves either the old or the new file whole, never a part.
TEST_F(MirroringStoreFile, AKilledSaveLeavesAWholeFile) {
    // The two stores differ greatly in size, one throttle rule against 2,001, so a cut-off or
    // mixed file would equal neither.
    BackupMirroringStore a = sample_store();
    BackupMirroringStore b = sample_store();
    for (int i = 0; i < 2000; ++i) b.throttle_rules.push_back({"r" + std::to_string(i), "", {1}, 1, 2, 3, true});
    // Saved before the fork so that the parent's first read finds a file.
    save_backup_mirroring_store(a);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not leave this block. Returning or throwing out of it would run the rest of
    // the test program a second time, including the fixture's cleanup. _exit ends it without exit
    // handlers or static destructors.
    if (child == 0) {
        try {
            for (;;) {
                save_backup_mirroring_store(b);
                save_backup_mirroring_store(a);
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    // Reads while the child is saving, over at least 100 ms in total.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reads the file directly instead of loading the store, since a load sets a damaged file
        // aside and would disturb what is being observed.
        const auto now = records::from_toml_text<BackupMirroringStore>(test::read_file(file()));
        EXPECT_TRUE(now == a || now == b);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so nothing writes any more. SIGKILL cannot be caught and may
    // have struck in the middle of a save; the ordinary load must still succeed on what it left.
    const auto last = load_backup_mirroring_store();
    EXPECT_TRUE(last == a || last == b);
}

}  // namespace
}  // namespace qm::backup
