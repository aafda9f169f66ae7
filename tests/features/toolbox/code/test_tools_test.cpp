// Tests named beside changed files, snapshot files by framework, and a file's coverage from an
// LCOV tracefile, each as a table of the cases that tell the rules apart.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/toolbox/code/test_tools.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

TEST(TestImpact, CandidatesThatExistInOrderEachOnce) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    for (const char* f : {"src/app/util.test.ts", "src/app/__tests__/util.test.ts", "src/a.test.ts", "tests/test_lib.py",
                          "test_lib.py", "src/main.rs", "x/y.spec.ts/keep"})
        test::write_file(r / f, "");
    const struct {
        V changed;
        V suggested;
    } cases[] = {
        {{"src/app/util.ts"}, {"src/app/util.test.ts", "src/app/__tests__/util.test.ts"}},
        {{"src/a.ts", "src/a.tsx"}, {"src/a.test.ts"}},
        {{"lib.py"}, {"tests/test_lib.py", "test_lib.py"}},
        {{"src/main.rs"}, {"src/main.rs"}},
        {{"x/y.go"}, {"x/y.spec.ts"}},  // a folder counts as existing
        {{"src/app/"}, {}},
        {{"src/.."}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.changed));
        const TestImpactResult result = test_impact(r.string(), c.changed);
        EXPECT_EQ(result.changed_files, c.changed);
        EXPECT_EQ(result.suggested_tests, c.suggested);
        EXPECT_EQ(result.method, "naming-heuristic");
    }
    // An absolute changed path is tested and reported as it stands.
    const std::string abs = (r / "src/main.rs").string();
    EXPECT_EQ(test_impact("/nonexistent", {abs}).suggested_tests, V{abs});
}

TEST(TestSnapshots, FrameworksByPathSizesAndTimes) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    test::write_file(r / "src/__snapshots__/App.test.js.snap", "exports[`a`] = 1;\n");
    test::write_file(r / "tests/snapshots/parse__case.snap", "");
    test::write_file(r / "docs/__snapshots__/README.md", "x");
    test::write_file(r / "a.SNAP", "x");
    test::write_file(r / ".git/__snapshots__/x.snap", "x");
    test::write_file(r / "old.snap", "x");
    const struct timeval before_1970[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimes((r / "old.snap").c_str(), before_1970), 0);
    std::map<std::string, TestSnapshotFile> found;
    for (auto& f : test_snapshot_files(r.string())) found[f.path] = f;
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found["src/__snapshots__/App.test.js.snap"].framework, "jest");
    EXPECT_EQ(found["src/__snapshots__/App.test.js.snap"].size, 18u);
    EXPECT_EQ(found["docs/__snapshots__/README.md"].framework, "jest");
    const TestSnapshotFile& empty = found["tests/snapshots/parse__case.snap"];
    EXPECT_EQ(empty.framework, "vitest-or-insta");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_GT(empty.modified_ts, 1'600'000'000'000);
    EXPECT_EQ(found["old.snap"].modified_ts, 0);
    EXPECT_TRUE(test_snapshot_files((env.root() / "gone").string()).empty());
}

TEST(Coverage, LineRecordsOfTheFirstTracefileForTheFile) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    EXPECT_EQ(coverage_overlay(r.string(), "src/a.rs"), (CoverageOverlay{"src/a.rs", 0, 0, {}}));
    test::write_file(r / "lcov.info", "SF:/home/u/proj/src/a.rs\nDA:1,99\nend_of_record\n");
    test::write_file(r / "coverage/lcov.info",
                     "TN:\nSF:/home/u/proj/src/a.rs\nDA:1,5\nDA:2,0\nDA:3,0\nFN:1,main\nend_of_record\n"
                     "DA:9,0\n"                                      // outside any section: ignored
                     "SF: C:\\proj\\src\\a.rs \r\nDA: 4 , 4 ,abc123\r\nDA:7\r\nDA:x,1\r\nDA:8,+0\r\nend_of_record\n"
                     "SF:/other/b.rs\nDA:1,0\nend_of_record\n");
    const struct {
        const char* file;
        std::uint32_t total, covered;
        std::vector<std::uint32_t> uncovered;
    } cases[] = {
        {"src\\a.rs", 7, 3, {2, 3, 7, 8}},  // both sections, the checksum ignored, a line without a count
        {"b.rs", 1, 0, {1}},
        {"", 8, 3, {2, 3, 7, 8, 1}},  // the empty text ends every path
        {"c.rs", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CoverageOverlay o = coverage_overlay(r.string(), c.file);
        EXPECT_EQ(o.file, c.file);
        EXPECT_EQ(o.total_lines, c.total);
        EXPECT_EQ(o.covered_lines, c.covered);
        EXPECT_EQ(o.uncovered_lines, c.uncovered);
    }
    test::write_file(r / "coverage/lcov.info", "SF:a\xff\n");
    EXPECT_TRUE(test::error_of([&] { coverage_overlay(r.string(), "a"); }).starts_with("io error: "));
    fs::remove(r / "coverage/lcov.info");
    fs::create_directories(r / "coverage/lcov.info");
    EXPECT_TRUE(test::error_of([&] { coverage_overlay(r.string(), "a"); }).starts_with("io error: "));
}

// A tracefile that is a link leading out of the repository, or that lies in a folder that is one,
// is passed over as if missing (the next one counts); one linked inside is read; a FIFO in its
// place is refused at once; and while the coverage folder trades places with a link to a private
// folder, the private tracefile is never read.
TEST(Coverage, TracefilesAreReadOnlyWhereTheyLieInTheRepository) {
    test::TempEnv env;
    const fs::path r = env.root() / "r";
    const fs::path outside = env.root() / "outside";
    test::write_file(outside / "lcov.info", "SF:a\nDA:1,0\nDA:2,0\nDA:3,0\nend_of_record\n");
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::uint32_t total;
    } cases[] = {
        {"tracefile leading out", "coverage/lcov.info", (outside / "lcov.info").string(), 1},
        {"folder leading out", "coverage", "../outside", 1},
        {"tracefile linked inside", "coverage/lcov.info", "../build/lcov.info", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(r);
        test::write_file(r / "lcov.info", "SF:a\nDA:1,1\nend_of_record\n");
        test::write_file(r / "build/lcov.info", "SF:a\nDA:1,1\nDA:2,1\nend_of_record\n");
        fs::create_directories((r / c.at).parent_path());
        fs::create_symlink(c.target, r / c.at);
        EXPECT_EQ(coverage_overlay(r.string(), "a").total_lines, c.total);
    }
    fs::remove_all(r);
    fs::create_directories(r / "coverage");
    const std::vector<fs::path> fifos = {test::make_fifo(r / "coverage/lcov.info")};
    EXPECT_EQ(test::without_hanging(fifos, [&] { return test::error_of([&] { coverage_overlay(r.string(), "a"); }); }),
              "io error: not a regular file");

    fs::remove_all(r);
    test::write_file(r / "coverage/lcov.info", "SF:a\nDA:1,1\nend_of_record\n");
    const test::ReaderRace race = test::race_reader(r / "coverage", outside, [&] {
        return coverage_overlay(r.string(), "a").total_lines == 3 ? std::string(test::kPrivateText) : std::string();
    });
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

}  // namespace
}  // namespace qm::toolbox
