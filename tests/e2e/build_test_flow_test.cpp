// The Build & test tab on a small C project: its tests run once the user confirms the "make test"
// the repository proposes, fail with one case at tests/check.c:12, whose place opens the file in
// the editor at that line; mended there and saved, the tests pass; the declared "build" task,
// confirmed, streams its lines and ends with exit 0; a long task is cancelled; a task's compiler
// warning is a problem that opens its line in the IDE, whose Problems lists it too. A pytest
// project's result is counted as pytest printed it. The Toolbox searches and builds the three
// repositories at once, and runs no smoke script of an untrusted one.
#include "build_fixtures.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const std::string kEnd = "\uE010", kLeft = "\uE012", kBackspace = "\uE003";

class BuildTestFlow : public WindowTest {
protected:
    void before_launch() override {
        write_c_project(code_ / "alpha");
        // A target whose compiler warns about src/unused.c line 12, column 13, and one that
        // runs until it is cancelled.
        write_file(code_ / "alpha/Makefile", read_file(code_ / "alpha/Makefile") +
                                                 "\nwarn:\n\t$(CC) -Wall -c src/unused.c -o /dev/null\n"
                                                 "\nserve:\n\t@echo serving\n\t@sleep 120\n");
        std::string unused;
        for (int i = 1; i < 11; ++i) unused += "/* line " + std::to_string(i) + " */\n";
        write_file(code_ / "alpha/src/unused.c", unused + "int main(void) {\n        int unused;\n        return 0;\n}\n");
        alpha_->git({"add", "-A"});
        alpha_->git({"commit", "-q", "-m", "A calculator with its checks"});
        write_file(code_ / "alpha/scripts/smoke/boot.sh", "touch smoke-ran\n");
        // beta: only its pytest module, two tests passing and one failing.
        beta_->commit_file("test_calc.py", "def test_add():\n    assert 1 + 1 == 2\n\ndef test_sub():\n    assert 2 - 1 == 1\n\n"
                                           "def test_mul():\n    assert 2 * 2 == 5\n", "Tests of a calculator");
    }

    // Opens the repository's Build & test tab on a small laptop screen.
    void open_build_tab(const std::string& name) {
        ASSERT_TRUE(wd_->set_window_size(1024, 700));
        ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));
        ASSERT_TRUE(wd_->click(repo_row(code_ / name)));
        ASSERT_TRUE(shows(".qm-repo-title h1", [&](const std::string& t) { return t == name; }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-build"));
    }

    // The question of the dialog that asks, as it reads: plainly, the command whole.
    std::string question() {
        json t = wd_->execute("const d = document.querySelector('[role=\"dialog\"] .qm-confirm-message'); return d ? d.textContent : null;");
        return t.is_string() ? t.get<std::string>() : std::string();
    }

    // Presses the task's Run and confirms the line in the dialog that asks; nothing counts as
    // running while it asks.
    void run_task_confirmed(const std::string& task) {
        ASSERT_TRUE(wd_->click("button[aria-label=\"Run " + task + "\"]"));
        EXPECT_TRUE(shows("[role=\"dialog\"]", [&](const std::string& t) {
            return has(t, "The command \"" + task + "\" was proposed by this repository's own files.") &&
                   has(t, "a push it makes does not pass the push gate");
        }));
        EXPECT_TRUE(question().starts_with("The command \"" + task + "\" was proposed")) << question();
        EXPECT_EQ(wd_->execute("return !!document.querySelector('[aria-label=\"Task output\"]');"), false);
        ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Run it"));
    }

    // Presses Run tests and confirms the proposed command in the dialog that asks; the running
    // time shows only once the tests run.
    void run_tests_confirmed() {
        ASSERT_TRUE(click_text(".bt-tab button", "Run tests"));
        EXPECT_TRUE(shows("[role=\"dialog\"]", [](const std::string& t) {
            return has(t, "The command \"make test\" was proposed by this repository's own files. Confirm it before it runs here.");
        }));
        EXPECT_TRUE(question().starts_with("The command \"make test\" was proposed")) << question();
        EXPECT_EQ(wd_->execute("return !!document.querySelector('[aria-label=\"Tests running\"][role=\"status\"]');"), false);
        if (!asked_shown_) screenshots_in_both_themes("build-test-proposed-1024");
        asked_shown_ = true;
        ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Run it"));
    }
    bool asked_shown_ = false;

    std::string verdict() {
        json t = texts("[aria-label=\"Test result\"] [aria-label=\"Verdict\"]");
        return t.empty() ? std::string() : t[0].get<std::string>();
    }
};

TEST_F(BuildTestFlow, AFailedCaseOpensAtItsLineAndMendedTheTestsPassThenATaskStreams) {
    const fs::path alpha = code_ / "alpha";
    open_build_tab("alpha");
    EXPECT_TRUE(shows("section[aria-label=\"Toolchain\"]", [](const std::string& t) { return has(t, "from Makefile"); }));

    // The repository proposes "make test": asked first, then run; one check fails.
    run_tests_confirmed();
    EXPECT_TRUE(wait_for([&] { return verdict() == "failed"; })) << texts("[aria-label=\"Test result\"]").dump();
    EXPECT_TRUE(shows("[aria-label=\"Test result\"] [aria-label=\"Test counts\"]",
                      [](const std::string& t) { return has(t, "1 failed"); }));
    json cases = texts("ul[aria-label=\"Test cases\"] > li");
    ASSERT_EQ(cases.size(), 1u) << cases.dump();
    EXPECT_TRUE(has(cases[0].get<std::string>(), "add(2, 2) == 5")) << cases.dump();
    screenshots_in_both_themes("build-test-failed");

    // Its place opens the file in the editor with the cursor on line 12.
    ASSERT_TRUE(click_text("ul[aria-label=\"Test cases\"] button", "tests/check.c:12"));
    EXPECT_TRUE(shows(".bt-editor .active-line-number", [](const std::string& t) { return t == "12"; }));

    // Mended on that line and saved: the file on disk holds the right check.
    ASSERT_TRUE(wd_->type(".bt-editor .monaco-editor textarea", kEnd + kLeft + kLeft + kBackspace + "4"));
    ASSERT_TRUE(click_text(".bt-editor button", "Save"));
    EXPECT_TRUE(shows(".bt-editor [role=\"status\"]", [](const std::string& t) { return has(t, "Saved"); }));
    EXPECT_TRUE(has(read_file(alpha / "tests/check.c"), std::string(kCheckLineRight) + "\n")) << read_file(alpha / "tests/check.c");

    run_tests_confirmed();
    EXPECT_TRUE(wait_for([&] { return verdict() == "passed"; })) << texts("[aria-label=\"Test result\"]").dump();

    // The declared build task, once confirmed, streams its lines, then its exit.
    run_task_confirmed("make build");
    EXPECT_TRUE(shows("[aria-label=\"Task output\"]", [](const std::string& t) { return has(t, "exit 0"); }));
    EXPECT_TRUE(shows("[aria-label=\"Task lines\"]", [](const std::string& t) {
        return has(t, "cc -Wall -o app src/main.c") && has(t, "built app");
    }));
    EXPECT_TRUE(fs::exists(alpha / "app"));
    screenshots_in_both_themes("build-test-task");
}

TEST_F(BuildTestFlow, ATasksWarningIsAProblemThatOpensInTheIdeAndALongTaskIsCancelled) {
    open_build_tab("alpha");

    // A run that goes on until the user ends it.
    run_task_confirmed("make serve");
    EXPECT_TRUE(shows("[aria-label=\"Task lines\"]", [](const std::string& t) { return has(t, "serving"); }));
    ASSERT_TRUE(wd_->click("button[aria-label=\"Cancel make serve\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Task output\"] .qm-badge", [](const std::string& t) { return t == "cancelled"; }))
        << texts("[aria-label=\"Task output\"]").dump();

    // The compiler's warning is a problem at its line; it opens the file there in the IDE.
    run_task_confirmed("make warn");
    EXPECT_TRUE(shows("[aria-label=\"Task output\"]", [](const std::string& t) { return has(t, "exit 0"); }));
    EXPECT_TRUE(shows("ul[aria-label=\"Task problems\"]", [](const std::string& t) {
        return has(t, "warning") && has(t, "src/unused.c:12:13") && has(t, "unused variable");
    }));
    wd_->execute("document.querySelector('ul[aria-label=\"Task problems\"]').scrollIntoView();");
    screenshots_in_both_themes("build-test-task-problems");
    ASSERT_TRUE(click_text("ul[aria-label=\"Task problems\"] button", "src/unused.c:12:13"));
    EXPECT_TRUE(wait_for([&] {
        return wd_->execute("return document.querySelector('#qm-repo-tab-ide').getAttribute('aria-selected');") == "true";
    }));
    EXPECT_TRUE(shows(".ide-editor .ide-path", [](const std::string& t) { return t == "src/unused.c"; }));
    EXPECT_TRUE(shows(".ide-code .active-line-number", [](const std::string& t) { return t == "12"; }));
    // The IDE's Problems has it too, without a check of its own.
    EXPECT_TRUE(shows("[aria-label=\"Problems from the last task\"]", [](const std::string& t) {
        return has(t, "1 problem from the last task, make warn.") && has(t, "src/unused.c:12:13");
    }));
    wd_->execute("document.querySelector('[aria-label=\"Problems from the last task\"]').scrollIntoView();");
    screenshots_in_both_themes("ide-task-problems");
}

TEST_F(BuildTestFlow, PytestsResultIsCountedAsItPrintedIt) {
    open_build_tab("beta");
    EXPECT_TRUE(shows("section[aria-label=\"Toolchain\"]", [](const std::string& t) {
        return has(t, "pytest") && has(t, "from test_calc.py");
    }));
    // Typed, the command is the user's own: it runs unasked, quiet, listing no case.
    ASSERT_TRUE(wd_->type("input[placeholder=\"pytest -v\"]", "pytest -q"));
    ASSERT_TRUE(click_text(".bt-tab button", "Run tests"));
    EXPECT_TRUE(wait_for([&] { return verdict() == "failed"; })) << texts("[aria-label=\"Test result\"]").dump();
    EXPECT_TRUE(shows("[aria-label=\"Test result\"] [aria-label=\"Test counts\"]",
                      [](const std::string& t) { return t == "2 passed, 1 failed, 0 skipped"; }))
        << texts("[aria-label=\"Test result\"]").dump();
    screenshots_in_both_themes("build-test-pytest");
}

TEST_F(BuildTestFlow, AcrossRepositoriesSearchesAndBuildsEachAndAsksTrustForSmokeScripts) {
    ASSERT_TRUE(wd_->set_window_size(1024, 700));
    ASSERT_TRUE(wait_for([&] { return wd_->execute("return window.innerWidth <= 1024;") == true; }));
    ASSERT_TRUE(wd_->click("#nav-toolbox"));
    ASSERT_TRUE(wd_->click("#toolbox-tab-across"));
    ASSERT_TRUE(shows(".repos-picker legend", [](const std::string& t) { return has(t, "3 repositories chosen"); }));

    // The three checks of tests/check.c, with their context, all in alpha.
    ASSERT_TRUE(wd_->type("form[aria-label=\"Search across repositories\"] input", "CHECK(add"));
    ASSERT_TRUE(click_text("form[aria-label=\"Search across repositories\"] button", "Search"));
    EXPECT_TRUE(shows("[aria-label=\"Search counts\"]", [](const std::string& t) {
        return has(t, "3 hits in") && has(t, "of 3 repositories");
    }));
    EXPECT_TRUE(shows("[aria-label=\"Hits per repository\"]", [](const std::string& t) { return has(t, "alpha: 3"); }));
    EXPECT_TRUE(shows("[aria-label=\"Search hits\"]", [](const std::string& t) {
        return has(t, "tests/check.c:12") && has(t, "CHECK(add(2, 2) == 5);");
    }));
    screenshot("build-test-across-search-dark.png");

    // make in each: alpha builds, the others have no Makefile.
    ASSERT_TRUE(click_text("button", "Build all"));
    EXPECT_TRUE(shows("[aria-label=\"Result for ~/code/alpha\"]", [](const std::string& t) { return has(t, "exit 0"); }));
    EXPECT_TRUE(shows("[aria-label=\"Result for ~/code/beta\"]", [](const std::string& t) { return has(t, "exit 2"); }));
    EXPECT_TRUE(fs::exists(code_ / "alpha/app"));

    // alpha's smoke script is its own proposal: not run in an untrusted repository.
    ASSERT_TRUE(click_text("button", "Find smoke scripts"));
    ASSERT_TRUE(click_text("button", "Run smoke script"));
    EXPECT_TRUE(shows("[aria-label=\"Result for ~/code/alpha\"]", [](const std::string& t) {
        return has(t, "was proposed by this repository's own files. Confirm it before it runs here.");
    }));
    EXPECT_FALSE(fs::exists(code_ / "alpha/smoke-ran"));
    wd_->execute("document.querySelector('[aria-label=\"Results per repository\"]').scrollIntoView();");
    screenshot("build-test-across-runs-dark.png");
}

}  // namespace
}  // namespace qm::test
