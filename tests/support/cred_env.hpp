#pragma once
// A private world for credential tests: temporary HOME and XDG folders, a global Git
// configuration file of the test's own, no system configuration, a PATH of the test's choosing
// and a fresh current folder (the Git arguments look at names in it).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_env.hpp"

namespace qm::test {

// What every keyring operation answers when no Secret Service can be reached, or it is locked.
inline const std::string kUnreachable =
    "QVX could not reach a Secret Service keyring such as GNOME Keyring or KWallet. Install or unlock your "
    "desktop keyring in a signed-in desktop session, then retry. Local repository browsing remains available.";

class CredEnv {
public:
    CredEnv() : old_cwd_(std::filesystem::current_path()) {
        std::filesystem::create_directories(cwd());
        std::filesystem::current_path(cwd());
        env_.set("GIT_CONFIG_GLOBAL", global_config().string());
        env_.set("GIT_CONFIG_NOSYSTEM", "1");
        env_.set("GIT_EXEC_PATH", std::nullopt);
        write_file(global_config(), "");
        // Our own helper comes from the build; nothing installed on the machine is looked at.
        set_path(bin_dir().string() + ":/usr/bin:/bin");
    }
    ~CredEnv() { std::filesystem::current_path(old_cwd_); }

    TempEnv& env() { return env_; }
    std::filesystem::path root() const { return env_.root(); }
    std::filesystem::path cwd() const { return env_.root() / "cwd"; }
    std::filesystem::path global_config() const { return env_.root() / "gitconfig"; }
    static std::filesystem::path bin_dir() { return build_dir() / "bin"; }

    void set_path(const std::string& value) { env_.set("PATH", value); }
    // Points the session bus at a socket nobody listens on, so that no keyring can be reached,
    // until keyring_back().
    void keyring_unreachable() {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus_ = bus ? bus : "";
        env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no-bus").string());
    }
    void keyring_back() { env_.set("DBUS_SESSION_BUS_ADDRESS", bus_); }
    // The global configuration's [credential] helpers, one per line, each written as given.
    void set_helpers(const std::vector<std::string>& values, const std::string& extra = "") {
        std::string text = "[credential]\n";
        for (const auto& v : values) text += "\thelper = " + v + "\n";
        write_file(global_config(), text + extra);
    }

    // An executable shell script.
    static std::filesystem::path script(const std::filesystem::path& path, const std::string& body) {
        write_file(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }

private:
    TempEnv env_;
    std::filesystem::path old_cwd_;
    std::string bus_;
};

}  // namespace qm::test
