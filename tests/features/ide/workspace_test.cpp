// The workspace against real repositories: the search equals `git grep` and keeps to its rules,
// replace keeps what each file was and changes all files or none, the workspace summary, the
// file operations with the quarantine Git is told to ignore, and the local history.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/platform/utf8.hpp"
#include "error_text.hpp"
#include "features/ide/file_ops.hpp"
#include "features/ide/language.hpp"
#include "features/ide/local_history.hpp"
#include "features/ide/replace.hpp"
#include "features/ide/search.hpp"
#include "features/ide/workspace_scan.hpp"
#include "features/ide/workspace_state.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Gives each test its own temporary environment with a Git repository at root_. Tests create files
// through write() with paths relative to that root and pass root_ to the functions under test.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Canonical, because returned paths are compared with root_ / rel as they stand. A link in
        // the temporary folder's path could otherwise make equal files differ by name.
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
        repo_ = std::make_unique<test::GitRepo>(root_);
    }
    void write(const std::string& rel, const std::string& text) { test::write_file(root_ / rel, text); }

    // Declared first and so destroyed last: members go in reverse order, and the repository object
    // is gone before its surrounding environment.
    test::TempEnv env_;
    fs::path root_;
    std::unique_ptr<test::GitRepo> repo_;
};

// What `git grep` finds: "path:line" once per match (`-o -n`), and the first match's
// "path:line:column" on each line (`-n --column`: its column is the match's byte offset + 1).
struct GrepHits {
    // A multiset, so that two matches on one line count twice. "src/a.ts:2" stands here two times
    // in the first search test, and a search that dropped one of them would fail.
    std::multiset<std::string> matches;
    std::set<std::string> first_columns;
    bool operator==(const GrepHits&) const = default;
};

// Cuts a line of grep output just before its colon number `colons`. For "src/a.ts:2:needle" and 2,
// the colons are at 8 and 10, `at` ends as 11, and the first 10 bytes "src/a.ts:2" remain. The
// line must hold that many colons and the path none of its own, or the count falls on the wrong
// one.
std::string before_colons(const std::string& line, int colons) {
    std::size_t at = 0;
    for (int i = 0; i < colons; ++i) at = line.find(':', at) + 1;
    return line.substr(0, at - 1);
}

// Runs git twice, because one output cannot serve both fields: `-o` prints a line for each match,
// `--column` a line for each matching line. `--no-index` searches the files on disk, so tests need
// not commit them, `-F` takes the query literally, and `-I` leaves out binary files.
GrepHits grep_hits(const test::GitRepo& repo, const std::string& query, bool case_sensitive) {
    GrepHits out;
    std::vector<std::string> base = {"grep", "--no-index", "-n", "-F", "-I"};
    if (!case_sensitive) base.push_back("-i");
    // Copies the base arguments for each run, so the options of one do not reach the other. The
    // query follows `-e`, which keeps one that begins with a dash from being read as an option.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-e", query});
        return test::split_lines(repo.git_result(args).out);
    };
    // Drops the folders that git reads but the workspace walk does not enter. The trailing slash
    // limits this to what is inside them; a file with such a name would stay in the comparison.
    auto wanted = [](const std::string& line) { return !line.starts_with("node_modules/") && !line.starts_with("Target/"); };
    for (const std::string& line : with({"-o"}))
        if (wanted(line)) out.matches.insert(before_colons(line, 2));
    for (const std::string& line : with({"--column"}))
        if (wanted(line)) out.first_columns.insert(before_colons(line, 3));
    return out;
}

// The same read off our search's results.
GrepHits our_hits(const IdeSearchResult& r) {
    GrepHits out;
    std::set<std::string> lines;
    for (const auto& m : r.results) {
        const std::string line = fmt::format("{}:{}", m.rel_path, m.line_number);
        out.matches.insert(line);
        // The insert succeeds only for the first match met on a line, so matches of one line must
        // come left to right. Adding 1 turns the offset into git's column: in "let x = needle +
        // needle;" offset 8 becomes 9.
        if (lines.insert(line).second) out.first_columns.insert(fmt::format("{}:{}", line, m.line_byte_offset + 1));
    }
    return out;
}

TEST_F(WorkspaceTest, SearchFindsWhatGitGrepFinds) {
    write("src/a.ts", "const needle = 1;\nlet x = needle + needle;\r\n");
    write("src/deep/b.txt", "no match here\nNEEDLE upper\nneedle\n");
    // Two matches that touch each other, an empty line that must still be counted, and a last line
    // without a newline.
    write("docs/c.md", "needleneedle\n\n  needle at the end");
    // The explicit length keeps the null byte and what follows it; a plain literal would end after
    // "needle" and make an ordinary text file.
    write("nul.bin", std::string("needle\0bin", 10));
    write("node_modules/pkg/x.js", "needle\n");
    // The capital letter is part of the check: the walk must leave this folder out in this
    // spelling too.
    write("Target/y.txt", "needle\n");
    write("build", "needle in a file named build\n");
    for (bool cs : {true, false}) {
        // The limit is far above the eight matches found with case and the nine without (the extra
        // one is NEEDLE in b.txt), so nothing may be reported as truncated.
        auto ours = search_workspace(root_, "needle", cs, 1000);
        // git grep does not skip dependency folders (left out of its hits); the workspace walk does.
        GrepHits git = grep_hits(*repo_, "needle", cs);
        GrepHits mine = our_hits(ours);
        EXPECT_EQ(mine.matches, git.matches) << "case sensitive " << cs;
        EXPECT_EQ(mine.first_columns, git.first_columns) << "case sensitive " << cs;
        EXPECT_FALSE(ours.truncated);
    }
    auto r = search_workspace(root_, "needle", true, std::nullopt);
    // Files in folders the walk does not enter appear in neither count; only entries that it met
    // are scanned or skipped.
    EXPECT_EQ(r.files_scanned, 4u);  // a.ts, b.txt, c.md, build
    EXPECT_EQ(r.files_skipped, 1u);  // nul.bin
    auto row = std::find_if(r.results.begin(), r.results.end(),
                            [](const IdeSearchMatch& m) { return m.rel_path == "src/a.ts" && m.line_number == 2; });
    ASSERT_NE(row, r.results.end());
    EXPECT_EQ(row->line_text, "let x = needle + needle;");  // no "\r"
}

// A hit's path is "/"-separated from the root, its name's bytes that are not UTF-8 shown as
// U+FFFD, folder and file alike.
TEST_F(WorkspaceTest, SearchNamesEachHitByItsPathFromTheRoot) {
    write("top.txt", "mark\n");
    write("a/b/c/deep.txt", "mark\n");
    // Neither byte can stand where it does in UTF-8: 0xE9 needs continuation bytes but a slash
    // follows, and 0xFF is never valid. Each becomes one U+FFFD, the bytes EF BF BD in the
    // expected path.
    write("caf\xE9/n\xFF.txt", "mark\n");
    std::set<std::string> paths;
    for (const IdeSearchMatch& m : search_workspace(root_, "mark", true, 1000).results) paths.insert(m.rel_path);
    EXPECT_EQ(paths, (std::set<std::string>{"top.txt", "a/b/c/deep.txt", "caf\xEF\xBF\xBD/n\xEF\xBF\xBD.txt"}));
}

TEST_F(WorkspaceTest, SearchLimitsColumnsAndSkippedEntries) {
    std::string many;
    for (int i = 0; i < 200; ++i) many += "hit\n";
    write("many.txt", many);
    // The mark takes three bytes and the accented letter two, so "hit" begins at byte 5 of the
    // file. The search must report offset 2 and column 2, since columns count characters from 1.
    write("bom.txt", "\xEF\xBB\xBF" "\xC3\xA9" "hit");
    // The null byte is at index 8191, the last of the first 8192 bytes, and makes the file binary.
    // In the next file it is at index 8192, just past them, and the file is searched as text.
    write("near-nul.txt", std::string(8191, 'a') + std::string(1, '\0') + "hit");
    write("late-nul.txt", std::string(8192, 'a') + std::string(1, '\0') + "hit");
    fs::create_symlink(root_ / "many.txt", root_ / "link.txt");

    auto exact = search_workspace(root_, "hit", true, std::nullopt);
    EXPECT_EQ(exact.results.size(), 200u);
    EXPECT_TRUE(exact.truncated);  // the limit reached, even with nothing after it
    // A limit of 0 is raised to 1 and a missing one means 200. With 5000 all 202 matches come
    // back: 200 from many.txt and one each from bom.txt and late-nul.txt.
    for (auto [given, expected] : std::vector<std::pair<std::optional<std::uint32_t>, std::size_t>>{
             {0, 1}, {5000, 202}, {std::nullopt, 200}, {3, 3}}) {
        EXPECT_EQ(search_workspace(root_, "hit", true, given).results.size(), expected);
    }
    auto all = search_workspace(root_, "hit", true, 1000);
    // The link counts as skipped although its target is searched under its own name, so the 200
    // hits are not reported twice.
    EXPECT_EQ(all.files_skipped, 2u);  // near-nul.txt, link.txt
    EXPECT_EQ(all.files_scanned, 3u);
    for (const auto& m : all.results) {
        if (m.rel_path == "bom.txt") {
            EXPECT_EQ(m.line_byte_offset, 2u);  // as if the mark were not there
            EXPECT_EQ(m.column, 2u);            // one character before it
        }
    }
    // Folding only ASCII letters; no overlapping matches.
    EXPECT_EQ(find_match_offsets("aaaa", "aa", true), (std::vector<std::size_t>{0, 2}));
    // The text is a capital accented letter, "t", and the small one. The capital at offset 0 must
    // not match, which leaves the small one at offset 3.
    EXPECT_EQ(find_match_offsets("\xC3\x89t\xC3\xA9", "\xC3\xA9", false), (std::vector<std::size_t>{3}));
    EXPECT_EQ(find_match_offsets("HeLLo", "hello", false), (std::vector<std::size_t>{0}));
    // A carriage return right before the newline belongs to the line ending and cannot be matched.
    // The next check has one in the middle of a line, where it is ordinary text.
    EXPECT_TRUE(find_line_matches("a\r\nb", "a\r", true, 10).empty());
    EXPECT_EQ(find_line_matches("a\rb\n", "a\r", true, 10).size(), 1u);
}

// The search and the replace preview read each file the walk listed below the held root, never
// through a link: with a folder trading places with a link to a private folder, none of that
// folder's lines is ever found.
TEST_F(WorkspaceTest, SearchRacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    // Each reader returns the text of the lines it found, not a count, so the race can judge the
    // content that came back.
    const struct {
        const char* name;
        std::function<std::string()> read;
    } readers[] = {
        {"search",
         [&] {
             std::string found;
             for (const IdeSearchMatch& m : search_workspace(root_, "MATERIAL", true, 1000).results)
                 found += m.line_text + "\n";
             return found;
         }},
        {"replace preview",
         [&] {
             std::string found;
             for (const IdeReplaceFilePreview& f : search_replace_preview(root_, "MATERIAL", "x", true, 1000).files)
                 for (const IdeReplaceMatch& m : f.matches) found += m.line_text + "\n";
             return found;
         }},
    };
    for (const auto& r : readers) {
        const test::ReaderRace race = test::race_reader(root_ / "d", env_.root() / "private", r.read, 150);
        EXPECT_EQ(race.leaks, 0) << r.name;
        // Zero leaks would also result if the reader never answered or the folder was never
        // swapped. These two checks make sure that the race took place.
        EXPECT_GT(race.answered, 0) << r.name;
        EXPECT_GT(race.swaps, 0u) << r.name;
    }
}

TEST_F(WorkspaceTest, LongLinesAreShownAroundTheMatch) {
    std::string line(2000, 'x');
    auto mid = line_excerpt(line, 1000);
    // The window is 500 bytes and begins 166 before the match: 1000 - 166 = 834. It touches
    // neither end of the line, so dots stand on both sides.
    EXPECT_EQ(mid.text, "..." + line.substr(834, 500) + "...");
    EXPECT_TRUE(mid.truncated);
    // A start at 1900 - 166 = 1734 would leave only 266 bytes. The window moves back to 1500 to
    // stay full, and no dots follow because it reaches the end of the line.
    EXPECT_EQ(line_excerpt(line, 1900).text, "..." + line.substr(1500));
    EXPECT_EQ(line_excerpt(line, 10).text, line.substr(0, 500) + "...");
    EXPECT_EQ(line_excerpt("short\r\r", 0).text, "short");
    // A window never cuts a character in two.
    std::string wide;
    // Characters of two bytes begin at even offsets only. For the match at 401 the plain window
    // would run from 235 to 735, both inside a character, so both ends have to be moved.
    for (int i = 0; i < 400; ++i) wide += "\xC3\xA9";
    auto cut = line_excerpt(wide, 401);
    EXPECT_TRUE(utf8::is_valid(cut.text));
}

TEST_F(WorkspaceTest, ReplaceKeepsEachFilesFormAndChecksItsCounts) {
    write("a.txt", "\xEF\xBB\xBF" "old and old\r\nold\r\n");
    write("b.sh", "echo old\n");
    fs::permissions(root_ / "b.sh", fs::perms(0755));
    write("c.txt", "nothing\n");

    auto preview = search_replace_preview(root_, "old", "new", true, std::nullopt);
    // Three matches in a.txt and one in b.sh. A file without a match, such as c.txt, is not listed
    // at all.
    EXPECT_EQ(preview.total_matches, 4u);
    ASSERT_EQ(preview.files.size(), 2u);
    const auto& first = preview.files[0].rel_path == "a.txt" ? preview.files[0] : preview.files[1];
    ASSERT_EQ(first.match_count, 3u);
    EXPECT_EQ(first.matches[0].replacement_line_text, "new and new");
    // Both matches stand on the same line, and each shows that line with all its matches replaced,
    // not just its own.
    EXPECT_EQ(first.matches[1].replacement_line_text, "new and new");
    // "old and " is eight characters, so the second match is in column 9; the byte order mark is
    // not counted.
    EXPECT_EQ(first.matches[1].column, 9u);

    // The caller states how many matches it saw in the preview. A different number means that the
    // files or the query have changed since, and the call must fail before it writes anything,
    // which the next check confirms on b.sh.
    EXPECT_EQ(test::error_of([&] { apply_search_replace(root_, "old", "new", true, std::nullopt, 5); }),
              "invalid argument: expected 5 matches, found 4");
    EXPECT_EQ(test::read_file(root_ / "b.sh"), "echo old\n");
    // With a limit of 3 the preview holds only part of the four matches, and applying it would
    // leave some of them unreplaced.
    EXPECT_EQ(test::error_of([&] { apply_search_replace(root_, "old", "new", true, 3, std::nullopt); }),
              "invalid argument: replace preview is truncated, raise max_results before applying");

    auto applied = apply_search_replace(root_, "old", "new", true, std::nullopt, 4);
    EXPECT_EQ(applied.total_replacements, 4u);
    EXPECT_EQ(test::read_file(root_ / "a.txt"), "\xEF\xBB\xBF" "new and new\r\nnew\r\n");
    EXPECT_EQ(test::read_file(root_ / "b.sh"), "echo new\n");
    // The rewritten script must keep its execute bits; a new file put in its place with default
    // permissions would lose them.
    EXPECT_EQ(test::mode_of(root_ / "b.sh"), 0755u);
    std::uint64_t bytes = 0;
    for (const auto& f : applied.changed_files) bytes += f.bytes_written;
    EXPECT_EQ(applied.bytes_written, bytes);

    // A replacement holding the query does not cascade; an empty one deletes.
    EXPECT_EQ(replace_all_matches("aXa", "a", "aa", true), (std::pair<std::string, std::uint32_t>{"aaXaa", 2}));
    // The query "A" matches both small letters because case is ignored, so only the "X" is left.
    EXPECT_EQ(replace_all_matches("aXa", "A", "", false).first, "X");
    EXPECT_EQ(test::error_of([&] { search_replace_preview(root_, "", "x", true, std::nullopt); }),
              "invalid argument: replace query is required");
    // The length argument keeps the null byte in the query; without it the query would be just "a"
    // and valid.
    EXPECT_EQ(test::error_of([&] { search_replace_preview(root_, std::string("a\0b", 3), "x", true, std::nullopt); }),
              "invalid argument: replace query contains a null byte");
}

TEST_F(WorkspaceTest, AFailingWriteLeavesEveryFileAsItWas) {
    write("a/one.txt", "old\n");
    write("b/two.txt", "old\n");
    write("c/three.txt", "old\n");
    // The file the walk meets third grows past a file-size limit set for this process, so its
    // rewrite fails after the first two were written.
    auto preview = search_replace_preview(root_, "old", "new", true, std::nullopt);
    ASSERT_EQ(preview.files.size(), 3u);
    // The preview is used to learn the order of the files, so the test does not depend on how the
    // file system lists the folders.
    const std::string third = preview.files[2].rel_path;
    // The larger text still holds exactly one match, so the expected count of 3 remains right and
    // the call gets as far as writing. Its 100004 bytes are over the limit of 50000 set below.
    const std::string big = "old\n" + std::string(100000, 'x');
    write(third, big);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with error 27, which the code under test can then handle.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 50000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The error is kept as text and checked only after the limit and the signal handler are
    // restored, because both apply to the whole process, the test's own output included.
    std::string error = test::error_of([&] { apply_search_replace(root_, "old", "new", true, std::nullopt, 3); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "io error: File too large (os error 27)");
    // The first two files had been rewritten when the third failed, so "old" in them shows that
    // they were put back.
    for (const auto& f : preview.files)
        EXPECT_EQ(test::read_file(root_ / f.rel_path), f.rel_path == third ? big : "old\n") << f.rel_path;
    EXPECT_EQ(test::names_in(root_ / "a"), std::vector<std::string>{"one.txt"});  // no temporary left
}

TEST_F(WorkspaceTest, WorkspaceSummary) {
    auto empty = workspace_state(root_);
    EXPECT_EQ(empty.file_count, 0u);
    // Without any known source folder the root itself is the only source root.
    EXPECT_EQ(empty.source_roots, std::vector<std::string>{"."});
    // The length and the last entry are fixed here, so a change to the list of ignored folders
    // needs a change in this test.
    EXPECT_EQ(empty.ignored_dirs.size(), 15u);
    EXPECT_EQ(empty.ignored_dirs.back(), ".qvx");
    fs::create_directories(root_ / "lib");
    fs::create_directories(root_ / "src");
    write("src/a.ts", "x");
    write("node_modules/x.js", "x");
    write("Target/y", "x");
    write(".qvx/z", "x");
    write("build", "a file named build");
    fs::create_symlink(root_ / "src", root_ / "app");
    auto state = workspace_state(root_);
    // Counts src/a.ts and the file named build. The contents of the three ignored folders are left
    // out, and so is the link app.
    EXPECT_EQ(state.file_count, 2u);
    EXPECT_FALSE(state.file_count_truncated);
    // This is neither the alphabet nor the order of creation, so the summary sets its own order. A
    // link to a folder counts as a source root, even though the files behind it are not counted
    // again.
    EXPECT_EQ(state.source_roots, (std::vector<std::string>{"src", "app", "lib"}));
    EXPECT_FALSE(state.trusted);
}

TEST_F(WorkspaceTest, FileOperationsStayInsideAndDeleteIntoAQuarantineGitIgnores) {
    repo_->commit_file("src/main.rs", "fn main() {}\n", "first");
    // The missing parents a and a/b are created on the way, and absent content gives an empty
    // file.
    auto created = ide_create_file(root_, "a/b/c.txt", std::nullopt, false);
    EXPECT_EQ(created.bytes_written, 0u);
    EXPECT_EQ(created.action, "created");
    // The action follows the overwrite flag: new.txt does not exist yet, but the answer is
    // "overwritten".
    EXPECT_EQ(ide_create_file(root_, "new.txt", "x", true).action, "overwritten");
    fs::permissions(root_ / "new.txt", fs::perms(0750));
    ide_create_file(root_, "new.txt", "saved again", true);
    EXPECT_EQ(test::mode_of(root_ / "new.txt"), 0750u);  // a save keeps the execute bit
    EXPECT_EQ(test::error_of([&] { ide_create_file(root_, "new.txt", "y", false); }),
              "invalid argument: path 'new.txt' already exists");
    // Overwriting applies to files only; a folder in the way is refused even with the flag set.
    EXPECT_EQ(test::error_of([&] { ide_create_file(root_, "a", "y", true); }), "invalid argument: path 'a' is a directory");
    EXPECT_EQ(test::error_of([&] { ide_create_directory(root_, "a"); }), "invalid argument: path 'a' already exists");
    // A folder has no byte count at all, unlike the empty file above, which reports 0.
    EXPECT_EQ(ide_create_directory(root_, "d/e").bytes_written, std::nullopt);

    write("run.sh", "#!/bin/sh\n");
    fs::permissions(root_ / "run.sh", fs::perms(0750));
    auto copied = ide_copy_file(root_, "run.sh", "d/run.sh", false);
    EXPECT_EQ(copied.bytes_copied, 10u);
    EXPECT_EQ(test::mode_of(root_ / "d/run.sh"), 0750u);
    // The two spellings name one file. The error is about copying onto itself, not about an
    // existing target, so paths are compared in resolved form and before the check for existence.
    EXPECT_EQ(test::error_of([&] { ide_copy_file(root_, "run.sh", "./run.sh", false); }),
              "invalid argument: cannot copy a file onto itself");
    EXPECT_EQ(test::error_of([&] { ide_copy_file(root_, "a", "z", false); }), "invalid argument: path 'a' is not a file");
    // Copying does not create missing parent folders, whereas creating a file does.
    EXPECT_EQ(test::error_of([&] { ide_copy_file(root_, "run.sh", "x/y/z.sh", false); }),
              "invalid argument: parent directory missing for 'x/y/z.sh'");
    EXPECT_EQ(test::error_of([&] { ide_copy_file(root_, "run.sh", "d", true); }), "invalid argument: path 'd' is not a file");

    EXPECT_EQ(test::error_of([&] { ide_move_path(root_, "d", "d/sub"); }),
              "invalid argument: cannot move a directory into itself");
    EXPECT_EQ(test::error_of([&] { ide_move_path(root_, "d", "d"); }), "invalid argument: path 'd' already exists");
    EXPECT_EQ(ide_move_path(root_, "d", "a/moved").kind, "directory");
    EXPECT_TRUE(fs::exists(root_ / "a/moved/run.sh"));

    // Hashed before the delete, so that the same hash taken in the quarantine shows the content
    // arrived unchanged.
    const std::string blob = test::trimmed(repo_->git({"hash-object", "src/main.rs"}));
    auto deleted = ide_delete_path(root_, "src/main.rs");
    EXPECT_EQ(deleted.kind, "file");
    auto parts = test::split(deleted.quarantined_rel_path, '/');
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], ".qvx-trash");
    // The folder name is a 16-character UTC time with "T" at index 8 and "Z" at 15, one separator,
    // and 32 more characters. Below it the file keeps its path from the root, which gives the four
    // parts.
    EXPECT_EQ(parts[1].size(), 16u + 1 + 32);
    EXPECT_EQ(parts[1][8], 'T');
    EXPECT_EQ(parts[1][15], 'Z');
    EXPECT_EQ(parts[2] + "/" + parts[3], "src/main.rs");
    EXPECT_FALSE(fs::exists(root_ / "src/main.rs"));
    EXPECT_EQ(test::trimmed(repo_->git({"hash-object", deleted.quarantined_rel_path})), blob);
    // Staging everything never takes the quarantine in.
    repo_->git({"add", "-A"});
    EXPECT_EQ(repo_->git({"ls-files", "--", ".qvx-trash"}), "");
    // The line breaks on both sides show that the rule has a line to itself. Its first slash ties
    // it to the top of the repository and its last one to folders.
    EXPECT_NE(test::read_file(root_ / ".git/info/exclude").find("\n/.qvx-trash/\n"), std::string::npos);
    ide_delete_path(root_, "new.txt");
    const std::string exclude = test::read_file(root_ / ".git/info/exclude");
    // After a second delete the first and the last occurrence are the same, so the rule was not
    // added again.
    EXPECT_EQ(exclude.find("/.qvx-trash/"), exclude.rfind("/.qvx-trash/"));  // written once

    EXPECT_EQ(test::error_of([&] { ide_delete_path(root_, deleted.quarantined_rel_path); }),
              "invalid argument: path '" + deleted.quarantined_rel_path + "' targets a reserved IDE directory");
    EXPECT_EQ(test::error_of([&] { ide_delete_path(root_, ".git"); }),
              "invalid argument: path '.git' targets a reserved IDE directory");
    fs::create_symlink(root_ / "a", root_ / "alink");
    // The link is refused rather than followed; otherwise the delete could reach folder a through
    // it.
    EXPECT_EQ(test::error_of([&] { ide_delete_path(root_, "alink"); }),
              "invalid argument: path 'alink' is a symlink and cannot be edited");
    EXPECT_TRUE(fs::is_symlink(root_ / "alink"));
}

TEST_F(WorkspaceTest, LocalHistoryIsPrivateNewestFirstAndReadByIdAlone) {
    const fs::path history = ide_local_history_dir();
    EXPECT_EQ(history, env_.home() / ".cache/quillmoor/ide-local-history");
    auto first = write_local_history_snapshot(history, root_, "src/a.ts", "one");
    auto second = write_local_history_snapshot(history, root_, "src/a.ts", "one");
    auto empty = write_local_history_snapshot(history, root_, "src/a.ts", "");
    // Equal content still makes a separate snapshot with its own id; only the hash is shared.
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.content_sha256, second.content_sha256);
    EXPECT_EQ(first.id.size(), 37u);
    EXPECT_EQ(empty.content_sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(write_local_history_snapshot(history, root_, "b", "\xC3\xA9").byte_len, 2u);

    const fs::path folder = local_history_folder(history, root_.string(), "src/a.ts");
    EXPECT_EQ(test::expect_mode_of(folder), 0700u);
    EXPECT_EQ(test::expect_mode_of(folder.parent_path()), 0700u);
    // A snapshot is a pair of files named by its id, the text in .content and its description in
    // .json. Both are readable by the owner alone, like the folders above them.
    EXPECT_EQ(test::expect_mode_of(folder / (first.id + ".content")), 0600u);
    EXPECT_EQ(test::expect_mode_of(folder / (first.id + ".json")), 0600u);
    test::write_file(folder / "stray.txt", "x");
    // Neither an unrelated file nor a broken description may appear in the list or make it fail:
    // exactly the three snapshots of src/a.ts are expected.
    test::write_file(folder / "damaged.json", "{");

    auto listed = list_local_history_snapshots(history, root_, "src/a.ts");
    ASSERT_EQ(listed.size(), 3u);
    // Not strictly greater, because snapshots written in quick succession may carry the same time.
    EXPECT_GE(listed[0].created_at, listed[1].created_at);
    EXPECT_GE(listed[1].created_at, listed[2].created_at);
    EXPECT_TRUE(list_local_history_snapshots(history, root_, "never.ts").empty());

    auto read = read_local_history_snapshot(history, "  " + first.id + " ");
    EXPECT_EQ(read.snapshot, first);
    EXPECT_EQ(read.content, "one");
    // The id becomes part of a file name, so separators and dots are refused along with ids that
    // are too long. The single space is empty once trimmed.
    for (const std::string& bad : {std::string(121, 'a'), std::string("a/b"), std::string("a.b"), std::string(" ")})
        EXPECT_EQ(test::error_of([&] { read_local_history_snapshot(history, bad); }),
                  "invalid argument: invalid snapshot_id")
            << bad;
    EXPECT_EQ(test::error_of([&] { read_local_history_snapshot(history, "snap-missing"); }),
              "invalid argument: snapshot 'snap-missing' not found");
    // The description remains, so the snapshot is still found and the failure comes from opening
    // its content. That gives an I/O error instead of "not found".
    fs::remove(folder / (second.id + ".content"));
    EXPECT_EQ(test::error_of([&] { read_local_history_snapshot(history, second.id); }),
              "io error: No such file or directory (os error 2)");
}

TEST(LanguageOfAPath, ByTheExtensionOfItsNameAlone) {
    struct Case {
        std::string path;
        std::optional<std::string_view> language;
    };
    // Only what follows the last dot of the last name counts, in either case: "types.d.ts" is
    // typescript and "archive.tar.gz" has no language. A leading dot starts no extension, a
    // trailing dot leaves it empty, and a trailing slash is ignored.
    for (const Case& c : std::vector<Case>{
             {"src/App.TSX", "typescript"}, {"README.MD", "markdown"},   {"docs/page.mdx", "markdown"},
             {"types.d.ts", "typescript"},  {"archive.tar.gz", std::nullopt}, {"Makefile", std::nullopt},
             {".bashrc", std::nullopt},     {".eslintrc.json", "json"},   {"name.", std::nullopt},
             {"a/..", std::nullopt},        {"notes.txt", "text"},        {"build.log", "text"},
             {"icon.svg", "xml"},           {"settings.jsonc", "json"},   {"module.mts", std::nullopt},
             {"src/main.rs/", "rust"},      {"x.pyi", std::nullopt},      {"caf\xE9.p\xFF", std::nullopt},
         }) {
        EXPECT_EQ(language_for_path(c.path), c.language) << c.path;
    }
    EXPECT_TRUE(same_language_family("javascript", "typescript"));
    EXPECT_FALSE(same_language_family("css", "html"));
}

TEST_F(WorkspaceTest, CandidateFilesStopAtTwoThousandAndStayOutOfIgnoredFolders) {
    write("dir/sub/file.py", "x");
    write("node_modules/dep/index.js", "x");
    write("LICENSE", "x");
    write("real.ts", "x");
    fs::create_symlink(root_ / "real.ts", root_ / "link.ts");
    auto few = refactor_candidate_files(root_);
    std::set<std::string> rels;
    for (const auto& c : few) rels.insert(c.rel_path);
    // LICENSE drops out because its name gives no language, and the link because it is not a
    // regular file; its target is listed once, under its own name.
    EXPECT_EQ(rels, (std::set<std::string>{"dir/sub/file.py", "real.ts"}));
    for (const auto& c : few) {
        EXPECT_EQ(c.path, root_ / c.rel_path);
        EXPECT_EQ(c.language, c.rel_path == "real.ts" ? "typescript" : "python");
    }

    // With the two files above there are 2502 candidates, so the result must stop exactly at the
    // cap. Empty files count as well.
    for (int i = 0; i < 2500; ++i) write(fmt::format("many/f{}.md", i), "");
    EXPECT_EQ(refactor_candidate_files(root_).size(), kCandidateFileCap);
}

}  // namespace
}  // namespace qm::ide
