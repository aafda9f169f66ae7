#pragma once
// What the navigation commands read and change of the navigation store ("navigation.json"): the
// settings (hotkey slots among them) and the window state. Every change is made to the newest
// file under its lock and saved before the lock goes (change_navigation_store), so two changes
// that meet both survive and a record is never written back from an older copy.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/navigation_records.hpp"

namespace qm::productivity {

ProductivitySettings productivity_settings_get();
WindowState productivity_window_get();
ProductivityStore productivity_store_snapshot();

// Replaces the whole record and saves; returns what is stored. Throws the save's AppError.
ProductivitySettings productivity_settings_put(const ProductivitySettings& settings);
WindowState productivity_window_put(const WindowState& window);

// Changes the stored record in place and saves; returns what is stored. Throws AppError.
ProductivitySettings change_productivity_settings(const std::function<void(ProductivitySettings&)>& change);
WindowState change_productivity_window(const std::function<void(WindowState&)>& change);

// ---- hotkey slots: "slot_1" ... "slot_9" of the settings' hotkeys ----

struct HotkeySlot {
    std::uint8_t slot = 0;
    std::string repo_path;

    bool operator==(const HotkeySlot&) const = default;
};

constexpr auto record_fields(const HotkeySlot*) {
    using namespace records;
    return record<HotkeySlot>("HotkeySlot", req("slot", &HotkeySlot::slot), req("repo_path", &HotkeySlot::repo_path));
}

// Throws AppError Invalid "slot {} out of range (1..=9)" for any other slot.
void check_hotkey_slot(std::uint8_t slot);
// The set slots of `settings`, ascending.
std::vector<HotkeySlot> hotkey_slots(const ProductivitySettings& settings);
std::vector<HotkeySlot> hotkey_slot_set(std::uint8_t slot, const std::string& repo_path);
std::vector<HotkeySlot> hotkey_slot_clear(std::uint8_t slot);
std::optional<std::string> hotkey_resolve(std::uint8_t slot);

// ---- a workspace's sort mode and hand-made order, changed in place in the workspace store ----

// Throws AppError Invalid for an unknown mode (before the store is touched) or workspace.
void repo_sort_mode_set(const std::string& workspace_id, const std::string& mode);
void repo_order_set(const std::string& workspace_id, const std::vector<std::string>& order);

}  // namespace qm::productivity
