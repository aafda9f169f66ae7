// A laptop's 1024×700 window: the diff of a change keeps room for whole lines (the file and hunk
// lists give way first), and from History a commit's files, their History and their Blame stay
// within reach; line numbers, file names and repository paths stay readable.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// How many characters of its longest line the diff's editor shows without scrolling sideways.
constexpr const char* kDiffCharacters = R"JS(
const editor = document.querySelector('.qm-diff .editor.modified');
if (!editor) return null;
const area = editor.querySelector('.monaco-scrollable-element.editor-scrollable');
const lines = [...editor.querySelectorAll('.view-line')];
const longest = lines.sort((a, b) => b.textContent.length - a.textContent.length)[0];
if (!area || !longest || longest.textContent.length < 10) return null;
const span = longest.querySelector('span');
const perChar = span.getBoundingClientRect().width / span.textContent.length;
return Math.floor(area.clientWidth / perChar);
)JS";

// Whether a click at the middle of the element would reach it, nothing drawn over or beside it.
constexpr const char* kReachable = R"JS(
const e = document.querySelector(arguments[0]);
if (!e) return false;
const r = e.getBoundingClientRect();
if (r.width < 8 || r.height < 8) return false;
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return !!hit && (hit === e || e.contains(hit));
)JS";

class SmallWindowFlow : public WindowTest {};

TEST_F(SmallWindowFlow, TheDiffShowsWholeLinesAndBlameIsReachableFromHistory) {
    const std::string line =
        "export function describeTheAnswer(): string { return `The answer to everything is ${answer}, said the computer.`; }";
    alpha_->commit_file("src/app.ts", "export const answer = 42;\n" + line + "\n", "Describe the answer");
    alpha_->write("src/app.ts", "export const answer = 43;\n" + line + "\n");
    resize_window(1024, 700);

    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
    ASSERT_TRUE(wd_->click("button.qm-file-name[data-path=\"src/app.ts\"]"));
    json shown;
    EXPECT_TRUE(wait_for([&] {
        shown = wd_->execute(kDiffCharacters);
        return shown.is_number() && shown.get<int>() >= 60;
    })) << "the diff shows " << shown.dump() << " characters of a line";
    // The hunks wait under the diff, folded, and open on request.
    ASSERT_TRUE(click_text(".qm-chunks-head button", "Show the hunks"));
    EXPECT_TRUE(shows(".qm-chunk-list", [](const std::string& t) { return has(t, "Stage hunk"); }));
    screenshot("small-window-changes-dark.png");

    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(click_text(".qm-commit-row", "Describe the answer"));
    ASSERT_TRUE(shows(".qm-commit-files", [](const std::string& t) { return has(t, "src/app.ts"); }));
    const std::string blame = ".qm-commit-files .qm-commit-file:first-child .qm-btn:last-child";
    EXPECT_TRUE(wait_for([&] { return wd_->execute(kReachable, json::array({blame})) == true; }))
        << wd_->execute("return document.querySelector('.qm-commit-files').getBoundingClientRect().height;").dump();
    // The subject of a commit keeps room beside the graph, its author and its date (here the row
    // of the first commit, which carries no labels).
    json subject = wd_->execute(
        "return [...document.querySelectorAll('.qm-commit-row')].find((r) => r.textContent.includes('Start alpha'))"
        ".querySelector('.qm-commit-subject').getBoundingClientRect().width;");
    EXPECT_GE(subject.get<double>(), 170.0);
    ASSERT_TRUE(wd_->click(blame));
    EXPECT_TRUE(shows(".qm-file-tools-head", [](const std::string& t) { return has(t, "Blame: src/app.ts"); }));
    screenshot("small-window-history-dark.png");
}

// For each line number of the inline diff's original side, the room (in pixels) between its digits
// and those of the modified side's number on the same row; null while the diff is not drawn.
constexpr const char* kNumberGaps = R"JS(
const diff = document.querySelector('.qm-diff-body[data-layout="inline"]');
if (!diff) return null;
const textBox = (el) => {
  const range = document.createRange();
  range.selectNodeContents(el);
  return range.getBoundingClientRect();
};
const numbers = (side) => [...diff.querySelectorAll(`.editor.${side} .line-numbers`)].filter((e) => e.textContent.trim() !== '');
const modified = numbers('modified');
const gaps = [];
for (const o of numbers('original')) {
  const left = textBox(o);
  const right = modified.map(textBox).find((m) => Math.abs(m.top - left.top) < 2);
  if (right) gaps.push(Math.round(right.left - left.right));
}
return gaps.length ? gaps : null;
)JS";

// The file name of the Changes row under the pointer and the row's actions, shown on hover:
// whether the two lie apart (the name above the actions, or left of them), with both boxes.
constexpr const char* kNameBesideActions = R"JS(
const row = [...document.querySelectorAll('.qm-file-row')].find((r) => r.matches(':hover'));
if (!row) return null;
const actions = row.querySelector('.qm-file-actions');
if (getComputedStyle(actions).visibility !== 'visible') return null;
const n = row.querySelector('.qm-file-base').getBoundingClientRect();
const a = actions.getBoundingClientRect();
const box = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round);
return { apart: n.bottom <= a.top || n.right <= a.left, name: box(n), actions: box(a) };
)JS";

// Each file name of the Changes list under the folder "src/" whose text is cut (drawn narrower
// than it is).
constexpr const char* kCutNames = R"JS(
return [...document.querySelectorAll('button.qm-file-name[data-path^="src/"] .qm-file-base')]
  .filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent);
)JS";

// The inline diff of a long file keeps its two columns of line numbers apart; a Changes row's
// Stage and Discard never lie over its file name; the toolbox names repositories as the list does.
TEST_F(SmallWindowFlow, LineNumbersNamesAndPathsStayReadable) {
    std::string before, after;
    for (int i = 1; i <= 400; ++i) before += "line " + std::to_string(i) + "\n";
    after = "new 1\nnew 2\nnew 3\nnew 4\n" + before;
    after.replace(after.find("line 371\n"), 9, "line 371 changed\n");
    alpha_->commit_file("src/long.txt", before, "A long file");
    alpha_->commit_file("src/long.txt", after, "Change line 371");
    alpha_->write("a_file_whose_name_is_rather_long_for_the_list_00172.txt", "x\n");
    for (int i = 1; i <= 3; ++i) alpha_->write("src/file0000" + std::to_string(i) + ".txt", "new\n");
    resize_window(1024, 700);

    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    ASSERT_TRUE(click_text(".qm-commit-row", "Change line 371"));
    ASSERT_TRUE(click_text(".qm-commit-file button", "src/long.txt"));
    json gaps;
    EXPECT_TRUE(wait_for([&] {
        gaps = wd_->execute(kNumberGaps);
        if (!gaps.is_array()) return false;
        for (const auto& g : gaps)
            if (g.get<int>() < 4) return false;
        return true;
    })) << "gaps between the two sides' numbers: " << gaps.dump();
    screenshot("small-window-history-inline-dark.png");

    ASSERT_TRUE(wd_->click("#qm-repo-tab-changes"));
    const std::string row = "button.qm-file-name[data-path=\"a_file_whose_name_is_rather_long_for_the_list_00172.txt\"]";
    // A name of a usual length reads whole: the folder gives way, on a line of its own under the
    // name (only one longer than the list is wide is cut).
    EXPECT_TRUE(shows("button.qm-file-name[data-path=\"src/file00002.txt\"] .qm-file-base", [](const std::string& t) { return t == "file00002.txt"; }));
    json cut;
    EXPECT_TRUE(wait_for([&] { return (cut = wd_->execute(kCutNames)) == json::array(); })) << "cut names: " << cut.dump();
    ASSERT_TRUE(wd_->hover(row));
    json edges;
    EXPECT_TRUE(wait_for([&] {
        edges = wd_->execute(kNameBesideActions);
        return edges.is_object() && edges["apart"] == true;
    })) << "name and actions: " << edges.dump();
    screenshot("small-window-changes-hover-dark.png");
    set_theme("light");
    screenshot("small-window-changes-hover-light.png");
    set_theme("dark");
    // Stage by keyboard keeps the focus on the list, on the staged file's row.
    ASSERT_TRUE(wd_->click("button.qm-file-name[data-path=\"src/file00002.txt\"]"));
    ASSERT_TRUE(wd_->type("button.qm-file-name[data-path=\"src/file00002.txt\"]", " "));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("const a = document.activeElement; return a ? [a.dataset.group ?? null, a.dataset.path ?? null] : null;") ==
               json::array({"staged", "src/file00002.txt"});
    })) << wd_->execute("const a = document.activeElement; return a ? a.outerHTML.slice(0, 200) : null;").dump();
    // The added file's diff is its new text alone: no removed line stands for its empty old side.
    EXPECT_TRUE(shows(".qm-changes-diff .qm-diff-body[data-layout=\"added\"] .view-lines", [](const std::string& t) { return has(t, "new"); }));
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('.qm-changes-diff .line-delete, .qm-changes-diff .char-delete').length;"), 0);
    EXPECT_EQ(wd_->execute("return document.querySelectorAll('.qm-changes-diff .qm-added-line').length;"), 1);
    screenshots_in_both_themes("small-window-added-file");

    ASSERT_TRUE(wd_->click("#nav-toolbox"));
    ASSERT_TRUE(wd_->click("#toolbox-tab-code"));
    EXPECT_TRUE(wait_for([&] { return texts(".repos-picker-list li .repos-muted") == json::array({" ~/code/alpha", " ~/code/beta", " ~/code/gamma"}); }))
        << texts(".repos-picker-list li .repos-muted").dump();
}


// Whether the element lies wholly inside the window and inside its scrolled parent's view.
constexpr const char* kWhollyShown = R"JS(
const e = document.querySelector(arguments[0]);
if (!e) return null;
const r = e.getBoundingClientRect();
if (r.width < 4 || r.height < 4) return false;
if (r.top < 0 || r.left < 0 || r.bottom > window.innerHeight + 0.5 || r.right > window.innerWidth + 0.5) return false;
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return !!hit && (hit === e || e.contains(hit));
)JS";

// The rows of a capped, scrolled list that its bottom edge cuts (drawn only in part).
constexpr const char* kCutRows = R"JS(
const list = document.querySelector(arguments[0]);
if (!list) return null;
const box = list.getBoundingClientRect();
return [...list.children].filter((li) => {
  const r = li.getBoundingClientRect();
  return r.top < box.bottom - 1 && r.bottom > box.bottom + 1;
}).map((li) => li.textContent.slice(0, 40));
)JS";

// The IDE's tool panel, the Workbench's commits and the recent files, at 1024×700.
TEST_F(SmallWindowFlow, ToolPanelsAndCappedListsFitTheWindow) {
    for (int i = 0; i < 45; ++i) alpha_->commit_file("log.txt", std::to_string(i) + "\n", "Change number " + std::to_string(i));
    alpha_->commit_file("dir000/new00000.txt", "x\n", "A file deep in a folder");
    resize_window(1024, 700);
    ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));

    // The IDE: its tool tabs are on screen beside the editor, not below the fold.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
    for (const char* tool : {"#qm-ide-tab-search", "#qm-ide-tab-problems", "#qm-ide-tab-tasks"}) {
        json shown;
        EXPECT_TRUE(wait_for([&] { return (shown = wd_->execute(kWhollyShown, json::array({tool}))) == true; }))
            << tool << ": " << shown.dump() << " "
            << wd_->execute("const e = document.querySelector(arguments[0]); return e ? JSON.stringify(e.getBoundingClientRect()) : null;", json::array({tool})).dump();
    }
    screenshot("small-window-ide-dark.png");

    // The Workbench: the capped list of commits ends on a whole row above "The newest 40 are shown."
    ASSERT_TRUE(wd_->click("#qm-repo-tab-workbench"));
    ASSERT_TRUE(shows(".wb-tab", [](const std::string& t) { return has(t, "The newest 40 are shown."); }));
    json cut;
    EXPECT_TRUE(wait_for([&] { return (cut = wd_->execute(kCutRows, json::array({".wb-commits"}))) == json::array(); }))
        << "rows cut by the list's edge: " << cut.dump();
    screenshot("small-window-workbench-dark.png");

    // Files: a recent file's path wraps only after a slash, never inside a name.
    ASSERT_TRUE(wd_->click("#qm-repo-tab-files"));
    json broken;
    EXPECT_TRUE(wait_for([&] {
        broken = wd_->execute(R"JS(
            const parts = [...document.querySelectorAll('[aria-label="Recent files"] .fl-path-part')];
            if (!parts.length) return null;
            return parts.filter((p) => p.getClientRects().length > 1).map((p) => p.textContent);)JS");
        return broken == json::array();
    })) << "names broken across lines: " << broken.dump();
    screenshot("small-window-files-dark.png");
}

}  // namespace
}  // namespace qm::test
