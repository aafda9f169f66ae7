// The search across repositories against `git grep -n -F` on real repositories: the same hits,
// only tracked files, the 500-hit limit over all repositories, the files it skips, the walk of a
// plain folder, and the summary's order.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/build_test/grep.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::build_test {
namespace {
namespace fs = std::filesystem;

class Grep : public ::testing::Test {
protected:
    // A repository with `files` committed.
    fs::path repo(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // The files are committed before the path is returned, so they are tracked. A test adds
        // untracked or merely staged files itself afterwards. Each name makes its own directory,
        // which a test with several repositories relies on.
        const fs::path dir = env_.root() / name;
        test::GitRepo r(dir);
        for (const auto& [rel, content] : files) r.write(rel, content);
        r.git({"add", "-A"});
        r.git({"commit", "-qm", "files"});
        return dir;
    }
    // Numbers the lines from 0 and puts the word on each, so a file made with n lines gives n hits
    // for that word.
    std::string lines(const std::string& word, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " " + word + "\n";
        return s;
    }
    test::TempEnv env_;
};

TEST_F(Grep, SameHitsAsGitGrep) {
    const fs::path a = repo("a", {{"src/x.c", "int a;\nneedle here\r\nmid\nlast needle"},
                                  {"docs/n.md", "a.b and needle\n"},
                                  {"one.txt", "needle"}});
    // Written after the commit and never added, so neither search may report it, and it is not
    // among the three files scanned.
    test::write_file(a / "untracked.txt", "needle\n");
    const GrepResult r = grep_repositories("needle", {a.string()}, false, false);
    // Both sides are reduced to `path:line:text` and compared as sets, so this part ignores order;
    // the order of files is checked separately below.
    std::set<std::string> ours, theirs;
    for (const auto& h : r.hits) ours.insert(h.path + ":" + std::to_string(h.line) + ":" + h.text);
    const std::string out = test::run_command({"git", "grep", "-n", "-F", "needle"}, a).out;
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        // Git prints the carriage return of a crlf line, while our hits drop it, so it is removed
        // before comparing.
        if (line.ends_with('\r')) line.pop_back();
        theirs.insert(line);
        start = end + 1;
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(r.files_scanned, 3u);
    EXPECT_EQ(r.repos_scanned, 1u);
    EXPECT_FALSE(r.truncated);
    ASSERT_EQ(r.hits.size(), 4u);
    EXPECT_EQ(r.hits[0].path, "docs/n.md") << "files in Git's order";
    const GrepHit& crlf = r.hits[2];
    EXPECT_EQ(crlf.line, 2u);
    EXPECT_EQ(crlf.text, "needle here") << "without the carriage return";
    EXPECT_EQ(crlf.before, std::vector<std::string>{"int a;"});
    EXPECT_EQ(crlf.after, std::vector<std::string>{"mid"});
    EXPECT_TRUE(r.hits[3].after.empty()) << "the last line";
    EXPECT_TRUE(r.hits[1].before.empty() && r.hits[1].after.empty()) << "a file of one line";

    // The two flags are ignore-case, then regular expression. `a.b` finds the same single line
    // either way; `(` is harmless as plain text but an error as a pattern.
    EXPECT_EQ(grep_repositories("a.b", {a.string()}, false, false).hits.size(), 1u);
    EXPECT_EQ(grep_repositories("a.b", {a.string()}, false, true).hits.size(), 1u);
    EXPECT_EQ(grep_repositories("NEEDLE", {a.string()}, true, false).hits.size(), r.hits.size());
    EXPECT_EQ(grep_repositories("(", {a.string()}, false, false).hits.size(), 0u);
    // Only the first 29 characters, our own prefix, are compared; the rest is the detail of what
    // is wrong with the pattern.
    EXPECT_EQ(test::error_of([&] { grep_repositories("(", {a.string()}, false, true); }).substr(0, 29),
              "invalid argument: bad regex: ");
    // A query of blanks is returned unchanged and ends the search before any repository is
    // counted.
    const GrepResult blank = grep_repositories("   ", {a.string()}, false, false);
    EXPECT_EQ(blank.query, "   ");
    EXPECT_EQ(blank.repos_scanned, 0u);
}

TEST_F(Grep, TheLimitAcrossRepositoriesAndSkippedFiles) {
    const fs::path a = repo("a", {{"f.txt", lines("hit", 400)}});
    const fs::path b = repo("b", {{"f.txt", lines("hit", 400)}});
    const GrepResult r = grep_repositories("hit", {a.string(), b.string()}, false, false);
    ASSERT_EQ(r.hits.size(), 500u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.repos_scanned, 2u);
    EXPECT_EQ(r.hits[399].repo, a.string());
    EXPECT_EQ(r.hits[400].repo, b.string());
    EXPECT_EQ(r.hits[499].line, 100u);
    // Reaching the limit is reported as truncated even when there was nothing more to find.
    EXPECT_TRUE(grep_repositories("hit", {repo("c", {{"f.txt", lines("hit", 500)}}).string()}, false, false).truncated)
        << "exactly 500 ends at the limit";

    // One byte over the limit: the replacement swaps four characters for four, so the length stays
    // as it was while the file still holds a match.
    std::string big(kGrepFileLimit + 1, 'x');
    big.replace(0, 4, "hit\n");
    // Each file has a matching line, so a missing hit can only come from the skip: too large, a
    // NUL byte, or invalid UTF-8. The explicit length 5 keeps the NUL, which would otherwise end
    // the literal. Skipped files do not count as scanned.
    const fs::path s = repo("s", {{"big.txt", big},
                                  {"nul.txt", std::string("hit\n\0", 5)},
                                  {"latin1.txt", "hit caf\xe9\n"},
                                  {"ok.txt", "hit\n"}});
    const GrepResult skipped = grep_repositories("hit", {s.string()}, false, false);
    ASSERT_EQ(skipped.hits.size(), 1u);
    EXPECT_EQ(skipped.hits[0].path, "ok.txt");
    EXPECT_EQ(skipped.files_scanned, 1u);
}

// A tracked file is read where the walk from the repository judged it: a committed link to a file
// outside is not followed out (git grep searches the link's own text), and a folder trading places
// with a link to a private folder never lets a line of it into the hits.
TEST_F(Grep, FilesAreReadOnlyWhereTheyWereJudged) {
    const fs::path outside = env_.root() / "private";
    test::write_file(outside / "id_ed25519", std::string(test::kPrivateText) + "\n");
    const fs::path a = repo("a", {{"d/id_ed25519", "public\n"}, {"in.txt", "MATERIAL inside\n"}});
    fs::create_symlink(outside / "id_ed25519", a / "key");
    fs::create_symlink("in.txt", a / "inner");
    // The links are staged and not committed, which is enough for the search to treat them as
    // tracked.
    test::GitRepo(a).git({"add", "key", "inner"});
    std::set<std::string> hits;
    for (const auto& h : grep_repositories("MATERIAL", {a.string()}, false, false).hits) hits.insert(h.path + ":" + h.text);
    // A link that stays inside the repository is followed and reported under its own name, so
    // `inner` repeats the line of `in.txt`; `key` gives nothing of the file it points to.
    EXPECT_EQ(hits, (std::set<std::string>{"in.txt:MATERIAL inside", "inner:MATERIAL inside"}));

    const test::ReaderRace race = test::race_reader(
        a / "d", outside,
        [&] {
            std::string texts;
            // The reader hands back only the text of the hits, leaving out `key`, so that the race
            // judges the swapped folder alone. The file committed in `d` has no match of its own.
            for (const auto& h : grep_repositories("MATERIAL", {a.string()}, false, false).hits)
                if (h.path != "key") texts += h.text + "\n";
            return texts;
        },
        150);
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST_F(Grep, PlainFoldersAreWalkedWithoutDependencyFolders) {
    const fs::path plain = env_.root() / "plain";
    // `out` is a plain file here, not a folder, and is skipped all the same; `.venv` is skipped
    // below the top level too. The link made next is left out of the hits, although it points
    // inside the folder.
    for (const char* rel : {"src/a.txt", "node_modules/m/a.txt", "build/a.txt", "out", "sub/.venv/x", "deep/er/b.txt"})
        test::write_file(plain / rel, "hit\n");
    fs::create_symlink(plain / "src/a.txt", plain / "link.txt");
    const GrepResult r = grep_repositories("hit", {plain.string(), (env_.root() / "missing").string()}, false, false);
    std::set<std::string> paths;
    for (const auto& h : r.hits) paths.insert(h.path);
    EXPECT_EQ(paths, (std::set<std::string>{"src/a.txt", "deep/er/b.txt"}));
    // The missing folder raises no error and still counts as scanned.
    EXPECT_EQ(r.repos_scanned, 2u);
}

TEST_F(Grep, SummaryByCountThenPath) {
    const fs::path three = repo("a3", {{"f", lines("hit", 3)}});
    const fs::path seven_b = repo("b7", {{"f", lines("hit", 7)}});
    const fs::path seven_a = repo("a7", {{"f", lines("hit", 7)}});
    const fs::path none = repo("z0", {{"f", "nothing\n"}});
    // The repositories are passed in an order unlike the expected one, so the result has to come
    // from sorting: larger counts first, then the path for the two with 7. The one without hits is
    // left out of the list, and the total is 3 + 7 + 7 = 17.
    const GrepSummary s = grep_summary("hit", {three.string(), seven_b.string(), none.string(), seven_a.string()}, false, false);
    EXPECT_EQ(s.hits_per_repo, (std::vector<std::pair<std::string, std::uint32_t>>{
                                   {seven_a.string(), 7}, {seven_b.string(), 7}, {three.string(), 3}}));
    EXPECT_EQ(s.result.hits.size(), 17u);
}

}  // namespace
}  // namespace qm::build_test
