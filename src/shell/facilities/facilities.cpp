#include "shell/facilities.hpp"

#include <gio/gdesktopappinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "shell/facilities/menu_tray.hpp"
#include "shell/challenge_view.hpp"
#include "shell/facilities/open_scope.hpp"
#include "shell/shell_impl.hpp"
#include "features/updater/updater.hpp"

namespace qm::shell {
namespace {

using Json = call::Json;
using call::Args;
namespace fs = std::filesystem;

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// A failure of a facility call: its text goes to the page as the call's failure.
struct FacilityError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bytes as the page sends them: a list of whole numbers up to 255.
std::vector<std::uint8_t> bytes_arg(const Args& args, const char* key) {
    auto values = args.req<std::vector<Json>>(key);
    std::vector<std::uint8_t> out;
    out.reserve(values.size());
    for (const auto& b : values) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) throw FacilityError(fmt::format("invalid byte in {}", key));
        out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    return out;
}

GtkWindow* main_window(WindowShell::Impl& im, const Args& args) {
    // A label that is no text is left unread: the call then means window "main".
    const Json& label = args.value("label");
    if (label.is_string() && label.get<std::string>() != "main")
        throw FacilityError(fmt::format("window not found: {}", label.get<std::string>()));
    if (!im.window) throw FacilityError("window not found: main");
    return im.window;
}

int scale_of(GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }

Json physical_size(int w, int h, int scale) { return {{"width", w * scale}, {"height", h * scale}}; }

Json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

Json monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle geo;
    gdk_monitor_get_geometry(m, &geo);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return {{"name", model ? Json(model) : Json(nullptr)},
            {"size", physical_size(geo.width, geo.height, scale)},
            {"position", physical_position(geo.x, geo.y, scale)},
            {"scaleFactor", scale}};
}

std::string desktop_theme() {
    // The desktop's colour-scheme setting, as the settings portal tells it: 1 dark, 2 light.
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (bus) {
        GVariant* res = g_dbus_connection_call_sync(
            bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
            "ReadOne", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &err);
        g_object_unref(bus);
        if (res) {
            GVariant* inner = nullptr;
            g_variant_get(res, "(v)", &inner);
            guint32 value = 0;
            if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) value = g_variant_get_uint32(inner);
            if (inner) g_variant_unref(inner);
            g_variant_unref(res);
            if (value == 1) return "dark";
            if (value == 2) return "light";
        }
    }
    g_clear_error(&err);
    gchar* theme_name = nullptr;
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme_name, "gtk-application-prefer-dark-theme",
                 &prefer_dark, nullptr);
    std::string name = theme_name ? theme_name : "";
    g_free(theme_name);
    if (prefer_dark || name.find("dark") != std::string::npos || name.find("Dark") != std::string::npos) return "dark";
    return "light";
}

// One window command as its handler sees it: window "main", read once before the command runs.
struct WindowCall {
    GtkWindow* w;
    GdkWindow* gw;  // null until the window is realised
    int scale;
    GdkWindowState state;
    const Args& args;
};

using WindowHandler = Json (*)(const WindowCall&);

Json window_size(const WindowCall& c) {
    int width = 0, height = 0;
    gtk_window_get_size(c.w, &width, &height);
    return physical_size(width, height, c.scale);
}

Json window_outer_size(const WindowCall& c) {
    if (!c.gw) return window_size(c);
    GdkRectangle frame;
    gdk_window_get_frame_extents(c.gw, &frame);
    return physical_size(frame.width, frame.height, c.scale);
}

Json window_inner_position(const WindowCall& c) {
    int x = 0, y = 0;
    if (c.gw) gdk_window_get_origin(c.gw, &x, &y);
    return physical_position(x, y, c.scale);
}

Json window_outer_position(const WindowCall& c) {
    int x = 0, y = 0;
    gtk_window_get_position(c.w, &x, &y);
    return physical_position(x, y, c.scale);
}

Json window_current_monitor(const WindowCall& c) {
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(c.w));
    return c.gw ? monitor_json(gdk_display_get_monitor_at_window(d, c.gw)) : Json(nullptr);
}

Json window_available_monitors(const WindowCall&) {
    Json out = Json::array();
    GdkDisplay* d = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) out.push_back(monitor_json(gdk_display_get_monitor(d, i)));
    return out;
}

// The monitor holding a point given in physical pixels; null when none does.
Json window_monitor_from_point(const WindowCall& c) {
    double x = c.args.req<double>("x"), y = c.args.req<double>("y");
    GdkDisplay* d = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(d, i);
        GdkRectangle geo;
        gdk_monitor_get_geometry(m, &geo);
        int s = gdk_monitor_get_scale_factor(m);
        if (x >= geo.x * s && x < (geo.x + geo.width) * s && y >= geo.y * s && y < (geo.y + geo.height) * s)
            return monitor_json(m);
    }
    return nullptr;
}

Json window_cursor_position(const WindowCall& c) {
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(d);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) throw FacilityError("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return physical_position(x, y, c.scale);
}

const std::map<std::string_view, WindowHandler>& window_commands() {
    static const std::map<std::string_view, WindowHandler> table = {
        {"show",
         [](const WindowCall& c) -> Json {
             gtk_widget_show(GTK_WIDGET(c.w));
             return nullptr;
         }},
        {"hide",
         [](const WindowCall& c) -> Json {
             gtk_widget_hide(GTK_WIDGET(c.w));
             return nullptr;
         }},
        {"set_focus",
         [](const WindowCall& c) -> Json {
             gtk_window_present(c.w);
             return nullptr;
         }},
        {"unminimize",
         [](const WindowCall& c) -> Json {
             gtk_window_deiconify(c.w);
             return nullptr;
         }},
        {"set_title",
         [](const WindowCall& c) -> Json {
             gtk_window_set_title(c.w, c.args.req<std::string>("value").c_str());
             return nullptr;
         }},
        {"internal_toggle_maximize",
         [](const WindowCall& c) -> Json {
             if (gtk_window_is_maximized(c.w)) gtk_window_unmaximize(c.w);
             else gtk_window_maximize(c.w);
             return nullptr;
         }},
        {"title",
         [](const WindowCall& c) -> Json {
             const char* title = gtk_window_get_title(c.w);
             return title ? Json(title) : Json("");
         }},
        {"is_visible", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(c.w))); }},
        {"is_focused", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_is_active(c.w)); }},
        {"is_maximized", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_is_maximized(c.w)); }},
        {"is_minimized", [](const WindowCall& c) -> Json { return (c.state & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
        {"is_fullscreen", [](const WindowCall& c) -> Json { return (c.state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
        {"is_always_on_top", [](const WindowCall& c) -> Json { return (c.state & GDK_WINDOW_STATE_ABOVE) != 0; }},
        {"is_decorated", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_get_decorated(c.w)); }},
        {"is_resizable", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_get_resizable(c.w)); }},
        {"is_closable", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_get_deletable(c.w)); }},
        {"is_maximizable", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_window_get_resizable(c.w)); }},
        {"is_minimizable", [](const WindowCall&) -> Json { return true; }},
        {"is_enabled", [](const WindowCall& c) -> Json { return static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(c.w))); }},
        {"inner_size", window_size},
        {"outer_size", window_outer_size},
        {"inner_position", window_inner_position},
        {"outer_position", window_outer_position},
        {"scale_factor", [](const WindowCall& c) -> Json { return c.scale; }},
        {"theme", [](const WindowCall&) -> Json { return desktop_theme(); }},
        {"current_monitor", window_current_monitor},
        {"primary_monitor",
         [](const WindowCall&) -> Json { return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())); }},
        {"available_monitors", window_available_monitors},
        {"monitor_from_point", window_monitor_from_point},
        {"cursor_position", window_cursor_position},
        {"get_all_windows", [](const WindowCall&) -> Json { return Json::array({"main"}); }},
        {"activity_name", [](const WindowCall&) -> Json { return nullptr; }},
        {"scene_identifier", [](const WindowCall&) -> Json { return nullptr; }},
    };
    return table;
}

Json window_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    // The window is looked up first: without it every command fails with "window not found".
    GtkWindow* w = main_window(im, args);
    WindowCall call{w, gtk_widget_get_window(GTK_WIDGET(w)), scale_of(w), im.window_state, args};
    auto it = window_commands().find(cmd);
    if (it == window_commands().end()) throw FacilityError(fmt::format("window command {} is not available", cmd));
    return it->second(call);
}

Json webview_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    if (cmd == "get_all_webviews") return Json::array({{{"label", "main"}, {"windowLabel", "main"}}});
    if (!im.view) throw FacilityError("webview not found: main");
    GtkWidget* v = GTK_WIDGET(im.view);
    int scale = gtk_widget_get_scale_factor(v);
    if (cmd == "set_webview_zoom") {
        double value = args.req<double>("value");
        if (!(value > 0.0)) throw FacilityError("zoom must be above zero");
        webkit_web_view_set_zoom_level(im.view, value);
        return nullptr;
    }
    if (cmd == "webview_size") {
        GtkAllocation a;
        gtk_widget_get_allocation(v, &a);
        return physical_size(a.width, a.height, scale);
    }
    if (cmd == "webview_position") {
        GtkAllocation a;
        gtk_widget_get_allocation(v, &a);
        return physical_position(a.x, a.y, scale);
    }
    if (cmd == "internal_toggle_devtools") {
        WebKitSettings* s = webkit_web_view_get_settings(im.view);
        if (!webkit_settings_get_enable_developer_extras(s)) throw FacilityError("developer tools are turned off");
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(im.view);
        if (webkit_web_inspector_get_attached_height(inspector) > 0 || webkit_web_inspector_is_attached(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return nullptr;
    }
    throw FacilityError(fmt::format("webview command {} is not available", cmd));
}

std::string bundle_type() {
    if (env::get("APPIMAGE")) return "appimage";
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string path(exe);
        if (path.starts_with("/usr/")) {
            std::error_code ec;
            if (fs::exists("/var/lib/dpkg/info/quillmoor.list", ec)) return "deb";
            if (fs::exists("/var/lib/rpm", ec)) return "rpm";
        }
    }
    return "unknown";
}

Json app_call(WindowShell::Impl& im, const std::string& cmd) {
    const auto& cfg = im.context.config;
    if (cmd == "name") return cfg.product_name;
    if (cmd == "version") return cfg.version;
    if (cmd == "identifier") return cfg.identifier;
    if (cmd == "bundle_type") return bundle_type();
    if (cmd == "shell_version") return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                                   webkit_get_micro_version());
    if (cmd == "supports_multiple_windows") return false;
    if (cmd == "register_listener" || cmd == "remove_listener") return nullptr;
    throw FacilityError(fmt::format("app command {} is not available", cmd));
}

std::string locale_tag() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        auto v = env::get(n);
        if (!v || v->empty() || *v == "C" || *v == "POSIX") continue;
        std::string s = *v;
        s = s.substr(0, s.find_first_of(".@"));
        for (char& c : s)
            if (c == '_') c = '-';
        return s;
    }
    return "en-US";
}

std::string os_version() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VERSION_ID=")) {
            std::string v = line.substr(11);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    utsname u{};
    if (::uname(&u) == 0) return u.release;
    return "unknown";
}

Json os_call(const std::string& cmd) {
    if (cmd == "platform" || cmd == "os_type") return "linux";
    if (cmd == "family") return "unix";
    if (cmd == "exe_extension") return "";
    if (cmd == "arch") {
        utsname u{};
        return ::uname(&u) == 0 ? Json(u.machine) : Json("unknown");
    }
    if (cmd == "locale") return locale_tag();
    if (cmd == "version") return os_version();
    throw FacilityError(fmt::format("os command {} is not available", cmd));
}

std::optional<fs::path> base_directory(const ApplicationContext& ctx, const std::string& name) {
    auto special = [](GUserDirectory d) -> std::optional<fs::path> {
        const char* p = g_get_user_special_dir(d);
        return p ? std::optional<fs::path>(p) : std::nullopt;
    };
    const std::string& id = ctx.config.identifier;
    if (name == "Home") return dirs::home_dir();
    if (name == "Config") return dirs::config_dir();
    if (name == "Data" || name == "LocalData") return dirs::data_dir();
    if (name == "Cache") return fs::path(g_get_user_cache_dir());
    if (name == "AppConfig") return dirs::config_dir().transform([&](fs::path p) { return p / id; });
    if (name == "AppData" || name == "AppLocalData") return dirs::data_dir().transform([&](fs::path p) { return p / id; });
    if (name == "AppCache") return fs::path(g_get_user_cache_dir()) / id;
    if (name == "AppLog") return dirs::data_dir().transform([&](fs::path p) { return p / id / "logs"; });
    if (name == "Temp") return fs::temp_directory_path();
    if (name == "Runtime") return fs::path(g_get_user_runtime_dir());
    if (name == "State") return fs::path(g_get_user_state_dir());
    if (name == "Desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (name == "Document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (name == "Download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (name == "Picture") return special(G_USER_DIRECTORY_PICTURES);
    if (name == "Audio") return special(G_USER_DIRECTORY_MUSIC);
    if (name == "Video") return special(G_USER_DIRECTORY_VIDEOS);
    if (name == "Public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    if (name == "Template") return special(G_USER_DIRECTORY_TEMPLATES);
    if (name == "Font") return dirs::data_dir().transform([](fs::path p) { return p / "fonts"; });
    if (name == "Executable") return dirs::home_dir().transform([](fs::path p) { return p / ".local/bin"; });
    if (name == "Resource") {
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return std::nullopt;
        exe[n] = '\0';
        return fs::path(exe).parent_path();
    }
    return std::nullopt;
}

std::vector<std::string> paths_arg(const Args& args) {
    std::vector<std::string> out;
    for (const auto& p : args.req<std::vector<Json>>("paths")) {
        if (!p.is_string()) throw FacilityError("invalid argument paths");
        out.push_back(p.get<std::string>());
    }
    return out;
}

Json path_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    if (cmd == "basename") {
        fs::path p(args.req<std::string>("path"));
        std::string base = p.filename().string();
        if (base.empty()) base = p.parent_path().filename().string();
        const Json& ext = args.value("ext");  // a suffix to drop, when it is text
        if (ext.is_string() && base.ends_with(ext.get<std::string>()) && base.size() > ext.get<std::string>().size())
            base.resize(base.size() - ext.get<std::string>().size());
        return base;
    }
    if (cmd == "dirname") {
        fs::path p(args.req<std::string>("path"));
        if (!p.has_parent_path() || p.parent_path() == p) throw FacilityError("path has no parent");
        return p.parent_path().string();
    }
    if (cmd == "extname") {
        fs::path p(args.req<std::string>("path"));
        std::string ext = p.extension().string();
        if (ext.empty()) throw FacilityError("path has no extension");
        return ext.substr(1);
    }
    if (cmd == "is_absolute") return fs::path(args.req<std::string>("path")).is_absolute();
    if (cmd == "normalize") {
        std::string n = fs::path(args.req<std::string>("path")).lexically_normal().string();
        return n.empty() ? "." : n;
    }
    if (cmd == "join") {
        fs::path out;
        for (const auto& p : paths_arg(args)) out /= p;
        return out.lexically_normal().string();
    }
    if (cmd == "resolve") {
        fs::path out = fs::current_path();
        for (const auto& p : paths_arg(args)) out /= p;
        return out.lexically_normal().string();
    }
    if (cmd == "resolve_directory") {
        auto directory = args.req<std::string>("directory");
        auto base = base_directory(im.context, directory);
        if (!base) throw FacilityError(fmt::format("unknown or unavailable directory {}", directory));
        const Json& p = args.value("path");
        if (p.is_string() && !p.get<std::string>().empty()) *base /= p.get<std::string>();
        return base->lexically_normal().string();
    }
    throw FacilityError(fmt::format("path command {} is not available", cmd));
}

Json event_call(WindowShell::Impl& im, const std::string& cmd, const Args& args, const std::string& page) {
    if (cmd == "listen") {
        std::string event = args.req<std::string>("event");
        std::vector<Json> waiting;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(im.listen_mutex);
            id = im.next_listener_id++;
            im.page_listeners[id] = {event, page};
            if (auto it = im.unheard_events.find(event); it != im.unheard_events.end()) {
                waiting = std::move(it->second);
                im.unheard_events.erase(it);
            }
        }
        // Sent from the main loop once this call has answered, so the page holds the listener
        // by the time the event arrives.
        if (!waiting.empty())
            on_main_later([owner = im.owner, event, payloads = std::move(waiting)] {
                if (auto shell = owner.lock())
                    for (const Json& payload : payloads) shell->emit(event, payload);
            });
        return id;
    }
    if (cmd == "unlisten") {
        auto id = args.req<std::uint64_t>("eventId");
        std::lock_guard lock(im.listen_mutex);
        im.page_listeners.erase(id);
        return nullptr;
    }
    if (cmd == "emit" || cmd == "emit_to") {
        std::string event = args.req<std::string>("event");
        const Json& payload = args.value("payload");
        if (auto shell = im.owner.lock()) shell->emit_app_event(event, payload);
        return nullptr;
    }
    throw FacilityError(fmt::format("event command {} is not available", cmd));
}

std::uint64_t keep_image(WindowShell::Impl& im, GdkPixbuf* pix) {
    std::lock_guard lock(im.resource_mutex);
    std::uint64_t id = im.next_resource_id++;
    im.images[id] = pix;
    return id;
}

GdkPixbuf* find_image(WindowShell::Impl& im, std::uint64_t rid) {
    std::lock_guard lock(im.resource_mutex);
    auto it = im.images.find(rid);
    if (it == im.images.end()) throw FacilityError(fmt::format("resource {} not found", rid));
    return it->second;
}

GdkPixbuf* rgba_pixbuf(const GdkPixbuf* src) {
    GdkPixbuf* pix = gdk_pixbuf_add_alpha(src, FALSE, 0, 0, 0);
    return pix;
}

Json image_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    if (cmd == "new") {
        auto rgba = bytes_arg(args, "rgba");
        double w = args.req<double>("width"), h = args.req<double>("height");
        if (w < 1 || h < 1 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
            throw FacilityError("rgba length does not match width and height");
        GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
        GdkPixbuf* pix = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(w),
                                                   static_cast<int>(h), static_cast<int>(w) * 4);
        g_bytes_unref(bytes);
        return keep_image(im, pix);
    }
    if (cmd == "from_bytes" || cmd == "from_path") {
        GError* err = nullptr;
        GdkPixbuf* pix = nullptr;
        if (cmd == "from_bytes") {
            auto data = bytes_arg(args, "bytes");
            GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(data.data(), data.size()), data.size(), g_free);
            pix = gdk_pixbuf_new_from_stream(stream, nullptr, &err);
            g_object_unref(stream);
        } else {
            pix = gdk_pixbuf_new_from_file(args.req<std::string>("path").c_str(), &err);
        }
        if (!pix) {
            std::string msg = err ? err->message : "cannot read the image";
            g_clear_error(&err);
            throw FacilityError(msg);
        }
        GdkPixbuf* rgba = rgba_pixbuf(pix);
        g_object_unref(pix);
        return keep_image(im, rgba);
    }
    if (cmd == "rgba") {
        GdkPixbuf* pix = find_image(im, args.req<std::uint64_t>("rid"));
        int w = gdk_pixbuf_get_width(pix), h = gdk_pixbuf_get_height(pix), stride = gdk_pixbuf_get_rowstride(pix);
        const guint8* px = gdk_pixbuf_read_pixels(pix);
        Json out = Json::array();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x) out.push_back(px[y * stride + x]);
        return out;
    }
    if (cmd == "size") {
        GdkPixbuf* pix = find_image(im, args.req<std::uint64_t>("rid"));
        return {{"width", gdk_pixbuf_get_width(pix)}, {"height", gdk_pixbuf_get_height(pix)}};
    }
    throw FacilityError(fmt::format("image command {} is not available", cmd));
}

Json resources_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    if (cmd == "close") {
        std::uint64_t rid = args.req<std::uint64_t>("rid");
        {
            std::lock_guard lock(im.resource_mutex);
            auto it = im.images.find(rid);
            if (it != im.images.end()) {
                g_object_unref(it->second);
                im.images.erase(it);
                return nullptr;
            }
        }
        release_menu_tray_resource(im, rid);
        return nullptr;
    }
    throw FacilityError(fmt::format("resources command {} is not available", cmd));
}

// Every field of a notification is optional; one of another type is left out.
void send_notification(WindowShell::Impl& im, const Args& n) {
    const Json& title_value = n.value("title");
    const Json& body = n.value("body");
    const Json& id_value = n.value("id");
    std::string title = title_value.is_string() ? title_value.get<std::string>() : "";
    GNotification* note = g_notification_new(title.c_str());
    if (body.is_string()) g_notification_set_body(note, body.get<std::string>().c_str());
    std::string id;
    if (id_value.is_number()) id = std::to_string(id_value.get<std::int64_t>());
    g_application_send_notification(G_APPLICATION(im.app), id.empty() ? nullptr : id.c_str(), note);
    g_object_unref(note);
}

Json notification_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    // Without a notification service nothing would be shown: the page learns why rather than
    // taking silence for success.
    if (cmd == "notify" || cmd == "show" || cmd == "batch") {
        if (auto why = check_notification_service()) throw FacilityError(*why);
    }
    if (cmd == "notify" || cmd == "show") {
        const Json& options = args.value("options");
        send_notification(im, options.is_object() ? Args::of_object(options) : args);
        return nullptr;
    }
    if (cmd == "batch") {
        for (const auto& n : args.req<std::vector<Json>>("notifications")) send_notification(im, Args::of_object(n));
        return nullptr;
    }
    if (cmd == "is_permission_granted") return true;
    if (cmd == "request_permission" || cmd == "permission_state") return "granted";
    if (cmd == "check_permissions") return {{"display", "granted"}};
    if (cmd == "cancel" || cmd == "remove_active") {
        const Json& ids = args.value("notifications");
        if (ids.is_array()) {
            for (const auto& id : ids) {
                std::string key = id.is_number() ? std::to_string(id.get<std::int64_t>())
                                  : id.is_object() && id.contains("id") ? id["id"].dump()
                                                                        : std::string();
                if (!key.empty()) g_application_withdraw_notification(G_APPLICATION(im.app), key.c_str());
            }
        }
        return nullptr;
    }
    if (cmd == "get_active" || cmd == "get_pending") return Json::array();
    if (cmd == "register_action_types" || cmd == "register_listener") return nullptr;
    if (cmd == "create_channel" || cmd == "delete_channel" || cmd == "list_channels")
        throw FacilityError("Notification channels are not available on this system");
    throw FacilityError(fmt::format("notification command {} is not available", cmd));
}

Json clipboard_call(const std::string& cmd, const Args& args) {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (cmd == "write_text") {
        std::string t = args.req<std::string>("text");
        gtk_clipboard_set_text(cb, t.c_str(), static_cast<gint>(t.size()));
        gtk_clipboard_store(cb);
        return nullptr;
    }
    if (cmd == "read_text") {
        gchar* t = gtk_clipboard_wait_for_text(cb);
        if (!t) throw FacilityError("The clipboard holds no text");
        std::string out(t);
        g_free(t);
        return out;
    }
    throw FacilityError(fmt::format("clipboard command {} is not available", cmd));
}

// File dialogs answer asynchronously, when the user has chosen.
void dialog_call(WindowShell::Impl& im, const std::string& cmd, const Args& args, const std::shared_ptr<call::Reply>& reply) {
    // The options come in "options" or as the arguments themselves; each is optional, and one
    // of another type is left out.
    const Json& given = args.value("options");
    Args options = given.is_object() ? Args::of_object(given) : args;
    bool save = cmd == "save";
    const Json& directory_value = options.value("directory");
    const Json& multiple_value = options.value("multiple");
    const Json& title_value = options.value("title");
    bool directory = !save && directory_value.is_boolean() && directory_value.get<bool>();
    bool multiple = !save && multiple_value.is_boolean() && multiple_value.get<bool>();
    std::string title = title_value.is_string() ? title_value.get<std::string>() : (save ? "Save" : "Open");
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dlg = gtk_file_chooser_native_new(title.c_str(), im.window, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const Json& def = options.value("defaultPath");
    if (def.is_string() && !def.get<std::string>().empty()) {
        fs::path p(def.get<std::string>());
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
            if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    }
    const Json& filters = options.value("filters");
    if (filters.is_array()) {
        for (const auto& f : filters) {
            Args filter_args = Args::of_object(f);
            const Json& filter_name = filter_args.value("name");
            const Json& extensions = filter_args.value("extensions");
            GtkFileFilter* filter = gtk_file_filter_new();
            if (filter_name.is_string()) gtk_file_filter_set_name(filter, filter_name.get<std::string>().c_str());
            if (extensions.is_array())
                for (const auto& e : extensions)
                    if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
    }
    struct Pending {
        std::shared_ptr<call::Reply> reply;
        bool multiple;
    };
    auto* pending = new Pending{reply, multiple};
    g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* p = static_cast<Pending*>(data);
                         Json result = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GtkFileChooser* c = GTK_FILE_CHOOSER(d);
                             if (p->multiple) {
                                 result = Json::array();
                                 GSList* files = gtk_file_chooser_get_filenames(c);
                                 for (GSList* it = files; it; it = it->next) {
                                     result.push_back(static_cast<char*>(it->data));
                                     g_free(it->data);
                                 }
                                 g_slist_free(files);
                             } else {
                                 gchar* f = gtk_file_chooser_get_filename(c);
                                 if (f) {
                                     result = f;
                                     g_free(f);
                                 }
                             }
                         }
                         p->reply->resolve(std::move(result));
                         delete p;
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dlg), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
}

Json shell_call(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    if (cmd == "open") {
        std::string target = args.req<std::string>("path");
        if (auto refusal = open_target_refusal(im.context, target)) throw FacilityError(*refusal);
        GError* err = nullptr;
        if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &err)) {
            std::string msg = err ? err->message : "no program to open it";
            g_clear_error(&err);
            throw FacilityError("could not open the address: " + msg);
        }
        return nullptr;
    }
    throw FacilityError(fmt::format("shell command {} is not available", cmd));
}

Json process_call(WindowShell::Impl& im, const std::string& cmd) {
    if (cmd == "restart") {
        im.restart_requested = true;
        if (auto shell = im.owner.lock()) shell->request_exit(0);
        return nullptr;
    }
    throw FacilityError(fmt::format("process command {} is not available", cmd));
}

std::shared_ptr<updater::Updater> updater_of(WindowShell::Impl& im) {
    std::lock_guard lock(im.updater_mutex);
    if (!im.updater) {
        updater::Platform platform;
        platform.arch = updater::machine_arch();
        platform.bundle_type = bundle_type();
        platform.current_version = im.context.package.version;
        std::optional<fs::path> appimage;
        if (auto path = env::get("APPIMAGE"); path && !path->empty()) appimage = fs::path(*path);
        auto it = im.context.config.plugins.find("updater");
        auto settings = updater::settings_from_config(it != im.context.config.plugins.end() ? it->second : Json(),
                                                      std::move(platform), std::move(appimage));
        im.updater = std::make_shared<updater::Updater>(std::move(settings), http::Client(im.context.config.version));
    }
    return im.updater;
}

// The network and file work runs on the blocking pool; the reply is answered from there.
void updater_call(WindowShell::Impl& im, const std::string& cmd, const Args& args, const std::shared_ptr<call::Reply>& reply) {
    if (cmd != "check" && cmd != "download" && cmd != "install" && cmd != "download_and_install")
        throw FacilityError(fmt::format("updater command {} is not available", cmd));
    std::uint64_t id = 0;
    if (cmd != "check") {
        id = args.req<std::uint64_t>("id");
    }
    auto up = updater_of(im);
    std::weak_ptr<WindowShell> owner = im.owner;
    WindowShell::Impl* impl = &im;
    rt::spawn([cmd, id, up, owner, impl, reply] {
        auto progress = [owner](std::uint64_t rid, std::uint64_t chunk, std::optional<std::uint64_t> total) {
            if (auto shell = owner.lock())
                shell->emit("updater::download-progress", Json{{"id", rid},
                                                             {"chunkLength", chunk},
                                                             {"contentLength", total ? Json(*total) : Json(nullptr)}});
        };
        try {
            if (cmd == "check") {
                reply->resolve(up->check());
                return;
            }
            if (cmd == "download") {
                up->download(id, progress);
                reply->resolve(nullptr);
                return;
            }
            if (cmd == "install") up->install(id);
            else up->download_and_install(id, progress);
            reply->resolve(nullptr);
            // The new program starts in place of this one, as "process|restart" does it.
            if (auto shell = owner.lock()) {
                impl->restart_requested = true;
                shell->request_exit(0);
            }
        } catch (const std::exception& e) {
            lg().warn("updater {} failed: {}", cmd, e.what());
            reply->reject(e.what());
        }
    });
}

}  // namespace

void run_facility(WindowShell::Impl& im, const std::string& name, const call::Payload& payload,
                  const std::shared_ptr<call::Reply>& reply, const std::string& window_label) {
    if (name == kChannelDataCommand) {
        // No facility of this program streams data over a channel: nothing is ever pending.
        reply->resolve(nullptr);
        return;
    }
    auto bar = name.find('|');
    std::string facility = name.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    std::string cmd = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    static const Json empty = Json::object();
    Args args = Args::of_object(payload.is_bytes() ? empty : payload.json());
    try {
        if (facility == "window") reply->resolve(window_call(im, cmd, args));
        else if (facility == "webview") reply->resolve(webview_call(im, cmd, args));
        else if (facility == "app") reply->resolve(app_call(im, cmd));
        else if (facility == "os") reply->resolve(os_call(cmd));
        else if (facility == "path") reply->resolve(path_call(im, cmd, args));
        else if (facility == "event") reply->resolve(event_call(im, cmd, args, window_label));
        else if (facility == "image") reply->resolve(image_call(im, cmd, args));
        else if (facility == "resources") reply->resolve(resources_call(im, cmd, args));
        else if (facility == "notification") reply->resolve(notification_call(im, cmd, args));
        else if (facility == "clipboard-manager") reply->resolve(clipboard_call(cmd, args));
        else if (facility == "shell") reply->resolve(shell_call(im, cmd, args));
        else if (facility == "process") reply->resolve(process_call(im, cmd));
        else if (facility == "dialog") dialog_call(im, cmd, args, reply);
        else if (facility == "menu") menu_call(im, cmd, args, reply);
        else if (facility == "tray") tray_call(im, cmd, args, reply);
        else if (facility == "updater") updater_call(im, cmd, args, reply);
        else if (facility == "challenge" && cmd == "open") open_challenge(im, args.req<std::string>("siteKey"), reply);
        else throw FacilityError(fmt::format("unknown facility {}", facility));
    } catch (const FacilityError& e) {
        reply->reject(e.what());
    } catch (const call::ArgError& e) {
        reply->reject(e.what());
    } catch (const std::exception& e) {
        lg().warn("facility call {} failed: {}", name, e.what());
        reply->reject(e.what());
    }
}

std::optional<std::string> open_target_refusal(const ApplicationContext& context, std::string_view target) {
    auto it = context.config.plugins.find("shell");
    std::string pattern;
    if (it != context.config.plugins.end() && it->second.contains("open") && it->second["open"].is_string())
        pattern = it->second["open"].get<std::string>();
    if (pattern.empty()) return std::string("opening addresses is not allowed");
    static std::mutex m;
    static std::map<std::string, OpenScope> scopes;
    std::lock_guard lock(m);
    auto sit = scopes.find(pattern);
    if (sit == scopes.end()) sit = scopes.emplace(pattern, OpenScope(pattern)).first;
    return sit->second.check(target, 0);
}

std::vector<std::string> deep_link_schemes(const ApplicationContext& context) {
    std::vector<std::string> out;
    auto it = context.config.plugins.find("deep-link");
    if (it == context.config.plugins.end()) return out;
    const Json& cfg = it->second;
    if (cfg.contains("desktop") && cfg["desktop"].contains("schemes") && cfg["desktop"]["schemes"].is_array())
        for (const auto& s : cfg["desktop"]["schemes"])
            if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

bool register_scheme_handlers(const ApplicationContext& context) {
    auto schemes = deep_link_schemes(context);
    if (schemes.empty()) return true;
    auto data = dirs::data_dir();
    if (!data) return false;
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    fs::path apps = *data / "applications";
    std::error_code ec;
    fs::create_directories(apps, ec);
    std::string file_name = context.config.identifier + ".desktop";
    fs::path desktop = apps / file_name;
    std::string mime;
    for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
    gchar* quoted = g_shell_quote(exe);
    std::string content = "[Desktop Entry]\nType=Application\nName=" + context.config.product_name + "\nExec=" + quoted +
                          " %u\nNoDisplay=true\nMimeType=" + mime + "\n";
    g_free(quoted);
    GError* err = nullptr;
    if (!g_file_set_contents(desktop.c_str(), content.c_str(), static_cast<gssize>(content.size()), &err)) {
        lg().debug("deep-link registration failed: {}", err ? err->message : "");
        g_clear_error(&err);
        return false;
    }
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktop.c_str());
    if (!info) return false;
    bool ok = true;
    for (const auto& s : schemes) {
        std::string type = "x-scheme-handler/" + s;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &err)) {
            ok = false;
            g_clear_error(&err);
        }
    }
    g_object_unref(info);
    return ok;
}

}  // namespace qm::shell
