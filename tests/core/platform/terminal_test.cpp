// Opening a terminal in a folder: the real xterm on a virtual display (it has no folder option
// and starts its shell in the folder), the same xterm without a display (it ends at once, and
// says why), and stub terminals on a private PATH for the ones this machine lacks, each told the
// folder its own way.
#include "core/platform/terminal.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "temp_env.hpp"

namespace qm::terminal {
namespace {
namespace fs = std::filesystem;

class Terminals : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin_);
        fs::create_directories(folder_);
        env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    }
    // A terminal that writes its folder and arguments to `log`, then stays up (as a window does)
    // after writing its process id, or ends with `status`.
    void stub(const std::string& name, std::optional<int> status = std::nullopt) {
        write(bin_ / name, "#!/bin/sh\n(pwd; for a in \"$@\"; do echo \"$a\"; done) > '" + log_.string() + "'\n" +
                               (status ? "echo " + name + ": failed >&2; exit " + std::to_string(*status) + "\n"
                                       : "echo $$ > '" + pid_.string() + "'; exec sleep 30\n"));
    }
    static void write(const fs::path& path, const std::string& text) {
        test::write_file(path, text);
        fs::permissions(path, fs::perms(0755));
    }
    // Ends the terminal the test left open, by the process id it wrote.
    void close_left_open() {
        std::string pid;
        for (int i = 0; i < 2000 && (pid = test::read_file(pid_)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(pid.empty()) << "the terminal never wrote its process id";
        ::kill(std::stoi(pid), SIGKILL);
        fs::remove(pid_);
    }
    test::TempEnv env_;
    fs::path bin_ = fs::canonical(env_.root()) / "bin";
    fs::path folder_ = fs::canonical(env_.root()) / "the repo's folder";
    fs::path log_ = fs::canonical(env_.root()) / "log";
    fs::path pid_ = fs::canonical(env_.root()) / "pid";
};

TEST_F(Terminals, TheRealXtermOpensInTheFolderAndWithoutADisplaySaysWhy) {
    ASSERT_TRUE(fs::exists("/usr/bin/xterm")) << "run scripts/setup.sh";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a virtual display";
    // xterm starts $SHELL in its own folder: this one tells where that was, and stays.
    write(env_.root() / "shell.sh", "#!/bin/sh\npwd > '" + log_.string() + "'\necho $PPID > '" + pid_.string() +
                                        "'\nexec sleep 30\n");
    env_.set("SHELL", (env_.root() / "shell.sh").string());
    EXPECT_EQ(open_in(folder_, {"xterm"}), "xterm");
    close_left_open();
    EXPECT_EQ(test::read_file(log_), folder_.string() + "\n");

    env_.set("DISPLAY", std::nullopt);
    auto failed = open_in(folder_, {"xterm"});
    ASSERT_FALSE(failed.has_value());
    ASSERT_EQ(failed.error().size(), 1u);
    EXPECT_EQ(failed.error()[0].name, "xterm");
    EXPECT_TRUE(failed.error()[0].reason.starts_with("ended at once with exit code 1: xterm:")) << failed.error()[0].reason;
    EXPECT_NE(failed.error()[0].reason.find("DISPLAY is not set"), std::string::npos) << failed.error()[0].reason;
}

TEST_F(Terminals, EachIsToldTheFolderItsOwnWay) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    const std::string f = folder_.string();
    for (const Case& c : std::vector<Case>{
             {"gnome-terminal", {"--working-directory", f}},
             {"konsole", {"--workdir", f}},
             {"alacritty", {"--working-directory", f}},
             {"kitty", {"--directory", f}},
             {"xterm", {}},
         }) {
        stub(c.name);
        EXPECT_EQ(open_in(folder_, {c.name}), c.name);
        close_left_open();
        std::string expected = f + "\n";
        for (const auto& a : c.args) expected += a + "\n";
        EXPECT_EQ(test::read_file(log_), expected) << c.name;
        fs::remove(bin_ / c.name);
    }
}

TEST_F(Terminals, TheSystemsDefaultTerminalIsFollowedToWhatItNames) {
    stub("konsole");
    fs::create_symlink(bin_ / "konsole", bin_ / "x-terminal-emulator");
    EXPECT_EQ(open_in(folder_, {"x-terminal-emulator"}), "x-terminal-emulator");
    close_left_open();
    EXPECT_EQ(test::read_file(log_), folder_.string() + "\n--workdir\n" + folder_.string() + "\n");

    // A Debian wrapper knows only the common options: the program it wraps is started instead.
    fs::remove(bin_ / "x-terminal-emulator");
    write(bin_ / "gnome-terminal.wrapper", "#!/bin/sh\necho wrapper > '" + log_.string() + "'\n");
    fs::create_symlink(bin_ / "gnome-terminal.wrapper", bin_ / "x-terminal-emulator");
    stub("gnome-terminal");
    EXPECT_EQ(open_in(folder_, {"x-terminal-emulator"}), "x-terminal-emulator");
    close_left_open();
    EXPECT_EQ(test::read_file(log_), folder_.string() + "\n--working-directory\n" + folder_.string() + "\n");
}

TEST_F(Terminals, OnesThatEndAtOnceAreFailuresAndTheNextIsTried) {
    stub("gnome-terminal", 1);
    stub("xterm");
    EXPECT_EQ(open_in(folder_, {"gnome-terminal", "konsole", "xterm"}), "xterm");
    close_left_open();

    stub("xterm", 2);
    write(bin_ / "konsole", "not a program");
    auto none = open_in(folder_, {"gnome-terminal", "konsole", "xterm"});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(failure_text(none.error()),
              "gnome-terminal ended at once with exit code 1: gnome-terminal: failed; konsole could not be started: "
              "Exec format error (os error 8); xterm ended at once with exit code 2: xterm: failed");
    // None installed at all: no failure to tell, the callers say what to install.
    env_.set("PATH", (env_.root() / "empty").string());
    auto missing = open_in(folder_, {"xterm"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().empty());
}

}  // namespace
}  // namespace qm::terminal
