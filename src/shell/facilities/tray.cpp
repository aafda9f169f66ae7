#include "shell/facilities/tray.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "core/platform/log.hpp"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusPassive = 0;
constexpr int kStatusActive = 1;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kPlaceholderIcon = "application-x-executable";
constexpr int kBusTimeoutMs = 1000;

// The indicator functions this layer calls, looked up in whichever library is installed.
struct IndicatorApi {
    void* (*create)(const char* id, const char* icon_name, int category) = nullptr;
    void (*set_status)(void* indicator, int status) = nullptr;
    void (*set_icon_theme_path)(void* indicator, const char* path) = nullptr;
    void (*set_icon_full)(void* indicator, const char* icon_name, const char* description) = nullptr;
    void (*set_menu)(void* indicator, GtkMenu* menu) = nullptr;
    void (*set_title)(void* indicator, const char* title) = nullptr;
};

template <class F>
bool bind(void* handle, const char* name, F& out) {
    void* p = dlsym(handle, name);
    out = reinterpret_cast<F>(p);
    return p != nullptr;
}

// Loaded once and never unloaded: the library registers types with GObject for good.
const IndicatorApi* indicator_api() {
    static const IndicatorApi* api = []() -> const IndicatorApi* {
        for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
            void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!handle) continue;
            auto* a = new IndicatorApi;
            bool ok = bind(handle, "app_indicator_new", a->create) &&
                      bind(handle, "app_indicator_set_status", a->set_status) &&
                      bind(handle, "app_indicator_set_icon_theme_path", a->set_icon_theme_path) &&
                      bind(handle, "app_indicator_set_icon_full", a->set_icon_full) &&
                      bind(handle, "app_indicator_set_menu", a->set_menu) &&
                      bind(handle, "app_indicator_set_title", a->set_title);
            if (ok) {
                lg().debug("tray library {} loaded", name);
                return a;
            }
            lg().warn("tray library {} lacks a function this program needs", name);
            delete a;
            dlclose(handle);
        }
        return nullptr;
    }();
    return api;
}

// Why the session has no tray host; nothing when it has one.
std::optional<std::string> host_problem() {
    auto session = session_bus();
    if (!session) return session.error();
    GDBusConnection* bus = *session;
    GError* err = nullptr;
    std::optional<std::string> why;
    GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &err);
    gboolean has_owner = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &has_owner);
        g_variant_unref(owned);
    }
    if (!has_owner) {
        why = err ? fmt::format("the session bus did not answer ({})", err->message)
                  : std::string("no StatusNotifierWatcher on the session bus");
    } else {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &err);
        gboolean registered = FALSE;
        if (reply) {
            GVariant* inner = nullptr;
            g_variant_get(reply, "(v)", &inner);
            if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) registered = g_variant_get_boolean(inner);
            if (inner) g_variant_unref(inner);
            g_variant_unref(reply);
        }
        if (!registered)
            why = err ? fmt::format("the StatusNotifierWatcher did not answer ({})", err->message)
                      : std::string("the StatusNotifierWatcher has no host registered");
    }
    g_clear_error(&err);
    g_object_unref(bus);
    return why;
}

// The indicator's object path: its id with every character but ASCII letters, digits and "_"
// turned into "_", under the indicator library's prefix. Two ids that give the same path
// cannot both be shown.
std::string item_path_for(const std::string& id) {
    std::string clean = id;
    for (char& c : clean) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep) c = '_';
    }
    return "/org/ayatana/NotificationItem/" + clean;
}

}  // namespace

std::expected<GDBusConnection*, std::string> session_bus() {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (bus) return bus;
    std::string why = fmt::format("no session bus ({})", err ? err->message : "unknown");
    g_clear_error(&err);
    return std::unexpected(why);
}

// The trays alive in this process by their item's object path (main thread only).
static std::map<std::string, Tray::State*>& live_items() {
    static std::map<std::string, Tray::State*> items;
    return items;
}

namespace {

void deliver_click(const std::string& path);

// Clicks on the icon. The indicator library shows the menu and exports no click event of its
// own: a host's "Activate" (a left click) gets "unknown method" from it, upon which hosts show
// the menu, and "SecondaryActivate" (a middle click on most hosts, a left click on some) goes
// nowhere without a target entry. Both are seen here on their way in, on the bus's worker
// thread, and handed to the main thread as a click; the library still answers them.
GDBusMessage* click_filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* iface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const char* path = g_dbus_message_get_path(message);
    if (!iface || !member || !path || std::strcmp(iface, "org.kde.StatusNotifierItem") != 0) return message;
    if (std::strcmp(member, "Activate") != 0 && std::strcmp(member, "SecondaryActivate") != 0 &&
        std::strcmp(member, "XAyatanaSecondaryActivate") != 0)
        return message;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            deliver_click(*static_cast<std::string*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::string(path), [](gpointer data) { delete static_cast<std::string*>(data); });
    return message;
}

// Once per process, on the session bus connection the indicator library shares with us.
void watch_clicks() {
    static bool watching = false;
    if (watching) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_dbus_connection_add_filter(bus, click_filter, nullptr, nullptr);
    watching = true;  // the connection and its filter stay for the life of the process
}

fs::path default_temp_base() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::path(runtime).is_absolute() && fs::is_directory(runtime, ec)) return runtime;
    return g_get_tmp_dir();
}

std::expected<void, std::string> write_private_file(const fs::path& path, const gchar* data, gsize size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(fmt::format("cannot write the tray icon: {}", std::strerror(errno)));
    gsize done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return std::unexpected(fmt::format("cannot write the tray icon: {}", std::strerror(e)));
        }
        done += static_cast<gsize>(n);
    }
    ::close(fd);
    return {};
}

}  // namespace

TrayMenuEntry TrayMenuEntry::item(std::string id, std::string text, bool enabled) {
    TrayMenuEntry e;
    e.id = std::move(id);
    e.text = std::move(text);
    e.enabled = enabled;
    return e;
}

TrayMenuEntry TrayMenuEntry::divider() {
    TrayMenuEntry e;
    e.separator = true;
    return e;
}

struct Tray::State {
    const IndicatorApi* api = nullptr;
    void* indicator = nullptr;
    std::string id;
    std::string title, tooltip;

    std::string item_path;      // the indicator's object on the session bus
    GtkWidget* menu = nullptr;  // our reference; destroyed when replaced
    std::function<void(const std::string&)> on_item;
    std::function<void()> on_click;

    std::optional<fs::path> temp_base;
    fs::path icon_dir;  // empty until the first icon
    std::vector<fs::path> icon_files;
    std::vector<std::uint8_t> icon_rgba;
    std::uint32_t icon_width = 0, icon_height = 0;
    std::uint64_t icon_serial = 0;

    void export_title() {
        const std::string& shown = title.empty() ? tooltip : title;
        api->set_title(indicator, shown.c_str());
    }

    std::string icon_description() const {
        if (!title.empty()) return title;
        if (!tooltip.empty()) return tooltip;
        return id;
    }

    void drop_icon_files() {
        for (const auto& f : icon_files) ::unlink(f.c_str());
        icon_files.clear();
        if (!icon_dir.empty()) ::rmdir(icon_dir.c_str());
        icon_dir.clear();
    }

    std::expected<void, std::string> write_icon() {
        if (icon_dir.empty()) {
            fs::path base = temp_base.value_or(default_temp_base());
            std::string templ = (base / "quillmoor-tray-XXXXXX").string();
            if (!::mkdtemp(templ.data()))
                return std::unexpected(fmt::format("cannot make a folder for the tray icon in {}: {}", base.string(),
                                                   std::strerror(errno)));
            icon_dir = templ;
        }
        GBytes* bytes = g_bytes_new(icon_rgba.data(), icon_rgba.size());
        GdkPixbuf* pix = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon_width),
                                                   static_cast<int>(icon_height), static_cast<int>(icon_width * 4));
        g_bytes_unref(bytes);
        gchar* png = nullptr;
        gsize png_size = 0;
        GError* err = nullptr;
        gboolean saved = gdk_pixbuf_save_to_buffer(pix, &png, &png_size, "png", &err, nullptr);
        g_object_unref(pix);
        if (!saved) {
            std::string why = err ? err->message : "unknown";
            g_clear_error(&err);
            return std::unexpected("cannot encode the tray icon: " + why);
        }
        // A new name for every icon: hosts keep icons by name and would not notice a rewrite.
        std::string name = fmt::format("icon-{}", ++icon_serial);
        fs::path file = icon_dir / (name + ".png");
        auto written = write_private_file(file, png, png_size);
        g_free(png);
        if (!written) return written;
        api->set_icon_theme_path(indicator, icon_dir.c_str());
        api->set_icon_full(indicator, name.c_str(), icon_description().c_str());
        icon_files.push_back(file);
        // The host may still be reading the previous file; older ones can go.
        while (icon_files.size() > 2) {
            ::unlink(icon_files.front().c_str());
            icon_files.erase(icon_files.begin());
        }
        return {};
    }

    void drop_menu() {
        if (!menu) return;
        gtk_widget_destroy(menu);
        g_object_unref(menu);
        menu = nullptr;
    }

    // The indicator shows no icon at all without a menu: a tray without one gets an empty menu.
    void show_menu(GtkWidget* new_menu) {
        GtkWidget* old = menu;
        menu = GTK_WIDGET(g_object_ref_sink(new_menu ? new_menu : gtk_menu_new()));
        gtk_widget_show(menu);
        if (indicator) api->set_menu(indicator, GTK_MENU(menu));
        // The indicator has let go of the old menu only now.
        if (old) {
            gtk_widget_destroy(old);
            g_object_unref(old);
        }
    }

    void clicked() {
        auto callback = on_click;
        if (!callback) return;
        try {
            callback();
        } catch (const std::exception& e) {
            lg().warn("tray click handler failed: {}", e.what());
        }
    }

    GtkWidget* build_menu(const std::vector<TrayMenuEntry>& entries) {
        GtkWidget* m = gtk_menu_new();
        for (const auto& e : entries) {
            GtkWidget* w = nullptr;
            if (e.separator) {
                w = gtk_separator_menu_item_new();
            } else {
                if (e.checked) {
                    w = gtk_check_menu_item_new_with_label(e.text.c_str());
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), *e.checked);
                } else {
                    w = gtk_menu_item_new_with_label(e.text.c_str());
                }
                gtk_widget_set_sensitive(w, e.enabled);
                if (!e.submenu.empty()) {
                    gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build_menu(e.submenu));
                } else {
                    // The menu (and with it this handler) goes before the state does.
                    auto* id = new std::string(e.id);
                    g_object_set_data_full(G_OBJECT(w), "qm-tray-entry-id", id,
                                           [](gpointer p) { delete static_cast<std::string*>(p); });
                    g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                                         auto* s = static_cast<State*>(data);
                                         auto* entry_id = static_cast<std::string*>(
                                             g_object_get_data(G_OBJECT(item), "qm-tray-entry-id"));
                                         auto callback = s->on_item;
                                         if (!callback || !entry_id) return;
                                         std::string chosen = *entry_id;
                                         try {
                                             callback(chosen);
                                         } catch (const std::exception& ex) {
                                             lg().warn("tray menu handler failed for {}: {}", chosen, ex.what());
                                         }
                                     }),
                                     this);
                }
            }
            gtk_widget_show(w);
            gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
        }
        return m;
    }
};

namespace {

// The indicator library asks for the session connection and watches for the watcher in two
// calls whose answers may come back in either order. Where the watcher's presence is told first
// (a start on a loaded machine), the library asks the watcher through a connection it does not
// have yet, and never registers the icon: the tray stays empty, and a close that hides the
// window leaves nothing to bring it back. Once the icon's object answers on the bus, an icon the
// library has not registered is registered here, as the library itself would have.
constexpr int kRegisterTries = 300;
constexpr guint kRegisterRetryMs = 100;
constexpr guint kRegisterGraceMs = 2000;

bool indicator_connected(void* indicator) {
    gboolean connected = FALSE;
    g_object_get(G_OBJECT(indicator), "connected", &connected, nullptr);
    return connected;
}

void register_if_library_did_not(const std::string& path, int tries_left);

void register_for_library(const std::string& path) {
    auto it = live_items().find(path);
    if (it == live_items().end() || !it->second->indicator || indicator_connected(it->second->indicator)) return;
    auto session = session_bus();
    if (!session) return;
    GDBusConnection* bus = *session;
    lg().info("the tray library has not registered its icon with the watcher: registering it");
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", path.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
                           [](GObject* source, GAsyncResult* result, gpointer) {
                               GError* err = nullptr;
                               GVariant* done = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
                               if (done) g_variant_unref(done);
                               if (err) lg().warn("the tray icon could not be registered: {}", err->message);
                               g_clear_error(&err);
                           },
                           nullptr);
    g_object_unref(bus);
}

void retry_register(const std::string& path, int tries_left) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kRegisterRetryMs,
        [](gpointer data) -> gboolean {
            auto* what = static_cast<std::pair<std::string, int>*>(data);
            register_if_library_did_not(what->first, what->second);
            return G_SOURCE_REMOVE;
        },
        new std::pair<std::string, int>(path, tries_left),
        [](gpointer data) { delete static_cast<std::pair<std::string, int>*>(data); });
}

void register_if_library_did_not(const std::string& path, int tries_left) {
    auto session = session_bus();
    if (!session) return;
    GDBusConnection* bus = *session;
    // The icon's own object, asked over the bus: it answers once the library has its connection.
    g_dbus_connection_call(
        bus, g_dbus_connection_get_unique_name(bus), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kBusTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::pair<std::string, int>> what(static_cast<std::pair<std::string, int>*>(data));
            GError* err = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
            if (reply) g_variant_unref(reply);
            void* indicator = nullptr;
            if (auto it = live_items().find(what->first); it != live_items().end()) indicator = it->second->indicator;
            if (!indicator) {
                g_clear_error(&err);
                return;  // the tray went meanwhile
            }
            if (!reply) {
                g_clear_error(&err);
                if (what->second > 0) retry_register(what->first, what->second - 1);
                else lg().warn("the tray icon's object never answered on the session bus: the icon may not show");
                return;
            }
            // The library registers the icon moments after its object appears; it is given time
            // to, as some watchers show an item registered twice anew.
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, kRegisterGraceMs,
                [](gpointer data) -> gboolean {
                    register_for_library(*static_cast<std::string*>(data));
                    return G_SOURCE_REMOVE;
                },
                new std::string(what->first), [](gpointer data) { delete static_cast<std::string*>(data); });
        },
        new std::pair<std::string, int>(path, tries_left));
    g_object_unref(bus);
}

void deliver_click(const std::string& path) {
    auto& items = live_items();
    auto it = items.find(path);
    if (it != items.end()) it->second->clicked();
}

}  // namespace

Tray::Tray() : s_(std::make_unique<State>()) {}

Tray::~Tray() { remove(); }

bool Tray::library_available() { return indicator_api() != nullptr; }

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(const std::string& id) {
    if (id.empty()) return std::unexpected(std::string("A tray needs an id"));
    std::string path = item_path_for(id);
    if (live_items().contains(path)) return std::unexpected(fmt::format("A tray with the id {} already exists", id));
    const IndicatorApi* api = indicator_api();
    if (!api) {
        lg().warn("no tray: neither libayatana-appindicator3 nor libappindicator3 can be loaded");
        return std::unexpected(std::string(kNoTrayHost));
    }
    if (auto why = host_problem()) {
        lg().warn("no tray: {}", *why);
        return std::unexpected(std::string(kNoTrayHost));
    }
    void* indicator = api->create(id.c_str(), kPlaceholderIcon, kCategoryApplicationStatus);
    if (!indicator) {
        lg().warn("no tray: the indicator library could not make an icon");
        return std::unexpected(std::string(kNoTrayHost));
    }
    std::unique_ptr<Tray> tray(new Tray());
    auto& s = *tray->s_;
    s.api = api;
    s.indicator = indicator;
    s.id = id;
    s.item_path = path;
    s.show_menu(nullptr);
    api->set_status(indicator, kStatusActive);
    live_items()[path] = &s;
    watch_clicks();
    register_if_library_did_not(path, kRegisterTries);
    return tray;
}

const std::string& Tray::id() const { return s_->id; }

std::expected<void, std::string> Tray::set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                std::uint32_t height) {
    if (!s_->indicator) return std::unexpected(std::string("The tray has been removed"));
    if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
        rgba.size() != static_cast<std::size_t>(width) * height * 4)
        return std::unexpected(std::string("The icon's pixels do not match its width and height"));
    std::vector<std::uint8_t> previous = std::move(s_->icon_rgba);
    s_->icon_rgba.assign(rgba.begin(), rgba.end());
    std::uint32_t pw = s_->icon_width, ph = s_->icon_height;
    s_->icon_width = width;
    s_->icon_height = height;
    auto written = s_->write_icon();
    if (!written) {
        s_->icon_rgba = std::move(previous);
        s_->icon_width = pw;
        s_->icon_height = ph;
        lg().warn("tray icon not changed: {}", written.error());
    }
    return written;
}

void Tray::clear_icon() {
    State& s = *s_;
    if (!s.indicator) return;
    s.icon_rgba.clear();
    s.icon_width = s.icon_height = 0;
    s.api->set_icon_full(s.indicator, kPlaceholderIcon, s.icon_description().c_str());
    s.drop_icon_files();
}

std::expected<void, std::string> Tray::set_temp_dir(const std::filesystem::path& base) {
    if (!s_->indicator) return std::unexpected(std::string("The tray has been removed"));
    if (!base.is_absolute()) return std::unexpected(fmt::format("{} is not an absolute path", base.string()));
    struct stat st{};
    if (::stat(base.c_str(), &st) != 0)
        return std::unexpected(fmt::format("{} cannot be used: {}", base.string(), std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", base.string()));
    if (st.st_uid != ::geteuid()) return std::unexpected(fmt::format("{} does not belong to this user", base.string()));
    State& s = *s_;
    fs::path old_dir = s.icon_dir;
    std::vector<fs::path> old_files = s.icon_files;
    std::optional<fs::path> old_base = s.temp_base;
    s.temp_base = base;
    if (s.icon_rgba.empty()) {
        // No icon yet: only the next one goes there; a folder made earlier stays unused.
        s.drop_icon_files();
        return {};
    }
    s.icon_dir.clear();
    s.icon_files.clear();
    auto written = s.write_icon();
    if (!written) {
        if (!s.icon_dir.empty()) ::rmdir(s.icon_dir.c_str());
        s.icon_dir = old_dir;
        s.icon_files = old_files;
        s.temp_base = old_base;
        return written;
    }
    for (const auto& f : old_files) ::unlink(f.c_str());
    if (!old_dir.empty()) ::rmdir(old_dir.c_str());
    return {};
}

void Tray::set_menu(const std::vector<TrayMenuEntry>& entries) {
    if (!s_->indicator) return;
    s_->show_menu(s_->build_menu(entries));
}

void Tray::set_native_menu(GtkMenu* menu) {
    if (!s_->indicator) return;
    s_->show_menu(menu ? GTK_WIDGET(menu) : nullptr);
}

void Tray::on_menu_item(std::function<void(const std::string& id)> callback) { s_->on_item = std::move(callback); }

void Tray::on_left_click(std::function<void()> callback) { s_->on_click = std::move(callback); }

void Tray::set_tooltip(const std::string& text) {
    s_->tooltip = text;
    if (s_->indicator) s_->export_title();
}

void Tray::set_title(const std::string& text) {
    s_->title = text;
    if (s_->indicator) s_->export_title();
}

void Tray::set_visible(bool visible) {
    if (s_->indicator) s_->api->set_status(s_->indicator, visible ? kStatusActive : kStatusPassive);
}

void Tray::remove() {
    State& s = *s_;
    if (!s.indicator) return;
    s.api->set_status(s.indicator, kStatusPassive);
    g_object_unref(s.indicator);
    s.indicator = nullptr;
    s.drop_menu();
    s.drop_icon_files();
    live_items().erase(s.item_path);
}

std::optional<std::filesystem::path> Tray::icon_file() const {
    if (s_->icon_files.empty()) return std::nullopt;
    return s_->icon_files.back();
}

}  // namespace qm::shell
