#include "core/records/store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

#include "core/error/app_error.hpp"
#include "fixtures.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"
#include "files.hpp"

namespace qm::records {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::names_in;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(AtomicReplace, WritesTheWholeFileWithItsModeAndLeavesNothingBehind) {
    TempDir dir;
    fs::path file = dir.path() / "store.json";
    mode_t old_mask = ::umask(077);
    atomic_replace(file, "first");
    EXPECT_EQ(read_file(file), "first");
    EXPECT_EQ(mode_of(file), 0600u);

    atomic_replace(file, "second, longer", 0644);  // the mode asked, whatever the mask
    EXPECT_EQ(read_file(file), "second, longer");
    EXPECT_EQ(mode_of(file), 0644u);
    atomic_replace(file, "");
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(mode_of(file), 0600u);
    ::umask(old_mask);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"store.json"}));
}

TEST(AtomicReplace, AFailedWriteKeepsTheOldContent) {
    TempDir dir;
    fs::path file = dir.path() / "store.json";
    atomic_replace(file, "old content");

    // A file-size limit makes the write itself fail half way.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        atomic_replace(file, std::string(4096, 'x'));
        ADD_FAILURE() << "the write succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.text(), "io error: File too large (os error 27)");
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(read_file(file), "old content");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"store.json"}));

    // A folder that does not exist.
    EXPECT_THROW(atomic_replace(dir.path() / "missing" / "store.json", "x"), AppError);
}

struct Line {
    int thread = 0;
    int n = 0;
    std::string payload;
};
constexpr auto record_fields(const Line*) {
    using namespace qm::records;
    return record<Line>("Line", req("thread", &Line::thread), req("n", &Line::n), req("payload", &Line::payload));
}

TEST(JsonLines, ConcurrentAppendsNeverInterleave) {
    TempDir dir;
    fs::path file = dir.path() / "audit.jsonl";
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Lines longer than a pipe buffer: only a single append write keeps them whole.
            std::string payload(5000 + t, static_cast<char>('a' + t));
            for (int n = 0; n < kLines; ++n) append_json_line(file, Line{t, n, payload});
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mode_of(file), 0600u);

    std::string text = read_file(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines);
    auto lines = read_json_lines<Line>(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& l : lines) {
        ASSERT_EQ(l.payload, std::string(5000 + l.thread, static_cast<char>('a' + l.thread)));
        EXPECT_EQ(l.n, next[l.thread]++);  // each thread's lines in its own order
    }
}

TEST(JsonLines, DamagedAndBlankLinesAreSkipped) {
    std::string text =
        "{\"thread\":1,\"n\":1,\"payload\":\"a\"}\r\n"
        "\n"
        "   \t\r\n"
        "{\"thread\":2,\"n\":2,\"payl\n"  // cut short
        "not json\n"
        "{\"thread\":\"3\",\"n\":3,\"payload\":\"c\"}\n"  // wrong type
        "{\"thread\":4,\"n\":4,\"payload\":\"d\"}";       // no final line break
    auto lines = read_json_lines_text<Line>(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].thread, 1);
    EXPECT_EQ(lines[1].thread, 4);

    TempDir dir;
    EXPECT_TRUE(read_json_lines<Line>(dir.path() / "none.jsonl").empty());
}

fixture::Item load(const fs::path& file) {
    return load_store(
        file, [](std::string_view text) { return from_json<fixture::Item>(text); },
        [] { return fixture::Item{"defaults"}; });
}

TEST(LoadStore, MissingGivesDefaultsAndDamagedIsMovedAsideOnce) {
    TempDir dir;
    fs::path file = dir.path() / "items.json";
    fs::path aside = dir.path() / "items.json.invalid";
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_FALSE(fs::exists(file));  // loading creates nothing

    write_file(file, R"({"id":"kept","count":2})");
    EXPECT_EQ(load(file).id, "kept");

    write_file(aside, "an older damaged copy");
    write_file(file, R"({"id":"x","count":"two"})");
    test::LogCapture logs;
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(aside), R"({"id":"x","count":"two"})");
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("invalid type: string \"two\", expected u32 at line 1 column 23"), std::string::npos)
        << warnings[0];

    // The next load finds no file: defaults, without a second move or warning.
    EXPECT_EQ(load(file).id, "defaults");
    EXPECT_EQ(read_file(aside), R"({"id":"x","count":"two"})");
    EXPECT_EQ(logs.messages(spdlog::level::warn).size(), 1u);
}

TEST(LoadStore, AnUnreadableFileIsAnErrorNotAMissingOne) {
    TempDir dir;
    fs::path file = dir.path() / "items.json";
    fs::create_directory(file);  // something that exists but cannot be read as a file
    try {
        (void)load(file);
        ADD_FAILURE() << "defaults returned";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.text(), "io error: Is a directory (os error 21)");
    }
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_FALSE(fs::exists(dir.path() / "items.json.invalid"));
}

}  // namespace
}  // namespace qm::records
