/*
 * Runs the asset generator as a child process and judges it by its exit status, its error text and
 * the files it leaves at a prefix plus .bin, .S and .cpp. Output goes to a fresh temporary folder
 * in each test, and for each page case, so a file found there comes from that test's own runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::read_file;
using qm::test::run_command;
using qm::test::TempDir;
using qm::test::write_file;

// The prefix carries no extension; callers append one to find an output. The default symbol serves
// tests that are not about the name.
qm::test::CommandResult generate(const fs::path& dist, const fs::path& prefix, const std::string& symbol = "t") {
    return run_command({QM_GEN_ASSETS, dist.string(), prefix.string(), symbol});
}

TEST(GenAssets, SameInputGivesTheSameBytes) {
    TempDir tmp;
    const fs::path a = tmp.path() / "a", b = tmp.path() / "b";
    ASSERT_EQ(generate(QM_FIXTURE_DIST, a).exit_code, 0);
    const std::string bin = read_file(a.string() + ".bin"), s = read_file(a.string() + ".S"),
                      cpp = read_file(a.string() + ".cpp");
    // Two empty results would compare equal below, so emptiness is ruled out first.
    ASSERT_FALSE(bin.empty());
    ASSERT_FALSE(cpp.empty());

    // Both runs share a prefix: without this removal, a second run that wrote nothing would pass
    // on the first run's files.
    for (const char* ext : {".bin", ".S", ".cpp"}) fs::remove(a.string() + ext);
    ASSERT_EQ(generate(QM_FIXTURE_DIST, a).exit_code, 0);
    EXPECT_EQ(read_file(a.string() + ".bin"), bin);
    EXPECT_EQ(read_file(a.string() + ".S"), s);
    EXPECT_EQ(read_file(a.string() + ".cpp"), cpp);

    // The blob and the table do not depend on where they are written.
    ASSERT_EQ(generate(QM_FIXTURE_DIST, b).exit_code, 0);
    EXPECT_EQ(read_file(b.string() + ".bin"), bin);
    EXPECT_EQ(read_file(b.string() + ".cpp"), cpp);
}

TEST(GenAssets, RefusesInlineCodeAndMissingEntryPage) {
    // The head is left open, so each row adds its markup and closes the tags itself.
    const std::string ok_head = "<!doctype html><html><head><meta charset=\"UTF-8\" />";
    struct Case {
        const char* name;
        std::string file;     // relative path of the page
        std::string content;  // its text
        bool accepted;
        const char* message;  // part of the refusal text
    };
    // The accepted rows are near misses of the refused ones: a script with src and an empty body
    // passes, while the same tag around alert(1) does not, nor does one whose only "src" is the
    // tail of data-src.
    const Case cases[] = {
        {"module script by src", "index.html",
         ok_head + "<script type=\"module\" crossorigin src='/a.js'></script></head><body></body></html>", true, ""},
        {"commented-out script", "index.html", ok_head + "<!-- <script>alert(1)</script> --></head></html>", true, ""},
        {"noscript element", "index.html", ok_head + "</head><body><noscript>needs scripts</noscript></body></html>",
         true, ""},
        {"stylesheet link", "index.html", ok_head + "<link rel=\"stylesheet\" href=\"/a.css\"></head></html>", true, ""},
        {"inline script", "index.html", ok_head + "<script>alert(1)</script></head></html>", false,
         "/index.html carries an inline <script>"},
        {"inline module script in capitals", "index.html",
         ok_head + "<SCRIPT type=\"module\">import '/a.js'</SCRIPT></head></html>", false, "inline <script>"},
        {"script with src and a body", "index.html", ok_head + "<script src=\"/a.js\">alert(1)</script></head></html>",
         false, "inline <script>"},
        {"src only as part of another name", "index.html",
         ok_head + "<script data-src=\"/a.js\">alert(1)</script></head></html>", false, "inline <script>"},
        {"inline style", "index.html", ok_head + "<style>body { color: red }</style></head></html>", false,
         "inline <style>"},
        {"inline script in a nested page", "docs/page.html", ok_head + "<script>x()</script></head></html>", false,
         "/docs/page.html carries an inline <script>"},
        {"no entry page", "other.html", ok_head + "</head></html>", false, "has no index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path dist = tmp.path() / "dist";
        fs::create_directories(dist / "docs");
        // A page under another name gets a valid index.html beside it, so docs/page.html can be
        // refused only for its own inline script.
        if (c.file != "index.html") write_file(dist / "index.html", ok_head + "</head></html>");
        // This matches the row's name by text; renaming that row alone would leave index.html in
        // place and its refusal untested.
        if (c.name == std::string("no entry page")) fs::remove(dist / "index.html");
        write_file(dist / "a.js", "export {};\n");
        write_file(dist / c.file, c.content);

        const auto r = generate(dist, tmp.path() / "out");
        if (c.accepted) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_TRUE(fs::exists(tmp.path() / "out.cpp"));
        } else {
            EXPECT_NE(r.exit_code, 0);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // A refusal must leave no partial output, whichever of the three files would be
            // written first.
            EXPECT_FALSE(fs::exists(tmp.path() / "out.bin"));
            EXPECT_FALSE(fs::exists(tmp.path() / "out.S"));
            EXPECT_FALSE(fs::exists(tmp.path() / "out.cpp"));
        }
    }
}

TEST(GenAssets, RefusesBadArguments) {
    TempDir tmp;
    EXPECT_NE(generate(tmp.path() / "missing", tmp.path() / "out").exit_code, 0);
    // The symbol starts with a digit and holds a hyphen, so it cannot be a C++ identifier.
    EXPECT_NE(generate(QM_FIXTURE_DIST, tmp.path() / "out", "1st-table").exit_code, 0);
    // Called directly because generate() passes a prefix and a symbol every time, and here both
    // are absent.
    EXPECT_NE(run_command({QM_GEN_ASSETS, QM_FIXTURE_DIST}).exit_code, 0);
    EXPECT_FALSE(fs::exists(tmp.path() / "out.cpp"));
}

}  // namespace
