/*
 * Resolves the settings files' paths and changes the display and accessibility preferences. Two
 * records are involved: the feedback switches live in their own file, which `change_feedback`
 * locks, loads and saves, while the other preferences are part of the shared accessibility state
 * and change through `a11y_state_update`. Setters return the record after the change.
 */
#include "features/advanced/access/display_prefs.hpp"

#include <system_error>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;

fs::path advanced_settings_config_path(const std::string& name) {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    fs::path path = dir / name;
    // Receives the status errors, so that the checks below do not throw; a missing file simply
    // counts as not there.
    std::error_code ec;
    // `symlink_status` does not follow links, so even a link whose target is missing counts as
    // present and is not replaced by the older file. When both names exist, the older file stays
    // where it is.
    if (fs::exists(fs::symlink_status(path, ec))) return path;
    fs::path legacy = dir / ("w9h-" + name);
    if (fs::exists(fs::symlink_status(legacy, ec))) {
        fs::rename(legacy, path, ec);
        // Returning the path after a failed move would make the caller start from defaults while
        // the user's settings still sit under the older name.
        if (ec) throw AppError::io_errno(ec.value());
    }
    return path;
}

namespace {

A11yFeedbackPrefs read_feedback(std::string_view text) { return records::from_json<A11yFeedbackPrefs>(text); }

A11yFeedbackPrefs load_feedback_at(const fs::path& path) {
    return records::load_store(path, read_feedback, [] { return A11yFeedbackPrefs{}; });
}

// `field` selects the one switch to set, so both setters share this sequence. The load must come
// after the lock: a copy read earlier could write back an outdated value of the other switch.
A11yFeedbackPrefs change_feedback(bool A11yFeedbackPrefs::*field, bool enabled) {
    fs::path path = advanced_settings_config_path("a11y-prefs.json");
    files::FileLock lock = records::lock_store_file(path);
    A11yFeedbackPrefs prefs = load_feedback_at(path);
    prefs.*field = enabled;
    records::save_json_store(path, prefs);
    return prefs;
}

// The callback sees only `prefs`, so a setter cannot disturb the rest of the shared state.
A11yPrefs change_prefs(const std::function<void(A11yPrefs&)>& change) {
    return a11y_state_update([&](A11yState& state) { change(state.prefs); }).prefs;
}

}  // namespace

A11yFeedbackPrefs a11y_feedback_prefs_load() {
    try {
        return load_feedback_at(advanced_settings_config_path("a11y-prefs.json"));
    } catch (const AppError&) {
        // Also reached when the folder cannot be resolved or the move from the older name fails.
        return {};
    }
}

A11yFeedbackPrefs rtl_set(bool enabled) { return change_feedback(&A11yFeedbackPrefs::rtl, enabled); }
A11yFeedbackPrefs sound_effects_set(bool enabled) { return change_feedback(&A11yFeedbackPrefs::sound_effects, enabled); }

A11yPrefs a11y_get_prefs() { return a11y_state_snapshot().prefs; }

A11yPrefs a11y_set_reduced_motion(const std::string& mode) {
    if (mode != "auto" && mode != "on" && mode != "off")
        throw AppError::invalid("reduced_motion must be auto / on / off, got: " + mode);
    return change_prefs([&](A11yPrefs& p) { p.reduced_motion = mode; });
}

A11yPrefs a11y_set_default_politeness(const std::string& politeness) {
    if (politeness != "polite" && politeness != "assertive")
        throw AppError::invalid("politeness must be polite or assertive, got: " + politeness);
    return change_prefs([&](A11yPrefs& p) { p.default_politeness = politeness; });
}

A11yPrefs a11y_set_announcer_enabled(bool enabled) {
    return change_prefs([&](A11yPrefs& p) { p.announcer_enabled = enabled; });
}

A11yPrefs a11y_set_focus_ring_always_visible(bool enabled) {
    return change_prefs([&](A11yPrefs& p) { p.focus_ring_always_visible = enabled; });
}

A11yPrefs a11y_set_high_visibility_focus(bool enabled) {
    return change_prefs([&](A11yPrefs& p) { p.high_visibility_focus = enabled; });
}

A11yState a11y_reset_to_defaults() {
    // Assigns the whole state, unlike the setters above, which go through `change_prefs`.
    return a11y_state_update([](A11yState& state) { state = default_a11y_state(); });
}

}  // namespace qm::advanced
