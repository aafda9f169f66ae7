#pragma once
// The program's own tray icon: its menu, what the menu's entries and a click on the icon do,
// and the two tasks the menu starts (fetch all, status summary).
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "shell/context.hpp"
#include "shell/facilities/tray.hpp"

namespace qm::app {

// The hover text: "Quillmoor v" and the program's version.
std::string tray_tooltip();

// The menu, top to bottom: Show window, Fetch all, Status summary..., a separator, Settings,
// Quit Quillmoor.
std::vector<shell::TrayMenuEntry> tray_menu_entries();

// A chosen entry, by id (main thread). Ids of no entry are ignored. The repository work of
// "fetch_all" and "status_summary" runs on tasks of its own; this returns at once.
void handle_tray_menu_event(const std::shared_ptr<call::AppHandle>& app, const std::string& id);

// A left click on the icon, as the tray host reports it: brings window "main" back.
void handle_tray_icon_click(const std::shared_ptr<call::AppHandle>& app);

// What the first close that hides window "main" says, as a desktop notification: where the
// window went and how to end the program.
inline constexpr const char* kWindowHiddenTitle = "Quillmoor is still running";
// Sent to the page when no notification could say where the window went.
inline constexpr const char* kWindowHiddenEvent = "window::hidden_to_tray";
inline constexpr const char* kWindowHiddenBody =
    "Its window is in the tray: click the Quillmoor icon to bring it back, or choose Quit Quillmoor in the "
    "icon's menu to end it.";

// Says it; a desktop without a notification service is told nothing (logged).
void tell_where_the_window_went(call::AppHandle& app);

// Fetches every discovered repository ("fetch", "--all", "--prune"; a failed fetch is passed
// over), sending "auto_fetch::result" with source "tray" after each and "tray::fetch-all-done"
// after the last. When the settings cannot be read: nothing sent, a warning logged. Blocking.
void tray_fetch_all(call::AppHandle& app);

// Counts clean, dirty, ahead and behind repositories and shows them as one notification. When
// the settings cannot be read: no notification, a warning logged. Blocking.
void tray_status_summary(call::AppHandle& app);

// Builds the icon with its menu and handlers. A desktop without a tray host gives no tray (a
// null pointer; the reason is logged) and the program runs on without one. An error for a
// missing default window icon and for a tray that cannot be made for another reason. The
// handlers hold the application weakly. Main thread.
std::expected<std::unique_ptr<shell::Tray>, std::string> build_tray(const std::shared_ptr<call::AppHandle>& app,
                                                                    const shell::Icon& icon);

}  // namespace qm::app
