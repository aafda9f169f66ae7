// Work-in-progress markers: one per line, their kinds and texts, the scan's limits and summary,
// and the command; and the changed-file list of a pull request against a real repository,
// cross-checked with `git diff --name-only` and `git status`.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "capture.hpp"
#include "core/error/app_error.hpp"
#include "features/ai/assist/pr_changed_files.hpp"
#include "features/ai/assist/release_blockers.hpp"
#include "features/ai/commands/release_blockers_commands.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Only the first marker on a line counts, in any letter case, and it must stand as a whole word.
// The kind is the matched text in capitals with each blank turned into an underscore, so two
// spaces between words give two underscores. The run of colons, dashes and blanks after the marker
// is dropped and the end is trimmed: "WIP:- - :  half done  " gives "half done".
TEST(ReleaseBlockers, MarkersInALine) {
    struct Case {
        std::string line;
        std::string kind;  // "" for no marker
        std::string text;
    };
    // A carriage return does not stop the search for a marker, but it does end the marker's text.
    const Case cases[] = {
        {"// todo: remove before release", "TODO", "remove before release"},
        {"# Do Not Merge - temp hack", "DO_NOT_MERGE", "temp hack"},
        {"x = 1 # donotmerge", "DONOTMERGE", ""},
        {"DoNotMerge", "DONOTMERGE", ""},
        {"/* FIXME */", "FIXME", "*/"},
        {"FIXME first, TODO later", "FIXME", "first, TODO later"},
        {"- [ ] WIP:- - :  half done  ", "WIP", "half done"},
        {"XXX", "XXX", ""},
        {"TODOS are not markers", "", ""},
        {"mytodo is not either", "", ""},
        {"fixme_later", "", ""},  // "_" is a word character
        {"todo-list", "TODO", "list"},
        {"ça TODO été", "TODO", "été"},
        {"éTODO", "", ""},  // a letter of any script joins the word
        {"DO  NOT  MERGE", "DO__NOT__MERGE", ""},
        {"text\rTODO: after a carriage return", "TODO", "after a carriage return"},
        {"TODO: keep\rnot this", "TODO", "keep"},
    };
    for (const auto& c : cases) {
        auto found = release_blocker_in_line(c.line);
        if (c.kind.empty()) {
            EXPECT_FALSE(found) << c.line;
            continue;
        }
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(found) << c.line;
        EXPECT_EQ(found->kind, c.kind) << c.line;
        EXPECT_EQ(found->text, c.text) << c.line;
    }
}

TEST(ReleaseBlockers, Summary) {
    // An empty list replaces the count, tally and bullets with a single sentence.
    EXPECT_EQ(release_blockers_summary("/r", {}), "# Release blockers in /r\n\nNone found.\n");
    const std::vector<ReleaseBlocker> blockers = {
        {"a.rs", 1, "TODO", "one"}, {"a.rs", 4, "FIXME", "two"}, {"b/c.py", 2, "TODO", ""}, {"b/c.py", 9, "TODO", "x"}};
    EXPECT_EQ(release_blockers_summary("/r", blockers),
              "# Release blockers in /r\n\n"
              "Found 4 markers across the working tree.\n\n"
              "- 1 x FIXME\n"
              "- 3 x TODO\n"
              "\n"
              "- `a.rs:1` TODO: one\n"
              "- `a.rs:4` FIXME: two\n"
              "- `b/c.py:2` TODO: \n"
              "- `b/c.py:9` TODO: x\n");
}

// Each file in the tree stands for one reason to be read or passed over, and only src/a.rs and
// at_limit.rs may contribute markers.
TEST(ReleaseBlockers, ScanOfARepository) {
    test::TempDir dir;
    const fs::path repo = dir.path() / "r";
    fs::create_directories(repo / "src");
    fs::create_directories(repo / "node_modules/x");
    test::write_file(repo / "src/a.rs", "fn a() {}\r\n// TODO: first\r\nlet x = 1; // fixme now\n");
    test::write_file(repo / "node_modules/x/i.js", "// TODO skipped\n");
    test::write_file(repo / "notes.txt", "TODO not a source file\n");
    // The byte 0xff never occurs in UTF-8, so this file yields nothing despite its marker.
    test::write_file(repo / "bad.rs", "// TODO \xff\n");
    // The first line is 12 bytes with its newline, so the padding brings the file to exactly the
    // limit, which is still scanned. The next file is one byte larger and is passed over.
    test::write_file(repo / "at_limit.rs", "// WIP edge\n" + std::string(kReleaseBlockerFileSizeLimit - 12, 'a'));
    test::write_file(repo / "over_limit.rs", "// WIP over\n" + std::string(kReleaseBlockerFileSizeLimit - 11, 'a'));
    // Reading through this link would never reach an end of file.
    fs::create_symlink("/dev/zero", repo / "zero.rs");
    // A plain open for reading would block on this pipe, because nothing ever opens it for
    // writing.
    ASSERT_EQ(::mkfifo((repo / "pipe.rs").c_str(), 0600), 0);

    const auto report = scan_release_blockers(repo.string());
    EXPECT_EQ(report.repo, repo.string());
    // A set makes the comparison independent of the order in which folders are walked. It would
    // also hide a marker reported twice, which the count of 3 in the summary check rules out.
    std::set<std::string> found;
    for (const auto& b : report.blockers) found.insert(b.file + ":" + std::to_string(b.line) + " " + b.kind + " " + b.text);
    EXPECT_EQ(found, (std::set<std::string>{"src/a.rs:2 TODO first", "src/a.rs:3 FIXME now", "at_limit.rs:1 WIP edge"}));
    EXPECT_TRUE(report.summary_markdown.starts_with("# Release blockers in " + repo.string() +
                                                    "\n\nFound 3 markers across the working tree.\n\n"));

    try {
        scan_release_blockers((dir.path() / "missing").string());
        // Reached only when the scan returns normally; an empty report is not an acceptable answer
        // for a missing folder.
        ADD_FAILURE() << "a missing repository was scanned";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "repo not found at " + (dir.path() / "missing").string());
    }
}

// Two separate limits apply: 500 markers are kept in the report, and 40 of those are listed in the
// summary.
TEST(ReleaseBlockers, KeepsFiveHundredAndListsForty) {
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 600; ++i) text += "// TODO item " + std::to_string(i) + "\n";
    test::write_file(dir.path() / "many.rs", text);
    const auto report = scan_release_blockers(dir.path().string());
    // Must hold before back() is called on the list below.
    ASSERT_EQ(report.blockers.size(), 500u);
    EXPECT_EQ(report.blockers.back().line, 500u);
    EXPECT_EQ(report.blockers.back().text, "item 499");
    // The summary counts the markers kept, not the 600 in the file.
    EXPECT_NE(report.summary_markdown.find("Found 500 markers across the working tree.\n\n- 500 x TODO\n\n"),
              std::string::npos);
    EXPECT_NE(report.summary_markdown.find("- `many.rs:40` TODO: item 39\n"), std::string::npos);
    EXPECT_EQ(report.summary_markdown.find("many.rs:41`"), std::string::npos);
}

TEST(ReleaseBlockers, Command) {
    test::TempDir dir;
    test::write_file(dir.path() / "a.md", "- XXX: check\n");
    auto answer = test::call_body("ai_release_blockers", ai::commands::ai_release_blockers, {{"repo", dir.path().string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    // Comparing whole JSON values fixes the member names and types the command answers with, not
    // just the contents.
    EXPECT_EQ(answer.value["blockers"], call::Json::parse(R"([{"file":"a.md","line":1,"kind":"XXX","text":"check"}])"));
    EXPECT_EQ(answer.value["repo"], dir.path().string());

    // Without a repo argument the command fails instead of choosing a folder itself.
    auto missing = test::call_body("ai_release_blockers", ai::commands::ai_release_blockers, call::Json::object());
    EXPECT_FALSE(missing.ok);
}

TEST(PrChangedFiles, AgainstARealRepository) {
    test::TempDir dir;
    test::GitRepo repo(dir.path() / "r");
    repo.commit_file("base.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.commit_file("z.txt", "z\n", "z");
    repo.commit_file("a/b.txt", "b\n", "b");
    repo.commit_file("é.txt", "e\n", "accent");
    // A commit on main after the branch point makes the two-dot and three-dot ranges differ: two
    // dots would also list main-only.txt.
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("main-only.txt", "m\n", "main moves on");
    repo.git({"checkout", "-q", "feature"});
    const std::string path = repo.path().string();

    // The range is the three-dot one: what the feature did since it left main.
    auto range = pr_changed_files(path, "main", std::nullopt);
    EXPECT_EQ(range, (Strings{"a/b.txt", "z.txt", "é.txt"}));
    // By default Git prints é.txt quoted with octal escapes; turning core.quotePath off gives the
    // raw name to compare with.
    Strings expected = test::split_lines(repo.git({"-c", "core.quotePath=false", "diff", "--name-only", "main...HEAD"}));
    EXPECT_EQ(range, expected);
    // Without a head the range ends at HEAD, which is feature here, so naming it gives the same
    // list.
    EXPECT_EQ(pr_changed_files(path, "main", "feature"), expected);
    EXPECT_EQ(pr_changed_files(path, "feature", "main"), (Strings{"main-only.txt"}));
    EXPECT_TRUE(pr_changed_files(path, "feature", std::nullopt).empty());  // ran and found nothing: no fallback

    // The working tree: staged and changed again (once), unstaged, untracked; a conflict is not listed.
    repo.write("base.txt", "staged\n");
    // Staging now and writing again below makes base.txt differ both in the index and in the
    // working tree, yet it must be listed once.
    repo.git({"add", "base.txt"});
    repo.write("base.txt", "and changed again\n");
    repo.write("z.txt", "unstaged\n");
    repo.write("new.txt", "untracked\n");
    const Strings working = {"base.txt", "new.txt", "z.txt"};
    EXPECT_EQ(pr_changed_files(path, std::nullopt, std::nullopt), working);
    // An unknown base, or one that looks like an option, falls back to the working tree.
    EXPECT_EQ(pr_changed_files(path, "no-such-branch", std::nullopt), working);
    const fs::path written = dir.path() / "written";
    // Joined into a range, this would read as Git's --output option with a file name ending in
    // "...HEAD", hence the path checked next.
    EXPECT_EQ(pr_changed_files(path, "--output=" + written.string(), std::nullopt), working);
    EXPECT_FALSE(fs::exists(dir.path() / "written...HEAD"));  // never read as git's --output

    // The fallback does not hide a missing folder: it is an error with a base and without one.
    EXPECT_THROW(pr_changed_files((dir.path() / "missing").string(), "main", std::nullopt), AppError);
    EXPECT_THROW(pr_changed_files((dir.path() / "missing").string(), std::nullopt, std::nullopt), AppError);
}

TEST(PrChangedFiles, ConflictedFilesAreLeftOut) {
    test::TempDir dir;
    test::GitRepo repo(dir.path() / "r");
    repo.commit_file("c.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "other"});
    repo.commit_file("c.txt", "other\n", "other");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("c.txt", "main\n", "main");
    repo.write("u.txt", "untracked\n");
    // Both branches changed c.txt from the same base, so the merge has to stop and leave it
    // unmerged; without that the test would prove nothing.
    EXPECT_NE(repo.git_result({"merge", "other"}).exit_code, 0);
    EXPECT_EQ(pr_changed_files(repo.path().string(), std::nullopt, std::nullopt), (Strings{"u.txt"}));
}

}  // namespace
}  // namespace qm::ai
