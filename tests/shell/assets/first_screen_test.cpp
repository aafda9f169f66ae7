/*
 * Tests how the saved repositories are written into the entry page before it is shown.
 * page_with_first_screen takes a page with three templates in comments: the group and repo
 * templates make the list items, and the page template takes those items and the totals. It
 * returns the filled page, or nothing if the page or the list will not do, so the tests assert the
 * result before reading it. Most tests fill the small kPage and cut out its list with rows_of; the
 * last one fills the program's own entry page.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets/first_screen.hpp"
#include "temp_env.hpp"

namespace {

using qm::assets::escape_html;
using qm::assets::FirstScreen;
using qm::assets::page_with_first_screen;
using qm::assets::SavedRepo;

// An entry page of the same shape as the real one: templates in comments inside the root.
constexpr std::string_view kPage =
    "<!doctype html>\n<html lang=\"en\" class=\"dark\"><head><title>t</title></head><body>"
    "<div id=\"root\"><!--qm-first-screen:page\n"
    "<div data-first-screen=\"\"><span class=\"totals\">@@TOTALS@@</span><ol>@@ROWS@@</ol></div>\n"
    "--><!--qm-first-screen:group\n"
    "<li class=\"g@@SELECTED@@\" data-index=\"@@INDEX@@\" tabindex=\"@@TABINDEX@@\">@@TITLE@@|@@COUNT@@</li>\n"
    "--><!--qm-first-screen:repo\n"
    "<li class=\"r\" data-index=\"@@INDEX@@\" data-repo-path=\"@@PATH@@\" aria-label=\"Open @@NAME@@\">@@NAME@@</li>\n"
    "--></div></body></html>\n";

// The page must hold one list. The 4 is the length of "<ol>", so the result starts right after
// that tag and ends before "</ol>".
std::string rows_of(const std::string& page) {
    const auto open = page.find("<ol>"), close = page.find("</ol>");
    return page.substr(open + 4, close - open - 4);
}

// Counts matches that do not overlap. what must not be empty: the search moves on by its length
// and would otherwise stay in place forever.
std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(FirstScreen, WritesNamesAndPathsAsTextOnly) {
    const std::vector<std::string> hostile = {
        "<script>alert(1)<",
        "a&b<c>\"d\"'e'",
        "--><img src=x onerror=alert(1)>",
        "@@ROWS@@@@NAME@@",
        "&lt;already&gt;",
    };
    FirstScreen screen;
    // These five names hold no slash, so their paths share the parent "/code" and form one group.
    // The path added below has another parent and forms the second.
    for (const std::string& name : hostile) screen.repos.push_back({"/code/" + name, name});
    // A name is one folder's; a path may hold anything in its folders.
    screen.repos.push_back({"/code/</script><b>/x", "x"});
    const auto page = page_with_first_screen(kPage, screen);
    ASSERT_TRUE(page);
    const std::string rows = rows_of(*page);
    // Two groups and six rows, and no other element: nothing of a name or path became markup.
    EXPECT_EQ(count(rows, "<li "), 8u) << rows;
    // Eight items with an opening and a closing tag each give 16. One more "<" would mean that a
    // value got through unescaped.
    EXPECT_EQ(count(rows, "<"), 16u) << rows;
    EXPECT_EQ(page->find("<script"), std::string::npos);
    EXPECT_EQ(page->find("<img"), std::string::npos);
    EXPECT_EQ(page->find("</script>"), std::string::npos);
    // The title of a group is the parent folder of its paths, and a folder name needs escaping as
    // much as a repository name does.
    EXPECT_NE(rows.find(">/code/&lt;/script&gt;&lt;b&gt;|1 repository</li>"), std::string::npos) << rows;
    EXPECT_NE(rows.find(">&lt;script&gt;alert(1)&lt;</li>"), std::string::npos) << rows;
    EXPECT_NE(rows.find("aria-label=\"Open a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;\""), std::string::npos) << rows;
    // Text that already looks escaped is escaped again, "&lt;" to "&amp;lt;", so the reader sees
    // the name exactly as it is on disk.
    EXPECT_NE(rows.find("data-repo-path=\"/code/&amp;lt;already&amp;gt;\""), std::string::npos) << rows;
    // A slot's name in a value is text, not a slot.
    EXPECT_NE(rows.find(">@@ROWS@@@@NAME@@</li>"), std::string::npos) << rows;
    // The page around the first screen is as it was; its templates for rows stay inert comments.
    EXPECT_TRUE(page->starts_with("<!doctype html>\n<html lang=\"en\" class=\"dark\">"));
    // The page template's comment gives way to its filled content, while the repo template is
    // copied for the rows and stays where it was.
    EXPECT_EQ(count(*page, "<!--qm-first-screen:page"), 0u);
    EXPECT_EQ(count(*page, "<!--qm-first-screen:repo"), 1u);
}

TEST(FirstScreen, EscapesEachMarkupCharacter) {
    EXPECT_EQ(escape_html("<a href=\"x\" title='y'>&</a>"), "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    // Bytes outside the markup characters pass unchanged, so UTF-8 text and slashes stay as they
    // are.
    EXPECT_EQ(escape_html("plain ü/名前 text"), "plain ü/名前 text");
}

// Case is ignored in sorting: "/code/b" comes before "/Code/x" and "alpha" before "Zed", though
// byte order would put the capitals first. Folders and repositories share one run of data-index,
// here 0 to 9 for four folders and six repositories. The first folder alone is selected and has
// tabindex 0; the others have -1.
TEST(FirstScreen, ListsByFolderThenNameAsTheApplicationFirstDoes) {
    FirstScreen screen;
    // Saved in the index's own order (by path), not the list's.
    screen.repos = {
        {"/work/Zed", "Zed"},   {"/work/alpha", "alpha"}, {"/Code/x/beta", "beta"},
        {"/code/b/Apple", "Apple"}, {"/code/b/apple", "apple"}, {"/top", "top"},
    };
    const auto page = page_with_first_screen(kPage, screen);
    ASSERT_TRUE(page);
    const std::string expected =
        "<li class=\"g repos-row-selected\" data-index=\"0\" tabindex=\"0\">/|1 repository</li>\n"
        "<li class=\"r\" data-index=\"1\" data-repo-path=\"/top\" aria-label=\"Open top\">top</li>\n"
        "<li class=\"g\" data-index=\"2\" tabindex=\"-1\">/code/b|2 repositories</li>\n"
        "<li class=\"r\" data-index=\"3\" data-repo-path=\"/code/b/Apple\" aria-label=\"Open Apple\">Apple</li>\n"
        "<li class=\"r\" data-index=\"4\" data-repo-path=\"/code/b/apple\" aria-label=\"Open apple\">apple</li>\n"
        "<li class=\"g\" data-index=\"5\" tabindex=\"-1\">/Code/x|1 repository</li>\n"
        "<li class=\"r\" data-index=\"6\" data-repo-path=\"/Code/x/beta\" aria-label=\"Open beta\">beta</li>\n"
        "<li class=\"g\" data-index=\"7\" tabindex=\"-1\">/work|2 repositories</li>\n"
        "<li class=\"r\" data-index=\"8\" data-repo-path=\"/work/alpha\" aria-label=\"Open alpha\">alpha</li>\n"
        "<li class=\"r\" data-index=\"9\" data-repo-path=\"/work/Zed\" aria-label=\"Open Zed\">Zed</li>\n";
    EXPECT_EQ(rows_of(*page), expected);
    EXPECT_NE(page->find("<span class=\"totals\">6 repositories · reading 0/6</span>"), std::string::npos);
}

// What the folder search found names each repository's folder itself.
TEST(FirstScreen, ListsUnderTheFolderTheSearchGives) {
    FirstScreen screen;
    // The third value is the folder to list under. Without it the folder comes from the path, so
    // "/code/a" goes under "/code".
    screen.repos = {{"/top", "top", "/"}, {"/code/a", "a", std::nullopt}};
    const auto page = page_with_first_screen(kPage, screen);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows_of(*page),
              "<li class=\"g repos-row-selected\" data-index=\"0\" tabindex=\"0\">/|1 repository</li>\n"
              "<li class=\"r\" data-index=\"1\" data-repo-path=\"/top\" aria-label=\"Open top\">top</li>\n"
              "<li class=\"g\" data-index=\"2\" tabindex=\"-1\">/code|1 repository</li>\n"
              "<li class=\"r\" data-index=\"3\" data-repo-path=\"/code/a\" aria-label=\"Open a\">a</li>\n");
}

TEST(FirstScreen, WritesOnlyTheRowsOfTheFirstRenderAndCountsThemAll) {
    FirstScreen screen;
    // Numbers from 1000 keep the same number of digits, so sorting by name is also sorting by
    // number. With 0 to 299, "repo-10" would come before "repo-2".
    for (int i = 0; i < 300; ++i) screen.repos.push_back({"/code/repo-" + std::to_string(1000 + i), "repo-" + std::to_string(1000 + i)});
    const auto page = page_with_first_screen(kPage, screen);
    ASSERT_TRUE(page);
    const std::string rows = rows_of(*page);
    // One folder row and 20 repository rows. The last has index 20 and, counting from 1000, the
    // name "repo-1019", while the folder count and the totals still speak of 300.
    EXPECT_EQ(count(rows, "<li "), 21u);
    EXPECT_NE(rows.find("/code|300 repositories"), std::string::npos);
    EXPECT_NE(rows.find("data-index=\"20\" data-repo-path=\"/code/repo-1019\""), std::string::npos);
    EXPECT_NE(page->find("300 repositories · reading 0/300"), std::string::npos);
}

TEST(FirstScreen, LeavesThePageAsItIsWhenTheListCannotBeShownAsText) {
    // One bad entry refuses the whole list, even after a good one. The cases are an empty list, a
    // byte that is not UTF-8, and control characters in a name or a path. The length 3 keeps the
    // text after the NUL, which would otherwise end the string. The literal with \x7f is split
    // because the letters "de" would be read as more hex digits.
    const std::vector<std::vector<SavedRepo>> refused = {
        {},
        {{"/code/a", "a"}, {"/code/bad\xff", "bad\xff"}},
        {{"/code/tab\there", "tab\there"}},
        {{"/code/nul", std::string("n\0l", 3)}},
        {{"/co\x7f" "de/x", "x"}},
    };
    for (const auto& repos : refused) {
        FirstScreen screen;
        screen.repos = repos;
        // The empty list needs its own label, since back() on an empty vector is undefined.
        EXPECT_FALSE(page_with_first_screen(kPage, screen)) << (repos.empty() ? "(empty)" : repos.back().path);
    }
    // This list is accepted with kPage's templates, so the refusals below come from the page.
    FirstScreen fine;
    fine.repos = {{"/code/a", "a"}};
    EXPECT_FALSE(page_with_first_screen("<html><body><div id=\"root\"></div></body></html>", fine));
    // A page template whose slot is missing, or a name that merely begins like a template's.
    EXPECT_FALSE(page_with_first_screen("<!--qm-first-screen:pages\nx\n--><!--qm-first-screen:group\ng\n-->"
                                        "<!--qm-first-screen:repo\nr\n-->",
                                        fine));
}

TEST(FirstScreen, StartsLightWhenTheSettingsSaySo) {
    FirstScreen screen;
    screen.repos = {{"/code/a", "a"}};
    // The theme changes the class on the html tag from "dark" to "light", and the text before it
    // stays the same.
    screen.light_theme = true;
    const auto page = page_with_first_screen(kPage, screen);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->starts_with("<!doctype html>\n<html lang=\"en\" class=\"light\">")) << page->substr(0, 60);
}

// The entry page the program embeds has the three templates this side fills.
TEST(FirstScreen, FillsTheRealEntryPage) {
    // QM_ENTRY_PAGE is a path set by the build. A change to the templates in that page can
    // therefore fail this test with no change in the code.
    const std::string entry = qm::test::read_file(std::filesystem::path(QM_ENTRY_PAGE));
    FirstScreen screen;
    screen.repos = {{"/code/a<b>", "a<b>"}};
    const auto page = page_with_first_screen(entry, screen);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<div class=\"shell\" data-first-screen=\"\">"), std::string::npos);
    EXPECT_NE(page->find("<span class=\"repos-name\">a&lt;b&gt;</span>"), std::string::npos);
    // A slot name left in the page would be shown to the user as text.
    EXPECT_EQ(page->find("@@ROWS@@"), std::string::npos);
    EXPECT_EQ(page->find("@@TOTALS@@"), std::string::npos);
}

}  // namespace
