// The configuration commands, run as the front end runs them: through the headless driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "serve_session.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using Answer = Invoked<Json>;

const std::vector<std::string> kWrittenKeys = {
    "roots",     "extra_paths",         "max_depth",   "refresh_interval_secs", "auto_fetch",
    "auto_fetch_interval_secs", "theme", "gitlab_hosts", "first_run_dismissed",  "forge_hosts",
    "themes",    "telemetry_enabled",   "telemetry_installation_id"};

constexpr const char* kStored =
    "roots = [\"/src\"]\nextra_paths = []\nmax_depth = 3\nrefresh_interval_secs = 30\nauto_fetch = true\n"
    "theme = \"light\"\ngitlab_hosts = [\"gitlab.corp\"]\n"
    "telemetry_installation_id = \"0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e\"\n"
    "[[forge_hosts]]\nhost = \"gitlab.corp\"\nkind = \"gitlab\"\n";

class ConfigCommands : public ::testing::Test {
protected:
    fs::path config() const { return env_.config_home() / "quillmoor" / "config.toml"; }
    // Something only a rewrite of the whole file removes.
    void mark_file() { write_file(config(), read_file(config()) + "\nunknown_marker = 1\n"); }
    bool rewritten() const { return read_file(config()).find("unknown_marker") == std::string::npos; }

    TempEnv env_;
};

TEST_F(ConfigCommands, LoadConfigCreatesTheFileOnceAndAnswersThirteenKeys) {
    Answer first = invoke("load_config");
    ASSERT_EQ(first.exit_code, 0) << first.value;
    EXPECT_EQ(keys_of(first.value), kWrittenKeys);
    EXPECT_EQ(first.value["max_depth"], 6);
    EXPECT_EQ(first.value["theme"], "dark");
    EXPECT_EQ(first.value["themes"], nullptr);
    EXPECT_EQ(first.value["forge_hosts"], Json::array());
    ASSERT_TRUE(first.value["telemetry_installation_id"].is_string());
    EXPECT_EQ(first.value["telemetry_installation_id"].get<std::string>().size(), 36u);
    EXPECT_TRUE(fs::is_regular_file(config()));
    EXPECT_EQ(invoke("load_config").value, first.value);

    // Forge hosts come out with three keys each, never a token.
    write_file(config(), std::string(kStored) + "has_token = true\n");
    Answer hosts = invoke("load_config");
    EXPECT_EQ(hosts.value["forge_hosts"], Json::parse(R"([{"host":"gitlab.corp","kind":"gitlab","has_token":true}])"));
}

TEST_F(ConfigCommands, SaveConfigKeepsTheStoredHostListsAndNoTokens) {
    write_file(config(), kStored);
    Json cfg = {{"roots", Json::array()},
                {"extra_paths", {"/x"}},
                {"max_depth", 0},
                {"refresh_interval_secs", 5},
                {"auto_fetch", false},
                {"theme", ""},
                {"gitlab_hosts", {"evil.example"}},
                {"gitlab_tokens", {{"gitlab.corp", "glpat-sent"}}},
                {"github_token", "ghp-sent"},
                {"forge_hosts", {{{"host", "evil.example"}, {"kind", "github"}, {"token", "forge-sent"}}}},
                {"themes", {{"font_scale", 120}}},
                {"telemetry_installation_id", nullptr}};
    Answer saved = invoke("save_config", {{"cfg", cfg}});
    ASSERT_EQ(saved.exit_code, 0) << saved.value;
    EXPECT_EQ(saved.value, nullptr);

    std::string text = read_file(config());
    EXPECT_EQ(text.find("sent"), std::string::npos) << text;
    EXPECT_EQ(text.find("evil"), std::string::npos) << text;
    EXPECT_EQ(text.find("telemetry_installation_id"), std::string::npos) << text;

    Answer loaded = invoke("load_config");
    EXPECT_EQ(loaded.value["gitlab_hosts"], Json::parse(R"(["gitlab.corp"])"));
    EXPECT_EQ(loaded.value["forge_hosts"], Json::parse(R"([{"host":"gitlab.corp","kind":"gitlab","has_token":false}])"));
    EXPECT_EQ(loaded.value["max_depth"], 0);
    EXPECT_EQ(loaded.value["theme"], "");
    EXPECT_EQ(loaded.value["extra_paths"], Json::parse(R"(["/x"])"));
    EXPECT_EQ(loaded.value["themes"]["font_scale"], 120);
    EXPECT_EQ(loaded.value["themes"]["density"], "cozy");
    // A save without the id leaves the installation its own: the next read answers the same one.
    EXPECT_EQ(loaded.value["telemetry_installation_id"], "0e4c1c55-9e0f-4b6e-8a57-3c1a2b3c4d5e");

    // Arguments are checked before anything is read or written.
    const std::pair<Json, std::string> refused[] = {
        {Json::object(), "invalid args `cfg` for command `save_config`: command save_config missing required key cfg"},
        {{{"cfg", {{"roots", Json::array()}}}}, "invalid args `cfg` for command `save_config`: missing field `extra_paths`"},
        {{{"cfg", {{"roots", Json::array()}, {"extra_paths", Json::array()}, {"max_depth", -1}}}},
         "invalid args `cfg` for command `save_config`: invalid value: integer `-1`, expected u32"},
    };
    std::string before = read_file(config());
    for (const auto& [args, error] : refused) {
        Answer r = invoke("save_config", args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.value, error);
    }
    EXPECT_EQ(read_file(config()), before);
}

// A save that says what it read saves only what it changed since, onto the file as it is now:
// keys another process saved meanwhile stay, down to one field of the nested preferences.
TEST_F(ConfigCommands, ASaveWithItsBaseKeepsWhatOthersSavedMeanwhile) {
    write_file(config(), kStored);
    Json start = invoke("load_config").value;
    start["themes"] = {{"density", "cozy"}, {"font_scale", 100}};
    ASSERT_EQ(invoke("save_config", {{"cfg", start}}).exit_code, 0);
    const Json base = invoke("load_config").value;
    // Meanwhile another process changes the theme and the text size.
    Json other = base;
    other["theme"] = "solarized";
    other["themes"]["font_scale"] = 130;
    ASSERT_EQ(invoke("save_config", {{"cfg", other}, {"base", base}}).exit_code, 0);
    // The window, from its older read, changes the depth and the density.
    Json mine = base;
    mine["max_depth"] = 9;
    mine["themes"]["density"] = "compact";
    Answer saved = invoke("save_config", {{"cfg", mine}, {"base", base}});
    ASSERT_EQ(saved.exit_code, 0) << saved.value;

    const Json now = invoke("load_config").value;
    EXPECT_EQ(now["max_depth"], 9);
    EXPECT_EQ(now["theme"], "solarized");
    EXPECT_EQ(now["themes"]["font_scale"], 130);
    EXPECT_EQ(now["themes"]["density"], "compact");
    EXPECT_EQ(now["roots"], Json({"/src"}));
    // The host lists still belong to the forge-host commands.
    EXPECT_EQ(now["gitlab_hosts"], Json({"gitlab.corp"}));
}

// Two driver processes, as the window and the bridge, each load the settings, change their own
// key and save, over and over: every acknowledged change is still there at the next load.
TEST_F(ConfigCommands, TwoProcessesSavingAtOnceLoseNoAcknowledgedChange) {
    invoke("load_config");
    constexpr int kRounds = 40;
    std::atomic<int> lost{0};
    auto loop = [&](const char* key, int first) {
        ServeSession session;
        std::optional<int> acked;
        for (int i = 0; i < kRounds; ++i) {
            const Json read = session.call("load_config");
            ASSERT_EQ(read["ok"], true) << read;
            const Json base = read["value"];
            if (acked && base[key] != *acked) ++lost;
            Json next = base;
            next[key] = first + i;
            const Json saved = session.call("save_config", {{"cfg", next}, {"base", base}});
            ASSERT_EQ(saved["ok"], true) << saved;
            acked = first + i;
        }
        const Json last = session.call("load_config");
        if (last["value"][key] != *acked) ++lost;
    };
    std::thread window(loop, "max_depth", 1);
    std::thread bridge(loop, "refresh_interval_secs", 1000);
    window.join();
    bridge.join();
    EXPECT_EQ(lost.load(), 0);
    const Json now = invoke("load_config").value;
    EXPECT_EQ(now["max_depth"], kRounds);
    EXPECT_EQ(now["refresh_interval_secs"], 1000 + kRounds - 1);
}

// A list is merged entry by entry against what the caller read: a folder one process adds or
// removes is kept so while other processes add theirs. Three driver processes, as two windows and
// the bridge, each add folders to `roots` over and over: every acknowledged folder is there at
// the end, once, and the one folder removed stays removed.
TEST_F(ConfigCommands, ProcessesAddingFoldersAtOnceLoseNoAcknowledgedFolder) {
    write_file(config(), kStored);
    // In turn first: a save from an older read removes a folder and adds one onto what another
    // process saved meanwhile.
    Json base = invoke("load_config").value;
    base["roots"] = {"/src", "/old"};
    ASSERT_EQ(invoke("save_config", {{"cfg", base}}).exit_code, 0);
    base = invoke("load_config").value;
    Json other = base;
    other["roots"].push_back("/other");
    ASSERT_EQ(invoke("save_config", {{"cfg", other}, {"base", base}}).exit_code, 0);
    Json mine = base;
    mine["roots"] = {"/src", "/mine"};
    ASSERT_EQ(invoke("save_config", {{"cfg", mine}, {"base", base}}).exit_code, 0);
    EXPECT_EQ(invoke("load_config").value["roots"], Json({"/src", "/other", "/mine"}));
    // Two processes adding the same folder keep it once.
    base = invoke("load_config").value;
    Json twice = base;
    twice["roots"].push_back("/both");
    ASSERT_EQ(invoke("save_config", {{"cfg", twice}, {"base", base}}).exit_code, 0);
    ASSERT_EQ(invoke("save_config", {{"cfg", twice}, {"base", base}}).exit_code, 0);
    EXPECT_EQ(invoke("load_config").value["roots"], Json({"/src", "/other", "/mine", "/both"}));

    constexpr int kRounds = 15;
    constexpr int kProcesses = 3;
    auto loop = [&](int process) {
        ServeSession session;
        for (int i = 0; i < kRounds; ++i) {
            const Json read = session.call("load_config");
            ASSERT_EQ(read["ok"], true) << read;
            const Json read_base = read["value"];
            Json next = read_base;
            next["roots"].push_back(fmt::format("/p{}/f{}", process, i));
            // The first process also takes one folder out.
            if (process == 0 && i == 0) next["roots"].erase(std::find(next["roots"].begin(), next["roots"].end(), "/other"));
            const Json saved = session.call("save_config", {{"cfg", next}, {"base", read_base}});
            ASSERT_EQ(saved["ok"], true) << saved;
        }
    };
    std::vector<std::thread> processes;
    for (int p = 0; p < kProcesses; ++p) processes.emplace_back(loop, p);
    for (auto& t : processes) t.join();

    const Json roots = invoke("load_config").value["roots"];
    std::vector<std::string> lost;
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kRounds; ++i) {
            const std::string folder = fmt::format("/p{}/f{}", p, i);
            if (std::count(roots.begin(), roots.end(), folder) != 1) lost.push_back(folder);
        }
    EXPECT_EQ(lost, std::vector<std::string>{}) << roots;
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "/other"), 0) << roots;
    for (const char* kept : {"/src", "/mine", "/both"}) EXPECT_EQ(std::count(roots.begin(), roots.end(), kept), 1) << kept;
}

// Three roads at once, each adding folders and taking out the ones it added the round before:
// a window, which reads the settings once and sends what it saved last as its base (and toggles
// the theme on its own between its folder changes); headless runs, a process each, that read
// the settings before each save; and the bridge's folder routes, which add and remove an extra
// path under the file's lock. Every acknowledged addition and removal, in `roots` and in
// `extra_paths`, is in the file at the end, and so is the window's last theme.
TEST_F(ConfigCommands, ThreeRoadsAddingAndRemovingFoldersAtOnceLoseNoAcknowledgedChange) {
    write_file(config(), kStored);
    constexpr int kRounds = 40;
    const auto folder = [](const char* road, const char* key, int round) {
        return fmt::format("/{}/{}{}", road, key, round);
    };
    const auto without = [](Json list, const std::string& entry) {
        list.erase(std::remove(list.begin(), list.end(), Json(entry)), list.end());
        return list;
    };
    std::vector<std::string> refused;
    std::mutex refused_lock;
    const auto check = [&](const Json& answer, const std::string& what) {
        if (answer.value("ok", false)) return true;
        std::lock_guard hold(refused_lock);
        refused.push_back(what + ": " + answer.dump());
        return false;
    };
    std::string window_theme;
    auto window = [&] {
        ServeSession session;
        Json mine = session.call("load_config")["value"];
        auto save = [&](Json next, const std::string& what) {
            if (check(session.call("save_config", {{"cfg", next}, {"base", mine}}), what)) mine = std::move(next);
        };
        for (int i = 0; i < kRounds; ++i) {
            Json next = mine;
            next["roots"].push_back(folder("w", "r", i));
            next["extra_paths"].push_back(folder("w", "e", i));
            if (i % 2 == 1) {
                next["roots"] = without(next["roots"], folder("w", "r", i - 1));
                next["extra_paths"] = without(next["extra_paths"], folder("w", "e", i - 1));
            }
            save(next, fmt::format("window round {}", i));
            next = mine;
            next["theme"] = mine["theme"] == "dark" ? "light" : "dark";
            save(next, fmt::format("window theme {}", i));
        }
        window_theme = mine["theme"];
    };
    auto headless = [&] {
        for (int i = 0; i < kRounds; ++i) {
            const Answer read = invoke("load_config");
            if (!check(Json{{"ok", read.exit_code == 0}, {"value", read.value}}, "headless load")) continue;
            Json next = read.value;
            next["roots"].push_back(folder("h", "r", i));
            next["extra_paths"].push_back(folder("h", "e", i));
            if (i % 2 == 1) {
                next["roots"] = without(next["roots"], folder("h", "r", i - 1));
                next["extra_paths"] = without(next["extra_paths"], folder("h", "e", i - 1));
            }
            const Answer saved = invoke("save_config", {{"cfg", next}, {"base", read.value}});
            check(Json{{"ok", saved.exit_code == 0}, {"value", saved.value}}, fmt::format("headless round {}", i));
        }
    };
    const fs::path bridge_folders = env_.root() / "b";
    for (int i = 0; i < kRounds; ++i) fs::create_directories(bridge_folders / fmt::format("e{}", i));
    auto bridge = [&] {
        ServeSession session;
        for (int i = 0; i < kRounds; ++i) {
            check(session.call("add_path", {{"extra", (bridge_folders / fmt::format("e{}", i)).string()}}),
                  fmt::format("bridge add {}", i));
            if (i % 2 == 1)
                check(session.call("remove_path", {{"extra", (bridge_folders / fmt::format("e{}", i - 1)).string()}}),
                      fmt::format("bridge remove {}", i));
        }
    };
    std::thread roads[] = {std::thread(window), std::thread(headless), std::thread(bridge)};
    for (auto& road : roads) road.join();
    EXPECT_EQ(refused, std::vector<std::string>{});

    const Json now = invoke("load_config").value;
    std::vector<std::string> wrong;
    const auto expect_count = [&](const char* key, const std::string& entry, int want) {
        if (std::count(now[key].begin(), now[key].end(), Json(entry)) != want)
            wrong.push_back(fmt::format("{} {} {}", key, entry, want ? "lost" : "back"));
    };
    for (int i = 0; i < kRounds; ++i) {
        // Each road took out every folder of an even round, the round after adding it.
        const int want = i % 2;
        for (const char* road : {"w", "h"}) {
            expect_count("roots", folder(road, "r", i), want);
            expect_count("extra_paths", folder(road, "e", i), want);
        }
        expect_count("extra_paths", (bridge_folders / fmt::format("e{}", i)).string(), want);
    }
    expect_count("roots", "/src", 1);
    EXPECT_EQ(wrong, std::vector<std::string>{}) << now.dump();
    EXPECT_EQ(now["theme"], window_theme);
    EXPECT_EQ(now["max_depth"], 3);
}

TEST_F(ConfigCommands, ConfigPathNamesTheFileAndCreatesNothing) {
    Answer r = invoke("config_path");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.value, config().string());
    EXPECT_FALSE(fs::exists(config()));
}

TEST_F(ConfigCommands, DismissFirstRunWritesEveryTime) {
    for (int i = 0; i < 2; ++i) {
        if (i == 1) mark_file();
        Answer r = invoke("dismiss_first_run");
        ASSERT_EQ(r.exit_code, 0) << r.value;
        EXPECT_EQ(r.value["first_run_dismissed"], true);
        EXPECT_EQ(keys_of(r.value), kWrittenKeys);
        EXPECT_TRUE(rewritten());
    }
    EXPECT_EQ(invoke("load_config").value["first_run_dismissed"], true);
}

TEST_F(ConfigCommands, AddAndRemovePaths) {
    fs::path folder = env_.root() / "repos" / "one";
    fs::create_directories(folder);
    fs::path file = env_.root() / "plain.txt";
    write_file(file, "x");

    // Any existing entry is taken as given.
    Answer added = invoke("add_path", {{"extra", file.string()}});
    ASSERT_EQ(added.exit_code, 0) << added.value;
    EXPECT_EQ(added.value["extra_paths"], Json({file.string()}));
    added = invoke("add_path", {{"extra", folder.string()}});
    EXPECT_EQ(added.value["extra_paths"], Json({file.string(), folder.string()}));

    // The same path written differently is already there: nothing is written.
    mark_file();
    const std::string variants[] = {folder.string() + "/", env_.root().string() + "/repos//one",
                                    env_.root().string() + "/./repos/one"};
    for (const auto& v : variants) {
        Answer same = invoke("add_path", {{"extra", v}});
        EXPECT_EQ(same.exit_code, 0);
        EXPECT_EQ(same.value["extra_paths"], Json({file.string(), folder.string()})) << v;
    }
    EXPECT_FALSE(rewritten());

    // A path that cannot be reached: the sanitised error, nothing stored.
    Answer missing = invoke("add_path", {{"extra", (env_.root() / "nope").string()}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.value, "invalid argument: path does not exist");
    EXPECT_EQ(invoke("add_path", {{"extra", 5}}).value,
              "invalid args `extra` for command `add_path`: invalid type: integer `5`, expected a string");

    // Removing takes every equal spelling and rewrites the file even when nothing matched.
    write_file(config(), read_file(config()) + "");
    Answer twice = invoke("add_path", {{"extra", file.string()}});
    EXPECT_EQ(twice.value["extra_paths"].size(), 2u);
    {
        // Store the folder a second time under another spelling, the way an older version might.
        std::string text = read_file(config());
        std::string plain = "\"" + folder.string() + "\"]";
        text.replace(text.find(plain), plain.size(), "\"" + folder.string() + "\", \"" +
                                                         env_.root().string() + "/repos//one\"]");
        write_file(config(), text);
    }
    Answer removed = invoke("remove_path", {{"extra", folder.string() + "/"}});
    ASSERT_EQ(removed.exit_code, 0) << removed.value;
    EXPECT_EQ(removed.value["extra_paths"], Json({file.string()}));
    mark_file();
    Answer none = invoke("remove_path", {{"extra", "/not/stored"}});
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.value["extra_paths"], Json({file.string()}));
    EXPECT_TRUE(rewritten());
}

TEST_F(ConfigCommands, ADamagedFileIsReportedAndKept) {
    write_file(config(), "roots = [\"/src\"]\nextra_paths = 7\n");
    Answer r = invoke("add_path", {{"extra", env_.root().string()}});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_TRUE(r.value.is_string());
    EXPECT_NE(r.value.get<std::string>().find("toml parse error"), std::string::npos) << r.value;
    EXPECT_EQ(read_file(config().string() + ".invalid"), "roots = [\"/src\"]\nextra_paths = 7\n");
    // The next call starts from the defaults.
    Answer again = invoke("add_path", {{"extra", env_.root().string()}});
    EXPECT_EQ(again.exit_code, 0) << again.value;
    EXPECT_EQ(again.value["extra_paths"], Json({env_.root().string()}));
}

}  // namespace
}  // namespace qm::test
