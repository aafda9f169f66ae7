// What an editor AI request reads: the repository root, the relative-path rule, the capped text
// read (size, NUL, BOM, CRLF; links out of the repository, FIFOs and devices refused without
// waiting), the selection by range, the numbered window, the language and the character cut.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "features/ai/ide/ide_ai_context.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;
using O = std::optional<std::string>;

// Runs the call and returns the error text the window would show. An empty string means success;
// an exception of another type passes through and fails the test.
template <class F>
std::string shown(F&& f) {
    try {
        f();
        return {};
    } catch (const AppError& e) {
        return e.text();
    }
}

// The temporary root is declared before the repository because the repository's path is built from
// it.
class IdeAiContextTest : public ::testing::Test {
protected:
    IdeAiContextTest() : repo_(env_.root() / "proj") {}

    IdeAiSelectionContext context(const std::string& rel, IdeAiTextRange range, O selected = {}, O language = {}) {
        return build_ide_ai_selection_context(repo_.path().string(), rel, range, selected, language);
    }
    std::string failure(const std::string& rel, IdeAiTextRange range = {1, 1, 1, 3}, O selected = {}) {
        return shown([&] { (void)context(rel, range, selected); });
    }

    test::TempEnv env_;
    test::GitRepo repo_;
};

TEST(IdeAiRelPath, OneRuleForEveryRelativePath) {
    struct Case {
        const char* rel;
        const char* expected;  // the path, or the error as the window shows it
    };
    // Blanks are trimmed and backslashes turned into slashes before the absolute check, so "
    // /etc/x" and "\etc\x" are both refused. Parts are then judged from left to right: "../.git"
    // fails on the dots, ".git/../x" on the .git part. That name is matched without regard to
    // case, but .gitignore is allowed.
    const Case cases[] = {
        {"./src//a.rs/", "src/a.rs"},
        {"src\\lib\\m.rs", "src/lib/m.rs"},
        {" src/.gitignore ", "src/.gitignore"},
        {" /etc/x", "invalid argument: absolute rel_path is not allowed"},
        {"\\etc\\x", "invalid argument: absolute rel_path is not allowed"},
        {"a/../b", "invalid argument: invalid rel_path: a/../b"},
        {"../.git", "invalid argument: invalid rel_path: ../.git"},
        {".git/../x", "invalid argument: rel_path cannot target .git"},
        {"src/.GIT/config", "invalid argument: rel_path cannot target .git"},
        {".", "invalid argument: rel_path is required"},
        {"   ", "invalid argument: rel_path is required"},
        {"././/", "invalid argument: rel_path is required"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            // The path or the error text lands in the same variable, so one column of the table
            // can expect either.
            got = normalize_ide_ai_rel_path(c.rel);
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, c.expected) << c.rel;
    }
}

TEST_F(IdeAiContextTest, TheRootIsTheCanonicalRepository) {
    repo_.write("a.rs", "fn main() {}\n");
    // Opening the repository through a link must give the same root as opening it directly.
    fs::create_directory_symlink(repo_.path(), env_.root() / "link");
    const auto through_link =
        build_ide_ai_selection_context((env_.root() / "link").string(), "a.rs", {1, 1, 1, 3}, {}, {});
    EXPECT_EQ(through_link.repo_path, fs::canonical(repo_.path()).string());

    fs::create_directory(env_.root() / "plain");
    const std::string plain = (env_.root() / "plain").string();
    EXPECT_EQ(shown([&] { (void)canonical_git_repo_path(plain); }), "invalid argument: " + plain + " is not a git repo");
    const std::string file = (repo_.path() / "a.rs").string();
    EXPECT_EQ(shown([&] { (void)canonical_git_repo_path(file); }), "invalid argument: " + file + " is not a directory");
    // A missing path fails while it is being resolved, so the system error is shown instead of the
    // "not a directory" text.
    EXPECT_EQ(shown([&] { (void)canonical_git_repo_path((env_.root() / "missing").string()); }),
              "io error: No such file or directory (os error 2)");
}

TEST_F(IdeAiContextTest, FilesAreReadAsCappedTextInsideTheRepository) {
    const std::string not_text = "invalid argument: file '{}' is not readable UTF-8 text";
    auto refused = [&](const std::string& rel) {
        std::string text = not_text;
        return text.replace(text.find("{}"), 2, rel);
    };
    // The size limit is inclusive: 262144 bytes (256 KiB) are read, one more byte is refused.
    repo_.write("exact.txt", std::string(262144, 'a'));
    repo_.write("over.txt", std::string(262145, 'a'));
    // The search for a NUL covers the first 8192 bytes: one at index 8191 refuses the file, one at
    // index 8192 does not.
    std::string nul_in(9000, 'x');
    nul_in[8191] = '\0';
    repo_.write("nul8191.txt", nul_in);
    std::string nul_after(9000, 'x');
    nul_after[8192] = '\0';
    repo_.write("nul8192.txt", nul_after);
    // The byte E9 followed by a line end is not valid UTF-8.
    repo_.write("latin1.txt", "caf\xE9\n");
    fs::create_directories(repo_.path() / "dir");
    // The FIFO has no writer, so a plain blocking open for reading would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((repo_.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", repo_.path() / "zero");
    test::write_file(env_.root() / "outside.txt", "secret\n");
    fs::create_symlink(env_.root() / "outside.txt", repo_.path() / "out.txt");
    // Here the link is a directory in the middle of the path, so checking the last part alone
    // would miss the escape.
    fs::create_directory_symlink(env_.root(), repo_.path() / "up");
    // This link points to itself and cannot be resolved; it is reported as unreadable, not as an
    // escape.
    fs::create_symlink("loop", repo_.path() / "loop");

    EXPECT_EQ(failure("exact.txt"), "");
    EXPECT_EQ(failure("nul8192.txt"), "");
    for (const char* rel : {"over.txt", "nul8191.txt", "latin1.txt", "dir", "fifo", "missing.rs", "loop"})
        EXPECT_EQ(failure(rel), refused(rel)) << rel;
    // A link that leads out of the repository, to a file or a device, is an escape.
    EXPECT_EQ(failure("out.txt"), "invalid argument: invalid rel_path: out.txt");
    EXPECT_EQ(failure("zero"), "invalid argument: invalid rel_path: zero");
    // The error quotes the path as it was sent, with its leading "./".
    EXPECT_EQ(failure("./up/outside.txt"), "invalid argument: invalid rel_path: ./up/outside.txt");
    // Dots are refused even where the path would end up inside the repository.
    EXPECT_EQ(failure("x/../exact.txt"), "invalid argument: invalid rel_path: x/../exact.txt");
}

// Lines and columns count from 1 and the end column is excluded. Non-blank editor text wins over
// the range and is kept untrimmed.
TEST_F(IdeAiContextTest, TheSelectionComesFromTheRangeOrTheEditor) {
    repo_.write("a.rs", "let value = 1;\nabcdef\nghij\nklmn\n");
    repo_.write("bom.rs", "\xEF\xBB\xBFxyz\r\nsecond\r\n");
    repo_.write("wide.rs", "\xC3\xA9t\xC3\xA9 = 2\n");
    struct Case {
        const char* rel;
        IdeAiTextRange range;
        O selected;
        const char* expected;  // nullptr: "selection is empty"
    };
    // In "let value = 1;" columns 5 to 9 give "valu". An end column past the line is clipped, but
    // a start line past the file selects nothing. The byte order mark takes no column and CRLF
    // becomes a plain line end. Columns are not bytes: 2 to 4 of the accented word give two
    // characters stored in three bytes.
    const Case cases[] = {
        {"a.rs", {1, 5, 1, 9}, {}, "valu"},
        {"a.rs", {1, 5, 1, 5}, {}, nullptr},
        {"a.rs", {2, 3, 4, 2}, {}, "cdef\nghij\nk"},
        {"a.rs", {1, 1, 1, 999}, {}, "let value = 1;"},
        {"a.rs", {3, 1, 9, 1}, {}, nullptr},       // past the end of the file
        {"a.rs", {3, 1, 2, 1}, {}, nullptr},       // ends before it starts
        {"a.rs", {0, 0, 0, 0}, O("  "), nullptr},  // blank text: the range decides
        {"a.rs", {1, 5, 1, 9}, O("   "), "valu"},
        {"a.rs", {0, 0, 0, 0}, O(" sent as is "), " sent as is "},
        {"bom.rs", {1, 1, 1, 2}, {}, "x"},
        {"bom.rs", {1, 1, 2, 99}, {}, "xyz\nsecond"},
        {"wide.rs", {1, 2, 1, 4}, {}, "t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // When an error is expected, the call throws before the inner check; if it wrongly
        // succeeds, the empty text fails the check below.
        const std::string got = shown([&] {
            const auto ctx = context(c.rel, c.range, c.selected);
            EXPECT_EQ(ctx.selection, c.expected ? c.expected : "");
        });
        if (!c.expected) EXPECT_EQ(got, "invalid argument: selection is empty") << c.range.start_line;
        else EXPECT_EQ(got, "") << c.expected;
    }
}

TEST_F(IdeAiContextTest, TheWindowNumbersTheLinesAroundTheSelection) {
    std::string text;
    for (int n = 1; n <= 60; ++n) text += "line " + std::to_string(n) + "\r\n";
    repo_.write("m.rs", text);

    // Reads the line number from the first five characters of each row, stoi skipping the padding.
    // It relies on each row ending in a line end, as that is how it finds the next one.
    auto numbers = [](const std::string& window) {
        std::vector<int> found;
        std::size_t at = 0;
        while (at < window.size()) {
            found.push_back(std::stoi(window.substr(at, 5)));
            at = window.find('\n', at) + 1;
        }
        return found;
    };
    const auto top = context("m.rs", {1, 1, 1, 3});
    EXPECT_EQ(numbers(top.context).front(), 1);
    EXPECT_EQ(numbers(top.context).back(), 13);
    EXPECT_EQ(top.context.substr(0, 15), "    1: line 1\n ");  // no carriage return kept
    const auto middle = context("m.rs", {40, 1, 42, 3});
    EXPECT_EQ(numbers(middle.context).front(), 28);
    EXPECT_EQ(numbers(middle.context).back(), 54);
    EXPECT_EQ(numbers(context("m.rs", {58, 1, 58, 3}).context).back(), 60);
    // Text sent by the editor with no range: the file's first 12 lines.
    EXPECT_EQ(numbers(context("m.rs", {0, 0, 0, 0}, O("x")).context).back(), 12);

    // A window starting past the last line is empty; it does not fall back to the end of the text.
    EXPECT_EQ(ide_ai_context_window("a\nb\n", 7, 7, 0), "");
    std::string many;
    for (int n = 1; n <= 123456; ++n) many += "\n";
    // A number wider than five digits is written in full, and the largest 32-bit end line is
    // clipped to the last line.
    EXPECT_EQ(ide_ai_context_window(many, 123456, 4294967295u, 0), "123456: \n");
    EXPECT_EQ(ide_ai_context_window("a\nb\nc\nd\ne\nf\ng\n", 7, 7, 0), "    7: g\n");
}

TEST_F(IdeAiContextTest, LanguageAndCut) {
    repo_.write("Main.TSX", "x\n");
    EXPECT_EQ(context("Main.TSX", {1, 1, 1, 2}).language, "typescript");
    // A language sent by the editor is trimmed and wins over the file extension.
    EXPECT_EQ(context("Main.TSX", {1, 1, 1, 2}, {}, O(" Elixir ")).language, "Elixir");
    // The extension comes from the last path part, so the dot in "dir.rs" does not count, nor does
    // the leading dot of ".env".
    for (const char* name : {"notes.txt", "Makefile", ".env", "dir.rs/readme"})
        EXPECT_EQ(ide_ai_language_for(name), "text") << name;
    for (auto [name, language] : {std::pair{"a/b.rs", "rust"}, {"x.JSONC", "json"}, {"s.scss", "css"},
                                  {"p.py", "python"}, {"k.kt", "kotlin"}, {"c.cjs", "javascript"}})
        EXPECT_EQ(ide_ai_language_for(name), language) << name;

    // Each of these characters takes two bytes, so 24000 of them are 48000 bytes; passing uncut
    // shows that the limit counts characters.
    const std::string wide = "\xC3\xA9";
    std::string at_limit;
    for (int i = 0; i < 24000; ++i) at_limit += wide;
    EXPECT_EQ(truncate_chars_marked(at_limit, 24000), at_limit);
    // One character over the limit is dropped and the marker is added on top of the 24000 kept.
    EXPECT_EQ(truncate_chars_marked(at_limit + "z", 24000), at_limit + "\n[truncated]");
}

}  // namespace
}  // namespace qm::ai
