// The autostart entry: its exact text, how an existing entry is judged, and the switch and report
// commands on a private XDG configuration folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include "dispatch_call.hpp"
#include "features/settings/autostart.hpp"
#include "temp_env.hpp"

namespace qm::settings {
namespace {
namespace fs = std::filesystem;
using call::Json;

// The argument must already be quoted and escaped as the file should show it. Comparing the whole
// text means that a changed line, or a changed order of lines, fails the tests.
std::string entry_for(const std::string& exec_value) {
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quillmoor\n"
           "Comment=Start Quillmoor in the system tray at sign-in.\nExec=" +
           exec_value + " --autostart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

TEST(AutostartEntryText, QuotesTheProgramPathForTheExecKey) {
    struct Case {
        std::string path, exec;
    };
    // Two layers of escaping apply: quoting puts a backslash before a quote, dollar, backtick or
    // backslash, then each backslash is doubled for the string value. So one backslash in the path
    // becomes two and then four. A percent sign is doubled because a single one starts a field
    // code. The expected values are raw strings, so they read as they stand in the file.
    const std::vector<Case> cases = {
        {"/opt/tools/app", R"("/opt/tools/app")"},
        {"/opt/my tools/app", R"("/opt/my tools/app")"},
        {"/a\"b$c`d", R"("/a\\"b\\$c\\`d")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/100%/app", R"("/100%%/app")"},
        {"/opt/émile/app", "\"/opt/émile/app\""},
    };
    for (const auto& c : cases) EXPECT_EQ(write_autostart_entry(c.path), entry_for(c.exec)) << c.path;

    // U+0085 is two bytes in UTF-8, C2 85, and neither is an ASCII control byte, so the check has
    // to look at code points and not at single ASCII bytes.
    for (const std::string bad : std::vector<std::string>{"/a\nb", "/a\tb", "/a\rb", "/a\x7f", "/a\u0085b"})
        EXPECT_EQ(write_autostart_entry(bad), std::unexpected(std::string("The application path contains a control character.")));
    // The byte FF never occurs in UTF-8, and it gets its own message.
    EXPECT_EQ(write_autostart_entry("/a\xff/b"), std::unexpected(std::string("The application path is not valid UTF-8.")));
}

TEST(AutostartEntryText, JudgesAnExistingEntry) {
    struct Case {
        std::string text;
        bool enabled;
    };
    // An entry counts as enabled unless a line switches it off. Spaces and a carriage return
    // around a line are ignored, but key and value must match in case: "Hidden=True" leaves it
    // enabled. A Hidden line counts under another group too, and empty text is enabled.
    const std::vector<Case> cases = {
        {entry_for("\"/x\""), true},
        {"[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\n   X-GNOME-Autostart-enabled=false  \n", false},
        {"[Desktop Entry]\nx-gnome-autostart-enabled=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n Hidden=true\r\n", false},
        {"[Other]\nHidden=true", false},
        {"Hidden=True\n", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(autostart_entry_enabled(c.text), c.enabled) << c.text;
}

TEST(AutostartExecPath, UsesAppImageOnlyWhenItNamesARegularFile) {
    test::TempEnv env;
    // The running test binary is the path expected whenever APPIMAGE is not usable.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path image = env.root() / "Quillmoor.AppImage";
    test::write_file(image, "x");
    env.set("APPIMAGE", image.string());
    EXPECT_EQ(autostart_exec_path(), image);
    fs::create_directories(env.root() / "link");
    fs::create_symlink(image, env.root() / "link" / "app");
    env.set("APPIMAGE", (env.root() / "link" / "app").string());
    // A link to a regular file is accepted, and the link's own path is returned, not its target.
    EXPECT_EQ(autostart_exec_path(), env.root() / "link" / "app");
    // In turn: a relative path, an empty value, a path that does not exist, and a folder.
    for (std::string ignored : {std::string("relative/Quillmoor.AppImage"), std::string(""),
                                (env.root() / "missing").string(), env.root().string()}) {
        env.set("APPIMAGE", ignored);
        EXPECT_EQ(autostart_exec_path(), self) << ignored;
    }
}

class AutostartCommands : public ::testing::Test {
protected:
    // An APPIMAGE inherited from the surrounding session could otherwise end up in the Exec line,
    // which the tests expect to name the test binary.
    void SetUp() override { env_.set("APPIMAGE", std::nullopt); }
    fs::path entry() const { return env_.config_home() / "autostart" / "quillmoor.desktop"; }
    test::TempEnv env_;
};

TEST_F(AutostartCommands, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(test::call_result<Json>("autostart_status", Json::object()), false);
    EXPECT_EQ(test::call_result<Json>("autostart_set", {{"enabled", false}}), nullptr);  // nothing to remove

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The second round enables an entry that already exists: it must succeed and leave the same
    // text, not append or fail.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(test::call_result<Json>("autostart_set", {{"enabled", true}}), nullptr);
        EXPECT_EQ(test::read_file(entry()), entry_for("\"" + self + "\""));
    }
    EXPECT_FALSE(fs::exists(entry().parent_path() / "quillmoor.partial"));
    // Counts the folder's entries, so a leftover temporary file under any other name is caught
    // too.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(test::call_result<Json>("autostart_status", Json::object()), true);

    // Switched off by another program: reported, never rewritten behind the user's back.
    test::write_file(entry(), test::read_file(entry()) + "  Hidden=true  \n");
    EXPECT_EQ(test::call_result<Json>("autostart_status", Json::object()), false);

    // Disabling deletes the file even though the entry already reads as switched off.
    EXPECT_EQ(test::call_result<Json>("autostart_set", {{"enabled", false}}), nullptr);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(test::call_result<Json>("autostart_status", Json::object()), false);
    EXPECT_FALSE(test::dispatch_call("autostart_set", {{"enabled", "yes"}}).ok);  // not a boolean
}

TEST_F(AutostartCommands, UnreadableOrUnwritableEntriesAreReportedNotIgnored) {
    fs::create_directories(entry().parent_path());
    // The byte FF makes the text invalid UTF-8, and status must fail instead of answering true or
    // false.
    test::write_file(entry(), "[Desktop Entry]\nName=\xff\n");
    EXPECT_EQ(test::call_failure("autostart_status", Json::object()), "stream did not contain valid UTF-8");

    // A folder where the entry should be: enabling fails at the rename and says why.
    fs::remove(entry());
    // The inner folder keeps the entry's path from being an empty directory, which a plain remove
    // could delete.
    fs::create_directories(entry() / "inside");
    std::string failure = test::call_failure("autostart_status", Json::object());
    // 21 is EISDIR on Linux, the error for reading a directory as a file. Since empty text counts
    // as enabled, swallowing this error would report true.
    EXPECT_NE(failure.find("(os error 21)"), std::string::npos) << failure;  // not read as an empty entry
    failure = test::call_failure("autostart_set", {{"enabled", true}});
    EXPECT_NE(failure.find("(os error "), std::string::npos) << failure;
    // The failed enable must not have cleared the folder out of its way.
    EXPECT_TRUE(fs::is_directory(entry()));
    failure = test::call_failure("autostart_set", {{"enabled", false}});
    EXPECT_NE(failure.find("(os error "), std::string::npos) << failure;

    // An autostart folder that cannot be created.
    fs::remove_all(entry().parent_path());
    // With a plain file in the parent folder's place, creating that folder has to fail before any
    // entry can be written.
    test::write_file(entry().parent_path(), "a file");
    failure = test::call_failure("autostart_set", {{"enabled", true}});
    EXPECT_NE(failure.find("(os error "), std::string::npos) << failure;
}

TEST_F(AutostartCommands, NoConfigurationFolder) {
    // The XDG rules ignore a relative path, so this counts as unset. With HOME gone as well, only
    // the account database can still supply a folder, and where it does, the test is skipped.
    env_.set("XDG_CONFIG_HOME", "relative");
    env_.set("HOME", std::nullopt);
    if (autostart_entry_path()) GTEST_SKIP() << "the account database names a home folder";
    EXPECT_EQ(test::call_failure("autostart_status", Json::object()), "The XDG config directory is unavailable.");
    EXPECT_EQ(test::call_failure("autostart_set", {{"enabled", true}}), "The XDG config directory is unavailable.");
}

}  // namespace
}  // namespace qm::settings
