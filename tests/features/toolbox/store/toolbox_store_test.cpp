// The toolbox store layer: where each file is found (current and older names, the configuration
// folder), how a damaged or unreadable file is read and kept, that a failed save leaves the file
// byte for byte, and that changes from two processes at once both land.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_processes.hpp"
#include "core/error/app_error.hpp"
#include "features/toolbox/store/toolbox_store.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

// A small record of the shape the toolbox stores have: one required map.
struct Notes {
    std::map<std::string, std::string> entries;
    bool operator==(const Notes&) const = default;
};

constexpr auto record_fields(const Notes*) {
    using namespace records;
    return record<Notes>("Notes", req("entries", &Notes::entries));
}

// The files of a folder, without the lock files beside the stores.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with(".lock")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ToolboxStore : public ::testing::Test {
protected:
    fs::path dir() const { return env_.program_config_dir(); }
    test::TempEnv env_;
};

TEST_F(ToolboxStore, FilesAreFoundUnderTheirNameAndOlderFilesAreMovedOnce) {
    const std::string current = R"({"entries":{"a":"current"}})";
    const std::string legacy = R"({"entries":{"a":"legacy"}})";
    struct Case {
        const char* what;
        bool has_current;
        bool has_legacy;
        const char* config_home;  // nullptr: the test's own
        const char* read;         // the value of "a", "" for the empty record
        std::vector<std::string> left;
    } cases[] = {
        {"neither", false, false, nullptr, "", {}},
        {"only the older name", false, true, nullptr, "legacy", {"toolbox-notes.json"}},
        {"both", true, true, nullptr, "current", {"toolbox-notes.json", "z9i_notes.json"}},
        {"only the current name", true, false, nullptr, "current", {"toolbox-notes.json"}},
        {"a relative XDG_CONFIG_HOME is passed over", true, false, "relative/config", "current", {"toolbox-notes.json"}},
        {"an empty XDG_CONFIG_HOME is passed over", false, true, "", "legacy", {"toolbox-notes.json"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempEnv env;
        if (c.config_home) env.set("XDG_CONFIG_HOME", std::string(c.config_home));
        const fs::path folder = env.home() / ".config" / "quillmoor";
        fs::create_directories(folder);
        const std::string name = "notes.json";
        if (c.has_current) test::write_file(folder / "toolbox-notes.json", current);
        if (c.has_legacy) test::write_file(folder / "z9i_notes.json", legacy);

        const fs::path path = toolbox_store_path(name);
        EXPECT_EQ(path, folder / "toolbox-notes.json");
        const Notes read = toolbox_store_load<Notes>(path);
        EXPECT_EQ(read.entries.contains("a") ? read.entries.at("a") : "", c.read);
        EXPECT_EQ(names_in(folder), c.left);
        ++n;
    }
    EXPECT_EQ(n, 6);
}

TEST_F(ToolboxStore, SavesArePrivateWholeAndLeaveNoSiblingBehind) {
    const fs::path path = toolbox_store_path("notes.json");
    toolbox_store_save(path, Notes{{{"b", "2"}, {"a", "1"}}});
    EXPECT_EQ(test::read_file(path), "{\n  \"entries\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(dir()), (std::vector<std::string>{"toolbox-notes.json"}));
    // The empty record is written with its keys.
    toolbox_store_save(path, Notes{});
    EXPECT_EQ(test::read_file(path), "{\n  \"entries\": {}\n}");
}

TEST_F(ToolboxStore, ADamagedFileIsSetAsideOnceAndReadsEmpty) {
    const fs::path path = toolbox_store_path("notes.json");
    for (const char* damaged : {"{}", "{\"entries\":{\"a\":1}}", "not json"}) {
        SCOPED_TRACE(damaged);
        test::write_file(path, damaged);
        EXPECT_EQ(toolbox_store_load<Notes>(path), Notes{});
        // Reading again, or saving, never replaces the copy set aside.
        EXPECT_EQ(toolbox_store_load<Notes>(path), Notes{});
        toolbox_store_update<Notes>("notes.json", [](Notes& n) { n.entries["k"] = "v"; });
        EXPECT_EQ(toolbox_store_load<Notes>(path).entries.at("k"), "v");
        fs::path aside;
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().filename().string().starts_with("toolbox-notes.json.invalid") &&
                test::read_file(e.path()) == damaged)
                aside = e.path();
        EXPECT_FALSE(aside.empty()) << "the damaged file is kept";
    }
    // A save over a damaged file that was never read sets it aside first, too.
    test::write_file(path, "[1,2");
    const fs::path other = dir() / "toolbox-other.json";
    test::write_file(other, "[1,2");
    toolbox_store_save(toolbox_store_path("other.json"), Notes{{{"x", "y"}}});
    EXPECT_EQ(test::read_file(dir() / "toolbox-other.json.invalid"), "[1,2");
}

TEST_F(ToolboxStore, AFileThatCannotBeReadIsNeverReplaced) {
    const fs::path path = toolbox_store_path("notes.json");
    fs::create_directories(path);  // exists, yet cannot be read as a file
    EXPECT_EQ(toolbox_store_load<Notes>(path), Notes{});
    EXPECT_THROW(toolbox_store_update<Notes>("notes.json", [](Notes& n) { n.entries["k"] = "v"; }), AppError);
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(ToolboxStore, ASaveIntoAReadOnlyFolderFailsAndLeavesTheFileByteForByte) {
    const fs::path path = toolbox_store_path("notes.json");
    toolbox_store_save(path, Notes{{{"kept", "1"}}});
    const std::string before = test::read_file(path);
    // Root writes into any folder: the save runs as an ordinary user then, in a child.
    const bool as_root = ::geteuid() == 0;
    if (as_root)
        for (const auto& e : fs::recursive_directory_iterator(env_.root()))
            if (::lchown(e.path().c_str(), 65534, 65534) != 0) FAIL() << e.path();
    if (as_root) ASSERT_EQ(::chown(env_.root().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
    const int failed_as_expected = test::run_in_children(1, [&](int) {
        if (as_root && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            throw std::runtime_error("no ordinary user");
        try {
            toolbox_store_update<Notes>("notes.json", [](Notes& n) { n.entries["new"] = "2"; });
        } catch (const AppError& e) {
            if (e.kind() == ErrorKind::Io) return;
        }
        throw std::runtime_error("the save went through");
    });
    ::chmod(dir().c_str(), 0700);
    EXPECT_EQ(failed_as_expected, 1);
    EXPECT_EQ(test::read_file(path), before);
}

TEST_F(ToolboxStore, ChangesFromTwoProcessesAtOnceBothLand) {
    const fs::path path = toolbox_store_path("notes.json");
    toolbox_store_save(path, Notes{});
    constexpr int kProcesses = 4;
    constexpr int kRounds = 10;
    const int ok = test::run_in_children(kProcesses, [](int i) {
        for (int round = 0; round < kRounds; ++round)
            toolbox_store_update<Notes>("notes.json", [&](Notes& n) {
                n.entries[fmt::format("p{}-{}", i, round)] = "x";
            });
    });
    EXPECT_EQ(ok, kProcesses);
    EXPECT_EQ(toolbox_store_load<Notes>(path).entries.size(), static_cast<std::size_t>(kProcesses * kRounds));
}

TEST_F(ToolboxStore, AnUpdateThatChangesNothingWritesNothing) {
    const fs::path path = toolbox_store_path("notes.json");
    toolbox_store_update<Notes>("notes.json", [](Notes&) { return false; });
    EXPECT_FALSE(fs::exists(path));
    // One that changes something and then fails writes nothing either.
    toolbox_store_save(path, Notes{{{"a", "1"}}});
    const std::string before = test::read_file(path);
    EXPECT_THROW(toolbox_store_update<Notes>("notes.json",
                                             [](Notes& n) {
                                                 n.entries["b"] = "2";
                                                 throw AppError::invalid("no");
                                             }),
                 AppError);
    EXPECT_EQ(test::read_file(path), before);
    EXPECT_EQ(toolbox_store_load<Notes>(path).entries.size(), 1u);
}

}  // namespace
}  // namespace qm::toolbox
