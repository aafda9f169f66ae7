// The IDE tab of a clone that carries a committed link to Git's folder ("g -> .git"): a new file
// "g/hooks/pre-commit" and a copy of the repository's script there are refused with the reason
// shown under the tree, no hook is planted, and a new file beside the link is created as usual.
#include "hostile_clone.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class IdeLinksFlow : public WindowTest {
protected:
    // Cloned into the tracked folder before the program starts, so the list shows it.
    void before_launch() override { clone_.emplace(code_ / "hostile"); }
    std::optional<HostileClone> clone_;
};

TEST_F(IdeLinksFlow, ACommittedLinkToGitsFolderPlantsNoHook) {
    const HostileClone& clone = *clone_;

    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wd_->click(repo_row(clone.root)));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "hostile"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));

    ASSERT_TRUE(click_text(".ide-tree .ide-toolbar button", "New file"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"New file: path in the repository\"]", "g/hooks/pre-commit"));
    ASSERT_TRUE(click_text("form[aria-label=\"New file\"] button", "Create"));
    EXPECT_TRUE(shows(".ide-tree [role=\"alert\"]", [](const std::string& t) {
        return has(t, "path 'g/hooks/pre-commit' targets a reserved IDE directory");
    }));
    screenshot("ide-link-refused-dark.png");
    EXPECT_FALSE(fs::exists(clone.hook()));

    std::string erase;
    for (int i = 0; i < 18; ++i) erase += "\uE003";  // the WebDriver key for backspace
    ASSERT_TRUE(wd_->type("input[aria-label=\"New file: path in the repository\"]", erase + "notes/new.md"));
    ASSERT_TRUE(click_text("form[aria-label=\"New file\"] button", "Create"));
    EXPECT_TRUE(wait_for([&] { return fs::exists(clone.root / "notes" / "new.md"); }));
    EXPECT_FALSE(fs::exists(clone.hook()));
}

}  // namespace
}  // namespace qm::test
