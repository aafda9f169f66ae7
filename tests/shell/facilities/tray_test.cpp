// The tray layer and the tray facility against the desktop's side of the indicator protocol:
// a session bus without a tray host, and a stand-in StatusNotifierWatcher that reads what the
// tray registers and clicks it the way a host would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell_harness.hpp"
#include "temp_env.hpp"
#include "files.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using shell::kNoTrayHost;
using shell::Tray;
using shell::TrayMenuEntry;

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "</interface></node>";

// A StatusNotifierWatcher on the private session bus, on a connection and thread of its own so
// that the code under test may call it synchronously from the main thread.
class FakeWatcher {
public:
    explicit FakeWatcher(bool host_registered) : host_registered_(host_registered) {
        context_ = g_main_context_new();
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Starting; });
    }

    ~FakeWatcher() {
        stop_ = true;
        g_main_context_wakeup(context_);
        thread_.join();
        g_main_context_unref(context_);
    }

    bool owns_name() {
        std::lock_guard lock(mutex_);
        return state_ == State::Owned;
    }

    // The bus name and object path of the item registered last, once one has registered.
    std::optional<std::pair<std::string, std::string>> item() {
        std::lock_guard lock(mutex_);
        return item_;
    }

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
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        if (conn) {
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
                    auto* self = static_cast<FakeWatcher*>(data);
                    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
                        const gchar* what = nullptr;
                        g_variant_get(params, "(&s)", &what);
                        std::string arg = what ? what : "";
                        // Items name either their object path (on the caller's connection) or a bus name.
                        std::pair<std::string, std::string> item =
                            arg.starts_with("/") ? std::pair{std::string(sender), arg}
                                                 : std::pair{arg, std::string("/StatusNotifierItem")};
                        {
                            std::lock_guard lock(self->mutex_);
                            self->item_ = item;
                        }
                        g_main_context_wakeup(nullptr);
                    }
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                   gpointer data) -> GVariant* {
                    auto* self = static_cast<FakeWatcher*>(data);
                    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
                        return g_variant_new_boolean(self->host_registered_);
                    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
                    return g_variant_new_strv(nullptr, 0);
                },
                nullptr,
                {}};
            object = g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
            owner = g_bus_own_name_on_connection(
                conn, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeWatcher*>(data)->set_state(State::Owned); },
                [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeWatcher*>(data)->set_state(State::Failed); },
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

    bool host_registered_;
    GMainContext* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    std::optional<std::pair<std::string, std::string>> item_;
};

// A call on the session bus from the main thread, which keeps serving its own objects (the
// tray's item lives on this very connection) while it waits.
GVariant* bus_call(const std::string& dest, const std::string& path, const char* iface, const char* method,
                   GVariant* params, std::string* error = nullptr) {
    struct Result {
        bool done = false;
        GVariant* value = nullptr;
        std::string error;
    } result;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_dbus_connection_call(
        bus, dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* err = nullptr;
            r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
            if (err) r->error = err->message;
            g_clear_error(&err);
            r->done = true;
        },
        &result);
    EXPECT_TRUE(pump_until([&] { return result.done; }));
    g_object_unref(bus);
    if (error) *error = result.error;
    return result.value;
}

// One property of the registered item, printed as text (strings without quotes).
std::string item_property(const std::pair<std::string, std::string>& item, const char* name) {
    std::string error;
    GVariant* reply = bus_call(item.first, item.second, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), &error);
    if (!reply) return "<" + error + ">";
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::string out;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(inner, G_VARIANT_TYPE_OBJECT_PATH)) {
        out = g_variant_get_string(inner, nullptr);
    } else {
        gchar* printed = g_variant_print(inner, FALSE);
        out = printed;
        g_free(printed);
    }
    g_variant_unref(inner);
    g_variant_unref(reply);
    return out;
}

fs::path item_icon_file(const std::pair<std::string, std::string>& item) {
    return fs::path(item_property(item, "IconThemePath")) / (item_property(item, "IconName") + ".png");
}

// The menu id the item's exported menu gives the entry with this label; -1 when none.
int exported_menu_id(GVariant* layout, const std::string& label) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
    int found = -1;
    const gchar* text = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
    for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        found = exported_menu_id(child, label);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return found;
}

// Chooses a menu entry through the exported menu, as the tray host does on a click.
bool host_chooses(const std::pair<std::string, std::string>& item, const std::string& label) {
    std::string menu_path = item_property(item, "Menu");
    int id = -1;
    // The exported layout follows the GTK menu after the main loop has run.
    pump_until([&] {
        const gchar* no_properties[] = {nullptr};
        GVariant* reply = bus_call(item.first, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii^as)", 0, -1, no_properties));
        if (!reply) return false;
        GVariant* layout = nullptr;
        guint32 revision = 0;
        g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
        id = exported_menu_id(layout, label);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return id >= 0;
    });
    if (id < 0) return false;
    GVariant* reply = bus_call(item.first, menu_path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

// A host's click on the icon: "Activate" for a left click, "SecondaryActivate" for the click
// hosts send when a left click opens the menu. The error the item answers, if any.
std::string host_clicks(const std::pair<std::string, std::string>& item, const char* method = "SecondaryActivate") {
    std::string error;
    GVariant* reply =
        bus_call(item.first, item.second, "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 0, 0), &error);
    if (reply) g_variant_unref(reply);
    return error;
}

std::vector<std::uint8_t> pixels(std::initializer_list<std::uint8_t> rgba, int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), rgba);
    return out;
}

// ---------------------------------------------------------------------------------------------

TEST(TrayWithoutHost, CreatingATrayFailsWithAClearText) {
    ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
    // No watcher on the bus at all, and a watcher that has no host behind it.
    for (bool watcher : {false, true}) {
        SCOPED_TRACE(watcher ? "watcher without a host" : "no watcher");
        std::unique_ptr<FakeWatcher> fake;
        if (watcher) {
            fake = std::make_unique<FakeWatcher>(false);
            ASSERT_TRUE(fake->owns_name());
        }
        auto made = Tray::create("quillmoor-test");
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), kNoTrayHost);

        Shell im;
        EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page"}, {"title", "T"}}), kNoTrayHost);
        EXPECT_TRUE(ok(im, "plugin:tray|get_by_id", {{"id", "page"}}).is_null());
        // Menus do not depend on a tray host.
        ok(im, "plugin:menu|new", {{"items", {{"text", "A"}}}});
    }
}

class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_ready()) << "needs a display: run under xvfb-run";
        if (!Tray::library_available()) GTEST_SKIP() << "no indicator library installed";
        watcher_ = std::make_unique<FakeWatcher>(true);
        ASSERT_TRUE(watcher_->owns_name());
    }

    void TearDown() override {
        drain_main_loop();
        watcher_.reset();
    }

    std::pair<std::string, std::string> registered_item() {
        EXPECT_TRUE(pump_until([&] { return watcher_->item().has_value(); })) << "no item registered";
        return watcher_->item().value_or(std::pair<std::string, std::string>{});
    }

    std::unique_ptr<FakeWatcher> watcher_;
};

TEST_F(TrayHostTest, RegistersItsTitleIconAndMenuAndReportsClicks) {
    auto made = Tray::create("quillmoor-test");
    ASSERT_TRUE(made.has_value()) << made.error();
    Tray& tray = **made;
    std::vector<std::string> chosen;
    int left_clicks = 0;
    tray.on_menu_item([&](const std::string& id) { chosen.push_back(id); });
    tray.on_left_click([&] { ++left_clicks; });
    tray.set_tooltip("Quillmoor v3.0.3");
    // A red, green, blue and clear pixel.
    std::vector<std::uint8_t> icon = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    ASSERT_TRUE(tray.set_icon(icon, 2, 2).has_value());
    tray.set_menu({TrayMenuEntry::item("show", "Show window"), TrayMenuEntry::item("fetch_all", "Fetch all"),
                   TrayMenuEntry::divider(), TrayMenuEntry::item("quit", "Quit Quillmoor")});

    auto item = registered_item();
    ASSERT_FALSE(item.first.empty());
    EXPECT_EQ(item_property(item, "Id"), "quillmoor-test");
    EXPECT_EQ(item_property(item, "Status"), "Active");
    // Without a title the tooltip is what the host shows on hover.
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor v3.0.3");
    tray.set_title("Quillmoor");
    EXPECT_EQ(item_property(item, "Title"), "Quillmoor");

    // The icon the host reads is the image given, in a folder only this user can enter.
    fs::path file = item_icon_file(item);
    EXPECT_EQ(tray.icon_file(), file);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_EQ(mode_of(file) & 077, 0u);
    GdkPixbuf* read = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read));
    ASSERT_EQ(gdk_pixbuf_get_width(read), 2);
    ASSERT_EQ(gdk_pixbuf_get_height(read), 2);
    const guint8* px = gdk_pixbuf_read_pixels(read);
    int stride = gdk_pixbuf_get_rowstride(read);
    std::vector<std::uint8_t> got;
    for (int y = 0; y < 2; ++y) got.insert(got.end(), px + y * stride, px + y * stride + 8);
    g_object_unref(read);
    EXPECT_EQ(got, icon);

    // A new icon gets a new name, so hosts that keep icons by name see the change.
    ASSERT_TRUE(tray.set_icon(pixels({1, 2, 3, 255}, 4), 2, 2).has_value());
    fs::path second = item_icon_file(item);
    EXPECT_NE(second, file);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_FALSE(tray.set_icon(pixels({1, 2, 3, 255}, 3), 2, 2).has_value());
    EXPECT_EQ(item_icon_file(item), second);

    // The item lives on the session connection the program shares with it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    EXPECT_EQ(item.first, g_dbus_connection_get_unique_name(bus));
    g_object_unref(bus);

    // Both kinds of click reach the handler and choose no entry. The indicator answers
    // "Activate" as unknown, which makes hosts show the menu.
    EXPECT_EQ(host_clicks(item, "SecondaryActivate"), "");
    ASSERT_TRUE(pump_until([&] { return left_clicks == 1; }));
    EXPECT_NE(host_clicks(item, "Activate"), "");
    ASSERT_TRUE(pump_until([&] { return left_clicks == 2; }));
    EXPECT_TRUE(chosen.empty());
    ASSERT_TRUE(host_chooses(item, "Quit Quillmoor"));
    ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));
    ASSERT_TRUE(host_chooses(item, "Show window"));
    ASSERT_TRUE(pump_until([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen[1], "show");
    EXPECT_EQ(left_clicks, 2);

    tray.set_visible(false);
    EXPECT_EQ(item_property(item, "Status"), "Passive");

    // One tray per id; the id is free again once the tray is gone, and so are its files.
    auto twin = Tray::create("quillmoor-test");
    ASSERT_FALSE(twin.has_value());
    EXPECT_EQ(twin.error(), "A tray with the id quillmoor-test already exists");
    tray.remove();
    EXPECT_FALSE(fs::exists(second.parent_path()));
    auto again = Tray::create("quillmoor-test");
    EXPECT_TRUE(again.has_value());
}

TEST_F(TrayHostTest, IconFolderGoesWhereTheUserSaysIfTheFolderIsTheirs) {
    auto made = Tray::create("quillmoor-temp-test");
    ASSERT_TRUE(made.has_value()) << made.error();
    Tray& tray = **made;
    ASSERT_TRUE(tray.set_icon(pixels({9, 9, 9, 255}, 1), 1, 1).has_value());
    fs::path before = *tray.icon_file();

    TempDir dir("qm-tray");
    test::write_file(dir.path() / "plain-file", "x");
    struct Row {
        fs::path path;
        std::string error;
    };
    std::vector<Row> rows = {
        {"relative/folder", "relative/folder is not an absolute path"},
        {dir.path() / "missing", (dir.path() / "missing").string() + " cannot be used: No such file or directory"},
        {dir.path() / "plain-file", (dir.path() / "plain-file").string() + " is not a folder"},
    };
    if (::geteuid() == 0) {
        fs::create_directory(dir.path() / "theirs");
        ASSERT_EQ(::chown((dir.path() / "theirs").c_str(), 1, 1), 0);
        rows.push_back({dir.path() / "theirs", (dir.path() / "theirs").string() + " does not belong to this user"});
    }
    for (const auto& row : rows) {
        auto set = tray.set_temp_dir(row.path);
        ASSERT_FALSE(set.has_value()) << row.path;
        EXPECT_EQ(set.error(), row.error);
        EXPECT_EQ(tray.icon_file(), before) << "a refused folder leaves the icon where it was";
    }

    ASSERT_TRUE(tray.set_temp_dir(dir.path()).has_value());
    fs::path moved = *tray.icon_file();
    EXPECT_EQ(moved.parent_path().parent_path(), dir.path());
    EXPECT_EQ(mode_of(moved.parent_path()), 0700u);
    EXPECT_TRUE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(before.parent_path())) << "the old folder is cleared away";
    auto item = registered_item();
    EXPECT_EQ(item_icon_file(item), moved);
    tray.remove();
    EXPECT_FALSE(fs::exists(moved.parent_path()));
}

TEST_F(TrayHostTest, PageBuildsATrayFromItsImageAndMenu) {
    Shell im;
    EventLog events;
    capture_events(im, events);
    std::uint64_t img = image(im, 3, 3, {0, 128, 255, 255});
    std::uint64_t menu = ok(im, "plugin:menu|new", {{"items", {{{"id", "show"}, {"text", "Show window"}},
                                                               {{"id", "quit"}, {"text", "Quit"}}}}})
                             .get<std::uint64_t>();
    EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page-tray"}, {"menu", 999999}}), "menu 999999 not found");
    std::uint64_t rid =
        ok(im, "plugin:tray|new", {{"id", "page-tray"}, {"icon", img}, {"menu", menu}, {"title", "Page tray"}})
            .get<std::uint64_t>();
    EXPECT_EQ(ok(im, "plugin:tray|get_by_id", {{"id", "page-tray"}}), rid);
    EXPECT_EQ(failure(im, "plugin:tray|new", {{"id", "page-tray"}}), "A tray with the id page-tray already exists");

    auto item = registered_item();
    EXPECT_EQ(item_property(item, "Title"), "Page tray");
    GdkPixbuf* read = gdk_pixbuf_new_from_file(item_icon_file(item).c_str(), nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(read), 3);
    EXPECT_EQ(gdk_pixbuf_read_pixels(read)[2], 255);
    g_object_unref(read);

    host_clicks(item);
    ASSERT_TRUE(pump_until([&] { return !events.empty(); }));
    EXPECT_EQ(events[0], (std::pair<std::string, json>{"tray::icon-clicked", {{"id", "page-tray"}, {"button", "left"}}}));

    // The tray's menu follows the page's changes to it.
    ok(im, "plugin:menu|append", {{"rid", menu}, {"items", {{"id", "later"}, {"text", "Added later"}}}});
    ASSERT_TRUE(host_chooses(item, "Added later"));
    ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (std::pair<std::string, json>{"menu::item-clicked", {{"menu", menu}, {"id", "later"}}}));

    ok(im, "plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "Tip"}});
    ok(im, "plugin:tray|set_title", {{"rid", rid}, {"title", nullptr}});
    EXPECT_EQ(item_property(item, "Title"), "Tip");
    ok(im, "plugin:tray|set_visible", {{"rid", rid}, {"visible", false}});
    EXPECT_EQ(item_property(item, "Status"), "Passive");
    std::uint64_t other = image(im, 2, 2, {1, 1, 1, 255});
    fs::path old_icon = item_icon_file(item);
    ok(im, "plugin:tray|set_icon_with_as_template", {{"rid", rid}, {"icon", other}, {"asTemplate", true}});
    EXPECT_NE(item_icon_file(item), old_icon);
    ok(im, "plugin:tray|set_icon_as_template", {{"rid", rid}, {"asTemplate", true}});
    fs::path template_icon = item_icon_file(item);
    ok(im, "plugin:tray|set_icon", {{"rid", rid}, {"icon", nullptr}});
    EXPECT_EQ(item_property(item, "IconName"), "application-x-executable");
    EXPECT_FALSE(fs::exists(template_icon));
    ok(im, "plugin:tray|set_icon", {{"rid", rid}, {"icon", other}});
    ok(im, "plugin:tray|set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", false}});
    EXPECT_EQ(failure(im, "plugin:tray|set_temp_dir_path", {{"rid", rid}, {"path", "not/absolute"}}),
              "not/absolute is not an absolute path");

    fs::path folder = item_icon_file(item).parent_path();
    ok(im, "plugin:resources|close", {{"rid", rid}});
    EXPECT_TRUE(ok(im, "plugin:tray|get_by_id", {{"id", "page-tray"}}).is_null());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(failure(im, "plugin:tray|set_title", {{"rid", rid}, {"title", "x"}}), fmt::format("tray {} not found", rid));

    // remove_by_id says whether a tray went.
    ok(im, "plugin:tray|new", {{"id", "second"}});
    EXPECT_EQ(ok(im, "plugin:tray|remove_by_id", {{"id", "second"}}), true);
    EXPECT_EQ(ok(im, "plugin:tray|remove_by_id", {{"id", "second"}}), false);
}

}  // namespace
}  // namespace qm::test
