// The built-in symbol index: the line scanner's rules per language, the identifier under a
// cursor, and the definitions, hovers, outlines and usages built on them, with usages checked
// against git grep's whole-word matches on the same tree.
#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "features/ide/symbols/extract.hpp"
#include "features/ide/symbols/identifiers.hpp"
#include "features/ide/symbols/lookups.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// A symbol in one line: "kind name @column | detail", with " in container" for Python.
std::string shown(const IdeSymbol& s) {
    std::string out = fmt::format("{} {} @{} | {}", s.kind, s.name, s.column, s.detail);
    if (s.container_name) out += " in " + *s.container_name;
    return out;
}

// Drops line numbers, paths and the truncated flag, which the tests below check on their own.
std::vector<std::string> scan(std::string_view language, std::string_view text, std::size_t max = 200) {
    std::vector<std::string> out;
    for (const IdeSymbol& s : extract_symbols("f", language, text, max).symbols) out.push_back(shown(s));
    return out;
}

TEST(SymbolScanner, RulesPerLanguage) {
    using V = std::vector<std::string>;
    struct Case {
        std::string language, text;
        V expected;
    };
    // The column is the first place where the name occurs in the whole line, counted from 1, while
    // the detail starts at the keyword with the modifiers dropped. In `export default async
    // function App() {` thirty characters come before App, so it is at 31. A keyword needs a space
    // after it: `impl<T>` and `exportfunction` give nothing, and neither does a `pub(` that is
    // never closed. In Python the innermost open block is the container, so `inner` is in `stop`
    // and not in `Job`, and `main` at the margin has none.
    for (const Case& c : std::vector<Case>{
             // TypeScript and JavaScript share their rules.
             {"typescript", "export default async function App() {", {"function App @31 | function App() {"}},
             {"javascript", "export class Parser extends Base {", {"class Parser @14 | class Parser extends Base {"}},
             {"typescript", "declare abstract class Shape", {"class Shape @24 | class Shape"}},
             {"typescript", "interface User { id: number }", {"interface User @11 | interface User { id: number }"}},
             {"typescript", "type Id = string; // the id", {"type Id @6 | type Id = string;"}},
             {"typescript", "export enum Color { Red }", {"enum Color @13 | enum Color { Red }"}},
             {"typescript", "const c = 1", {"variable c @1 | const c = 1"}},  // the first "c" is in "const"
             {"javascript", "  let total = 0\n  var $el = x", {"variable total @7 | let total = 0", "variable el @8 | var $el = x"}},
             {"typescript", "function () {\nclass {\nconst {a} = b\nexportfunction f()", {}},
             {"typescript", "// function commented()\nreturn function inner() {}", {}},
             // PHP: comments cut, the tag and modifiers dropped.
             {"php", "<?php final class Invoice extends Model", {"class Invoice @19 | class Invoice extends Model"}},
             {"php", "    public function __construct($a) // note", {"function __construct @21 | function __construct($a)"}},
             {"php", "abstract protected static function make(); # why", {"function make @36 | function make();"}},
             {"php", "interface Shape {}\ntrait Loads {}\nenum Suit: string {}\nreadonly class Point {}",
              {"interface Shape @11 | interface Shape {}", "trait Loads @7 | trait Loads {}", "enum Suit @6 | enum Suit: string {}",
               "class Point @16 | class Point {}"}},
             {"php", "function ($x) { return $x; }\n$user = new User();", {}},
             // Rust: pub and pub(...) dropped, then the modifiers.
             {"rust", "pub(super) async fn load(x: u8) {", {"function load @21 | fn load(x: u8) {"}},
             {"rust", "pub mod tests;", {"module tests @9 | mod tests;"}},
             {"rust", "static MAX: u32 = 4;\npub const MIN: u8 = 0;", {"constant MAX @8 | static MAX: u32 = 4;", "constant MIN @11 | const MIN: u8 = 0;"}},
             {"rust", "impl<T> Display for Wrapper<T> {\nimpl Display for Wrapper {", {"impl Display @6 | impl Display for Wrapper {"}},
             {"rust", "pub(crate) struct Node { next: u8 }\nunsafe extern fn raw()\ntrait Walk {}\npub enum E {}\ntype R = u8;",
              {"struct Node @19 | struct Node { next: u8 }", "function raw @18 | fn raw()", "trait Walk @7 | trait Walk {}",
               "enum E @10 | enum E {}", "type R @6 | type R = u8;"}},
             {"rust", "fn\nfn(\nfn (x)\n// fn hidden()", {}},
             {"rust", "pub(broken fn x()", {}},
             // Python: containers by indentation; blank and comment lines close nothing.
             {"python", "class Job:\n  def run(self):\n    pass\n\n  # helpers\n  def stop(self):\n    def inner():\n      pass\nasync def main():\n",
              {"class Job @7 | class Job:", "function run @7 | def run(self): in Job", "function stop @7 | def stop(self): in Job",
               "function inner @9 | def inner(): in stop", "function main @11 | def main():"}},
             {"python", "x = 1  # def not_this():\ndef(", {}},
             // Markdown: headings in the first column.
             {"markdown", "#Title\n## Two words  \n####### Seven\n  # Indented\n##   \n###### Six",
              {"section Title @2 | h1", "section Two words @4 | h2", "section Six @8 | h6"}},
             // Every other language has no symbols.
             {"go", "func main() {}\ntype T struct{}", {}},
             {"text", "class Parser", {}},
         }) {
        EXPECT_EQ(scan(c.language, c.text), c.expected) << c.language << ": " << c.text;
    }

    // Lines, end lines, paths and languages; CRLF line ends.
    ExtractedSymbols two = extract_symbols("src/a.ts", "typescript", "\r\nclass A {}\r\nclass B {}\r\n", 200);
    // Stops the test here if the count is wrong, as the lines below index into the list.
    ASSERT_EQ(two.symbols.size(), 2u);
    EXPECT_EQ(two.symbols[1].line, 3u);
    // The scanner works line by line, so this symbol ends on the line it starts on, whatever its
    // body.
    EXPECT_EQ(two.symbols[1].end_line, 3u);
    EXPECT_EQ(two.symbols[1].rel_path, "src/a.ts");
    EXPECT_EQ(two.symbols[1].language, "typescript");
    // The `\r` of the line end is not part of the detail.
    EXPECT_EQ(two.symbols[1].detail, "class B {}");
    EXPECT_EQ(two.symbols[0].container_name, std::nullopt);
}

TEST(SymbolScanner, LimitsDetailsAndColumnsInCharacters) {
    const std::string three = "class A {}\nclass B {}\nclass C {}\n";
    // Two of three symbols fit, so the result is cut and says so.
    ExtractedSymbols cut = extract_symbols("f", "typescript", three, 2);
    EXPECT_EQ(cut.symbols.size(), 2u);
    EXPECT_TRUE(cut.truncated);
    // Reaching the limit exactly is not truncation: the flag needs a further symbol that was left
    // out.
    ExtractedSymbols exact = extract_symbols("f", "typescript", "class A {}\nclass B {}\n", 2);
    EXPECT_EQ(exact.symbols.size(), 2u);
    EXPECT_FALSE(exact.truncated);

    // A 300-byte declaration: its detail stops at 200 bytes, never inside a character.
    const std::string line = "function f() { " + std::string(184, 'x') + "\u00e9" + std::string(100, 'y');
    ExtractedSymbols long_one = extract_symbols("f", "typescript", line, 200);
    ASSERT_EQ(long_one.symbols.size(), 1u);
    // The start is 15 bytes and the x's 184, so 199 bytes come before the two-byte é. It would end
    // at byte 201, so the cut moves back to 199.
    EXPECT_EQ(long_one.symbols[0].detail, "function f() { " + std::string(184, 'x'));
    // Columns count characters.
    EXPECT_EQ(scan("typescript", "/* \u00e9\u00e9 */ class \u00e9l\u00e8ve {}").size(), 0u) << "no ASCII name";
    // The declaration must open the line; a class after a semicolon is not looked for.
    EXPECT_EQ(scan("python", "\u00e9 = 1; class X:"), (std::vector<std::string>{}));
    // Two accented letters and a space come before the name, so it is at column 4. Counted in
    // bytes it would be 6.
    EXPECT_EQ(make_symbol_entry("\u00e9\u00e9 Parser", "Parser", "class", "class Parser").column, 4u);
    // When the name does not occur in the line, the column falls back to 1.
    EXPECT_EQ(make_symbol_entry("nothing here", "Parser", "class", " class Parser \n more").column, 1u);
    // The detail is the first line of the text given, trimmed at both ends.
    EXPECT_EQ(make_symbol_entry("nothing here", "Parser", "class", " class Parser \n more").detail, "class Parser");

    // Two different misses: an empty name means the keyword was there with no usable name after
    // it, nullopt that the line has no such keyword followed by a space. A leading `$` is not part
    // of the name.
    EXPECT_EQ(name_after_keyword("class $$$", "class"), "");
    EXPECT_EQ(name_after_keyword("class $User", "class"), "User");
    EXPECT_EQ(name_after_keyword("class", "class"), std::nullopt);
    EXPECT_EQ(name_after_keyword("classes X", "class"), std::nullopt);
    // Takes off listed words one after another and stops at the first that is not in the list.
    EXPECT_EQ(strip_leading_words("  public static function run()", {"public", "static", "final"}), "function run()");
    // Whole words only: `publicity` merely begins with a listed word.
    EXPECT_EQ(strip_leading_words("publicity x", {"public"}), "publicity x");
    // A listed word with nothing after it is kept, since there is no declaration behind it.
    EXPECT_EQ(strip_leading_words("public", {"public"}), "public");
}

TEST(Identifiers, TheIdentifierUnderTheCursor) {
    // `expected` holds either the identifier or the text of the refusal, since the loop puts both
    // in the same string.
    struct Case {
        std::string text;
        std::uint32_t line, column;
        std::string expected;
    };
    // Line and column count from 1. The character under the cursor is tried, then the one just
    // before it: in `foo  bar` column 5 is the second space with another before it, so nothing is
    // found, although bar comes next. A column past the end is taken as the end. A lone `$` is no
    // identifier, and é ends one, which leaves `caf`. The newline after `b` opens no third line,
    // and an empty text has no line at all.
    for (const Case& c : std::vector<Case>{
             {"foo(bar)", 1, 4, "foo"},      // just after it, on the "("
             {"foo bar", 1, 4, "foo"},       // on the space after it
             {"foo  bar", 1, 5, "no identifier found at 1:5"},
             {"foo", 1, 99, "foo"},          // beyond the end of a line that ends in one
             {"x = $user;", 1, 6, "$user"},
             {"x = $ y", 1, 5, "no identifier found at 1:5"},
             {"n = 42", 1, 5, "42"},
             {"caf\u00e9 x", 1, 4, "caf"},
             {"a\r\nline_two\r\n", 2, 3, "line_two"},
             {"a\nb\n", 3, 1, "line 3 is outside the file"},
             {"", 1, 1, "line 1 is outside the file"},
             {"a\n\nb", 2, 1, "no identifier found at 2:1"},
             {"abc", 0, 1, "line and column must be greater than 0"},
             {"abc", 1, 0, "line and column must be greater than 0"},
         }) {
        std::string got;
        try {
            got = identifier_at(c.text, c.line, c.column);
        } catch (const AppError& e) {
            got = e.payload();
        }
        EXPECT_EQ(got, c.expected) << c.text << " " << c.line << ":" << c.column;
    }
    // Offsets count from 0, unlike columns. `idx` and `_id` contain the word but have a word
    // character next to it.
    EXPECT_EQ(word_match_offsets("id = obj.id + idx + _id", "id"), (std::vector<std::size_t>{0, 9}));
    // `$` counts as a word character, so the `user` in `$user` is not a match of its own; those at
    // 14 and 23 stand free.
    EXPECT_EQ(word_match_offsets("user_id $user user.id (user)", "user"), (std::vector<std::size_t>{14, 23}));
    // Every `aa` here has another `a` beside it, so none is a whole word.
    EXPECT_EQ(word_match_offsets("aaaa", "aa"), (std::vector<std::size_t>{}));
    // An empty word matches nowhere, rather than at every position.
    EXPECT_EQ(word_match_offsets("x", ""), (std::vector<std::size_t>{}));
}

class SymbolIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(env_.root()) / "repo";
        fs::create_directories(root_);
        repo_ = std::make_unique<test::GitRepo>(root_);
    }
    void write(const std::string& rel, const std::string& text) { test::write_file(root_ / rel, text); }
    // Per line with usages: "rel:line xCOUNT @COLUMN", the column of the line's first one.
    static std::set<std::string> per_line(const std::map<std::string, std::pair<int, int>>& lines) {
        // A set of lines, so the two searches are compared without regard to the order in which
        // they visit files.
        std::set<std::string> out;
        for (const auto& [where, seen] : lines) out.insert(fmt::format("{} x{} @{}", where, seen.first, seen.second));
        return out;
    }
    std::set<std::string> usages(const std::string& rel, std::uint32_t line, std::uint32_t column,
                                 bool include_declaration = true) {
        std::map<std::string, std::pair<int, int>> lines;
        // The limit of 1000 is far above what the fixtures contain, so it does not cut the
        // comparison short.
        for (const auto& u : find_symbol_usages(root_, rel, line, column, include_declaration, 1000).references) {
            auto& seen = lines[fmt::format("{}:{}", u.rel_path, u.line)];
            // Counts every usage but keeps the column of the first one seen, so the usages of a
            // line must come from left to right.
            if (seen.first++ == 0) seen.second = static_cast<int>(u.column);
        }
        return per_line(lines);
    }
    // The same from git grep's whole words in the TypeScript and JavaScript files the walk takes:
    // one output line per match with -o, and the first match's column without it (git's columns
    // of later matches in a line are not to be relied on).
    std::set<std::string> grep(const std::string& word) {
        // git grep searches tracked files, so whatever the test has just written is added first.
        repo_->git({"add", "-A"});
        // Matches the pathspecs to the index: its TypeScript and JavaScript files, without the
        // folder it never enters.
        const std::vector<std::string> paths = {"--", "*.ts", "*.js", ":!node_modules"};
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), paths.begin(), paths.end());
            // Takes the output whatever the exit code, because git grep ends with 1 when it finds
            // nothing.
            return test::split_lines(repo_->git_result(args).out);
        };
        std::map<std::string, std::pair<int, int>> lines;
        for (const std::string& hit : run({"grep", "-n", "-o", "-w", "-F", word})) {
            // Path and line are the first two fields. Splitting at colons relies on test paths
            // that contain none; colons in the matched text just add parts at the end.
            auto parts = test::split(hit, ':');
            ++lines[parts[0] + ":" + parts[1]].first;
        }
        for (const std::string& hit : run({"grep", "-n", "-w", "--column", "-F", word})) {
            auto parts = test::split(hit, ':');
            // With --column the third field is the column of the line's first match, the same one
            // that usages() keeps.
            lines[parts[0] + ":" + parts[1]].second = std::stoi(parts[2]);
        }
        return per_line(lines);
    }

    test::TempEnv env_;
    fs::path root_;
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(SymbolIndexTest, UsagesAreGitGrepsWholeWordsInTheLanguageFamily) {
    // The names around loadUser are there to be told apart: loadUserById and loadUser2 contain it
    // and must not count, while the mention in the comment does, since the search is for words and
    // not for meaning.
    write("src/user.ts", "export function loadUser(id: number) {\n  return loadUserById(id) ?? loadUser(id - 1);\n}\n"
                         "const loadUser2 = loadUser; // loadUser again\n");
    write("src/view.js", "import { loadUser } from './user';\nconst x = (loadUser)(1) + obj.loadUser + _loadUser;\n");
    write("lib/deep/more.ts", "loadUser\nloadUser loadUser\n");
    write("notes.md", "loadUser in prose\n");                    // another language
    write("node_modules/pkg/index.js", "loadUser();\n");         // never walked
    write("src/other.py", "def loadUser(): pass\n");

    const std::set<std::string> expected = grep("loadUser");
    // Makes sure the comparison is not between two empty sets: three lines in src/user.ts, two in
    // src/view.js and two in lib/deep/more.ts.
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_TRUE(expected.contains("lib/deep/more.ts:2 x2 @1")) << ::testing::PrintToString(expected);
    // The cursor may stand on any occurrence, in any file of the family: here it is in the import
    // of a JavaScript file, next on the declaration itself, with the same answer.
    EXPECT_EQ(usages("src/view.js", 1, 11), expected);
    EXPECT_EQ(usages("src/user.ts", 1, 17), expected);
    // The cursor is on loadUserById, so the longer name is searched and the shorter one inside it
    // is not.
    EXPECT_EQ(usages("src/user.ts", 2, 12), grep("loadUserById"));
    EXPECT_EQ(grep("loadUserById").size(), 1u);
    // The declaration left out: only where it stands, not the other occurrences of its line.
    write("src/user.ts", "export function loadUser() { return loadUser; }\n");
    std::set<std::string> without = grep("loadUser");
    // The rewritten line has loadUser at 17, the declaration, and at 37. Without the declaration
    // one usage is left and the first column becomes 37.
    without.erase("src/user.ts:1 x2 @17");
    without.insert("src/user.ts:1 x1 @37");
    // The cursor is on the second occurrence, so the declaration is found by the index and not by
    // where the cursor stands.
    EXPECT_EQ(usages("src/user.ts", 1, 40, /*include_declaration=*/false), without);
    EXPECT_EQ(usages("src/user.ts", 1, 40), grep("loadUser"));

    IdeRefactorFindUsagesResult found = find_symbol_usages(root_, "src/user.ts", 1, 17, true, std::nullopt);
    EXPECT_EQ(found.language, "typescript");
    EXPECT_EQ(found.symbol, "loadUser");
    // Two in the rewritten src/user.ts, three in src/view.js and three in lib/deep/more.ts.
    EXPECT_EQ(found.total_references, 8u);
    EXPECT_FALSE(found.truncated);
    EXPECT_TRUE(found.notes.empty());
    const IdeRefactorUsage& first = found.references.front();
    // The end column is the one just after the name, which has eight characters.
    EXPECT_EQ(first.end_column, first.column + 8);
    EXPECT_EQ(first.kind, "reference");
    EXPECT_EQ(first.source, "QVX symbol index");
    EXPECT_EQ(first.preview, first.line_text);

    // The limit: 2 of 3 is cut with its note; 2 of 2 is not.
    write("one.ts", "let zed = 1; zed; zed;\n");
    // The file has three occurrences of zed and two are allowed.
    IdeRefactorFindUsagesResult capped = find_symbol_usages(root_, "one.ts", 1, 6, true, 2);
    EXPECT_EQ(capped.references.size(), 2u);
    // The total counts the references returned, not the three in the file; the flag and the note
    // are what tell the caller there are more.
    EXPECT_EQ(capped.total_references, 2u);
    EXPECT_TRUE(capped.truncated);
    EXPECT_EQ(capped.notes, (std::vector<std::string>{"usage search stopped at 2 references"}));
    write("one.ts", "let zed = 1; zed;\n");
    // With one occurrence fewer the limit is met exactly, so there is neither flag nor note.
    capped = find_symbol_usages(root_, "one.ts", 1, 6, true, 2);
    EXPECT_FALSE(capped.truncated);
    EXPECT_TRUE(capped.notes.empty());
    EXPECT_EQ(find_symbol_usages(root_, "one.ts", 1, 6, true, 0).references.size(), 1u) << "0 counts as 1";

    // A long line shows a window around the occurrence.
    write("long.ts", std::string(1000, 'a') + " wanted " + std::string(991, 'b') + "\n");
    IdeRefactorFindUsagesResult window = find_symbol_usages(root_, "long.ts", 1, 1003, true, std::nullopt);
    ASSERT_EQ(window.references.size(), 1u);
    const std::string long_line = std::string(1000, 'a') + " wanted " + std::string(991, 'b');
    // The word starts at offset 1001, after a thousand a's and a space. The window begins 166
    // before it, at 835, and is 500 long, so it stops short of both ends of the line and gets dots
    // on each side.
    EXPECT_EQ(*window.references[0].line_text, "..." + long_line.substr(1001 - 166, 500) + "...");
}

TEST_F(SymbolIndexTest, DollarNamesAreWordsOfTheirOwnButDefinitionsIgnoreTheDollarAndCase) {
    // Holds the same letters as a class, a function, a variable, part of `user_id` and, in the
    // other file, an interface in capitals.
    write("app.php", "<?php\nclass User {}\nfunction user() {}\n$user = new User();\necho $user->name . user_id() . user();\n");
    write("other.php", "<?php\ninterface USER {}\n");
    // $user and user are different words; git grep, for which "$" ends a word, takes both.
    EXPECT_EQ(usages("app.php", 4, 2), (std::set<std::string>{"app.php:4 x1 @1", "app.php:5 x1 @6"}));
    // Without the dollar, the function's declaration and its call are found. The class `User`
    // differs in case, which matters for usages.
    EXPECT_EQ(usages("app.php", 3, 10), (std::set<std::string>{"app.php:3 x1 @10", "app.php:5 x1 @32"}));
    repo_->git({"add", "-A"});
    // The four matches are the two usages of $user and the two of user from the checks above,
    // taken together.
    EXPECT_EQ(test::split_lines(repo_->git({"grep", "-o", "-w", "user", "--", "app.php"})).size(), 4u);

    IdeDefinitionLookup lookup = definition_lookup(root_, "app.php", 4, 2);
    // The symbol is reported with its dollar, as it stands under the cursor, although the
    // definitions are looked up without it.
    EXPECT_EQ(lookup.symbol, "$user");
    std::vector<std::string> where;
    for (const auto& d : lookup.definitions) where.push_back(fmt::format("{}:{}:{} {} {}", d.rel_path, d.line, d.column, d.kind, d.name));
    // Sorted so that the test does not depend on the order in which the lookup lists them.
    std::sort(where.begin(), where.end());
    EXPECT_EQ(where, (std::vector<std::string>{"app.php:2:7 class User", "app.php:3:10 function user",
                                               "other.php:2:11 interface USER"}));
}

// A document's symbols are read through the folder the path gate held: with the document's
// folder trading places with a link to a private folder, none of that folder's names is shown.
TEST_F(SymbolIndexTest, AnOutlineRacedByAFolderSwappedForALinkNeverReadsThroughIt) {
    write("d/a.ts", "export function shown() {}\n");
    // Beside the repository and not in it, so a name from there can turn up just by following the
    // link.
    const fs::path outside = env_.root() / "private";
    test::write_file(outside / "a.ts", "export function " + std::string(test::kPrivateName) + "() {}\n");
    // The callback is one read as the editor would do it, and it returns every name found, which
    // is what the race searches for the private one.
    const test::ReaderRace race = test::race_reader(root_ / "d", outside, [&] {
        std::string names;
        for (const IdeSymbol& s : collect_document_symbols(root_, "d/a.ts", std::nullopt).symbols) names += s.name + "\n";
        return names;
    });
    EXPECT_EQ(race.leaks, 0);
    // No leaks would also be the result if every read were refused or the folder never swapped;
    // these two checks rule that out.
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST_F(SymbolIndexTest, DefinitionsHoversAndOutlines) {
    // The same name is defined in JavaScript, Ruby and Python, and used from TypeScript, so each
    // lookup shows which languages it takes in.
    write("src/a.ts", "import { parse } from './b';\nexport const value = parse('x');\n");
    write("src/b.js", "export function parse(text) {\n  return text;\n}\n");
    write("src/c.rb", "def parse\nend\n");
    write("src/d.py", "def parse():\n    pass\n");

    // A TypeScript file finds JavaScript definitions; Ruby and Python are other families.
    IdeDefinitionLookup lookup = definition_lookup(root_, "src/a.ts", 2, 23);
    EXPECT_EQ(lookup.symbol, "parse");
    EXPECT_EQ(lookup.language, "typescript");
    ASSERT_EQ(lookup.definitions.size(), 1u);
    EXPECT_EQ(lookup.definitions[0].rel_path, "src/b.js");
    EXPECT_EQ(lookup.definitions[0].line, 1u);
    EXPECT_EQ(lookup.definitions[0].column, 17u);
    EXPECT_EQ(lookup.definitions[0].language, "javascript");
    // From the Python file its own definition is the one result, so the JavaScript one does not
    // cross over in this direction either.
    EXPECT_EQ(definition_lookup(root_, "src/d.py", 1, 5).definitions.size(), 1u);

    IdeHoverInfo hover = build_hover_info(root_, "src/a.ts", 2, 23);
    // Three lines for a definition: its kind and name, its detail without `export`, and its place
    // as path, line and column.
    EXPECT_EQ(hover.contents, (std::vector<std::string>{"function parse", "function parse(text) {", "src/b.js:1:17"}));
    // The hover's own position is the cursor's, not that of the definition.
    EXPECT_EQ(hover.line, 2u);
    EXPECT_EQ(hover.column, 23u);
    // Without a definition the line itself, trimmed.
    IdeHoverInfo plain = build_hover_info(root_, "src/b.js", 2, 10);
    EXPECT_EQ(plain.symbol, "text");
    EXPECT_EQ(plain.contents, (std::vector<std::string>{"return text;"}));
    EXPECT_TRUE(plain.definitions.empty());

    // Two hundred definitions at most, then the search stops.
    std::string many;
    // Each file has 150 definitions, below the limit of 200, and together they have 300, so the
    // limit must hold across files.
    for (int i = 0; i < 150; ++i) many += "function dup() {}\n";
    write("x/one.js", many);
    write("x/two.js", many);
    IdeDefinitionLookup cut = definition_lookup(root_, "x/one.js", 1, 11);
    EXPECT_EQ(cut.definitions.size(), 200u);
    EXPECT_TRUE(cut.truncated);

    IdeDocumentSymbols outline = collect_document_symbols(root_, "x/one.js", std::nullopt);
    // All 150 fit in the default limit, so the outline is whole.
    EXPECT_EQ(outline.symbols.size(), 150u);
    EXPECT_FALSE(outline.truncated);
    // A limit of 0 counts as 1, as it does for usages.
    EXPECT_EQ(collect_document_symbols(root_, "x/one.js", 0).symbols.size(), 1u);
    EXPECT_EQ(collect_document_symbols(root_, "x/one.js", 100).symbols.size(), 100u);
    // Adds to the 150 functions already there, which makes 1250 symbols, more than an outline may
    // return.
    for (int i = 0; i < 1100; ++i) many += "class K {}\n";
    write("x/big.js", many);
    // The 5000 asked for is lowered to 1000; with no limit given, the next check gets 200.
    EXPECT_EQ(collect_document_symbols(root_, "x/big.js", 5000).symbols.size(), 1000u);
    EXPECT_EQ(collect_document_symbols(root_, "x/big.js", std::nullopt).symbols.size(), 200u);
    write("LICENSE", "class NotCode\n");
    // A file of no known language gets an empty outline, whereas a definition lookup in such a
    // file is refused, as the next test shows.
    IdeDocumentSymbols text = collect_document_symbols(root_, "LICENSE", std::nullopt);
    EXPECT_EQ(text.language, "text");
    EXPECT_TRUE(text.symbols.empty());
    EXPECT_EQ(text.rel_path, "LICENSE");
}

TEST_F(SymbolIndexTest, RefusalsNameTheFile) {
    write("LICENSE", "MIT\n");
    // The length is given because a plain literal would end at the NUL: seven characters, the NUL
    // and two braces make ten.
    write("bin.ts", std::string("class A\0{}", 10));
    write("a.ts", "class A {}\n");
    EXPECT_EQ(test::error_of([&] { definition_lookup(root_, "LICENSE", 1, 1); }),
              "invalid argument: path 'LICENSE' is not a supported language file");
    EXPECT_EQ(test::error_of([&] { build_hover_info(root_, "bin.ts", 1, 1); }),
              "invalid argument: path 'bin.ts' is not an editable UTF-8 file");
    EXPECT_EQ(test::error_of([&] { collect_document_symbols(root_, "bin.ts", std::nullopt); }),
              "invalid argument: path 'bin.ts' is not an editable UTF-8 file");
    // The file has one line, and the newline at its end does not open a second.
    EXPECT_EQ(test::error_of([&] { find_symbol_usages(root_, "a.ts", 2, 1, true, std::nullopt); }),
              "invalid argument: line 2 is outside the file");
    EXPECT_EQ(test::error_of([&] { definition_lookup(root_, "a.ts", 0, 1); }),
              "invalid argument: line and column must be greater than 0");
    // No such file is written by the test, so the reserved folder is refused on the path alone.
    EXPECT_EQ(test::error_of([&] { definition_lookup(root_, ".git/HEAD.ts", 1, 1); }),
              "invalid argument: path '.git/HEAD.ts' targets a reserved IDE directory");
    EXPECT_EQ(test::error_of([&] { definition_lookup(root_, "../a.ts", 1, 1); }),
              "invalid argument: path '../a.ts' escapes the repo root");
    // Compares just the start of the message and leaves what follows open.
    EXPECT_TRUE(test::error_of([&] { definition_lookup(root_, "missing.ts", 1, 1); }).starts_with("invalid argument: path 'missing.ts' is not an editable"));
}

}  // namespace
}  // namespace qm::ide
