#pragma once
// An icon in the desktop's notification area, with a menu.
//
// The indicator library (libayatana-appindicator3, else libappindicator3) is loaded when the
// first tray is made, so the program starts and runs without it; a desktop without that
// library or without a tray host (a StatusNotifierWatcher with a registered host on the
// session bus) simply has no tray, and creating one answers kNoTrayHost.
//
// The indicator library leaves clicks on the icon to the host, which shows the menu. What a
// host sends on a click (an activation, or a secondary activation, which most hosts send for
// a middle click and some for a left click) reaches the left-click callback; the menu still
// opens where the host opens it.
//
// Everything here runs on the GTK main thread. Icons are written as PNG files into a private
// folder (mode 0700) because the indicator takes icon files by path; the folder goes with the
// tray.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct _GtkMenu GtkMenu;
typedef struct _GDBusConnection GDBusConnection;

namespace qm::shell {

// The session bus (a reference the caller gives back with g_object_unref), or why there is none.
std::expected<GDBusConnection*, std::string> session_bus();

inline constexpr const char* kNoTrayHost = "No tray host is available on this desktop";

// One entry of a tray menu: a separator, a plain or check entry, or a submenu.
struct TrayMenuEntry {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<bool> checked;  // set: a check entry in that state
    bool separator = false;
    std::vector<TrayMenuEntry> submenu;  // non-empty: a submenu entry

    static TrayMenuEntry item(std::string id, std::string text, bool enabled = true);
    static TrayMenuEntry divider();
};

class Tray {
public:
    // Creates the icon under this id (unique among the living trays of the process). It shows
    // a generic icon until set_icon. The error is kNoTrayHost when the desktop has no tray.
    static std::expected<std::unique_ptr<Tray>, std::string> create(const std::string& id);
    // Whether the indicator library can be loaded at all (says nothing about a host). The first
    // call loads it; unlike the rest of this class it may be made from any thread.
    static bool library_available();

    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    const std::string& id() const;

    // RGBA pixels, 4 bytes each, rows top to bottom.
    std::expected<void, std::string> set_icon(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                              std::uint32_t height);
    // Back to the generic icon.
    void clear_icon();
    // Where the private icon folder is made: an absolute folder owned by this user. The current
    // icon moves there.
    std::expected<void, std::string> set_temp_dir(const std::filesystem::path& base);

    // Builds the menu from entries; choosing one calls the menu-item callback with its id.
    void set_menu(const std::vector<TrayMenuEntry>& entries);
    // Shows a menu built elsewhere (its entries report choices themselves). The tray takes a
    // reference and destroys the menu when it is replaced or the tray goes; nullptr: an empty
    // menu (the indicator shows no icon without one).
    void set_native_menu(GtkMenu* menu);
    void on_menu_item(std::function<void(const std::string& id)> callback);
    void on_left_click(std::function<void()> callback);

    // Hosts show the title as the icon's hover text; the tooltip stands in for it while no
    // title is set.
    void set_tooltip(const std::string& text);
    void set_title(const std::string& text);
    void set_visible(bool visible);

    // Takes the icon away and deletes its files; the object stays, inert. Also done on destruction.
    void remove();

    // The file of the icon shown now, if one was set.
    std::optional<std::filesystem::path> icon_file() const;

    struct State;

private:
    Tray();
    std::unique_ptr<State> s_;
};

}  // namespace qm::shell
