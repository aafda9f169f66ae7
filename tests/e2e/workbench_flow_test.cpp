// The Workbench tab in the window: a rebase plan reordered by dragging and one commit dropped
// and another squashed, applied, leaves the history git shows; a commit dragged onto the tag
// target becomes tag v1; a commit of another branch, listed from that branch and picked onto
// main, stops on a conflict with git's own message and is aborted there; a commit id pasted on
// the Branches tab leads to the Workbench; wide, the cards take the whole width.
#include <cstdlib>

#include <fmt/format.h>

#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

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

constexpr const char* kLongSubject = "Read the settings file once at start and keep it for every later request";
static_assert(std::char_traits<char>::length(kLongSubject) == 72);

// How the Workbench's list draws the subject of one commit: its text, whether any of it is cut
// (drawn narrower or lower than it is), on how many lines, and in how many pixels of width.
constexpr const char* kSubjectShown = R"JS(
const row = document.querySelector(`ul[aria-label="Commits"] li[data-oid="${arguments[0]}"]`);
const s = row && row.querySelector('.ins-path');
if (!s || s.getBoundingClientRect().width < 1) return null;
const range = document.createRange();
range.selectNodeContents(s);
const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
return { text: s.textContent, cut: s.scrollWidth > s.clientWidth + 1 || s.scrollHeight > s.clientHeight + 1, lines,
         width: Math.round(s.getBoundingClientRect().width), row: Math.round(row.getBoundingClientRect().width) };)JS";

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
        // A subject as long as a subject line is meant to be (72 characters), before the plan's base.
        long_ = at(-1, "readme.txt", "read me\n", kLongSubject);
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
    std::string long_, base_, one_, two_, three_, side_;
};

TEST_F(WorkbenchFlow, RebasePlanTagAndConflictingCherryPick) {
    ASSERT_TRUE(wd_->click(repo_row(repo_->path())));
    ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "bench"; }));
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
    EXPECT_EQ(trimmed(repo_->git({"rev-list", "--count", "HEAD"})), "3");  // the long subject, base and the squashed three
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

    // The side branch's edit of base.txt picked onto main, once main has an edit of its own: the
    // commit is not on main, so the workbench lists the side branch's own commits to pick from.
    repo_->commit_file("base.txt", "main\n", "main edit");
    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-workbench"));
    ASSERT_TRUE(choose("select[aria-label=\"Commits of\"]", "local:side"));
    const char* listed = "return [...document.querySelectorAll('ul[aria-label=\"Commits\"] li')].map((li) => li.dataset.oid);";
    ASSERT_TRUE(wait_for([&] { return wd_->execute(listed) == json::array({side_}); })) << wd_->execute(listed).dump();
    EXPECT_TRUE(shows("section[aria-label=\"Tag, cherry-pick and merge\"]", [](const std::string& t) {
        return has(t, "The commits of side that main does not have.");
    }));
    ASSERT_TRUE(wd_->click(fmt::format("ul[aria-label=\"Commits\"] li[data-oid=\"{}\"] button[aria-label^=\"Pick \"]", side_)));
    const std::string side_short = wd_->execute(fmt::format("return document.querySelector('li[data-oid=\"{}\"] code').textContent;", side_));
    EXPECT_TRUE(shows("[aria-label=\"Cherry-pick target\"]", [&](const std::string& t) { return has(t, side_short + " onto main"); }));
    ASSERT_TRUE(click_text("[aria-label=\"Cherry-pick target\"] button", "Cherry-pick"));
    EXPECT_TRUE(shows("[aria-label=\"Cherry-pick output\"]", [&](const std::string& t) {
        return has(t, "git cherry-pick " + side_) && has(t, "failed") && has(t, "could not apply") && has(t, "CONFLICT");
    }));
    // Stopped by the conflict, the cherry-pick waits here to be continued or aborted.
    EXPECT_TRUE(shows("section[aria-label=\"Tag, cherry-pick and merge\"] [aria-label=\"Operation in progress\"]",
                      [](const std::string& t) { return has(t, "A cherry-pick is in progress.") && has(t, "1 conflicted file left to resolve."); }));
    screenshots_in_both_themes("workbench-cherry-pick-conflict");
    ASSERT_TRUE(click_text("section[aria-label=\"Tag, cherry-pick and merge\"] button", "Abort cherry-pick"));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Abort cherry-pick"));
    EXPECT_TRUE(wait_for([&] { return !fs::exists(repo_->path() / ".git/CHERRY_PICK_HEAD"); }));
    EXPECT_EQ(repo_->git({"status", "--porcelain"}), "");

    // A commit id pasted on the Branches tab leads back here, ready to pick.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-branches"));
    ASSERT_TRUE(wd_->type("input[aria-label=\"Filter branches\"]", side_.substr(0, 12)));
    ASSERT_TRUE(wait_for([&] {
        return wd_->execute(R"JS(
const box = document.querySelector('input[aria-label="Filter branches"]');
const data = new DataTransfer();
data.setData('text/plain', arguments[0]);
box.dispatchEvent(new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data }));
return true;)JS",
                            json::array({side_})) == true;
    }));
    ASSERT_TRUE(click_text("[aria-label=\"Suggested action\"] button", "Cherry-pick it in the Workbench"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('#qm-repo-tab-workbench').getAttribute('aria-selected');") == "true";
    }));
    // Handed over as pasted, the commit stands by the first characters of its id.
    EXPECT_TRUE(shows("[aria-label=\"Cherry-pick target\"]", [&](const std::string& t) { return has(t, side_.substr(0, 7) + " onto main"); }));

    resize_window(1024, 700);
    const char* fits = R"JS(
const tab = document.querySelector('.wb-tab');
const s = document.querySelector('section[aria-label="Rebase planner"]');
return !!tab && !!s && s.getBoundingClientRect().right <= tab.getBoundingClientRect().right + 1;)JS";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(fits) == true; }));
    // On a laptop the subject reads whole, on a second line where its row has no room for it.
    json subject;
    EXPECT_TRUE(wait_for([&] {
        subject = wd_->execute(kSubjectShown, json::array({long_}));
        return subject.is_object() && subject["text"] == kLongSubject && subject["cut"] == false && subject["lines"].get<int>() <= 2;
    })) << "the long subject at 1024x700: " << subject.dump();
    screenshots_in_both_themes("workbench-1024");

    // Wide, the cards take the row: no empty track beside them, and the operations card has the
    // larger share, its subjects whole.
    resize_window(1600, 1000);
    const char* wide = R"JS(
const tab = document.querySelector('.wb-tab').getBoundingClientRect();
const plan = document.querySelector('section[aria-label="Rebase planner"]').getBoundingClientRect();
const ops = document.querySelector('section[aria-label="Tag, cherry-pick and merge"]').getBoundingClientRect();
const subject = document.querySelector('ul[aria-label="Commits"] .ins-path');
return [Math.round(tab.right - ops.right), Math.round(ops.width), Math.round(plan.width), !!subject && subject.scrollWidth <= subject.clientWidth];)JS";
    json w;
    EXPECT_TRUE(wait_for([&] {
        w = wd_->execute(wide);
        return w.is_array() && w[0].get<int>() <= 30 && w[1].get<int>() > w[2].get<int>() && w[3] == true;
    })) << "room right of the cards, operations width, planner width, subject whole: " << w.dump();
    // Wide, a subject of a whole subject line's length reads on one line, nothing of it cut.
    EXPECT_TRUE(wait_for([&] {
        subject = wd_->execute(kSubjectShown, json::array({long_}));
        return subject.is_object() && subject["text"] == kLongSubject && subject["cut"] == false && subject["lines"] == 1;
    })) << "the long subject at 1600x1000: " << subject.dump();
    screenshots_in_both_themes("workbench-1600");
}

}  // namespace
}  // namespace qm::test
