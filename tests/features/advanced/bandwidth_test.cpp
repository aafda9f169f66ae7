/*
 * Checks how transfer sizes are read out of git's printed text and how they add up in a saved
 * history. A table test calls measure_transfer alone, while the fixture's tests hand made-up git
 * output to parse_transfer_stats and compare the in-memory snapshot with the JSON file in a
 * temporary data directory. The in-memory copy belongs to the process, so the fixture drops it
 * around each test, and a reset in the middle of a test stands for a restart that must load the
 * file again. The later tests cover the limit on kept samples, several processes saving at once,
 * and a save that fails.
 */
#include "features/advanced/bandwidth.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "features/advanced/bandwidth_history.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "temp_env.hpp"
#include "child_processes.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;

struct SizeCase {
    const char* name;
    std::string text;
    TransferSizes expected;
};

TEST(MeasureTransfer, FindsTheReceivedTotalAndTheFirstSentCount) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // A size counts only when a "|" or "," follows it, with or without a blank between. "300.00
    // KiB/s" is followed by "/s" and gives 0. The words before a size don't matter, so a "Writing
    // objects" line gives a received total too. Fractions go after the unit is applied: 1.999 KiB
    // is 2046.976 bytes and gives 2046. The two figures treat overflow differently: a size stays
    // at the largest value, a sent count becomes 0.
    const SizeCase cases[] = {
        {"nothing printed", "", {0, 0}},
        {"no size line", "From ../up\n * branch main -> FETCH_HEAD\n", {0, 0}},
        {"progress line: the total counts, the rate does not",
         "Receiving objects: 100% (120/120), 2.40 MiB | 1.20 MiB/s, done.\n",
         {static_cast<std::uint64_t>(2.40 * 1048576), 0}},
        {"rate alone", "Receiving objects:  50% (60/120), 300.00 KiB/s\n", {0, 0}},
        {"the largest match wins wherever it stands", "got 1023 B, then 1 KiB | done\n", {1024, 0}},
        {"units and no blank before the separator", "7B, 3 KiB| 2GiB ,", {2ull * 1073741824, 0}},
        {"fractions dropped", "0.5 B, 1.999 KiB |", {2046, 0}},
        {"too large saturates", "99999999999999999999 GiB |", {kMax, 0}},
        {"digits of another script count as 0", "\xd9\xa3 KiB |", {0, 0}},
        {"bytes that are not UTF-8 do not hide a size", "\xff\xfe 5 KiB, \xc3", {5120, 0}},
        {"sent count", "Total bytes sent: 42\n", {0, 42}},
        {"only the first sent count", "Total bytes sent:42\nTotal bytes sent: 7\n", {0, 42}},
        {"sent count that does not fit", "Total bytes sent: 99999999999999999999999\n", {0, 0}},
        {"both", "Total bytes sent: 10\nWriting objects: 100% (3/3), 12.00 KiB | 6.00 KiB/s, done.\n",
         {12288, 10}},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(measure_transfer(c.text), c.expected) << c.name;
}

class TransferStats : public ::testing::Test {
protected:
    // Memory must be dropped on both sides of a test, or a test would go on from samples that
    // another one loaded. env_ is built before SetUp and destroyed after TearDown, so both resets
    // run while the temporary environment stands.
    void SetUp() override { advanced::reset_bandwidth_history_for_tests(); }
    void TearDown() override { advanced::reset_bandwidth_history_for_tests(); }
    // Tests use this path to seed the history, to read back what was saved, and to block a save.
    fs::path history_file() const { return env_.program_data_dir() / "cache" / "bandwidth.json"; }

    // An empty code stands for a run that ended without an exit code.
    static git::GitOutput output(std::string out, std::string err, std::optional<std::int32_t> code) {
        git::GitOutput o;
        o.stdout = std::move(out);
        o.stderr = std::move(err);
        o.exit_code = code;
        return o;
    }

    test::TempEnv env_;
};

TEST_F(TransferStats, AddsASampleAndTheTotalsAndSavesTheWholeHistory) {
    // The sent count stands in stdout and the size in stderr, so both streams have to be read.
    // 1.50 KiB is 1536 bytes.
    parse_transfer_stats("/work/repos/app", "fetch",
                         output("Total bytes sent: 42\n", "Receiving objects: 100% (9/9), 1.50 KiB | 1.50 KiB/s, done.\n", 0),
                         120);
    // The trailing slash must not leave the repository name empty: "lib" is expected. A failed run
    // without figures still counts as an operation and adds 0 bytes.
    parse_transfer_stats("/work/repos/lib/", "fetch-shallow", output("", "fatal: unreachable\n", std::nullopt), 7);

    advanced::BandwidthHistory h = advanced::bandwidth_history_snapshot();
    ASSERT_EQ(h.samples.size(), 2u);
    EXPECT_EQ(h.total_bytes_received, 1536u);
    EXPECT_EQ(h.total_bytes_sent, 42u);
    EXPECT_EQ(h.total_ops, 2u);

    const advanced::BandwidthSample& first = h.samples[0];
    EXPECT_EQ(first.repo_path, "/work/repos/app");
    EXPECT_EQ(first.repo_name, "app");
    EXPECT_EQ(first.op, "fetch");
    EXPECT_EQ(first.bytes_received, 1536u);
    EXPECT_EQ(first.bytes_sent, 42u);
    EXPECT_EQ(first.duration_ms, 120);
    EXPECT_EQ(first.exit_code, 0);
    // The time stamp is in seconds, and the margin of 5 allows for a slow run.
    EXPECT_NEAR(static_cast<double>(first.ts), static_cast<double>(std::time(nullptr)), 5);

    const advanced::BandwidthSample& second = h.samples[1];
    EXPECT_EQ(second.repo_name, "lib");
    EXPECT_EQ(second.op, "fetch-shallow");
    EXPECT_EQ(second.bytes_received, 0u);
    EXPECT_EQ(second.exit_code, std::nullopt);

    // The file holds the same history, pretty, with the sample's keys in their order.
    std::string text = test::read_file(history_file());
    EXPECT_EQ(records::from_json<advanced::BandwidthHistory>(text), h);
    EXPECT_NE(text.find("\n  \"samples\": ["), std::string::npos);
    // The opening quote in the search text keeps "total_bytes_sent" from matching, so both
    // searches find keys of a sample.
    EXPECT_LT(text.find("\"bytes_sent\""), text.find("\"duration_ms\""));
    EXPECT_NE(text.find("\"exit_code\": null"), std::string::npos);

    // A fresh process reads it back and goes on from its totals.
    advanced::reset_bandwidth_history_for_tests();
    parse_transfer_stats("/work/repos/app", "fetch", output("", "", 0), 1);
    EXPECT_EQ(advanced::bandwidth_history_snapshot().total_ops, 3u);
    EXPECT_EQ(advanced::bandwidth_history_snapshot().samples.size(), 3u);
}

TEST_F(TransferStats, KeepsTheNewest500SamplesButCountsEveryRun) {
    advanced::BandwidthHistory full;
    // The time stamps run from 0 to 499, so the front sample's stamp tells how many old ones were
    // dropped.
    for (int i = 0; i < 500; ++i)
        full.samples.push_back({.ts = i, .repo_path = "/r", .repo_name = "r", .op = "fetch", .exit_code = 0});
    full.total_ops = 500;
    // One below the largest value: adding the 3 bytes measured below would wrap round to 1.
    full.total_bytes_received = std::numeric_limits<std::uint64_t>::max() - 1;
    fs::create_directories(history_file().parent_path());
    // The file must be written before the first call that uses the history, because that call
    // loads it into the memory SetUp emptied.
    test::write_file(history_file(), records::to_json(full));

    parse_transfer_stats("/r", "fetch", output("", "3 B |", 0), 1);
    advanced::BandwidthHistory h = advanced::bandwidth_history_snapshot();
    ASSERT_EQ(h.samples.size(), 500u);
    EXPECT_EQ(h.samples.front().ts, 1);  // the oldest went
    EXPECT_EQ(h.samples.back().bytes_received, 3u);
    // The operation count is kept apart from the list, so it goes from 500 to 501 while the list
    // stays at 500.
    EXPECT_EQ(h.total_ops, 501u);
    // A total that cannot grow further stays at the largest value instead of wrapping round.
    EXPECT_EQ(h.total_bytes_received, std::numeric_limits<std::uint64_t>::max());
}

// Processes that each hold the history in memory (a second window, quillmoor-invoke) and measure
// runs at the same time: every run is counted in the file at the end, none undone by another
// process saving the copy it loaded earlier, and this process reads them all.
TEST_F(TransferStats, RunsMeasuredBySeveralProcessesAreAllKept) {
    EXPECT_EQ(advanced::bandwidth_history_snapshot().total_ops, 0u);  // loaded first, as in a running window
    // 6 processes with 15 runs each make 90 operations. That is below the limit of 500 samples, so
    // the sample count can be compared with the same number as the totals.
    constexpr int kProcesses = 6;
    constexpr int kRuns = 15;
    // Each run reports 1 byte sent, so the sent total equals the number of runs and a lost update
    // shows in both figures.
    int ok = test::run_in_children(kProcesses, [](int p) {
        for (int i = 0; i < kRuns; ++i)
            parse_transfer_stats("/r/" + std::to_string(p), "fetch", output("Total bytes sent: 1\n", "", 0), i);
    });
    ASSERT_EQ(ok, kProcesses);
    constexpr std::uint64_t all = kProcesses * kRuns;
    advanced::BandwidthHistory saved = records::from_json<advanced::BandwidthHistory>(test::read_file(history_file()));
    EXPECT_EQ(saved.total_ops, all);
    EXPECT_EQ(saved.total_bytes_sent, all);
    EXPECT_EQ(saved.samples.size(), all);
    // This process loaded an empty history before the children ran, so the snapshot matches only
    // if it notices that the file has changed since.
    EXPECT_EQ(advanced::bandwidth_history_snapshot(), saved) << "the other processes' saves are read";

    // A run measured here goes on top of theirs.
    parse_transfer_stats("/r/here", "fetch", output("", "", 0), 1);
    EXPECT_EQ(records::from_json<advanced::BandwidthHistory>(test::read_file(history_file())).total_ops, all + 1);
}

TEST_F(TransferStats, AFailedSaveIsReportedAndTheSampleStaysInMemory) {
    fs::create_directories(history_file());  // a folder where the file belongs: nothing can replace it
    try {
        parse_transfer_stats("/r", "fetch", output("", "", 0), 1);
        // FAIL() returns from the test and does not throw an AppError, so the handler below sees
        // only what the save threw.
        FAIL() << "the save cannot have succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io) << e.text();
    }
    // The error reaches the caller, but the sample is not taken back out of memory.
    EXPECT_EQ(advanced::bandwidth_history_snapshot().samples.size(), 1u);
}

}  // namespace
}  // namespace qm::advanced
