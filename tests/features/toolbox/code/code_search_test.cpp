// Code search in a real repository: the literal search against `git grep -n -F -I` for a table
// of queries, its line and preview rules, the limit, the symbol expression's cases, patterns
// (and the refusal of one that does not compile), a source still found beside tens of thousands
// of loose objects, and the code-intelligence files of the top levels.
#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/toolbox/code/code_search.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

using Hits = std::set<std::pair<std::string, std::uint32_t>>;

// Reduces the hits to file and line, so comparisons do not depend on the order of the walk or on
// the previews.
Hits hits_of(const std::vector<CodeSearchHit>& hits) {
    Hits out;
    for (const auto& h : hits) out.insert({h.file, h.line});
    return out;
}

// `git grep -n -F -I` as (file, line) pairs.
Hits git_grep(const test::GitRepo& repo, const std::string& query, const std::vector<std::string>& exclude) {
    // With core.quotePath off, Git prints docs/été.md as it is instead of in quotes with escapes,
    // so the name can equal the one from the search. The -e keeps a query from being taken for an
    // option.
    std::vector<std::string> args{"-c", "core.quotePath=false", "grep", "-n", "-F", "-I", "-e", query, "--", "."};
    for (const auto& e : exclude) args.push_back(":(exclude)" + e);
    // git grep exits with 1 when nothing matches, as for "nothing at all"; its output is then
    // empty and so is the set.
    auto r = repo.git_result(args);
    Hits out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // In "src/widget.ts:2:const widget" the colons are at 13 and 15, which gives the file from
        // the first 13 characters and the line from the single one between them. A fixture path
        // must therefore hold no colon.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        out.insert({line.substr(0, first), static_cast<std::uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)))});
    }
    return out;
}

// The repository lies inside the temporary environment, so env_ is declared first: members are
// destroyed in reverse order, and repo_ goes before the folder around it.
class CodeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = std::make_unique<test::GitRepo>(env_.root() / "repo");
        root_ = repo_->path().string();
        // The third line holds the word twice but must count as one hit, because hits are per
        // line.
        repo_->write("src/widget.ts", "export class Widget {}\nconst widget = new Widget();\n// Widget Widget\n");
        repo_->write("src/crlf.txt", "first Widget\r\nsecond\r\nthird Widget\r\n");
        repo_->write("docs/été.md", "Ünïcode é here\n日本語 needle\nplain\n");
        repo_->write("vendor/lib.git/inside.ts", "Widget in a folder named like a repository\n");
        // The folder name merely begins with ".git", so its files must be searched; a prefix test
        // for Git's own folder would lose them.
        repo_->write(".github/workflows/ci.yml", "name: Widget build\n");
        repo_->write(".gitignore", "Widget.log\n");
        // The length is given because the literal holds a zero byte; without it the string would
        // end after "Widget" and the file would be plain text that both searches find.
        repo_->write("bin/blob.dat", std::string("Widget\0\xff\xfe binary", 17));
        // The last line has no line end and must still be read.
        repo_->write("no-newline.rs", "fn main() { Widget }");
        // git grep looks at tracked files, so without this step it would list nothing to compare
        // with.
        repo_->git({"add", "-A"});
        repo_->git({"commit", "-q", "-m", "fixture"});
    }
    test::TempEnv env_;
    std::unique_ptr<test::GitRepo> repo_;
    std::string root_;
};

TEST_F(CodeSearch, LiteralHitsAreGitGrepsForEveryQuery) {
    // The queries cover letter case, text beyond ASCII and a match with spaces; the limit of 1000
    // is far above the fixture's lines, so it cannot cut a result short.
    for (const std::string query : {"Widget", "widget", "é", "日本語 needle", "Widget Widget", "new Widget()", "third",
                                    "nothing at all"}) {
        SCOPED_TRACE(query);
        // git grep reads the folder named like a repository; the search leaves it out by design.
        EXPECT_EQ(hits_of(code_plaintext_search(root_, query, 1000)), git_grep(*repo_, query, {"vendor/lib.git"}));
    }
    for (const auto& hit : code_plaintext_search(root_, "Widget", 1000)) EXPECT_EQ(hit.file.find("lib.git"), std::string::npos);
}

TEST_F(CodeSearch, PreviewsLinesAndTheLimit) {
    const auto padded = code_plaintext_search(root_, "  Widget\t", 1000);
    EXPECT_EQ(hits_of(padded), hits_of(code_plaintext_search(root_, "Widget", 1000))) << "the query is trimmed";
    // The exact previews show that the carriage return of a CRLF line is dropped.
    for (const auto& hit : padded)
        if (hit.file == "src/crlf.txt") EXPECT_TRUE(hit.preview == "first Widget" || hit.preview == "third Widget");
    EXPECT_TRUE(code_plaintext_search(root_, " \t ", 5).empty());
    // A folder that does not exist gives no hits and no exception.
    EXPECT_TRUE(code_plaintext_search((env_.root() / "missing").string(), "Widget", 5).empty());

    // The line has 301 characters but 601 bytes, since é takes two bytes in UTF-8.
    repo_->write("long/e.txt", "x" + [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "é";
        return s;
    }());
    const auto long_hit = code_plaintext_search((repo_->path() / "long").string(), "xé", 5);
    ASSERT_EQ(long_hit.size(), 1u);
    // The expected preview is x and 199 é, so 200 characters or 399 bytes. A cut counted in bytes
    // would end earlier and could split an é.
    EXPECT_EQ(long_hit[0].preview, "x" + [] {
        std::string s;
        for (int i = 0; i < 199; ++i) s += "é";
        return s;
    }());
    const fs::path only = env_.root() / "only";
    test::write_file(only / "five.txt", "hit\nhit\n  hit  \nhit\nhit\n");
    // A limit of 0 behaves as 1, and a limit of 9 gives just the five lines there are.
    for (auto [limit, count] : {std::pair{0u, 1u}, {1u, 1u}, {3u, 3u}, {9u, 5u}}) {
        auto hits = code_plaintext_search(only.string(), "hit", limit);
        EXPECT_EQ(hits.size(), count) << limit;
        // The third line is "  hit  " in the file, so its preview has lost the spaces on both
        // sides.
        if (hits.size() >= 3) EXPECT_EQ(hits[2].preview, "hit");
        if (!hits.empty()) EXPECT_EQ(hits[0].file, "five.txt");
    }
}

// The rows fix how a query meets a declared name: "foo" finds my_foo but not a function named just
// foo, so something must stand before the query. Letter case counts, as "User" does not find
// appuser, and the query is literal: "a.b" does not find xaxb, and "(" is accepted although it
// would be a broken expression.
TEST_F(CodeSearch, SymbolsByTheDeclarationExpression) {
    const fs::path dir = env_.root() / "symbols";
    const struct {
        const char* query;
        const char* line;
        const char* kind;  // nullptr: no hit
        const char* name;
    } cases[] = {
        {"foo", "fn my_foo(x)", "fn", "my_foo"},
        {"foo", "fn foo(x)", nullptr, nullptr},
        {"Foo", "export function getFoo() {", "function", "getFoo"},
        {"Foo", "class XFoo<T>", "class", "XFoo"},
        {"oo", "    struct Foo;", nullptr, nullptr},
        {"User", "class AppUserStore {", "class", "AppUserStore"},
        {"User", "class UserStore {", nullptr, nullptr},
        {"User", "fn appuser()", nullptr, nullptr},
        {"a.b", "const xa.b = 1", "const", "xa.b"},
        {"a.b", "const xaxb = 1", nullptr, nullptr},
        {"(", "def x(( y", "def", "x("},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.line);
        // Each row gets a numbered folder of its own, so a hit can come from no other row's file.
        const fs::path sub = dir / std::to_string(n++);
        test::write_file(sub / "f.src", std::string("// ") + c.query + "\n" + c.line + "\n");
        auto hits = code_symbol_search(sub.string(), c.query, 10);
        if (!c.kind) {
            EXPECT_TRUE(hits.empty()) << hits.size();
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].kind, c.kind);
        EXPECT_EQ(hits[0].name, c.name);
        EXPECT_EQ(hits[0].line, 2u);
        EXPECT_EQ(hits[0].file, "f.src");
    }
    // The line is 13 + 300 + 3 = 316 characters long, well past the cut at 160. This preview is
    // shorter than the 200 characters of the literal search.
    test::write_file(dir / "long" / "l.rs", "fn long_name_" + std::string(300, 'x') + "(a)\n");
    auto hits = code_symbol_search((dir / "long").string(), "name", 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].preview.size(), 160u);
    EXPECT_TRUE(code_symbol_search(root_, "   ", 5).empty());
}

TEST_F(CodeSearch, PatternsMatchLineByLineAndABrokenOneIsRefused) {
    const fs::path dir = env_.root() / "pat";
    test::write_file(dir / "main.rs", "fn  main() {}\nfnmain\n// fn main\n");
    auto hits = code_treesitter_search(dir.string(), "fn\\s+main", 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].preview, "fn  main() {}");
    EXPECT_EQ(hits[1].line, 3u);
    EXPECT_EQ(code_treesitter_search(dir.string(), "^fn", 10).size(), 2u) << "anchored at each line's start";
    const std::string refused = test::error_of([&] { code_treesitter_search(dir.string(), "(", 10); });
    EXPECT_TRUE(refused.starts_with("invalid argument: regex: ")) << refused;
    // The message must go on after the prefix, so that the user learns why the pattern was
    // refused; the wording is left open.
    EXPECT_GT(refused.size(), std::string("invalid argument: regex: ").size());
    EXPECT_TRUE(code_treesitter_search(dir.string(), "  ", 10).empty());
    // A pattern that backtracks without end is stopped per line and finds nothing there.
    test::write_file(dir / "aaa.txt", std::string(60, 'a') + "!\nab\n");
    // Sixty letters a can be split into a and aa in a huge number of ways, and none is followed by
    // b or c, so the line cannot match. The next line must still be searched after that one was
    // given up.
    hits = code_treesitter_search(dir.string(), "(a|aa)+(b|c)", 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].preview, "ab");
}

// Whether `second` comes after `first` in the folder's listing order.
bool listed_after(const fs::path& folder, const std::string& first, const std::string& second) {
    // readdir gives the entries in the file system's own order, not sorted, which is why the test
    // has to look it up and cannot assume it.
    DIR* dir = ::opendir(folder.c_str());
    int seen_first = -1, seen_second = -1, i = 0;
    while (dirent* d = ::readdir(dir)) {
        if (first == d->d_name) seen_first = i;
        if (second == d->d_name) seen_second = i;
        ++i;
    }
    ::closedir(dir);
    // The value -1 stands for a name not seen. A second place above a first of at least 0 shows
    // that both were found.
    return seen_first >= 0 && seen_second > seen_first;
}

TEST_F(CodeSearch, SourcesBesideTensOfThousandsOfLooseObjectsAreSearched) {
    const fs::path objects = repo_->path() / ".git" / "objects";
    // Lays the files out as Git does, two hex digits for the folder and 38 for the name. For i =
    // 300 the folder is "2c" and the name ends in "12c"; the buffers of 3 and 39 leave room for
    // the closing zero.
    for (int i = 0; i < 25'000; ++i) {
        char dir[3], name[39];
        std::snprintf(dir, sizeof dir, "%02x", i % 256);
        std::snprintf(name, sizeof name, "%038x", i);
        const fs::path folder = objects / dir;
        // The first 256 rounds go through each folder name once, so later rounds find theirs
        // already made.
        if (i < 256) fs::create_directories(folder);
        std::FILE* f = std::fopen((folder / name).c_str(), "w");
        std::fputs("x", f);
        std::fclose(f);
    }
    std::vector<std::string> sources;
    bool one_after_git = false;
    // The order of the listing is up to the file system, so twenty sources are written to make it
    // likely that one comes after .git.
    for (int i = 0; i < 20; ++i) {
        sources.push_back("needle" + std::to_string(i) + ".txt");
        repo_->write(sources.back(), "the needle\n");
    }
    for (const auto& s : sources) one_after_git = one_after_git || listed_after(repo_->path(), ".git", s);
    ASSERT_TRUE(one_after_git) << "the fixture must list some source after .git";
    std::set<std::string> found;
    // The limit of 100 is above the twenty sources, so a missing one is the fault of the walk. If
    // the loose files used up some bound on the walk, the sources listed after .git would be lost.
    for (const auto& hit : code_plaintext_search(root_, "the needle", 100)) found.insert(hit.file);
    EXPECT_EQ(found, std::set<std::string>(sources.begin(), sources.end()));
}

TEST_F(CodeSearch, IndexFilesOfTheTopThreeLevels) {
    const fs::path top = env_.root() / "intel";
    // Levels are counted with the file: a/b/two.lsif is on the third and is found, a/b/c/deep.scip
    // is on the fourth and is not. The name ".lsif" has no extension, and "x.LSIF" shows that
    // letter case counts.
    for (const char* f : {"index.lsif", "build/out.scip", "a/b/c/deep.scip", ".lsif", "x.LSIF", "a/b/two.lsif"})
        test::write_file(top / f, "");
    CodeIntelStatus status = code_intel_status(top.string());
    // The order of the files is not promised, so they are sorted before the comparison.
    std::sort(status.lsif_files.begin(), status.lsif_files.end());
    EXPECT_EQ(status.lsif_files, (std::vector<std::string>{"a/b/two.lsif", "index.lsif"}));
    EXPECT_EQ(status.scip_files, std::vector<std::string>{"build/out.scip"});
    EXPECT_FALSE(status.tantivy_index_path);
    EXPECT_TRUE(status.treesitter_supported);
    // The path is reported once the folder exists, even if it is empty, and the next call sees it,
    // so the status is worked out afresh.
    fs::create_directories(top / ".git/qvx-tantivy");
    EXPECT_EQ(code_intel_status(top.string()).tantivy_index_path, (top / ".git/qvx-tantivy").string());
    EXPECT_EQ(code_intel_status(top.string()).repo, top.string());
}

}  // namespace
}  // namespace qm::toolbox
