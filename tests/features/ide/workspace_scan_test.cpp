// The literal finder against the plain search of the standard library, and the scan that reads a
// repository's files on several threads while handing them over in walk order.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "features/ide/literal_finder.hpp"
#include "features/ide/workspace_scan.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Every start the finder gives, from each position on, equals std::string_view::find.
void expect_as_find(std::string_view hay, std::string_view needle) {
    const LiteralFinder finder(needle);
    for (std::size_t from = 0; from <= hay.size() + 1; ++from)
        ASSERT_EQ(finder.find(hay, from), needle.empty() ? std::string_view::npos : hay.find(needle, from))
            << "needle \"" << needle << "\" from " << from << " in \"" << hay << "\"";
}

TEST(LiteralFinder, FindsWhatThePlainSearchFinds) {
    // Matches near the ends of the sixteen-byte blocks and in the tail the blocks leave, needles
    // whose two rare bytes stand in many places with the rest different, bytes above 0x7F.
    for (auto [hay, needle] : std::vector<std::pair<std::string, std::string>>{
             {"", "a"},
             {"a", "a"},
             {"ab", "abc"},
             {std::string(15, 'x') + "zq", "zq"},
             {std::string(16, 'x') + "zq", "zq"},
             {std::string(31, 'x') + "zq" + std::string(40, 'x'), "zq"},
             {"zqzqzqzqzqzqzqzqzqzqzqzqzqzqzqzqzqzqzqzq!", "zqzq!"},
             {"jxq jyq jzq jxq jxz" + std::string(40, ' ') + "jxq", "jxq"},
             {std::string(100, 'a'), "aaa"},
             {std::string(64, 'a') + "b", std::string(20, 'a') + "b"},
             {"the quick \xC3\xA9t\xC3\xA9 value \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
             {"padding padding padding padding x", "x"},
             {"no such thing anywhere in here at all, none", "zqxjvkbwpf"},
         })
        expect_as_find(hay, needle);

    // Every needle length against every placement in texts of every length a few blocks long,
    // with decoys that hold the needle's rarest bytes but not the needle.
    std::mt19937 rng(7);
    const std::string alphabet = "etaoin zqxj";
    for (std::size_t length = 1; length <= 20; ++length) {
        std::string needle;
        for (std::size_t i = 0; i < length; ++i) needle += alphabet[rng() % alphabet.size()];
        for (std::size_t size = 0; size <= 70; size += 3) {
            std::string hay;
            for (std::size_t i = 0; i < size; ++i) hay += alphabet[rng() % alphabet.size()];
            expect_as_find(hay, needle);
            for (std::size_t at = 0; at + length <= size; at += 5) {
                std::string planted = hay;
                planted.replace(at, length, needle);
                expect_as_find(planted, needle);
                if (length > 2) {
                    planted[at + length / 2] ^= 0x01;
                    expect_as_find(planted, needle);
                }
            }
        }
    }
}

class WorkspaceScan : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(env_.root()) / "tree";
        // A few hundred files over nested folders, a link and a FIFO among them, and a folder
        // the scan never enters.
        for (int i = 0; i < 700; ++i)
            test::write_file(root_ / fmt::format("d{}/e{}/f{:03}.txt", i % 7, i % 3, i), fmt::format("file {}\n", i));
        test::write_file(root_ / "node_modules/skip.txt", "never\n");
        fs::create_symlink(root_ / "d0", root_ / "link");
        ASSERT_EQ(::mkfifo((root_ / "d1/pipe").c_str(), 0600), 0);
    }

    // The walk's own order of the entries a scan hands over.
    std::vector<std::string> walk_order() const {
        std::vector<std::string> out;
        walk_workspace(
            root_, -1,
            [&](const walk::Entry& e) {
                if (e.depth > 0 && e.kind != walk::Kind::Directory) out.push_back(e.path);
                return walk::Visit::Continue;
            },
            [](const walk::Failure&) { return walk::Visit::Continue; });
        return out;
    }

    test::TempEnv env_;
    fs::path root_;
};

TEST_F(WorkspaceScan, HandsEveryEntryOverInWalkOrderWithItsOwnOutcome) {
    const std::vector<std::string> expected = walk_order();
    ASSERT_EQ(expected.size(), 702u);  // the files, the link and the FIFO
    // Several scans, so that the threads meet in many different orders.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> seen;
        std::atomic<int> reads = 0;
        scan_workspace_files<std::string>(
            root_,
            [&](const std::string& path) {
                ++reads;
                return path;
            },
            [&](const std::string& path, ScanEntry entry, std::string* outcome) {
                if (entry == ScanEntry::Regular) {
                    EXPECT_NE(outcome, nullptr);
                    if (outcome) EXPECT_EQ(*outcome, path);
                } else {
                    EXPECT_EQ(outcome, nullptr);
                    EXPECT_TRUE(path.ends_with("/link") || path.ends_with("/pipe")) << path;
                }
                seen.push_back(path);
                return true;
            });
        ASSERT_EQ(seen, expected) << "round " << round;
        EXPECT_EQ(reads.load(), 700);  // only regular files are read, each once
    }
}

TEST_F(WorkspaceScan, AStopOrAThrowEndsTheScanEarly) {
    for (std::size_t stop_at : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{500}}) {
        std::size_t folded = 0;
        std::atomic<int> reads = 0;
        scan_workspace_files<int>(
            root_,
            [&](const std::string&) { return ++reads; },
            [&](const std::string&, ScanEntry, int*) { return folded++ != stop_at; });
        EXPECT_EQ(folded, stop_at + 1);
        // The reads run only a window ahead of the fold: a search stopped at its first results
        // does not read the whole tree.
        if (stop_at < 64) EXPECT_LT(reads.load(), 400) << "stopped at " << stop_at;
    }
    std::size_t folded = 0;
    EXPECT_THROW(scan_workspace_files<int>(
                     root_, [](const std::string&) { return 1; },
                     [&](const std::string&, ScanEntry, int*) -> bool {
                         if (++folded == 10) throw std::runtime_error("fold failed");
                         return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(folded, 10u);
}

}  // namespace
}  // namespace qm::ide
