// Debugging a Python program from the IDE tab with Debian's debugpy: the repository trusted, a
// breakpoint set with a click in the editor's gutter at line 3, Start, the program paused there
// with `x` shown as 21, `x*2` evaluated to 42, a step over, Continue printing "y 42" to the
// console, and Stop leaving no session behind. On a small laptop screen.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class IdeDebugFlow : public WindowTest {
protected:
    void SetUp() override {
        // The program's "python" is Debian's python3, which has debugpy (another installation
        // first on PATH may not).
        bin_ = env_.root() / "bin";
        fs::create_directories(bin_);
        fs::create_symlink("/usr/bin/python3", bin_ / "python");
        env_.set("PATH", bin_.string() + ":" + std::getenv("PATH"));
        WindowTest::SetUp();
    }

    std::string panel() {
        auto t = wd_->text("section[aria-label=\"Debugger\"]");
        return t.value_or("");
    }

    // The repository opened in the IDE tab, trusted, on a small laptop screen.
    void open_trusted(const fs::path& repo) {
        ASSERT_TRUE(wd_->set_window_size(1024, 700));
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));
        ASSERT_TRUE(wd_->click(repo_row(repo)));
        ASSERT_TRUE(shows(".qm-repo-title h1", [&](const std::string& t) { return t == repo.filename().string(); }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
        ASSERT_TRUE(wd_->click("button[role=\"switch\"][aria-label=\"Trust this repository\"]"));
        EXPECT_TRUE(shows(".ide-trust", [](const std::string& t) { return has(t, "You trust this repository"); }));
    }

    // Opens the file and sets a breakpoint with a click in the gutter beside `line`.
    void break_at(const std::string& file, int line) {
        ASSERT_TRUE(click_text(".ide-tree-entry", file));
        ASSERT_TRUE(wait_for([&] {
            return wd_->execute("return document.querySelectorAll('.ide-code .monaco-editor .line-numbers').length >= " +
                                std::to_string(line + 1) + ";") == true;
        }));
        json at = wd_->execute(R"JS(
            const numbers = [...document.querySelectorAll('.ide-code .monaco-editor .line-numbers')];
            const row = numbers.find((n) => n.textContent.trim() === ')JS" + std::to_string(line) + R"JS(').getBoundingClientRect();
            const margin = document.querySelector('.ide-code .monaco-editor .glyph-margin').getBoundingClientRect();
            return [Math.round(margin.left + margin.width / 2), Math.round(row.top + row.height / 2)];)JS");
        ASSERT_TRUE(at.is_array()) << at.dump();
        ASSERT_TRUE(wd_->click_at(at[0], at[1]));
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return document.querySelectorAll('.ide-code .qm-breakpoint').length;") == 1; }));
    }

    void evaluate_shows(const std::string& expression, const std::string& result) {
        ASSERT_TRUE(wd_->type("input[aria-label=\"Expression to evaluate\"]", expression));
        ASSERT_TRUE(click_text("form[aria-label=\"Evaluate an expression\"] button", "Evaluate"));
        EXPECT_TRUE(shows("[aria-label=\"Evaluation result\"]", [&](const std::string& t) { return has(t, result); }));
    }

    void stop_session() {
        ASSERT_TRUE(click_text("[aria-label=\"Debugging controls\"] button", "Stop"));
        EXPECT_TRUE(shows("section[aria-label=\"Debugger\"]", [](const std::string& t) { return has(t, "No debugging session"); }))
            << panel();
    }

    fs::path bin_;
};

TEST_F(IdeDebugFlow, BreakpointStartStepEvaluateContinueStop) {
    const fs::path alpha = code_ / "alpha";
    write_file(alpha / "main.py", "x = 21\nimport sys\ny = x * 2\nsys.stdout.write(f\"y {y}\\n\")\n");

    open_trusted(alpha);
    if (HasFatalFailure()) return;
    break_at("main.py", 3);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(wd_->click("#qm-ide-tab-debug"));
    EXPECT_TRUE(shows("section[aria-label=\"Breakpoints\"]", [](const std::string& t) { return has(t, "main.py:3"); }));
    ASSERT_TRUE(shows("section[aria-label=\"Debugger\"] select", [](const std::string& t) { return has(t, "Launch Python main.py"); }));
    ASSERT_TRUE(click_text("section[aria-label=\"Debugger\"] button", "Start"));
    ASSERT_TRUE(shows("[aria-label=\"Session status\"]", [](const std::string& t) { return has(t, "Paused at main.py:3"); }))
        << panel();
    EXPECT_TRUE(shows("section[aria-label=\"Variables\"]", [](const std::string& t) { return has(t, "x21"); })) << panel();
    EXPECT_TRUE(shows("section[aria-label=\"Breakpoints\"]", [](const std::string& t) { return has(t, "verified"); }));
    // The editor tints the line the program stands at once it has drawn its decorations.
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelectorAll('.ide-code .qm-debug-current-line').length > 0;") == true;
    }));
    screenshots_in_both_themes("ide-debug-paused");

    evaluate_shows("x*2", "x*2 = 42");

    ASSERT_TRUE(click_text("[aria-label=\"Debugging controls\"] button", "Step over"));
    EXPECT_TRUE(shows("[aria-label=\"Session status\"]", [](const std::string& t) { return has(t, "Paused at main.py:4"); }))
        << panel();

    ASSERT_TRUE(click_text("[aria-label=\"Debugging controls\"] button", "Continue"));
    EXPECT_TRUE(shows("[aria-label=\"Console output\"]", [](const std::string& t) { return has(t, "y 42"); })) << panel();
    EXPECT_TRUE(shows("[aria-label=\"Session status\"]", [](const std::string& t) { return has(t, "The program has ended"); }))
        << panel();
    screenshot("ide-debug-console-dark.png");

    stop_session();
}

// A script with none of the well-known program names, and a "python" first on PATH that lacks
// debugpy (as a version manager's shim may): the open file is offered, the Python that has
// debugpy runs it, and it stops at its breakpoint.
TEST_F(IdeDebugFlow, TheOpenFileIsOfferedAndStopsAtItsBreakpoint) {
    fs::remove(bin_ / "python");
    write_file(bin_ / "python", "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'Python 3.0'; exit 0; }\nexit 1\n");
    fs::permissions(bin_ / "python", fs::perms::owner_all);
    const fs::path beta = code_ / "beta";
    write_file(beta / "tool.py", "x = 21\ny = x * 2\nprint(y)\n");

    open_trusted(beta);
    if (HasFatalFailure()) return;
    break_at("tool.py", 2);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wd_->click("#qm-ide-tab-debug"));
    ASSERT_TRUE(shows("section[aria-label=\"Debugger\"] select", [](const std::string& t) {
        return has(t, "Launch this file (tool.py)");
    })) << panel();
    EXPECT_TRUE(shows("section[aria-label=\"Debugger\"] .qm-debug-adapter", [](const std::string& t) {
        return has(t, "-m debugpy.adapter") && !has(t, "not importable");
    })) << panel();
    ASSERT_TRUE(click_text("section[aria-label=\"Debugger\"] button", "Start"));
    ASSERT_TRUE(shows("[aria-label=\"Session status\"]", [](const std::string& t) { return has(t, "Paused at tool.py:2"); }))
        << panel();
    evaluate_shows("x*2", "x*2 = 42");
    stop_session();
}

}  // namespace
}  // namespace qm::test
