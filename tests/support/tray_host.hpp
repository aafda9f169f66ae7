#pragma once
// The desktop's side of the tray protocol for tests on a private session bus: a stand-in
// StatusNotifierWatcher (fake_watcher.hpp) that records the item a tray registers, and the calls a
// tray host makes on that item (its properties, its exported menu, clicks on the icon).
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_watcher.hpp"
#include "main_loop.hpp"

namespace qm::test {

// A call on the session bus from the main thread, which keeps serving its own objects (the
// tray's item lives on this very connection) while it waits.
inline GVariant* bus_call(const std::string& dest, const std::string& path, const char* iface, const char* method,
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
inline std::string item_property(const std::pair<std::string, std::string>& item, const char* name) {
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

inline std::filesystem::path item_icon_file(const std::pair<std::string, std::string>& item) {
    return std::filesystem::path(item_property(item, "IconThemePath")) / (item_property(item, "IconName") + ".png");
}

// The menu id the item's exported menu gives the entry with this label; -1 when none.
inline int exported_menu_id(GVariant* layout, const std::string& label) {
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

// The whole layout of the item's exported menu as (id, properties, children); null when the
// item did not answer.
inline GVariant* exported_layout(const std::pair<std::string, std::string>& item, const std::string& menu_path) {
    const gchar* no_properties[] = {nullptr};
    GVariant* reply = bus_call(item.first, menu_path, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii^as)", 0, -1, no_properties));
    if (!reply) return nullptr;
    GVariant* layout = nullptr;
    guint32 revision = 0;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    g_variant_unref(reply);
    return layout;
}

// Chooses a menu entry through the exported menu, as the tray host does on a click.
inline bool host_chooses(const std::pair<std::string, std::string>& item, const std::string& label) {
    std::string menu_path = item_property(item, "Menu");
    int id = -1;
    // The exported layout follows the GTK menu after the main loop has run.
    pump_until([&] {
        GVariant* layout = exported_layout(item, menu_path);
        if (!layout) return false;
        id = exported_menu_id(layout, label);
        g_variant_unref(layout);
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
inline std::string host_clicks(const std::pair<std::string, std::string>& item, const char* method = "SecondaryActivate") {
    std::string error;
    GVariant* reply =
        bus_call(item.first, item.second, "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 0, 0), &error);
    if (reply) g_variant_unref(reply);
    return error;
}

// The top level of the item's exported menu as the host shows it: each entry's label, "---"
// for a separator, with " (disabled)" after an entry that cannot be chosen. Waits until the
// export has at least `at_least` entries.
inline std::vector<std::string> exported_menu_labels(const std::pair<std::string, std::string>& item,
                                                     std::size_t at_least = 1) {
    std::string menu_path = item_property(item, "Menu");
    std::vector<std::string> out;
    pump_until([&] {
        out.clear();
        GVariant* layout = exported_layout(item, menu_path);
        if (!layout) return false;
        gint32 id = 0;
        GVariant* props = nullptr;
        GVariant* children = nullptr;
        g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            gint32 child_id = 0;
            GVariant* child_props = nullptr;
            GVariant* grand = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &child_id, &child_props, &grand);
            const gchar* type = nullptr;
            const gchar* label = nullptr;
            gboolean visible = TRUE, enabled = TRUE;
            g_variant_lookup(child_props, "visible", "b", &visible);
            g_variant_lookup(child_props, "enabled", "b", &enabled);
            if (visible) {
                if (g_variant_lookup(child_props, "type", "&s", &type) && g_strcmp0(type, "separator") == 0)
                    out.push_back("---");
                else if (g_variant_lookup(child_props, "label", "&s", &label))
                    out.push_back(std::string(label) + (enabled ? "" : " (disabled)"));
                else
                    out.push_back("?");
            }
            g_variant_unref(child_props);
            g_variant_unref(grand);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(props);
        g_variant_unref(children);
        g_variant_unref(layout);
        return out.size() >= at_least;
    });
    return out;
}

}  // namespace qm::test
