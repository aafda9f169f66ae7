#pragma once
// The accessibility state kept in "a11y_state.json" in the program's configuration folder: the
// user's accessibility preferences (reduced motion, the announcer and its politeness, focus
// display) and the sidebar's layout.
//
// Every field is defaulted, so an older or partial file still reads; texts such as
// `reduced_motion` are taken as written (the commands that change them check them).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct SidebarConfig {
    std::string density = "normal";
    std::string position = "left";
    std::vector<std::string> hidden_sections;
    std::vector<std::string> pinned_sections;
    std::optional<std::uint32_t> width_px;

    bool operator==(const SidebarConfig&) const = default;
};

// Settings rules: `width_px` may be left off the end of the positional form like the others.
constexpr auto record_fields(const SidebarConfig*) {
    using namespace records;
    return record<SidebarConfig>("SidebarConfig", def("density", &SidebarConfig::density),
                                 def("position", &SidebarConfig::position),
                                 def("hidden_sections", &SidebarConfig::hidden_sections),
                                 def("pinned_sections", &SidebarConfig::pinned_sections),
                                 opt("width_px", &SidebarConfig::width_px).omit_when_absent())
        .settings_rules();
}

struct A11yPrefs {
    std::string reduced_motion = "auto";  // the commands store "auto", "on" or "off"
    bool announcer_enabled = true;
    std::string default_politeness = "polite";  // the commands store "polite" or "assertive"
    bool focus_ring_always_visible = false;
    bool high_visibility_focus = false;

    bool operator==(const A11yPrefs&) const = default;
};

constexpr auto record_fields(const A11yPrefs*) {
    using namespace records;
    return record<A11yPrefs>("A11yPrefs", def("reduced_motion", &A11yPrefs::reduced_motion),
                             def("announcer_enabled", &A11yPrefs::announcer_enabled),
                             def("default_politeness", &A11yPrefs::default_politeness),
                             def("focus_ring_always_visible", &A11yPrefs::focus_ring_always_visible),
                             def("high_visibility_focus", &A11yPrefs::high_visibility_focus));
}

struct A11yState {
    std::uint32_t schema_version = 0;  // absent reads 0; the program writes 1
    SidebarConfig sidebar;
    A11yPrefs prefs;

    bool operator==(const A11yState&) const = default;
};

constexpr auto record_fields(const A11yState*) {
    using namespace records;
    return record<A11yState>("A11yState", def("schema_version", &A11yState::schema_version),
                             def("sidebar", &A11yState::sidebar), def("prefs", &A11yState::prefs));
}

// The state a new file, a reset and an unreadable file give: schema_version 1 and the defaults.
A11yState default_a11y_state();

// "a11y_state.json" in the program's configuration folder (created when missing). Throws AppError
// Other "could not resolve OS config dir", or Io.
std::filesystem::path a11y_state_path();

// The state as the file holds it: a missing or blank file gives default_a11y_state(); a file that
// does not read is moved aside ("a11y_state.json.invalid", reported in the log) and gives it too.
// Throws AppError Io when the file exists but cannot be read.
A11yState a11y_state_load();

// A copy of the state as the newest file holds it (loaded on first use, and again when another
// process has saved since). Never fails: without a configuration folder, or while the file cannot
// be read, it gives default_a11y_state() (with a logged warning) and a change then fails.
A11yState a11y_state_snapshot();

// Runs `change` on the newest state and saves it (pretty JSON, replaced in one step) under the
// file's cross-process lock. Returns the saved state. Throws AppError (path, lock, load, save);
// after a failed save the state stays as it was.
A11yState a11y_state_update(const std::function<void(A11yState&)>& change);

// Forgets the loaded state so that the next use reads the file again (tests only).
void reset_a11y_state_for_tests();

}  // namespace qm::advanced
