// Desktop notifications through GLib, and whether the session has a service to show them.
#include <gio/gio.h>

#include <atomic>

#include "core/platform/log.hpp"
#include "shell/facilities.hpp"
#include "shell/facilities/tray.hpp"

namespace qm::shell {
namespace {

// Applies to each call: a check makes up to four (two methods times two services), so a silent bus
// can hold the caller for about 4 seconds.
constexpr int kBusTimeoutMs = 1000;
// The services GLib's notifications go to outside a sandbox.
constexpr const char* kServices[] = {"org.freedesktop.Notifications", "org.gtk.Notifications"};

// False means either that the name is not listed or that the call failed; only a failure sets err.
bool name_listed(GDBusConnection* bus, const char* method, const char* name, GError** err) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, err);
    if (!reply) return false;
    bool found = false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    // "&s" borrows the text from reply, so n is never freed and reply must outlive the loop.
    const gchar* n = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &n)) found = g_strcmp0(n, name) == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

}  // namespace

std::optional<std::string> notification_service_problem() {
    auto session = session_bus();
    if (!session) return session.error();
    GDBusConnection* bus = *session;
    GError* err = nullptr;
    bool found = false;
    // A service that is not running but that the bus can start on demand counts as present.
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        for (const char* service : kServices) {
            found = name_listed(bus, method, service, &err);
            // GLib needs a null error before the next call; a failed call thus counts as "not
            // found".
            g_clear_error(&err);
            if (found) break;
        }
        if (found) break;
    }
    g_object_unref(bus);
    if (found) return std::nullopt;
    return std::string("no notification service on the session bus");
}

std::optional<std::string> check_notification_service() {
    static std::atomic<bool> warned{false};
    auto why = notification_service_problem();
    // The flag is touched only on a problem, so the first one is logged and later ones are just
    // returned.
    if (why && !warned.exchange(true)) log::logger("quillmoor_lib::shell").warn("notifications not shown: {}", *why);
    return why;
}

void send_desktop_notification(GApplication* app, std::string_view title, std::string_view body) {
    GNotification* n = g_notification_new(std::string(title).c_str());
    g_notification_set_body(n, std::string(body).c_str());
    // Without an id, a notification does not replace an earlier one.
    g_application_send_notification(app, nullptr, n);
    g_object_unref(n);
}

}  // namespace qm::shell
