// Closing window "main" as a user does, with Alt+F4 under a window manager (openbox). On a
// desktop without a tray host nothing could bring a hidden window back: the close asks about
// the IDE's unsaved edit first (Cancel keeps the window and the edit, Save writes it) and then
// ends the program with exit code 0. With a tray host the window hides, the first hide says
// once where it went, and a later start brings it back; the tray's "Quit Quillmoor" shows the
// hidden window and asks about unsaved edits before the program ends.
#include "fake_watcher.hpp"
#include "notification_log.hpp"
#include "tray_host.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kCtrl = "\uE009", kEnd = "\uE010";
constexpr const char* kWindowHidden = "Quillmoor is still running";

// The flows run on the display of their shard; each starts its own window manager there.
class WindowCloseFlow : public WindowTest {
protected:
    void before_launch() override {
        wm_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{"openbox"}, env_.root() / "openbox.log");
        auto ready = run_command({"/bin/sh", (source_dir() / "tests/support/wait_for_wm.sh").string()});
        ASSERT_EQ(ready.exit_code, 0) << "openbox did not take the screen: " << wm_->output();
        tray_before_launch();
    }
    virtual void tray_before_launch() {}

    unsigned long window() {
        auto win = X11Window::find_by_title("Quillmoor");
        EXPECT_TRUE(win) << "no window";
        return win.value_or(0);
    }
    // The window the window manager holds active, as xdotool reads it.
    static std::optional<unsigned long> active_window() {
        auto r = run_command({"xdotool", "getactivewindow"});
        if (r.exit_code != 0) return std::nullopt;
        try {
            return std::stoul(r.out);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Alt+F4 on the window, as the window manager's binding closes the active window.
    void press_alt_f4(unsigned long win) {
        auto r = run_command({"xdotool", "windowactivate", "--sync", std::to_string(win), "key", "--clearmodifiers", "alt+F4"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    // Opens README.md of alpha in the IDE and types `text` at its end, unsaved.
    void edit_readme(const std::string& text) {
        ASSERT_TRUE(wd_->click(repo_row(code_ / "alpha")));
        ASSERT_TRUE(shows(".qm-repo-title h1", [](const std::string& t) { return t == "alpha"; }));
        ASSERT_TRUE(wd_->click("#qm-repo-tab-ide"));
        ASSERT_TRUE(wd_->click(".ide-tree-entry[title=\"README.md\"]"));
        ASSERT_TRUE(shows(".ide-code .view-lines", [](const std::string& t) { return t.starts_with("alpha"); }));
        ASSERT_TRUE(wd_->click(".ide-code .view-line span span"));
        ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", kCtrl + kEnd));
        ASSERT_TRUE(wd_->type(".ide-code .monaco-editor textarea", text));
        ASSERT_TRUE(shows(".ide-code .view-lines", [&](const std::string& t) { return has(t, text); }));
    }

    std::unique_ptr<BackgroundProcess> wm_;
};

TEST_F(WindowCloseFlow, WithoutATrayACloseAsksAboutUnsavedEditsAndThenEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(edit_readme("kept on close"));

    const unsigned long win = window();
    ASSERT_TRUE(wait_for([&] { return X11Window::is_mapped(win); }));
    press_alt_f4(win);
    EXPECT_TRUE(shows("[role=\"dialog\"]", [](const std::string& t) { return has(t, "Save the changes to README.md?"); }));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Cancel"));
    // Kept: the window, the program and the edit.
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('[role=\"dialog\"]');") == true; }));
    EXPECT_TRUE(X11Window::is_mapped(win));
    EXPECT_TRUE(app_->alive());
    EXPECT_TRUE(shows(".ide-code .view-lines", [](const std::string& t) { return has(t, "kept on close"); }));
    EXPECT_EQ(read_file(code_ / "alpha/README.md"), "alpha\n");

    // Closed again and saved: the file holds the edit and the program has ended on its own.
    press_alt_f4(win);
    EXPECT_TRUE(shows("[role=\"dialog\"]", [](const std::string& t) { return has(t, "Save the changes to README.md?"); }));
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Save"));
    EXPECT_EQ(app_->wait_exit(std::chrono::seconds(30)), 0) << app_->output();
    EXPECT_EQ(read_file(code_ / "alpha/README.md"), "alpha\nkept on close");
    EXPECT_TRUE(has(app_->output(), "window main closed without a tray: ending the program")) << app_->output();
}

class WindowCloseWithTrayFlow : public WindowCloseFlow {
protected:
    void tray_before_launch() override {
        watcher_ = std::make_unique<FakeWatcher>(true);
        ASSERT_TRUE(watcher_->owns_name());
        notes_ = std::make_unique<NotificationLog>(env_);
        ASSERT_TRUE(notes_->ready()) << notes_->daemon_output();
    }
    std::unique_ptr<FakeWatcher> watcher_;
    std::unique_ptr<NotificationLog> notes_;
};

TEST_F(WindowCloseWithTrayFlow, ACloseHidesTheWindowTheFirstSaysWhereItWentAndALaterStartBringsItBack) {
    EXPECT_TRUE(wait_for([&] { return watcher_->item().has_value(); })) << "no tray item registered";
    const unsigned long win = window();
    ASSERT_TRUE(wait_for([&] { return X11Window::is_mapped(win); }));
    press_alt_f4(win);
    EXPECT_TRUE(wait_for([&] { return !X11Window::is_mapped(win); }));
    EXPECT_TRUE(wait_for([&] { return notes_->count(kWindowHidden) == 1; })) << app_->output();
    EXPECT_TRUE(app_->alive());

    // A later start brings it back; hidden again, it says nothing a second time.
    auto again = run_command({program().string()});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_TRUE(wait_for([&] { return X11Window::is_mapped(win); }));
    press_alt_f4(win);
    EXPECT_TRUE(wait_for([&] { return !X11Window::is_mapped(win); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(notes_->count(kWindowHidden), 1u);
    EXPECT_TRUE(app_->alive());
}

TEST_F(WindowCloseWithTrayFlow, QuitFromTheTrayShowsTheHiddenWindowAndAsksAboutUnsavedEditsFirst) {
    ASSERT_TRUE(wait_for([&] { return watcher_->item().has_value(); })) << "no tray item registered";
    const auto item = *watcher_->item();
    resize_window(1024, 700);
    ASSERT_NO_FATAL_FAILURE(edit_readme("kept on quit"));
    // A repository in a window of its own, without unsaved text: the quit passes through it.
    // The window manager gives a new window the focus as it maps it; Alt+F4 goes to the active
    // window, so the main window is activated only once the new one has taken the focus (on a
    // loaded machine it maps well after its title is set, and would take the key).
    ASSERT_TRUE(click_text(".qm-repo-state button", "Own window"));
    ASSERT_TRUE(wait_for([&] {
        const auto own = X11Window::find_by_title("QVX - alpha");
        return own && X11Window::is_mapped(*own) && active_window() == *own;
    })) << app_->output();

    const unsigned long win = window();
    press_alt_f4(win);
    ASSERT_TRUE(wait_for([&] { return !X11Window::is_mapped(win); }));

    // The hidden window shows and asks; Cancel keeps the program, the window and the edit.
    const auto asks = [&] {
        return shows("[role=\"dialog\"]", [](const std::string& t) { return has(t, "Save the changes to README.md?"); });
    };
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    EXPECT_TRUE(wait_for([&] { return X11Window::is_mapped(win); }));
    ASSERT_TRUE(asks());
    // At 1024x700 the whole question is in sight.
    EXPECT_EQ(wd_->execute(R"JS(
        const d = document.querySelector('[role="dialog"]').getBoundingClientRect();
        return d.top >= 0 && d.left >= 0 && d.bottom <= window.innerHeight && d.right <= window.innerWidth;)JS"),
              json(true));
    screenshot("quit-asks-unsaved-1024x700.png");
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Cancel"));
    EXPECT_TRUE(wait_for([&] { return wd_->execute("return !document.querySelector('[role=\"dialog\"]');") == true; }));
    std::this_thread::sleep_for(500ms);  // a wrong exit would have come by now
    EXPECT_TRUE(app_->alive());
    EXPECT_TRUE(X11Window::is_mapped(win));
    EXPECT_TRUE(X11Window::find_by_title("QVX - alpha").has_value());
    EXPECT_TRUE(shows(".ide-code .view-lines", [](const std::string& t) { return has(t, "kept on quit"); }));
    EXPECT_EQ(read_file(code_ / "alpha/README.md"), "alpha\n");

    // Asked again and saved: the file holds the edit, and the program ends with exit code 0.
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    ASSERT_TRUE(asks());
    ASSERT_TRUE(click_text("[role=\"dialog\"] button", "Save"));
    EXPECT_EQ(app_->wait_exit(std::chrono::seconds(30)), 0) << app_->output();
    EXPECT_EQ(read_file(code_ / "alpha/README.md"), "alpha\nkept on quit");
    EXPECT_TRUE(has(app_->output(), "Quit requested from tray")) << app_->output();
}

}  // namespace
}  // namespace qm::test
