#pragma once
// A desktop notification service on the test's session bus: python-dbusmock's notification
// daemon, which logs every notification it is sent. The program under test finds it by its
// well-known name.
#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "background.hpp"
#include "temp_env.hpp"

namespace qm::test {

class NotificationLog {
public:
    explicit NotificationLog(const TempEnv& env)
        : log_(env.root() / "notifications.log"),
          daemon_({"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon", "-l", log_.string()},
                  env.root() / "dbusmock.out") {}

    // Waits, at most 20 seconds, until the service owns its name.
    bool ready() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return false;
        bool owned = false;
        while (!owned && daemon_.alive() && std::chrono::steady_clock::now() < until) {
            GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", "org.freedesktop.Notifications"),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            if (r) {
                gboolean has = FALSE;
                g_variant_get(r, "(b)", &has);
                g_variant_unref(r);
                owned = has == TRUE;
            }
            if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        g_object_unref(bus);
        return owned;
    }

    // How many times the text appears in what the service was sent.
    std::size_t count(const std::string& text) const {
        const std::string sent = read_file(log_);
        std::size_t n = 0;
        for (std::size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1)) ++n;
        return n;
    }

    std::string daemon_output() const { return daemon_.output(); }

private:
    std::filesystem::path log_;
    BackgroundProcess daemon_;
};

}  // namespace qm::test
