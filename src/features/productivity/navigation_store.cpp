/*
 * Getters and setters over two stores: settings, window state and hotkey slots live in the
 * navigation store, while sort mode and repository order live in the workspace store. Reads take a
 * snapshot, which falls back to defaults when the file cannot be read. Writes go through a
 * callback applied to freshly loaded data and then saved, and the navigation setters return what
 * was saved. Slot numbers and sort modes are checked before either store is touched.
 */
#include "features/productivity/navigation_store.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/workspace/store.hpp"

namespace qm::productivity {
namespace {

// The one place the map key is built, so setting, clearing and lookup agree: slot 3 becomes
// "slot_3".
std::string slot_key(std::uint8_t slot) { return fmt::format("slot_{}", slot); }

// The workspace with `id` in the locked store, changed by `change` and saved.
template <class F>
void change_workspace(const std::string& id, F change) {
    // Held until the function returns, so lookup, change and save happen under one lock. An
    // unknown id throws before the save.
    auto access = workspace::lock_workspace_store();
    auto& list = access.store.workspaces;
    auto it = std::find_if(list.begin(), list.end(), [&](const workspace::Workspace& w) { return w.id == id; });
    if (it == list.end()) throw AppError::invalid(fmt::format("workspace `{}` not found", id));
    change(*it);
    workspace::workspace_store_save(access.store);
}

}  // namespace

ProductivitySettings productivity_settings_get() { return navigation_store_snapshot().settings; }

WindowState productivity_window_get() { return navigation_store_snapshot().window; }

ProductivityStore productivity_store_snapshot() { return navigation_store_snapshot(); }

// Replaces the whole record, hotkeys included; to alter one field, use
// change_productivity_settings, which starts from the newest saved values.
ProductivitySettings productivity_settings_put(const ProductivitySettings& settings) {
    return change_productivity_settings([&](ProductivitySettings& s) { s = settings; });
}

WindowState productivity_window_put(const WindowState& window) {
    return change_productivity_window([&](WindowState& w) { w = window; });
}

ProductivitySettings change_productivity_settings(const std::function<void(ProductivitySettings&)>& change) {
    return change_navigation_store([&](ProductivityStore& s) { change(s.settings); }).settings;
}

WindowState change_productivity_window(const std::function<void(WindowState&)>& change) {
    return change_navigation_store([&](ProductivityStore& s) { change(s.window); }).window;
}

void check_hotkey_slot(std::uint8_t slot) {
    if (slot < 1 || slot > 9) throw AppError::invalid(fmt::format("slot {} out of range (1..=9)", slot));
}

// Probes the keys for 1 to 9 in turn, so the result is in ascending order, unset slots are left
// out and other keys in the map are ignored. With "slot_7" and "slot_2" set, it gives 2, then 7.
std::vector<HotkeySlot> hotkey_slots(const ProductivitySettings& settings) {
    std::vector<HotkeySlot> out;
    for (std::uint8_t n = 1; n <= 9; ++n) {
        auto it = settings.hotkeys.find(slot_key(n));
        if (it != settings.hotkeys.end()) out.push_back({n, it->second});
    }
    return out;
}

std::vector<HotkeySlot> hotkey_slot_set(std::uint8_t slot, const std::string& repo_path) {
    check_hotkey_slot(slot);
    return hotkey_slots(
        change_productivity_settings([&](ProductivitySettings& s) { s.hotkeys[slot_key(slot)] = repo_path; }));
}

// Clearing an unset slot is no error: erase does nothing and the store is still saved.
std::vector<HotkeySlot> hotkey_slot_clear(std::uint8_t slot) {
    check_hotkey_slot(slot);
    return hotkey_slots(
        change_productivity_settings([&](ProductivitySettings& s) { s.hotkeys.erase(slot_key(slot)); }));
}

std::optional<std::string> hotkey_resolve(std::uint8_t slot) {
    check_hotkey_slot(slot);
    ProductivitySettings settings = productivity_settings_get();
    auto it = settings.hotkeys.find(slot_key(slot));
    if (it == settings.hotkeys.end()) return std::nullopt;
    return it->second;
}

void repo_sort_mode_set(const std::string& workspace_id, const std::string& mode) {
    if (mode != "alpha" && mode != "recent" && mode != "dirtiest" && mode != "custom")
        throw AppError::invalid(
            fmt::format("unknown sort mode `{}`, expected one of alpha|recent|dirtiest|custom", mode));
    change_workspace(workspace_id, [&](workspace::Workspace& w) { w.sort_key = mode; });
}

void repo_order_set(const std::string& workspace_id, const std::vector<std::string>& order) {
    // Both fields change in one save, so a stored order also becomes the active sort.
    change_workspace(workspace_id, [&](workspace::Workspace& w) {
        w.custom_order = order;
        w.sort_key = "custom";
    });
}

}  // namespace qm::productivity
