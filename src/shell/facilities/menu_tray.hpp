#pragma once
// Menus and trays that the page builds through the menu and tray facilities.
//
// A menu is a tree of entries kept here, not in GTK: the same menu may be shown at once as
// the window's menu bar, as a pop-up and as a tray's menu, and a GTK widget has one parent
// only. Every place that shows a menu gets GTK widgets of its own ("views"); each entry keeps
// its live widgets and the views follow every change of the tree. Only shell sources include
// this header; everything here runs on the GTK main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/args.hpp"
#include "core/call/call.hpp"
#include "shell/shell_impl.hpp"
#include "shell/facilities/tray.hpp"

namespace qm::shell {

enum class MenuItemKind { Normal, Check, Separator, Submenu, Icon };

// The standard edit entries of the default menu act on the web view.
enum class EditAction { None, Undo, Redo, Cut, Copy, Paste, SelectAll };

// The window's menu bar binds accelerators to keys; other views only show them.
enum class MenuView { Bar, Plain };

// What a chosen entry reaches: cleared when the shell goes, so a late click does nothing.
struct MenuContext {
    std::function<void(const std::string& event, const call::Json& payload)> emit;
    std::function<WebKitWebView*()> web_view;
    GtkAccelGroup* accel_group = nullptr;  // of window "main", for the bar's accelerators
};

// A menu (the root of a tree) or one of its entries. A submenu entry holds entries as a menu does.
struct MenuNode {
    std::uint64_t rid = 0;
    bool is_menu = false;
    MenuItemKind kind = MenuItemKind::Normal;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;  // as the page wrote it; empty: none
    GdkPixbuf* icon = nullptr;  // owned reference
    EditAction action = EditAction::None;
    std::vector<std::shared_ptr<MenuNode>> children;
    std::weak_ptr<MenuNode> parent;
    std::shared_ptr<MenuContext> context;

    // Live views: the widgets of this entry, and the menu shells that show its children.
    std::vector<GtkWidget*> widgets;
    std::vector<std::pair<GtkMenuShell*, MenuView>> shells;

    MenuNode() = default;
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;
    ~MenuNode();
};

// A tray the page made, with the menu it shows.
struct PageTray {
    std::uint64_t rid = 0;
    std::unique_ptr<Tray> tray;
    std::shared_ptr<MenuNode> menu;
    bool show_menu_on_left_click = true;
};

struct MenuTrayState {
    std::shared_ptr<MenuContext> context = std::make_shared<MenuContext>();
    std::map<std::uint64_t, std::shared_ptr<MenuNode>> menus;  // held until the page closes them
    std::map<std::uint64_t, std::weak_ptr<MenuNode>> items;    // held by their menus
    std::map<std::uint64_t, std::shared_ptr<PageTray>> trays;
    std::shared_ptr<MenuNode> window_menu;  // shown as the bar of window "main"
    GtkWidget* window_bar = nullptr;        // weak pointers
    GtkWidget* window_box = nullptr;
    GtkWidget* accel_window = nullptr;  // the window holding the accelerator group

    MenuTrayState() = default;
    MenuTrayState(const MenuTrayState&) = delete;
    MenuTrayState& operator=(const MenuTrayState&) = delete;
    ~MenuTrayState();
};

// The shell's menu and tray state, made on first use with events going to the page.
MenuTrayState& menu_tray_state(WindowShell::Impl& shell);

// A new resource id, from the same sequence as the image facility's.
std::uint64_t next_resource_id(WindowShell::Impl& shell);

// A GTK view of a menu: a GtkMenu, or for MenuView::Bar a GtkMenuBar. Not yet shown.
GtkWidget* build_menu_view(const std::shared_ptr<MenuNode>& menu, MenuView view);

// The page's accelerator text ("CmdOrCtrl+Shift+K") as a GTK accelerator ("<Control><Shift>k");
// nothing when it is not a valid accelerator.
std::optional<std::string> gtk_accelerator_from(std::string_view text);

// The facility commands; each answers through `reply` (main thread). A bad argument fails the
// call with the reader's text ("missing or invalid argument {key}").
void menu_call(WindowShell::Impl& shell, const std::string& cmd, const call::Args& args,
               const std::shared_ptr<call::Reply>& reply);
void tray_call(WindowShell::Impl& shell, const std::string& cmd, const call::Args& args,
               const std::shared_ptr<call::Reply>& reply);

// Releases a menu, menu entry or tray handed to the page; false when the id is none of those.
bool release_menu_tray_resource(WindowShell::Impl& shell, std::uint64_t rid);

}  // namespace qm::shell
