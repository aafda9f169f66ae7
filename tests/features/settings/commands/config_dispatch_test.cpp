// The configuration commands through the dispatcher, called from many threads at once.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "features/settings/commands/config_commands.hpp"
#include "dispatch_call.hpp"
#include "core/records/record.hpp"
#include "core/config/app_config.hpp"
#include "temp_env.hpp"

namespace qm::settings::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;

// The answer's success and value.
std::pair<bool, Json> call(const std::string& name, Json args) {
    // The arguments are moved on, so each call hands over its own JSON object and nothing is
    // shared between threads.
    test::BasicWire<Json> w = test::dispatch_call(name, std::move(args));
    return {w.ok, w.value()};
}

// 12 threads times 6 rounds give 72 additions and 72 removals on one stored list. Each command has
// to read the list, change it and save it as one step: two that read the same state would
// overwrite each other, leaving a keep path missing or a drop path still present.
TEST(ConfigDispatch, ConcurrentChangesLoseNothing) {
    test::TempEnv env;
    constexpr int kThreads = 12, kPerThread = 6;
    std::vector<std::string> keep, drop;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            fs::path p = env.root() / fmt::format("keep-{}-{}", t, i);
            fs::create_directories(p);
            keep.push_back(p.string());
            // Only the keep folders are created on disk; a drop path is just text, so removal is
            // tried on folders that do not exist.
            drop.push_back((env.root() / fmt::format("drop-{}-{}", t, i)).string());
        }
    }
    // The paths to remove are stored first.
    state::AppConfig start = state::read_config_file();
    start.extra_paths = drop;
    state::write_config_file(start);

    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread takes its own copy of t, since the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Same numbering as the setup loops: thread 2 in round 3 gets 2 * 6 + 3 = 15, so
                // no two threads share a path.
                std::size_t n = static_cast<std::size_t>(t * kPerThread + i);
                if (!call("add_path", {{"extra", keep[n]}}).first) ++failures;
                if (!call("remove_path", {{"extra", drop[n]}}).first) ++failures;
                if (i == 0 && !call("dismiss_first_run", Json::object()).first) ++failures;
                if (!call("load_config", Json::object()).first) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);

    state::AppConfig end = state::read_config_file();
    EXPECT_EQ(std::set<std::string>(end.extra_paths.begin(), end.extra_paths.end()),
              std::set<std::string>(keep.begin(), keep.end()));
    // The set comparison above hides duplicates; the size shows that each path is stored once.
    EXPECT_EQ(end.extra_paths.size(), keep.size());
    EXPECT_TRUE(end.first_run_dismissed);
    EXPECT_EQ(end.telemetry_installation_id, start.telemetry_installation_id);
}

TEST(ConfigDispatch, ReadersNeverSeeAPartialFileWhileSavesRun) {
    test::TempEnv env;
    state::AppConfig base = state::read_config_file();
    constexpr int kSavers = 8, kSaves = 8;
    std::set<std::string> themes;
    // All 64 names are in the set before a thread starts, so the reader can search it without a
    // lock.
    for (int s = 0; s < kSavers; ++s)
        for (int i = 0; i < kSaves; ++i) themes.insert(fmt::format("theme-{}-{}-{}", s, i, std::string(200, 'x')));

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            auto [ok, value] = call("load_config", Json::object());
            // "dark" is accepted because the reader may run before the first save lands.
            if (!ok || (value["theme"] != "dark" && !themes.contains(value["theme"].get<std::string>()))) ++bad;
            if (ok && value["telemetry_installation_id"] != base.telemetry_installation_id) ++bad;
        }
    });
    std::vector<std::thread> savers;
    for (int s = 0; s < kSavers; ++s) {
        savers.emplace_back([&, s] {
            for (int i = 0; i < kSaves; ++i) {
                state::AppConfig cfg = base;
                cfg.theme = fmt::format("theme-{}-{}-{}", s, i, std::string(200, 'x'));
                Json args = {{"cfg", Json::parse(records::to_json(cfg))}};
                if (!call("save_config", args).first) ++bad;
            }
        });
    }
    for (auto& t : savers) t.join();
    // The flag is set only after the savers have ended, so the reader covers the whole run, and
    // without it the reader's loop would not end.
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // Which save comes last is up to the scheduler, so any of the 64 names will do.
    EXPECT_TRUE(themes.contains(state::read_config_file().theme));
}

// Repeated slashes, a trailing slash and inner "." parts do not count, but ".." is not resolved,
// letter case matters, and a leading "./" keeps "./repo" apart from "repo".
TEST(PathEquality, ComponentsDecideWhenBytesDiffer) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/home/u/repo", "/home/u/repo", true},
        {"/home/u/repo", "/home/u/repo/", true},
        {"/home/u/repo", "/home//u/repo", true},
        {"/home/u/repo", "/home/./u/repo/.", true},
        {"/home/u/repo", "//home/u/repo", true},
        {"/home/u/repo", "/home/u/../u/repo", false},
        {"/home/u/repo", "/home/U/repo", false},
        {"repo", "./repo", false},
        {"./repo", ".//repo/", true},
        {"a/b", "a/./b", true},
        {"repo", "/repo", false},
        {"", "", true},
        {".", "./", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace qm::settings::commands
