#pragma once
// The desktop's side of the tray protocol on a test's session bus: a stand-in
// StatusNotifierWatcher, with or without a tray host behind it, that records the item a tray
// registers. It needs GIO only, so a window flow can put one on the bus the program starts on.
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace qm::test {

inline constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "</interface></node>";

// A service on the private session bus: one object under a well-known name, on a connection and
// thread of its own so that the code under test may call it synchronously from the main thread.
// A subclass answers the calls and properties and calls start() from its constructor.
class FakeBusService {
public:
    virtual ~FakeBusService() { stop(); }
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    bool owns_name() {
        std::lock_guard lock(mutex_);
        return state_ == State::Owned;
    }

protected:
    FakeBusService(std::string xml, std::string name, std::string path)
        : xml_(std::move(xml)), name_(std::move(name)), path_(std::move(path)) {}

    void start() {
        context_ = g_main_context_new();
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Starting; });
    }

    // Subclasses stop in their destructor, before their members go.
    void stop() {
        if (!context_) return;
        stop_ = true;
        g_main_context_wakeup(context_);
        thread_.join();
        g_main_context_unref(context_);
        context_ = nullptr;
    }

    // Answers the call (the invocation must be returned).
    virtual void on_call(const gchar* sender, const gchar* method, GVariant* params,
                         GDBusMethodInvocation* invocation) = 0;
    virtual GVariant* on_property(const gchar* property) { return nullptr; }

    std::mutex mutex_;

private:
    enum class State { Starting, Owned, Failed };

    void run() {
        g_main_context_push_thread_default(context_);
        GError* err = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
        GDBusConnection* conn =
            address ? g_dbus_connection_new_for_address_sync(
                          address,
                          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                          nullptr, nullptr, &err)
                    : nullptr;
        g_free(address);
        g_clear_error(&err);
        guint object = 0, owner = 0;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
        if (conn) {
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
                    static_cast<FakeBusService*>(data)->on_call(sender, method, params, invocation);
                },
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                   gpointer data) -> GVariant* { return static_cast<FakeBusService*>(data)->on_property(property); },
                nullptr,
                {}};
            object = g_dbus_connection_register_object(conn, path_.c_str(), info->interfaces[0], &vtable, this,
                                                       nullptr, nullptr);
            owner = g_bus_own_name_on_connection(
                conn, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    static_cast<FakeBusService*>(data)->set_state(State::Owned);
                },
                [](GDBusConnection*, const gchar*, gpointer data) {
                    static_cast<FakeBusService*>(data)->set_state(State::Failed);
                },
                this, nullptr);
        } else {
            set_state(State::Failed);
        }
        while (!stop_) g_main_context_iteration(context_, TRUE);
        if (owner) g_bus_unown_name(owner);  // releases the name before it returns
        if (object) g_dbus_connection_unregister_object(conn, object);
        if (conn) {
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_object_unref(conn);
        }
        g_dbus_node_info_unref(info);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    void set_state(State s) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::Starting || s == State::Failed) state_ = s;
        }
        changed_.notify_all();
    }

    std::string xml_, name_, path_;
    GMainContext* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::condition_variable changed_;
    State state_ = State::Starting;
};

// A StatusNotifierWatcher, with or without a tray host behind it.
class FakeWatcher : public FakeBusService {
public:
    explicit FakeWatcher(bool host_registered)
        : FakeBusService(kWatcherXml, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"),
          host_registered_(host_registered) {
        start();
    }
    ~FakeWatcher() override { stop(); }

    // The bus name and object path of the item registered last, once one has registered.
    std::optional<std::pair<std::string, std::string>> item() {
        std::lock_guard lock(mutex_);
        return item_;
    }

protected:
    void on_call(const gchar* sender, const gchar* method, GVariant* params,
                 GDBusMethodInvocation* invocation) override {
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* what = nullptr;
            g_variant_get(params, "(&s)", &what);
            std::string arg = what ? what : "";
            // Items name either their object path (on the caller's connection) or a bus name.
            std::pair<std::string, std::string> item = arg.starts_with("/")
                                                           ? std::pair{std::string(sender), arg}
                                                           : std::pair{arg, std::string("/StatusNotifierItem")};
            {
                std::lock_guard lock(mutex_);
                item_ = item;
            }
            g_main_context_wakeup(nullptr);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GVariant* on_property(const gchar* property) override {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(host_registered_);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
    }

private:
    bool host_registered_;
    std::optional<std::pair<std::string, std::string>> item_;
};

}  // namespace qm::test
