// The toolbox's refactor across repositories in the real program at 1024x700, on real
// repositories: "oldName" replaced by "newName" in the ".ts" files of alpha and beta; the
// preview lists exactly those files with their lines before and after; the apply answers their
// number, and Git in both repositories sees exactly those files changed; a second preview finds
// nothing; an empty find is refused with the program's own words.
#include <set>
#include <sstream>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// The tracked files `git status --porcelain` shows as changed, and the untracked ones apart.
std::set<std::string> changed(const GitRepo& repo, bool untracked = false) {
    std::set<std::string> out;
    std::istringstream lines(repo.git({"status", "--porcelain"}));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("??") == untracked) out.insert(line.substr(3));
    return out;
}

class ToolboxRefactorFlow : public WindowTest {};

TEST_F(ToolboxRefactorFlow, ReplacesALiteralInTwoRepositoriesAfterItsPreview) {
    alpha_->write("src/app.ts", "export const oldName = 1;\nconsole.log(oldName);\n");
    alpha_->write("src/view.tsx", "<b>{oldName}</b>\n");
    beta_->write("lib/util.ts", "// uses oldName\nexport function f(oldName: number) { return oldName; }\n");
    alpha_->git({"add", "src"});
    beta_->git({"add", "lib"});
    for (GitRepo* r : {alpha_.get(), beta_.get()}) r->git({"commit", "-q", "-m", "code"});
    ASSERT_TRUE(changed(*alpha_).empty());
    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));

    ASSERT_TRUE(wd_->click("#nav-toolbox"));
    ASSERT_TRUE(wd_->click("#toolbox-tab-code"));
    const std::string form = "form[aria-label=\"Refactor\"]";
    // The picker offers the three repositories of the list, all chosen.
    ASSERT_TRUE(shows(".repos-picker legend", [](const std::string& t) { return has(t, "3 repositories chosen"); }));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(1) input", "oldName"));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(2) input", "newName"));
    ASSERT_TRUE(wd_->type(form + " .qm-field:nth-child(3) input", "*.ts"));
    ASSERT_TRUE(click_text(form + " button", "Preview"));
    const std::string files = "ul[aria-label=\"Files to change\"] > li";
    ASSERT_TRUE(wait_for([&] { return texts(files).size() == 2; })) << texts(files).dump();
    const json listed = texts(files);
    const std::string first = listed[0].get<std::string>() + listed[1].get<std::string>();
    EXPECT_TRUE(has(first, "src/app.ts") && has(first, "lib/util.ts")) << listed.dump();
    EXPECT_TRUE(has(first, "- export const oldName = 1;") && has(first, "+ export const newName = 1;")) << first;
    EXPECT_FALSE(has(first, "view.tsx"));
    EXPECT_TRUE(changed(*alpha_).empty()) << "the preview changed nothing";
    screenshots_in_both_themes("toolbox-refactor-preview");

    ASSERT_TRUE(click_text("section[aria-label=\"Refactor preview\"] button", "Apply to 2 files"));
    ASSERT_TRUE(shows("[aria-label=\"Refactor outcome\"]", [](const std::string& t) { return t == "Rewrote 2 files."; }));
    EXPECT_EQ(changed(*alpha_), std::set<std::string>{"src/app.ts"});
    EXPECT_EQ(changed(*beta_), std::set<std::string>{"lib/util.ts"});
    EXPECT_EQ(changed(*alpha_, true), std::set<std::string>{"notes.txt"});
    EXPECT_TRUE(changed(*gamma_).empty());
    EXPECT_EQ(read_file(code_ / "beta/lib/util.ts"), "// uses newName\nexport function f(newName: number) { return newName; }\n");
    EXPECT_EQ(alpha_->git_result({"grep", "-F", "oldName", "--", "*.ts"}).exit_code, 1);

    ASSERT_TRUE(click_text(form + " button", "Preview"));
    EXPECT_TRUE(shows("section[aria-label=\"Refactor preview\"]", [](const std::string& t) { return has(t, "No file holds"); }));

    ASSERT_TRUE(wd_->execute(kSetValue, json::array({form + " .qm-field:nth-child(1) input", ""})) == true);
    ASSERT_TRUE(click_text(form + " button", "Preview"));
    EXPECT_TRUE(shows(".tb-section [role=\"alert\"]", [](const std::string& t) { return t == "invalid argument: find must not be empty"; }));
    screenshot("toolbox-refactor-refused.png");

    // The other two sections fit the small window as well.
    ASSERT_TRUE(wd_->click("#toolbox-tab-release"));
    ASSERT_TRUE(click_text("button", "Check the release setup"));
    EXPECT_TRUE(shows("[aria-label=\"Release setup\"]", [](const std::string& t) { return has(t, "none configured"); }));
    screenshot("toolbox-release.png");
    ASSERT_TRUE(wd_->click("#toolbox-tab-infra"));
    ASSERT_TRUE(click_text("button", "Read the task graph"));
    EXPECT_TRUE(shows(".tb-section", [](const std::string& t) { return has(t, "Repository"); }));
    screenshot("toolbox-infra.png");
}

}  // namespace
}  // namespace qm::test
