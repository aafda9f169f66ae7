// Desktop notifications on a private session bus: without a notification service the program
// says so once and shows nothing; with one (a stand-in here) a notification reaches it, from
// the program itself and from the page's notification facility.
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "shell/facilities.hpp"
#include "shell_harness.hpp"
#include "tray_host.hpp"

namespace qm::test {
namespace {

// on_call reads Notify's arguments by position in this signature, (susssasa{sv}i): counting from
// 0, index 3 is the summary and index 4 the body. The single "u" result has to match the tuple
// on_call returns.
constexpr const char* kNotificationsXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

// A notification service that keeps the summary and body of each notification.
class FakeNotifications : public FakeBusService {
public:
    FakeNotifications()
        : FakeBusService(kNotificationsXml, "org.freedesktop.Notifications", "/org/freedesktop/Notifications") {
        // Started from this constructor rather than the base one: a virtual call made while the
        // base is still being built would not reach this class's on_call.
        start();
    }
    // Stopped here because shown_ is destroyed right after this body, before the base destructor
    // runs, and on_call writes to it.
    ~FakeNotifications() override { stop(); }

    // Returns a copy made under the lock, so a test can poll or compare the list while on_call may
    // still be appending to it.
    std::vector<std::pair<std::string, std::string>> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

protected:
    void on_call(const gchar*, const gchar* method, GVariant* params, GDBusMethodInvocation* invocation) override {
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *summary = nullptr, *body = nullptr;
            // "&s" borrows the text from params instead of copying it. The pointers are good only
            // while params lives, so emplace_back below makes its own strings.
            g_variant_get_child(params, 3, "&s", &summary);
            g_variant_get_child(params, 4, "&s", &body);
            std::lock_guard lock(mutex_);
            shown_.emplace_back(summary, body);
            // The size after the append serves as the notification's id: 1 for the first, 2 for
            // the second, never 0.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint>(shown_.size())));
        } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            // "^as" takes a null-terminated array, hence the trailing nullptr.
            const gchar* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
        } else {
            // Of the methods in the XML only CloseNotification gets here. It has no out argument,
            // so a null result, which stands for the empty tuple, fits.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> shown_;
};

TEST(Notifications, MissingServiceIsLoggedOnceThenAServiceGetsThem) {
    GApplication* app = g_application_new("com.zorvharbor.quillmoor.notifytest", G_APPLICATION_FLAGS_NONE);
    ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
    // The facility uses the window's application only as a GApplication; no display is needed.
    Shell im;
    im.app = reinterpret_cast<GtkApplication*>(app);
    const json page_note = {{"options", {{"title", "from the page"}, {"body", "hello"}}}};
    {
        LogCapture logs;
        EXPECT_EQ(shell::notification_service_problem(), "no notification service on the session bus");
        EXPECT_EQ(shell::check_notification_service(), "no notification service on the session bus");
        EXPECT_EQ(shell::check_notification_service(), "no notification service on the session bus");
        // The page's own calls fail with the reason instead of answering success.
        EXPECT_EQ(failure(im, "plugin:notification|notify", page_note), "no notification service on the session bus");
        EXPECT_EQ(failure(im, "plugin:notification|batch", {{"notifications", json::array({page_note["options"]})}}),
                  "no notification service on the session bus");
        // Compares the whole list of warnings: three direct queries and two failed page calls
        // leave exactly one between them.
        EXPECT_EQ(logs.messages(spdlog::level::warn),
                  (std::vector<std::string>{"notifications not shown: no notification service on the session bus"}));
    }

    FakeNotifications service;
    ASSERT_TRUE(service.owns_name());
    // The absence reported above must not be remembered: the same call now has to find the
    // service.
    EXPECT_EQ(shell::check_notification_service(), std::nullopt);

    shell::send_desktop_notification(app, "work: new activity", "5 new commits on upstream");
    // Waits for the first notification before the second is sent, so the ordered comparison at the
    // end does not depend on which arrives first.
    EXPECT_TRUE(pump_until([&] { return !service.shown().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(ok(im, "plugin:notification|notify", page_note), nullptr);
    EXPECT_TRUE(pump_until([&] { return service.shown().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(service.shown(), (std::vector<std::pair<std::string, std::string>>{
                                   {"work: new activity", "5 new commits on upstream"}, {"from the page", "hello"}}));
    g_object_unref(app);
}

}  // namespace
}  // namespace qm::test
