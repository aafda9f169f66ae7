#pragma once
// The display and feedback switches the window applies, kept in "a11y-prefs.json" in the
// program's configuration folder, and the accessibility preference setters over the shared
// accessibility state ("a11y_state.json").
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/advanced/a11y_records.hpp"

namespace qm::advanced {

struct A11yFeedbackPrefs {
    bool sound_effects = false;
    bool haptic_feedback = false;
    bool closed_captions = true;
    bool rtl = false;
    std::vector<std::string> rtl_locales{"ar", "he", "fa", "ur"};

    bool operator==(const A11yFeedbackPrefs&) const = default;
};

// Every field must be there: a partial file reads as none (the loader then gives the defaults).
constexpr auto record_fields(const A11yFeedbackPrefs*) {
    using namespace records;
    using R = A11yFeedbackPrefs;
    return record<R>("A11yFeedbackPrefs", req("sound_effects", &R::sound_effects),
                     req("haptic_feedback", &R::haptic_feedback), req("closed_captions", &R::closed_captions),
                     req("rtl", &R::rtl), req("rtl_locales", &R::rtl_locales));
}

// `name` in the program's configuration folder (created when missing); a file left under the
// older name "w9h-<name>" is moved to it first when `name` is not there. Throws AppError Other
// "could not resolve OS config dir", or Io.
std::filesystem::path advanced_settings_config_path(const std::string& name);

// The stored switches; the defaults when there is no file or folder. A file that does not read is
// set aside ("a11y-prefs.json.invalid") so that the next save keeps it for the user.
A11yFeedbackPrefs a11y_feedback_prefs_load();

// Right-to-left layout and sound effects: loaded, changed and saved under the file's lock, so two
// changes at once both stay. Return the record as saved. Throw AppError (path, lock, save).
A11yFeedbackPrefs rtl_set(bool enabled);
A11yFeedbackPrefs sound_effects_set(bool enabled);

// The accessibility preferences of the shared state. The two word setters refuse any word but
// their own (exact, case-sensitive) with AppError Invalid before anything is touched.
A11yPrefs a11y_get_prefs();
A11yPrefs a11y_set_reduced_motion(const std::string& mode);
A11yPrefs a11y_set_default_politeness(const std::string& politeness);
A11yPrefs a11y_set_announcer_enabled(bool enabled);
A11yPrefs a11y_set_focus_ring_always_visible(bool enabled);
A11yPrefs a11y_set_high_visibility_focus(bool enabled);
// The whole state back to the defaults (sidebar too), written even when no file existed.
A11yState a11y_reset_to_defaults();

}  // namespace qm::advanced
