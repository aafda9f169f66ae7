// A laptop's 1024×700 window: the diff of a change keeps room for whole lines (the file and hunk
// lists give way first), and from History a commit's files, their History and their Blame stay
// within reach.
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

}  // namespace
}  // namespace qm::test
