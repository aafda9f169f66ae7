// Files read on a request's behalf stay inside the repository: relative paths only, no "..", no
// link out, regular files only, and never more than the limit plus one byte. Nothing here may
// hang: a FIFO and a link to /dev/zero are refused at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "features/ai/assist/repo_source_files.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;

TEST(RepoFileRead, ConfinedToTheRepository) {
    test::TempDir dir;
    const fs::path repo = dir.path() / "repo";
    fs::create_directories(repo / "src");
    fs::create_directories(dir.path() / "elsewhere");
    test::write_file(repo / "src/a.rs", "0123456789");
    test::write_file(dir.path() / "outside.rs", "secret");
    test::write_file(dir.path() / "elsewhere/x.rs", "secret");
    fs::create_symlink(dir.path() / "outside.rs", repo / "leak.rs");
    fs::create_directory_symlink(dir.path() / "elsewhere", repo / "elsewhere");
    fs::create_symlink("/dev/zero", repo / "zero.rs");
    fs::create_symlink("src/a.rs", repo / "inside.rs");
    ASSERT_EQ(::mkfifo((repo / "pipe.rs").c_str(), 0600), 0);

    struct Case {
        std::string rel;
        std::string outcome;  // the bytes read, or "!" and the refusal
    };
    const Case cases[] = {
        {"src/a.rs", "0123456789"},
        {"./src/a.rs", "0123456789"},
        {"inside.rs", "0123456789"},  // a link that stays inside
        {"", "!path must be relative to the repository"},
        {(repo / "src/a.rs").string(), "!path must be relative to the repository"},
        {"/etc/passwd", "!path must be relative to the repository"},
        {"../outside.rs", "!path leaves the repository"},
        {"src/../../outside.rs", "!path leaves the repository"},
        {"src/../src/a.rs", "!path leaves the repository"},  // ".." refused outright
        {"leak.rs", "!path leaves the repository"},
        {"elsewhere/x.rs", "!path leaves the repository"},
        {"zero.rs", "!path leaves the repository"},
        {"pipe.rs", "!not a regular file"},
        {"src", "!not a regular file"},
        {".", "!path leaves the repository"},  // the root itself is no file
        {"missing.rs", "!No such file or directory"},
    };
    for (const auto& c : cases) {
        auto read = read_repo_file(repo, c.rel, 100);
        EXPECT_EQ(read ? read->bytes : "!" + read.error(), c.outcome) << c.rel;
    }
}

TEST(RepoFileRead, ReadsAtMostTheLimitPlusOneByte) {
    test::TempDir dir;
    test::write_file(dir.path() / "f.rs", "0123456789");
    struct Case {
        std::uint64_t limit;
        std::string bytes;
        bool truncated;
    };
    const Case cases[] = {{10, "0123456789", false}, {11, "0123456789", false}, {9, "0123456789", true},
                          {4, "01234", true},         {0, "0", true}};
    for (const auto& c : cases) {
        auto read = read_repo_file(dir.path(), "f.rs", c.limit);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->bytes, c.bytes) << c.limit;
        EXPECT_EQ(read->truncated, c.truncated) << c.limit;
    }
    test::write_file(dir.path() / "empty.rs", "");
    auto empty = read_repo_file(dir.path(), "empty.rs", 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bytes, "");
    EXPECT_FALSE(empty->truncated);
}

// What goes to a model is read through the folder the gate's walk held: with a folder trading
// places with a link to a private folder, neither a named file nor the files a walk listed are
// ever read from it.
TEST(RepoFileRead, RacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    test::TempDir dir;
    const fs::path repo = fs::canonical(dir.path()) / "repo";
    test::write_file(repo / "d/key.rs", "public\n");
    const fs::path outside = fs::canonical(dir.path()) / "private";
    test::write_file(outside / "key.rs", std::string(test::kPrivateText) + "\n");
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"a file named by a request",
         [&] {
             auto read = read_repo_file(repo, "d/key.rs", 1000);
             if (!read) throw std::runtime_error(read.error());
             return read->bytes;
         }},
        {"the files a walk listed",
         [&] {
             std::string texts;
             for (const SourceFile& f : walk_source_files(repo, 1000))
                 if (auto text = read_source_text(f, 1000)) texts += *text;
             return texts;
         }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(repo / "d", outside, r.read, 300);
        EXPECT_EQ(race.leaks, 0) << r.name;
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

TEST(SourceWalk, NamesAndFolders) {
    for (const char* name : {"a.rs", "B.TSX", "x.Json", "make.sh", "doc.md", "a.b.cpp", "Mod.psm1"})
        EXPECT_TRUE(is_source_file_name(name)) << name;
    for (const char* name : {".rs", "rs", "a.txt", "a.rs.bak", "a.", "Makefile", "a.mdx"})
        EXPECT_FALSE(is_source_file_name(name)) << name;
    for (const char* name : {"node_modules", ".git", ".venv", ".idea", "target", "__pycache__", "vendor"})
        EXPECT_TRUE(skipped_source_folder(name)) << name;
    for (const char* name : {".github", "src", "Build", "Target", "github"})
        EXPECT_FALSE(skipped_source_folder(name)) << name;
}

TEST(SourceWalk, LinesOfAText) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\n", {"a\r"}},  // one carriage return removed
        {"\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace qm::ai
