// A repository's files in the window: a recent file opened in the Files tab is counted for the
// suggestions and shows its outline and text, a note left on one of its lines and a larger text size are
// stored, the diagram sources in the repository are listed, stickies are written, edited and
// removed, and the copied link is the remote's web address without its credentials.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class FilesFlow : public WindowTest {};

TEST_F(FilesFlow, AFileItsNotesDiagramsStickiesAndTheLinkOfARepository) {
    const std::string alpha = (code_ / "alpha").string();
    alpha_->commit_file("docs/flow.puml", "@startuml\nA -> B\n@enduml\n", "Add the flow diagram");
    alpha_->commit_file("docs/deps.dot", "digraph { app -> core }\n", "Add the dependency graph");
    alpha_->commit_file("src/lib.rs", "pub struct Parser {}\n\npub fn parse() {}\n", "Add the parser");
    alpha_->git({"remote", "add", "origin", "https://me:s3cret-token@git.example/team/alpha.git"});
    invoke_ok("sticky_upsert", {{"sticky",
                                 {{"id", ""}, {"body", "beta waits for review"}, {"color", ""}, {"x", 0}, {"y", 0}, {"w", 240},
                                  {"h", 160}, {"created_ts", 0}, {"updated_ts", 0}, {"repo_path", (code_ / "beta").string()}}}});

    ASSERT_TRUE(wd_->click("[data-repo-path=\"" + alpha + "\"]"));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-files"));

    // Opening a recent file counts it and shows its outline and committed text.
    ASSERT_TRUE(wd_->click("ul[aria-label=\"Recent files\"] button[data-path=\"src/lib.rs\"]"));
    EXPECT_TRUE(shows("ol[aria-label=\"Outline\"]", [](const std::string& t) { return has(t, "Parser") && has(t, "parse"); }));
    EXPECT_TRUE(shows("pre[aria-label=\"File text\"]", [](const std::string& t) { return has(t, "pub fn parse() {}"); }));
    EXPECT_TRUE(shows("ul[aria-label=\"Suggested files\"]", [](const std::string& t) { return has(t, "src/lib.rs"); }));
    json suggested = invoke_ok("smart_file_suggest", {{"repoPath", alpha}, {"limit", 5}});
    ASSERT_EQ(suggested.size(), 1u) << suggested.dump();
    EXPECT_EQ(suggested[0]["rel_path"], "src/lib.rs");
    EXPECT_EQ(suggested[0]["touches"], 1);

    // A note on line 3, stored for that file of alpha.
    ASSERT_TRUE(wd_->type("input[aria-label=\"Note line\"]", "3"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Note text\"]", "the entry point"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a line note\"] button", "Add note"));
    EXPECT_TRUE(shows("ul[aria-label=\"Line notes\"]", [](const std::string& t) { return has(t, "the entry point"); }));
    json notes = invoke_ok("file_annotation_list", {{"repoPath", alpha}, {"file", "src/lib.rs"}});
    ASSERT_EQ(notes.size(), 1u) << notes.dump();
    EXPECT_EQ(notes[0]["line"], 3);
    EXPECT_EQ(notes[0]["body"], "the entry point");

    // A larger text size is stored and applied to the text.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Larger text\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("reading_prefs_get", json::object())["scale"] == 1.25; }))
        << invoke_ok("reading_prefs_get", json::object()).dump();
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('.fl-reader').style.fontSize;") == "1.25em";
    }));

    // Both diagram files are found, each under its kind.
    EXPECT_TRUE(shows("ul[aria-label=\"Diagram sources\"]", [](const std::string& t) {
        return has(t, "PlantUMLdocs/flow.puml") && has(t, "Graphvizdocs/deps.dot") && has(t, "digraph { app -> core }");
    }));

    // A sticky for alpha: added, edited, and shown among all of them with beta's.
    ASSERT_TRUE(wd_->type("textarea[aria-label=\"New sticky\"]", "ship on friday"));
    ASSERT_TRUE(click_text("form[aria-label=\"Add a sticky\"] button", "Add sticky"));
    EXPECT_TRUE(shows("ul[aria-label=\"Stickies\"]", [](const std::string& t) { return has(t, "ship on friday"); }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Edit sticky ship on friday\"]"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"textarea[aria-label=\"Sticky text\"]", "ship on monday"})) == true; }));
    ASSERT_TRUE(click_text("ul[aria-label=\"Stickies\"] button", "Save"));
    EXPECT_TRUE(shows("ul[aria-label=\"Stickies\"]", [](const std::string& t) { return has(t, "ship on monday"); }));
    json mine = invoke_ok("sticky_for_repo", {{"repo", alpha}});
    ASSERT_EQ(mine.size(), 1u) << mine.dump();
    EXPECT_EQ(mine[0]["body"], "ship on monday");
    EXPECT_EQ(mine[0]["color"], "#fde68a");
    ASSERT_TRUE(click_text("section[aria-label=\"Stickies\"] label", "All stickies"));
    EXPECT_TRUE(shows("ul[aria-label=\"Stickies\"]", [](const std::string& t) {
        return has(t, "beta waits for review") && has(t, "ship on monday");
    }));

    // The link is the remote's web address, its user name and token left out.
    ASSERT_TRUE(click_text(".fl-link button", "Copy link"));
    EXPECT_TRUE(shows(".fl-link", [](const std::string& t) { return has(t, "Copied https://git.example/team/alpha"); }));
    EXPECT_FALSE(has(wd_->execute("return document.body.textContent;").get<std::string>(), "s3cret"));
    screenshots_in_both_themes("files");

    // Removing the note and alpha's sticky removes them from the stores.
    ASSERT_TRUE(wd_->click("button[aria-label=\"Remove note on line 3\"]"));
    EXPECT_TRUE(wait_for([&] {
        return invoke_ok("file_annotation_list", {{"repoPath", alpha}, {"file", "src/lib.rs"}}) == json::array();
    }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Remove sticky ship on monday\"]"));
    EXPECT_TRUE(wait_for([&] { return invoke_ok("sticky_for_repo", {{"repo", alpha}}) == json::array(); }));
    EXPECT_EQ(invoke_ok("sticky_list", json::object()).size(), 1u);

    // A file that was never committed shows its text as it is on disk.
    ASSERT_TRUE(wd_->click("ul[aria-label=\"Recent files\"] button[data-path=\"notes.txt\"]"));
    EXPECT_TRUE(shows("pre[aria-label=\"File text\"]", [](const std::string& t) { return has(t, "written outside, committed in the window"); }));
}

}  // namespace
}  // namespace qm::test
