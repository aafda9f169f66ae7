#pragma once
// A desktop keyring of a test's own on the session bus the test runs in, unlocked, with Git's
// credential helper for it (the one built with the program) in the test's HOME: what a flow
// needs before the program stores a token or key.
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "background.hpp"
#include "temp_env.hpp"
#include "window_fixture.hpp"

namespace qm::test {

// Starts the keyring; true once it answers on the bus (else the test should stop).
// The process that holds a name on the test's session bus; nothing when none does.
inline std::optional<pid_t> bus_name_owner(const std::string& name) {
    auto r = run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
    const auto at = r.out.find("uint32 ");
    if (r.exit_code != 0 || at == std::string::npos) return std::nullopt;
    return static_cast<pid_t>(std::stol(r.out.substr(at + 7)));
}

inline bool start_private_keyring(TempEnv& env, std::unique_ptr<BackgroundProcess>& keyring) {
    // A flow before this one on the same session bus may have had a secret service started on
    // demand (the program's credential helper asks for one): locked, without this test's
    // collection, and holding the name this keyring needs. It goes first.
    if (auto other = bus_name_owner("org.freedesktop.secrets")) {
        ::kill(*other, SIGTERM);
        wait_for([] { return !bus_name_owner("org.freedesktop.secrets"); });
    }
    const std::filesystem::path run = env.root() / "run";
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    env.set("XDG_RUNTIME_DIR", run.string());
    write_file(env.root() / "keyring-password", "qm-e2e-keyring");
    keyring = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"sh", "-c", "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$0\"",
                                 (env.root() / "keyring-password").string()},
        env.root() / "keyring.log");
    const bool up = wait_for([&] {
        return run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"})
                   .out.find("boolean true") != std::string::npos;
    });
    const std::string helper = (build_dir() / "bin" / "git-credential-libsecret").string();
    write_file(env.home() / ".gitconfig", "[credential]\n\thelper = " + helper + "\n");
    if (!up) return false;
    // The name is on the bus before the daemon has unlocked its collection; on a loaded machine
    // the first store can come in between and be refused. Ready means a secret stored through
    // the helper is read back.
    const std::string probe = "protocol=https\nhost=keyring-probe.invalid\nusername=probe\n";
    const bool ready = wait_for([&] {
        if (run_command({helper, "store"}, {}, probe + "password=probe\n\n").exit_code != 0) return false;
        return run_command({helper, "get"}, {}, probe + "\n").out.find("password=probe") != std::string::npos;
    });
    run_command({helper, "erase"}, {}, probe + "\n");
    return ready;
}

// The window with a keyring of the test's own, started before the program and stopped after it.
// A flow that prepares more before the program starts does so in its SetUp, then calls this one.
class KeyringWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_private_keyring(env_, keyring_)) << (keyring_ ? keyring_->output() : "");
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        if (keyring_) keyring_->stop();
    }
    std::unique_ptr<BackgroundProcess> keyring_;
};

}  // namespace qm::test
