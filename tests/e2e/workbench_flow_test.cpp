// The Workbench tab in the window: a rebase plan reordered by dragging and one commit dropped
// and another squashed, applied, leaves the history git shows; a commit dragged onto the tag
// target becomes tag v1; a conflicting cherry-pick shows git's own message.
#include <cstdlib>

#include <fmt/format.h>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Drags the first element matching one selector onto the first matching the other, as the
// browser does: one DataTransfer from dragstart to drop.
constexpr const char* kDrag = R"JS(
const [from, to] = arguments;
const a = document.querySelector(from), b = document.querySelector(to);
if (!a || !b) return false;
const data = new DataTransfer();
a.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data }));
b.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
b.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
a.dispatchEvent(new DragEvent('dragend', { bubbles: true, cancelable: true, dataTransfer: data }));
return true;)JS";

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

class WorkbenchFlow : public WindowTest {
protected:
    void before_launch() override {
        repo_ = std::make_unique<GitRepo>(code_ / "bench");
        // A minute apart: the plan lists commits by their time, oldest first.
        auto at = [&](int minute, const char* file, const char* text, const char* message) {
            const std::string date = fmt::format("@{} +0000", 1'790'000'000 + minute * 60);
            ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
            ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
            std::string oid = repo_->commit_file(file, text, message);
            ::unsetenv("GIT_COMMITTER_DATE");
            ::unsetenv("GIT_AUTHOR_DATE");
            return oid;
        };
        base_ = at(0, "base.txt", "base\n", "base");
        one_ = at(1, "one.txt", "1\n", "one");
        two_ = at(2, "two.txt", "2\n", "two");
        three_ = at(3, "three.txt", "3\n", "three");
        repo_->git({"switch", "-q", "-c", "side", base_});
        side_ = at(4, "base.txt", "side\n", "side edit");
        repo_->git({"switch", "-q", "main"});
    }
    std::string subjects() const { return repo_->git({"log", "--format=%s", base_ + "..main"}); }

    std::unique_ptr<GitRepo> repo_;
    std::string base_, one_, two_, three_, side_;
};

TEST_F(WorkbenchFlow, RebasePlanTagAndConflictingCherryPick) {
    ASSERT_TRUE(wd_->click(repo_row(repo_->path())));
    ASSERT_TRUE(shows(".qm-repo-title h2", [](const std::string& t) { return t == "bench"; }));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-workbench"));

    // The plan of base..HEAD, oldest first.
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({"input[aria-label=\"Rebase base\"]", base_})) == true; }));
    ASSERT_TRUE(click_text("section[aria-label=\"Rebase planner\"] button", "Propose plan"));
    const char* plan = "return [...document.querySelectorAll('ol[aria-label=\"Rebase plan\"] li')].map((li) => li.dataset.oid);";
    ASSERT_TRUE(wait_for([&] { return wd_->execute(plan) == json::array({one_, two_, three_}); })) << wd_->execute(plan).dump();

    // "three" dragged to the top, "two" squashed into it, "one" dropped.
    ASSERT_TRUE(wd_->execute(kDrag, json::array({fmt::format("li[data-oid=\"{}\"]", three_), fmt::format("li[data-oid=\"{}\"]", one_)})) == true);
    ASSERT_TRUE(wait_for([&] { return wd_->execute(plan) == json::array({three_, one_, two_}); })) << wd_->execute(plan).dump();
    ASSERT_TRUE(choose(fmt::format("select[aria-label=\"Action for {}\"]", one_.substr(0, 7)), "drop"));
    ASSERT_TRUE(choose(fmt::format("select[aria-label=\"Action for {}\"]", two_.substr(0, 7)), "squash"));
    screenshots_in_both_themes("workbench-rebase-plan");
    ASSERT_TRUE(click_text("section[aria-label=\"Rebase planner\"] button", "Apply"));
    EXPECT_TRUE(shows("[aria-label=\"Rebase output\"]", [&](const std::string& t) {
        return has(t, "git rebase -i " + base_) && has(t, "done");
    }));
    EXPECT_EQ(subjects(), "three\n");
    EXPECT_EQ(trimmed(repo_->git({"rev-list", "--count", "HEAD"})), "2");
    EXPECT_EQ(trimmed(repo_->git({"show", "--format=", "--name-only", "HEAD"})), "three.txt\ntwo.txt");
    // The plan is proposed afresh: one commit left.
    const std::string head = trimmed(repo_->git({"rev-parse", "HEAD"}));
    EXPECT_TRUE(wait_for([&] { return wd_->execute(plan) == json::array({head}); })) << wd_->execute(plan).dump();

    // The base commit dragged onto the tag target becomes v1.
    const std::string commit_row = fmt::format("ul[aria-label=\"Commits\"] li[data-oid=\"{}\"]", base_);
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kDrag, json::array({commit_row, "[aria-label=\"Tag target\"]"})) == true; }));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Tag name\"]", "v1"));
    ASSERT_TRUE(click_text("[aria-label=\"Tag target\"] button", "Create tag"));
    EXPECT_TRUE(shows("[aria-label=\"Tag output\"]", [&](const std::string& t) { return has(t, "tagged " + base_ + " as v1"); }));
    EXPECT_EQ(repo_->git({"tag", "-l"}), "v1\n");

    // The side branch's edit of base.txt picked onto main, once main has an edit of its own.
    repo_->commit_file("base.txt", "main\n", "main edit");
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-workbench"));
    // The side commit is not on main's log; it is dropped by its id through the same drag.
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
const [oid] = arguments;
const target = document.querySelector('[aria-label="Cherry-pick target"]');
if (!target) return false;
const data = new DataTransfer();
data.setData('text/x-qm-commit', oid);
target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
return true;)JS",
                            json::array({side_})) == true;
    }));
    ASSERT_TRUE(click_text("[aria-label=\"Cherry-pick target\"] button", "Cherry-pick"));
    EXPECT_TRUE(shows("[aria-label=\"Cherry-pick output\"]", [&](const std::string& t) {
        return has(t, "git cherry-pick " + side_) && has(t, "failed") && has(t, "could not apply") && has(t, "CONFLICT");
    }));
    repo_->git({"cherry-pick", "--abort"});

    resize_window(1024, 700);
    const char* fits = R"JS(
const tab = document.querySelector('.wb-tab');
const s = document.querySelector('section[aria-label="Rebase planner"]');
return !!tab && !!s && s.getBoundingClientRect().right <= tab.getBoundingClientRect().right + 1;)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(fits) == true; }));
    screenshots_in_both_themes("workbench-1024");
}

}  // namespace
}  // namespace qm::test
