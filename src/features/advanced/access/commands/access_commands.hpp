#pragma once
// The accessibility preferences, the display switches, the setup wizard and the experience mode.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// A11yPrefs.
ipc::Answer a11y_get_prefs(ipc::Call& call);
// `mode` ("auto", "on", "off"); A11yPrefs after the change.
ipc::Answer a11y_set_reduced_motion(ipc::Call& call);
// `politeness` ("polite", "assertive"); A11yPrefs after the change.
ipc::Answer a11y_set_default_politeness(ipc::Call& call);
// `enabled`; A11yPrefs after the change.
ipc::Answer a11y_set_announcer_enabled(ipc::Call& call);
ipc::Answer a11y_set_focus_ring_always_visible(ipc::Call& call);
ipc::Answer a11y_set_high_visibility_focus(ipc::Call& call);
// The whole A11yState after the reset.
ipc::Answer a11y_reset_to_defaults(ipc::Call& call);
// A11yFeedbackPrefs.
ipc::Answer a11y_prefs_get(ipc::Call& call);
// `enabled`; A11yFeedbackPrefs after the change.
ipc::Answer rtl_set(ipc::Call& call);
ipc::Answer sound_effects_set(ipc::Call& call);

// AccountProfileStore.
ipc::Answer account_profile_list(ipc::Call& call);
// `profile` (AccountProfile); the profile as stored.
ipc::Answer account_profile_set(ipc::Call& call);
// `accountId`; null.
ipc::Answer account_profile_remove(ipc::Call& call);

// CustomThemeStore.
ipc::Answer custom_theme_list(ipc::Call& call);
// `theme` (CustomTheme); the theme as saved.
ipc::Answer custom_theme_save(ipc::Call& call);
// `id`; null.
ipc::Answer custom_theme_remove(ipc::Call& call);
// `id` (or null); CustomThemeStore.
ipc::Answer custom_theme_set_active(ipc::Call& call);
// `theme`; the style sheet text.
ipc::Answer custom_theme_preview(ipc::Call& call);
// The store as indented JSON text.
ipc::Answer custom_theme_export_json(ipc::Call& call);
// `json`, `merge`; CustomThemeStore after the import.
ipc::Answer custom_theme_import_json(ipc::Call& call);

// WizardAnswers as stored.
ipc::Answer onboarding_wizard_get(ipc::Call& call);
// `req` (WizardSubmitRequest); the whole OnboardingState after saving.
ipc::Answer onboarding_wizard_submit(ipc::Call& call);
// `mode`; ExperienceModeState.
ipc::Answer experience_mode_set(ipc::Call& call);
// "beginner", "pro" or "default".
ipc::Answer skill_mode_current(ipc::Call& call);

}  // namespace qm::advanced::commands
