#pragma once
// A desktop keyring of a test's own on the session bus the test runs in, unlocked, with Git's
// credential helper for it (the one built with the program) in the test's HOME: what a flow
// needs before the program stores a token or key.
#include <sys/stat.h>

#include <memory>

#include "background.hpp"
#include "temp_env.hpp"
#include "window_fixture.hpp"

namespace qm::test {

// Starts the keyring; true once it answers on the bus (else the test should stop).
inline bool start_private_keyring(TempEnv& env, std::unique_ptr<BackgroundProcess>& keyring) {
    const std::filesystem::path run = env.root() / "run";
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    env.set("XDG_RUNTIME_DIR", run.string());
    write_file(env.root() / "keyring-password", "qm-e2e-keyring");
    keyring = std::make_unique<BackgroundProcess>(
        // --replace: a flow before this one on the same session bus may have had a secret service
        // started on demand (the program's credential helper asks for one), locked and without
        // this test's collection; this keyring takes its place.
        std::vector<std::string>{"sh", "-c", "exec gnome-keyring-daemon --replace --foreground --unlock --components=secrets < \"$0\"",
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
