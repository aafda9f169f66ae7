// The program's tray on a private session bus (a stand-in tray host reads what it registers and
// chooses its entries as a host does), and the two tasks its menu starts, over real repositories.
#include "app/tray_menu.hpp"

#include <gtest/gtest.h>

#include "background.hpp"
#include "features/offline/offline_queue.hpp"
#include "log_capture.hpp"
#include "notification_log.hpp"
#include "offline_scope.hpp"
#include "ports.hpp"
#include "recording_app.hpp"
#include "shell_harness.hpp"
#include "temp_env.hpp"
#include "tray_host.hpp"
#include "upstream_repos.hpp"
#include "webdriver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Notification = RecordingApp::Notification;

void write_config(const TempEnv& env, const std::vector<fs::path>& roots) {
    std::string list;
    for (const auto& r : roots) list += (list.empty() ? "\"" : ", \"") + r.string() + "\"";
    write_file(env.program_config_dir() / "config.toml",
               "roots = [" + list +
                   "]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\nauto_fetch = false\n"
                   "theme = \"dark\"\n");
}

shell::Icon small_icon() { return {std::vector<std::uint8_t>(2 * 2 * 4, 200), 2, 2}; }

TEST(TrayMenu, EntriesAndTooltipAreExact) {
    std::vector<std::string> shown;
    for (const auto& e : app::tray_menu_entries()) {
        EXPECT_TRUE(e.enabled);
        EXPECT_FALSE(e.checked.has_value());
        EXPECT_TRUE(e.submenu.empty());
        shown.push_back(e.separator ? "---" : e.id + "=" + e.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"show=Show window", "fetch_all=Fetch all",
                                               "status_summary=Status summary...", "---", "settings=Settings",
                                               "quit=Quit Quillmoor"}));
    EXPECT_EQ(app::tray_tooltip(), "Quillmoor v3.0.3");
}

TEST(TrayWithoutHost, TheProgramRunsOnWithoutATray) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    auto app = std::make_shared<RecordingApp>();
    for (bool watcher : {false, true}) {
        SCOPED_TRACE(watcher ? "watcher without a host" : "no watcher");
        std::unique_ptr<FakeWatcher> fake;
        if (watcher) fake = std::make_unique<FakeWatcher>(false);
        LogCapture logs;
        auto tray = app::build_tray(app, small_icon());
        ASSERT_TRUE(tray.has_value()) << tray.error();
        EXPECT_EQ(*tray, nullptr);
        auto warnings = logs.messages(spdlog::level::warn);
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back(), "tray not shown: No tray host is available on this desktop");
    }
    // A program without its icon is broken whatever the desktop.
    auto broken = app::build_tray(app, shell::Icon{});
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), "the application has no default window icon");
}

class TrayOnAHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
        if (!shell::Tray::library_available()) GTEST_SKIP() << "no indicator library installed";
        watcher_ = std::make_unique<FakeWatcher>(true);
        ASSERT_TRUE(watcher_->owns_name());
    }
    void TearDown() override {
        drain_main_loop();
        watcher_.reset();
    }

    TempEnv env_;
    std::unique_ptr<FakeWatcher> watcher_;
};

TEST_F(TrayOnAHost, RegistersAndEveryEntryDoesItsWork) {
    write_config(env_, {});
    auto app = std::make_shared<RecordingApp>();
    auto built = app::build_tray(app, small_icon());
    ASSERT_TRUE(built.has_value()) << built.error();
    ASSERT_NE(*built, nullptr);

    ASSERT_TRUE(pump_until([&] { return watcher_->item().has_value(); })) << "no item registered";
    auto item = *watcher_->item();
    EXPECT_EQ(item_property(item, "Id"), "main");
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor v3.0.3");
    EXPECT_TRUE(fs::exists(item_icon_file(item)));
    EXPECT_EQ(exported_menu_labels(item, 6), (std::vector<std::string>{"Show window", "Fetch all", "Status summary...",
                                                                         "---", "Settings", "Quit Quillmoor"}));

    // A click on the icon (hosts report a left click as an activation) brings the window back.
    host_clicks(item, "Activate");
    ASSERT_TRUE(pump_until([&] { return app->requests().size() == 1; }));
    EXPECT_EQ(app->requests(), (std::vector<std::string>{"show"}));

    app->clear();
    ASSERT_TRUE(host_chooses(item, "Show window"));
    ASSERT_TRUE(pump_until([&] { return !app->requests().empty(); }));
    EXPECT_EQ(app->log(), (std::vector<std::string>{"show"}));

    // Settings: the window first, then the front end opens its settings.
    app->clear();
    ASSERT_TRUE(host_chooses(item, "Settings"));
    ASSERT_TRUE(pump_until([&] { return app->log().size() == 2; }));
    EXPECT_EQ(app->log(), (std::vector<std::string>{"show", "tray::open-settings"}));
    EXPECT_TRUE(app->events().at(0).second.is_null());

    // The repository tasks run off the main thread; with no repository they still finish.
    app->clear();
    ASSERT_TRUE(host_chooses(item, "Fetch all"));
    ASSERT_TRUE(pump_until([&] { return !app->events().empty(); }));
    EXPECT_EQ(app->event_names(), (std::vector<std::string>{"tray::fetch-all-done"}));
    ASSERT_TRUE(host_chooses(item, "Status summary..."));
    ASSERT_TRUE(pump_until([&] { return !app->notifications().empty(); }));
    EXPECT_EQ(app->notifications(),
              (std::vector<Notification>{{"Quillmoor status (0 repos)", "0 repos clean, 0 dirty, 0 ahead, 0 behind"}}));

    app->clear();
    LogCapture logs;
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    ASSERT_TRUE(pump_until([&] { return !app->requests().empty(); }));
    EXPECT_EQ(app->requests(), (std::vector<std::string>{"quit"}));
    EXPECT_EQ(logs.messages(spdlog::level::info), (std::vector<std::string>{"Quit requested from tray"}));

    // The handlers do not keep the application alive.
    std::weak_ptr<RecordingApp> weak = app;
    app.reset();
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(host_chooses(item, "Show window"));
    drain_main_loop();
    (*built)->remove();
}

// The whole program under a tray host. `args` follow the program path.
class ProgramWithTray : public TrayOnAHost {
protected:
    std::pair<std::string, std::string> start(const std::vector<std::string>& args) {
        write_config(env_, {});
        // The program's loopback bridge stays off the machine's own port.
        env_.set("QVX_TEST_BRIDGE_PORT", std::to_string(free_port()));
        std::vector<std::string> argv{QM_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        program_ = std::make_unique<BackgroundProcess>(argv, env_.root() / "program.log");
        EXPECT_TRUE(pump_until([&] { return watcher_->item().has_value() || !program_->alive(); }));
        EXPECT_TRUE(watcher_->item().has_value()) << "no item registered: " << program_->output();
        return watcher_->item().value_or(std::pair<std::string, std::string>{});
    }

    // Window "main" once it exists.
    unsigned long window() {
        std::optional<unsigned long> found;
        pump_until([&] { return (found = X11Window::find_by_title("Quillmoor")).has_value(); });
        EXPECT_TRUE(found) << "no window";
        return found.value_or(0);
    }

    // Waits (serving the bus meanwhile) until the window is or is not shown.
    bool becomes_mapped(unsigned long win, bool mapped) {
        return pump_until([&] { return X11Window::is_mapped(win) == mapped; }, std::chrono::seconds(20));
    }

    std::unique_ptr<BackgroundProcess> program_;
};

TEST_F(ProgramWithTray, CloseHidesTheWindowTheTrayBringsItBackAndQuits) {
    NotificationLog notes(env_);
    ASSERT_TRUE(notes.ready());
    auto item = start({});
    ASSERT_FALSE(item.first.empty());
    EXPECT_EQ(item_property(item, "Id"), "main");
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor v3.0.3");
    EXPECT_EQ(exported_menu_labels(item, 6), (std::vector<std::string>{"Show window", "Fetch all", "Status summary...",
                                                                         "---", "Settings", "Quit Quillmoor"}));
    unsigned long win = window();
    ASSERT_TRUE(becomes_mapped(win, true));

    // The window manager's close button hides the window; the program and its tray stay, and
    // the first hide says where the window went.
    ASSERT_TRUE(X11Window::send_close(win));
    ASSERT_TRUE(becomes_mapped(win, false));
    EXPECT_TRUE(program_->alive());
    EXPECT_TRUE(pump_until([&] { return notes.count(app::kWindowHiddenTitle) == 1; }, std::chrono::seconds(20)))
        << program_->output();
    ASSERT_TRUE(host_chooses(item, "Show window"));
    ASSERT_TRUE(becomes_mapped(win, true));

    // A left click on the icon brings it back as well; the second hide says nothing.
    ASSERT_TRUE(X11Window::send_close(win));
    ASSERT_TRUE(becomes_mapped(win, false));
    host_clicks(item, "Activate");
    ASSERT_TRUE(becomes_mapped(win, true));
    EXPECT_EQ(notes.count(app::kWindowHiddenTitle), 1u);

    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    EXPECT_EQ(program_->wait_exit(std::chrono::seconds(30)), 0) << program_->output();
    EXPECT_NE(program_->output().find("Quit requested from tray"), std::string::npos) << program_->output();
}

TEST_F(ProgramWithTray, StartedForSignInItWaitsInTheTray) {
    auto item = start({"--autostart"});
    ASSERT_FALSE(item.first.empty());
    unsigned long win = window();
    // Give a wrongly shown window the time to appear.
    pump_until([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(X11Window::is_mapped(win));
    ASSERT_TRUE(host_chooses(item, "Settings"));
    ASSERT_TRUE(becomes_mapped(win, true));
    // Hidden, it still quits.
    ASSERT_TRUE(X11Window::send_close(win));
    ASSERT_TRUE(becomes_mapped(win, false));
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    EXPECT_EQ(program_->wait_exit(std::chrono::seconds(30)), 0) << program_->output();
}

TEST_F(ProgramWithTray, OnlyTheExactSignInArgumentHidesTheWindow) {
    for (const char* arg : {"--AUTOSTART", "--autostart=yes"}) {
        SCOPED_TRACE(arg);
        auto item = start({arg});
        ASSERT_FALSE(item.first.empty());
        EXPECT_TRUE(becomes_mapped(window(), true));
        ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
        EXPECT_EQ(program_->wait_exit(std::chrono::seconds(30)), 0) << program_->output();
        program_.reset();
        // The next start registers anew.
        watcher_.reset();
        watcher_ = std::make_unique<FakeWatcher>(true);
        ASSERT_TRUE(watcher_->owns_name());
    }
}

TEST_F(ProgramWithTray, AWorkspaceStoreThatCannotBeReadIsLoggedAndTheProgramRunsOn) {
    // A folder where workspace.json belongs: the store starts from its defaults (which hold the
    // default workspace), says so once, and leaves the folder alone.
    fs::create_directories(env_.program_config_dir() / "workspace.json");
    auto item = start({});
    ASSERT_FALSE(item.first.empty());
    EXPECT_TRUE(becomes_mapped(window(), true));
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    EXPECT_EQ(program_->wait_exit(std::chrono::seconds(30)), 0) << program_->output();
    const std::string out = program_->output();
    const std::string warning = "workspace store load failed, starting empty: io error: Is a directory (os error 21)";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << "said once";
    EXPECT_EQ(out.find("workspace default init failed"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_directory(env_.program_config_dir() / "workspace.json"));
}

// Without a tray host nothing could bring a hidden window back: a close ends the program with
// exit code 0, as the tray's Quit would (whether unsaved edits are asked about first is the
// page's part, in the window flows), and a start for sign-in does not hide the window.
TEST(ProgramWithoutTray, ACloseOfTheWindowEndsTheProgram) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    TempEnv env;
    write_config(env, {});
    env.set("QVX_TEST_BRIDGE_PORT", std::to_string(free_port()));
    for (bool watcher : {false, true}) {
        SCOPED_TRACE(watcher ? "a watcher without a host" : "no watcher");
        std::unique_ptr<FakeWatcher> fake;
        if (watcher) fake = std::make_unique<FakeWatcher>(false);
        BackgroundProcess program({QM_PROGRAM}, env.root() / "program.log");
        std::optional<unsigned long> win;
        ASSERT_TRUE(pump_until([&] {
            win = X11Window::find_by_title("Quillmoor");
            return (win && X11Window::is_mapped(*win)) || !program.alive();
        })) << program.output();
        ASSERT_TRUE(win) << program.output();
        ASSERT_TRUE(X11Window::send_close(*win));
        EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), 0) << program.output();
        EXPECT_NE(program.output().find("window main closed without a tray: ending the program"), std::string::npos)
            << program.output();
    }
    // Started for sign-in, it stays in sight: hidden, nothing would bring it back.
    BackgroundProcess program({QM_PROGRAM, "--autostart"}, env.root() / "program-autostart.log");
    std::optional<unsigned long> win;
    ASSERT_TRUE(pump_until([&] { return (win = X11Window::find_by_title("Quillmoor")).has_value() || !program.alive(); }))
        << program.output();
    ASSERT_TRUE(win) << program.output();
    EXPECT_TRUE(pump_until([&] { return X11Window::is_mapped(*win); }, std::chrono::seconds(20))) << program.output();
    // Give a wrong hide the time to happen.
    pump_until([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(X11Window::is_mapped(*win));
    EXPECT_NE(program.output().find("started for sign-in without a tray: the window stays shown"), std::string::npos) << program.output();
    ASSERT_TRUE(X11Window::send_close(*win));
    EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), 0) << program.output();
}

TEST(TrayMenuEvents, UnknownIdsAreIgnored) {
    auto app = std::make_shared<RecordingApp>();
    for (const char* id : {"", "Show", "show ", "tray", "separator"}) app::handle_tray_menu_event(app, id);
    EXPECT_TRUE(app->log().empty());
    EXPECT_TRUE(app->notifications().empty());
}

// Where the window went is said once: by a notification, or, on a desktop without a notification
// service, by the window itself (an event its page shows when it is back).
TEST(TrayHide, SaysWhereTheWindowWentInTheWindowWhenNoNotificationCan) {
    for (bool service : {true, false}) {
        SCOPED_TRACE(service ? "with a notification service" : "without one");
        RecordingApp app;
        if (!service) app.notify_failure = "no notification service on the session bus";
        app::tell_where_the_window_went(app);
        if (service) {
            EXPECT_EQ(app.notifications(), (std::vector<Notification>{{app::kWindowHiddenTitle, app::kWindowHiddenBody}}));
            EXPECT_TRUE(app.events().empty());
        } else {
            EXPECT_TRUE(app.notifications().empty());
            ASSERT_EQ(app.event_names(), std::vector<std::string>{"window::hidden_to_tray"});
            EXPECT_EQ(app.events()[0].second, (call::Json{{"title", "Quillmoor is still running"}, {"body", app::kWindowHiddenBody}}));
        }
    }
}

class TrayTasks : public ::testing::Test {
protected:
    fs::path src() const { return root_ / "src"; }

    TempEnv env_;
    OfflineStoreScope offline_;
    fs::path root_ = fs::canonical(env_.root());
    UpstreamRepos upstream_{root_};
    RecordingApp app_;
};

TEST_F(TrayTasks, FetchAllReportsEveryRepositoryEvenWhenItsFetchFails) {
    GitRepo a = upstream_.clone(src() / "a");
    GitRepo b(src() / "b");
    b.git({"remote", "add", "origin", (root_ / "no-such-remote.git").string()});
    GitRepo c = upstream_.clone(src() / "c");
    write_config(env_, {src()});
    upstream_.push_commits(1);

    app::tray_fetch_all(app_);
    using E = std::pair<std::string, call::Json>;
    auto result = [](const GitRepo& r, const char* name) {
        return E{"auto_fetch::result", {{"path", r.path().string()}, {"name", name}, {"source", "tray"}}};
    };
    EXPECT_EQ(app_.events(), (std::vector<E>{result(a, "a"), result(b, "b"), result(c, "c"),
                                             {"tray::fetch-all-done", nullptr}}));
    const std::string head = upstream_.pusher().git({"rev-parse", "HEAD"});
    EXPECT_EQ(a.git({"rev-parse", "origin/main"}), head);
    EXPECT_EQ(c.git({"rev-parse", "origin/main"}), head);

    // Offline: each fetch is held back for later, and each repository still gets its event.
    offline::set_offline_mode(true);
    app_.clear();
    app::tray_fetch_all(app_);
    EXPECT_EQ(app_.event_names(), (std::vector<std::string>{"auto_fetch::result", "auto_fetch::result",
                                                            "auto_fetch::result", "tray::fetch-all-done"}));
    EXPECT_EQ(offline::offline_queue_load().queue.size(), 3u);
}

TEST_F(TrayTasks, StatusSummaryCountsRepositoriesNotCommits) {
    upstream_.clone(src() / "a-clean");
    GitRepo dirty = upstream_.clone(src() / "b-dirty");
    dirty.write("new-file.txt", "only untracked");
    GitRepo ahead = upstream_.clone(src() / "c-ahead");
    for (int i = 0; i < 5; ++i) ahead.commit_file("mine.txt", std::to_string(i), "local");
    GitRepo behind = upstream_.clone(src() / "d-behind");
    write_file(src() / "e-broken" / ".git", "gitdir: /nonexistent/place\n");
    upstream_.push_commits(2);
    behind.git({"fetch", "-q"});
    write_config(env_, {src()});

    app::tray_status_summary(app_);
    EXPECT_EQ(app_.notifications(),
              (std::vector<Notification>{{"Quillmoor status (5 repos)", "3 repos clean, 1 dirty, 1 ahead, 1 behind"}}));
    EXPECT_TRUE(app_.events().empty());
}

TEST_F(TrayTasks, UnreadableSettingsAreLoggedAndNothingIsSent) {
    fs::create_directories(env_.program_config_dir() / "config.toml");
    LogCapture logs;
    app::tray_fetch_all(app_);
    app::tray_status_summary(app_);
    EXPECT_TRUE(app_.events().empty());
    EXPECT_TRUE(app_.notifications().empty());
    auto warnings = logs.messages(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("tray fetch_all failed: ")) << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("tray status_summary failed: ")) << warnings[1];
}

}  // namespace
}  // namespace qm::test
