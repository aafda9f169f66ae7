// The cost and latency ledgers: exact figures read back from their files, the UTC day boundary,
// concurrent writers that lose nothing, damaged files left alone, and file modes.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "features/ai/cost_ledger.hpp"
#include "features/ai/foundation.hpp"
#include "features/ai/latency_ledger.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// A clock the test moves by hand.
struct ManualClock {
    // The time sits behind a shared pointer so that the clock and every function made by fn() see
    // one value: set() also moves the time of ledgers built earlier. It is atomic because ledgers
    // read it from several threads at once.
    std::shared_ptr<std::atomic<system_clock::time_point>> now =
        std::make_shared<std::atomic<system_clock::time_point>>();
    void set(system_clock::time_point t) { now->store(t); }
    WallClock fn() const {
        // Captures a copy of the pointer, not `this`, so a ledger can go on calling the function
        // after the ManualClock itself is gone.
        return [now = now] { return now->load(); };
    }
};

// 2026-03-09T23:59:59Z and one second later.
const system_clock::time_point kLastSecond = system_clock::from_time_t(1773100799);
const system_clock::time_point kNextDay = kLastSecond + seconds(1);

TEST(CostLedger, RecordsReadBackExactlyAcrossTheUtcDayBoundary) {
    test::TempDir dir;
    ManualClock clock;
    clock.set(kLastSecond);
    // The "ai" folder does not exist yet, so the first record has to make it.
    CostLedger ledger(dir.path() / "ai" / "cost.toml", clock.fn());
    EXPECT_EQ(utc_day_key(kLastSecond), "2026-03-09");
    EXPECT_EQ(utc_day_key(kNextDay), "2026-03-10");
    EXPECT_EQ(ledger.read(), CostFile{});  // no file yet

    // The costs are binary fractions, which a double adds without rounding (0.25 + 0.5 + 0.0 is
    // exactly 0.75), so the rows below can be compared for equality.
    ledger.record("openai", std::string("/r/a"), std::string("commit_message"), 0.25, 1000);
    ledger.record("anthropic", std::nullopt, std::nullopt, 0.5, 300);
    ledger.record("codex_local", std::string("/r/a"), std::string(""), 0.0, 40);  // unpriced still counts
    // The same ledger object goes on across midnight: the day comes from the clock at each record,
    // not from the time the ledger was built.
    clock.set(kNextDay);
    ledger.record("openai", std::string("/r/b"), std::string("review"), 1.0, 7);

    // A row is the number of calls, the sum of record()'s last argument and the cost. "/r/a" has
    // two calls, 1000 + 40 = 1040. A call without a repository or feature adds no row there, and
    // an empty feature counts as none, so by_feature holds only "commit_message" while the total
    // covers all three calls: 1000 + 300 + 40 = 1340.
    DailyCost first;
    first.by_provider = {{"anthropic", {1, 300, 0.5}}, {"codex_local", {1, 40, 0.0}}, {"openai", {1, 1000, 0.25}}};
    first.by_repo = {{"/r/a", {2, 1040, 0.25}}};
    first.by_feature = {{"commit_message", {1, 1000, 0.25}}};
    first.total = {3, 1340, 0.75};
    DailyCost second;
    second.by_provider = {{"openai", {1, 7, 1.0}}};
    second.by_repo = {{"/r/b", {1, 7, 1.0}}};
    second.by_feature = {{"review", {1, 7, 1.0}}};
    second.total = {1, 7, 1.0};

    CostFile expected;
    expected.by_day = {{"2026-03-09", first}, {"2026-03-10", second}};
    EXPECT_EQ(ledger.read(), expected);
    // today() follows the clock, which now stands on the second day.
    EXPECT_EQ(ledger.today(), second);
    // A day without records gives no value, not a row of zeros.
    EXPECT_EQ(ledger.day("2026-03-08"), std::nullopt);
    // A ledger opened afresh (another process, a restart) reads the same.
    EXPECT_EQ(CostLedger(ledger.file()).read(), expected);
}

TEST(CostLedger, ConcurrentWritersLoseNothing) {
    test::TempDir dir;
    const fs::path file = dir.path() / "cost.toml";
    ManualClock clock;
    clock.set(kLastSecond);
    // Two ledgers on one file stand for two processes; two threads on each.
    CostLedger a(file, clock.fn());
    CostLedger b(file, clock.fn());
    constexpr int kPerThread = 40;
    std::vector<std::thread> threads;
    for (CostLedger* ledger : {&a, &a, &b, &b}) {
        // The pointer is captured by value because the loop variable changes with each turn. The
        // ledgers themselves outlive the threads, which are joined below.
        threads.emplace_back([ledger] {
            for (int i = 0; i < kPerThread; ++i) ledger->record("openai", std::string("/r"), std::nullopt, 0.5, 3);
        });
    }
    for (auto& t : threads) t.join();
    // Read through `a` alone, yet the calls recorded through `b` must be in it, so each record has
    // to add to what the file holds at that moment.
    auto day = a.today();
    ASSERT_TRUE(day);
    // Four threads of 40 make 160 calls, 3 each is 480, and 160 times 0.5 is 80.0. A writer that
    // overwrote another's update would leave the total smaller.
    EXPECT_EQ(day->total, (CostRow{4 * kPerThread, 12 * kPerThread, 0.5 * 4 * kPerThread}));
    EXPECT_EQ(day->by_provider.at("openai"), day->total);
    EXPECT_EQ(day->by_repo.at("/r"), day->total);
}

TEST(CostLedger, DamagedFileIsLeftInPlaceAndNotReset) {
    test::TempDir dir;
    const fs::path file = dir.path() / "cost.toml";
    // This is valid TOML with a string where a number belongs, so it is the conversion to rows
    // that fails.
    const std::string damaged = "[by_day.2026-03-09.total]\ncalls = \"many\"\n";
    test::write_file(file, damaged);
    CostLedger ledger(file);
    test::LogCapture log;
    // record() does not throw on a damaged file: it logs one warning and gives up the entry.
    // Starting a new file instead would wipe out the days already kept.
    ledger.record("openai", std::nullopt, std::nullopt, 1.0, 5);
    EXPECT_EQ(test::read_file(file), damaged);
    auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("ai cost persist failed: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("cost.toml"), std::string::npos) << warnings[0];
    // read() does throw, so a caller can tell a damaged ledger from a missing one, which reads as
    // empty.
    try {
        (void)ledger.read();
        ADD_FAILURE() << "a damaged ledger read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
    }
}

TEST(LatencyLedger, Percentiles) {
    std::deque<std::uint64_t> one_to_200;
    for (std::uint64_t i = 1; i <= 200; ++i) one_to_200.push_back(i);
    // A row is p50, p95, p99, the sample count and the mean. A percentile is the sorted sample at
    // p times (n - 1), rounded to the nearest index. For 1 to 200, p50 is at 99.5, rounded to 100,
    // which holds 101; p95 is at 189.05, so 190; p99 is at 197.01, so 198. The mean 100.5 is cut
    // to 100. An empty window gives zeros.
    struct Case {
        std::deque<std::uint64_t> window;
        LatencyRow row;
    } cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{1234}, {1234, 1234, 1234, 1, 1234}},
        {{300, 100}, {300, 300, 300, 2, 200}},  // index 0.5 rounds up to 1
        {{400, 100, 300, 200}, {300, 400, 400, 4, 250}},
        {{1, 2, 2}, {2, 2, 2, 3, 1}},  // mean rounds down
        {one_to_200, {101, 190, 198, 200, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(latency_percentiles(c.window), c.row) << c.window.size();
}

TEST(LatencyLedger, RecordsRowsPerProviderAndModelWithABoundedWindow) {
    test::TempDir dir;
    const fs::path file = dir.path() / "ai" / "latency.toml";
    {
        LatencyLedger ledger(file);
        ledger.record("openai", "gpt-5.6", 1234);
        LatencyFile first;
        first.by_provider = {{"openai", {1234, 1234, 1234, 1, 1234}}};
        first.by_model = {{"openai/gpt-5.6", {1234, 1234, 1234, 1, 1234}}};
        EXPECT_EQ(ledger.read(), first);

        // Two models of one provider: the provider's window holds both.
        ledger.record("openai", "mini", 100);
        auto rows = ledger.read();
        // Sorted, the window is 100, 1234: index 0.5 rounds up to 1 for p50, and the mean is 1334
        // / 2 = 667.
        EXPECT_EQ(rows.by_provider.at("openai"), (LatencyRow{1234, 1234, 1234, 2, 667}));
        EXPECT_EQ(rows.by_model.at("openai/mini"), (LatencyRow{100, 100, 100, 1, 100}));
        EXPECT_EQ(rows.by_model.at("openai/gpt-5.6"), first.by_model.at("openai/gpt-5.6"));

        // 1..201 into one key: the oldest sample goes, 200 stay.
        for (std::uint64_t i = 1; i <= 201; ++i) ledger.record("grok_local", "m", i);
        // The window now holds 2 to 201, so every percentile is one higher than for 1 to 200, and
        // the mean 101.5 is cut to 101.
        EXPECT_EQ(ledger.read().by_model.at("grok_local/m"), (LatencyRow{102, 191, 199, 200, 101}));
    }
    // After a restart the windows are empty: a key's first sample makes a row of one, while keys
    // without new samples keep their stored rows.
    LatencyLedger restarted(file);
    restarted.record("grok_local", "m", 900);
    auto rows = restarted.read();
    EXPECT_EQ(rows.by_model.at("grok_local/m"), (LatencyRow{900, 900, 900, 1, 900}));
    EXPECT_EQ(rows.by_model.at("openai/mini"), (LatencyRow{100, 100, 100, 1, 100}));
}

TEST(LatencyLedger, ConcurrentWritersLoseNoKey) {
    test::TempDir dir;
    const fs::path file = dir.path() / "latency.toml";
    LatencyLedger a(file);
    LatencyLedger b(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each provider stays with one ledger, because the sample windows live in the ledger
            // object and are not shared through the file. Only then can a provider's row reach all
            // 20 samples.
            LatencyLedger& ledger = t % 2 ? b : a;
            for (int i = 0; i < 20; ++i) ledger.record("p" + std::to_string(t), "m" + std::to_string(i), 10);
        });
    }
    for (auto& th : threads) th.join();
    auto rows = a.read();
    EXPECT_EQ(rows.by_provider.size(), 4u);
    // Four providers with 20 models each make 80 keys. A ledger that wrote only the rows it knows
    // would drop those of the other one.
    EXPECT_EQ(rows.by_model.size(), 80u);
    for (const auto& [key, row] : rows.by_provider) EXPECT_EQ(row.samples, 20u) << key;
}

TEST(LatencyLedger, DamagedFileIsLeftInPlace) {
    test::TempDir dir;
    const fs::path file = dir.path() / "latency.toml";
    // A row without mean_ms does not read.
    const std::string damaged =
        "[by_provider.openai]\np50_ms = 1\np95_ms = 1\np99_ms = 1\nsamples = 1\n[by_model]\n";
    test::write_file(file, damaged);
    LatencyLedger ledger(file);
    test::LogCapture log;
    ledger.record("openai", "gpt", 5);
    EXPECT_EQ(test::read_file(file), damaged);
    auto warnings = log.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("ai latency persist failed: ", 0), 0u) << warnings[0];
    // The warning has to name the missing field, so that the damage can be found in the file.
    EXPECT_NE(warnings[0].find("mean_ms"), std::string::npos) << warnings[0];
}

TEST(Ledgers, ProcessWideLedgersWritePrivateFilesInThePrivateAiFolder) {
    test::TempEnv env;
    // Under 022 a folder made with default modes would be 0755 and a file 0644, so the 0700 and
    // 0600 below can only come from the ledgers' own code.
    const mode_t old_mask = ::umask(022);  // modes must not depend on a strict mask
    cost_record("openai", std::nullopt, std::string("review"), 0.125, 8);
    latency_record("openai", "gpt", 42);
    const fs::path ai = env.program_data_dir() / "ai";
    EXPECT_EQ(ai_data_dir(), ai);
    EXPECT_EQ(test::expect_mode_of(ai), 0700);
    EXPECT_EQ(test::expect_mode_of(ai / "cost.toml"), 0600);
    EXPECT_EQ(test::expect_mode_of(ai / "latency.toml"), 0600);
    auto today = cost_ledger().today();
    ASSERT_TRUE(today);
    EXPECT_EQ(today->by_feature.at("review"), (CostRow{1, 8, 0.125}));
    EXPECT_EQ(latency_ledger().read().by_model.at("openai/gpt").p50_ms, 42u);

    // A ledger whose folder is missing makes it private too.
    test::TempDir dir;
    // Two levels are missing here, and both have to come out private, not just the innermost one.
    CostLedger(dir.path() / "a" / "b" / "cost.toml").record("x", std::nullopt, std::nullopt, 0, 1);
    EXPECT_EQ(test::expect_mode_of(dir.path() / "a"), 0700);
    EXPECT_EQ(test::expect_mode_of(dir.path() / "a" / "b"), 0700);
    EXPECT_EQ(test::expect_mode_of(dir.path() / "a" / "b" / "cost.toml"), 0600);
    ::umask(old_mask);
}

}  // namespace
}  // namespace qm::ai
