/*
 * Pins where the program keeps its data, cache, sync, settings and trace files, which calls create
 * folders and which only work out a path, and how the settings file is read. Tests set variables
 * through a TempEnv, call the qm::state functions and then look at the real files and folders
 * below that environment. One process switches variables and environments many times, so the
 * functions must follow the current values at each call and may not keep a path or switch from an
 * earlier one.
 */
#include "core/config/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "core/error/app_error.hpp"
#include "core/config/app_config.hpp"
#include "core/config/folders.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using qm::test::TempEnv;
using qm::test::read_file;
using qm::test::write_file;

// The switch takes 1, true, yes and on, in all-lower or all-upper case, after white space around
// the value is trimmed. Mixed case such as "Yes" stays off, so a comparison that ignores case
// would break this table. The lone byte 0xFF is not valid UTF-8 and must count as off.
TEST(UpdaterTrace, SwitchValues) {
    struct Case {
        const char* value;
        bool writes;
    };
    const Case cases[] = {
        {"1", true},     {"true", true},   {"TRUE", true}, {"yes", true},  {"YES", true},
        {"on", true},    {"ON", true},     {" yes ", true}, {"\ton\n", true},
        {"Yes", false},  {"True", false},  {"0", false},   {"off", false}, {"", false},
        {"yes please", false}, {"\xff", false},
    };
    for (const auto& c : cases) {
        // A fresh environment for each row: a log left by an "on" row would otherwise still exist
        // when an "off" row looks for it.
        TempEnv env;
        env.set("QVX_UPDATER_TRACE", c.value);
        qm::state::updater_trace_log("step");
        EXPECT_EQ(fs::exists(env.program_data_dir() / "updater.log"), c.writes) << "value: [" << c.value << "]";
    }
}

TEST(UpdaterTrace, UnsetWritesNothingAndCreatesNoFolder) {
    TempEnv env;
    env.set("QVX_UPDATER_TRACE", std::nullopt);
    qm::state::updater_trace_log("step");
    // The check is on the outer folder, so it also catches code that makes its folders before it
    // looks at the switch.
    EXPECT_FALSE(fs::exists(env.data_home() / "zorvharbor"));
}

TEST(UpdaterTrace, LinesAreAppendedInTheirFormat) {
    TempEnv env;
    env.set("QVX_UPDATER_TRACE", "1");
    qm::state::updater_trace_log("download started");
    qm::state::updater_trace_log("ends in a line feed\n");
    qm::state::updater_trace_log("two\nlines");

    std::string pid = std::to_string(::getpid());
    // A message is written as given and one line feed is added. "ends in a line feed\n" therefore
    // leaves an empty line behind it, and the line feed inside "two\nlines" is not escaped.
    // regex_match has to cover the whole text, so nothing may stand before, between or after the
    // three entries.
    std::regex expected("\\[[0-9]+\\]\\[pid=" + pid + "\\] download started\n" +
                        "\\[[0-9]+\\]\\[pid=" + pid + "\\] ends in a line feed\n\n" +
                        "\\[[0-9]+\\]\\[pid=" + pid + "\\] two\nlines\n");
    std::string text = read_file(env.program_data_dir() / "updater.log");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(UpdaterTrace, UnwritableLogIsSilent) {
    TempEnv env;
    env.set("QVX_UPDATER_TRACE", "on");
    // Opening a folder for writing fails for every user, root included, which file permissions
    // would not ensure.
    fs::create_directories(env.program_data_dir() / "updater.log");  // a folder where the file should be
    EXPECT_NO_THROW(qm::state::updater_trace_log("step"));
}

TEST(DataFolders, RelativeXdgDataHomeIsIgnored) {
    TempEnv env;
    env.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(qm::state::program_data_dir(), env.program_data_dir());
    EXPECT_EQ(qm::state::app_cache_dir(), env.program_data_dir() / "cache");
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "cache"));
    // Had the relative value been used, the folder would have appeared in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(DataFolders, UnsetHomeFallsBackToTheAccountHome) {
    TempEnv env;
    env.set("HOME", std::nullopt);
    env.set("XDG_DATA_HOME", std::nullopt);
    passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // program_data_dir only resolves: the real home stays untouched.
    EXPECT_EQ(qm::state::program_data_dir(), fs::path(pw->pw_dir) / ".local/share/zorvharbor/quillmoor");
    // An empty HOME counts as unset. Joined as it is, it would give the relative path
    // ".local/share/...".
    env.set("HOME", "");
    EXPECT_EQ(qm::state::program_data_dir(), fs::path(pw->pw_dir) / ".local/share/zorvharbor/quillmoor");
}

TEST(DataFolders, CacheFolderTwiceGivesTheSamePath) {
    TempEnv env;
    fs::path first = qm::state::app_cache_dir();
    // The marker file shows that the second call neither empties nor recreates a folder that
    // already stands.
    write_file(first / "keep.txt", "x");
    fs::path second = qm::state::app_cache_dir();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, env.program_data_dir() / "cache");
    EXPECT_EQ(read_file(second / "keep.txt"), "x");
}

TEST(DataFolders, SyncFolderIsCreatedOnlyWhenNothingStandsThere) {
    TempEnv env;
    EXPECT_EQ(qm::state::sync_state_dir(), env.program_data_dir() / "sync");
    EXPECT_TRUE(fs::is_directory(env.program_data_dir() / "sync"));

    // fs::remove deletes a folder only when it is empty, which holds here because nothing was
    // written into it. With a plain file in its place the call still returns the path, raises no
    // error and leaves the file alone, so callers cannot take the result as proof of a folder.
    fs::remove(env.program_data_dir() / "sync");
    write_file(env.program_data_dir() / "sync", "not a folder");
    EXPECT_EQ(qm::state::sync_state_dir(), env.program_data_dir() / "sync");
    EXPECT_TRUE(fs::is_regular_file(env.program_data_dir() / "sync"));
}

// The program's own folders hold settings, caches, queues and logs: only their owner may enter
// them, whatever the file-creation mask.
TEST(DataFolders, TheProgramsFoldersAreMadePrivate) {
    TempEnv env;
    env.set("QVX_UPDATER_TRACE", "1");
    ::mode_t old_mask = ::umask(022);
    qm::state::app_cache_dir();
    qm::state::sync_state_dir();
    qm::state::app_config_dir_ensure();
    qm::state::create_folder_all(env.config_home() / "quillmoor" / "analytics" / "daily");
    ::umask(old_mask);
    // Under mask 022 a folder created with mode 0777 would come out as 0755, so 0700 has to come
    // from the code. The list includes folders made only on the way to a deeper one, such as
    // "analytics" above "daily".
    const fs::path folders[] = {
        env.data_home() / "zorvharbor",
        env.program_data_dir(),
        env.program_data_dir() / "cache",
        env.program_data_dir() / "sync",
        env.program_config_dir(),
        env.program_config_dir() / "analytics",
        env.program_config_dir() / "analytics" / "daily",
    };
    for (const auto& folder : folders) EXPECT_EQ(qm::test::mode_of(folder, 0777), 0700u) << folder;

    // A second environment is needed because the folders already stand in the first; here the
    // trace log has to create them itself.
    TempEnv other;
    other.set("QVX_UPDATER_TRACE", "1");
    old_mask = ::umask(022);
    qm::state::updater_trace_log("step");
    ::umask(old_mask);
    EXPECT_EQ(qm::test::mode_of(other.program_data_dir(), 0777), 0700u);
    EXPECT_EQ(qm::test::mode_of(other.data_home() / "zorvharbor", 0777), 0700u);

    // A folder that already stands is left as it is.
    fs::create_directories(env.root() / "shared");
    fs::permissions(env.root() / "shared", fs::perms(0755));
    qm::state::create_folder_all(env.root() / "shared");
    EXPECT_EQ(qm::test::mode_of(env.root() / "shared", 0777), 0755u);
}

TEST(DataFolders, CreationFailureIsAnIoErrorWithTheSystemText) {
    TempEnv env;
    // The file blocks a parent folder, so creating anything below it fails with ENOTDIR, which is
    // 20 on Linux.
    write_file(env.data_home() / "zorvharbor", "a file where a folder belongs");
    for (auto make : {&qm::state::app_cache_dir, &qm::state::sync_state_dir}) {
        try {
            make();
            ADD_FAILURE() << "no error";
        } catch (const qm::AppError& e) {
            EXPECT_EQ(e.kind(), qm::ErrorKind::Io);
            EXPECT_EQ(e.text(), "io error: Not a directory (os error 20)");
        }
    }
}

TEST(ConfigPaths, SettingsFileAndCrashMarkerSitSideBySide) {
    TempEnv env;
    EXPECT_EQ(qm::state::config_file_path(), env.program_config_dir() / "config.toml");
    EXPECT_EQ(qm::state::crash_marker_path(), env.program_config_dir() / "last-run-panicked");
    // Both path functions only compute: asking for a path must not create the settings folder.
    EXPECT_FALSE(fs::exists(env.program_config_dir()));
}

TEST(ReadConfigFile, DefaultsWhenTheFileOrAKeyIsMissing) {
    TempEnv env;
    auto config = qm::state::read_config_file();
    EXPECT_TRUE(config.roots.empty());
    EXPECT_TRUE(config.extra_paths.empty());
    EXPECT_EQ(config.max_depth, 6u);
    EXPECT_EQ(config.auto_fetch_interval_secs, 0u);

    // The keys without a default must be present; the others take theirs.
    write_file(env.program_config_dir() / "config.toml",
               "roots = [\"/src\", \"/work\"]\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\n"
               "auto_fetch = false\nauto_fetch_interval_secs = 300\ntheme = \"dark\"\n");
    // telemetry_enabled and forge_hosts are left out of the file and must come back as true and
    // empty. The interval of 300 differs from the default 0, so it can only come from the file.
    config = qm::state::read_config_file();
    EXPECT_EQ(config.roots, (std::vector<std::string>{"/src", "/work"}));
    EXPECT_TRUE(config.extra_paths.empty());
    EXPECT_EQ(config.max_depth, 6u);
    EXPECT_EQ(config.auto_fetch_interval_secs, 300u);
    EXPECT_TRUE(config.telemetry_enabled);
    EXPECT_TRUE(config.forge_hosts.empty());
}

TEST(ReadConfigFile, BadDocumentsAreTomlErrors) {
    // 4294967296 is 2^32, one more than a 32-bit unsigned number holds; cut to 32 bits it would
    // become 0.
    const char* documents[] = {
        "roots = [\"/src\"\n",        // not TOML
        "roots = \"/src\"\n",         // not a list
        "extra_paths = [1]\n",        // not strings
        "max_depth = -1\n",           // out of range
        "max_depth = 4294967296\n",   // out of range
        "auto_fetch_interval_secs = \"60\"\n",
        "roots = []\nroots = []\n",   // a key given twice
    };
    for (const char* doc : documents) {
        TempEnv env;
        write_file(env.program_config_dir() / "config.toml", doc);
        try {
            qm::state::read_config_file();
            ADD_FAILURE() << "accepted: " << doc;
        } catch (const qm::AppError& e) {
            EXPECT_EQ(e.kind(), qm::ErrorKind::TomlDe) << doc;
        }
    }
}
