/*
 * Connects the window's calls to the functions that do the work. Each command reads the arguments
 * it needs from the Call first, then hands answer_job a closure that runs the function and returns
 * its result as the answer. The closures capture their values by copy and never refer to the Call,
 * so they do not depend on how long it lives.
 */
#include "features/advanced/access/commands/access_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/access/account_profiles.hpp"
#include "features/advanced/access/custom_themes.hpp"
#include "features/advanced/access/display_prefs.hpp"
#include "features/advanced/access/experience_mode.hpp"

namespace qm::advanced::commands {
namespace {

// `set` is copied into the closure along with the flag, and whatever it returns becomes the
// answer.
template <class F>
call::Answer with_enabled(call::Call& call, F set) {
    bool enabled = call::Args(call).req<bool>("enabled");
    return qm::call::answer_job([enabled, set] { return set(enabled); });
}

// `key` is used only while the argument is read, so the closure owns the word and holds no
// pointer. The word is passed on as given; checking it is left to `set`.
template <class F>
call::Answer with_word(call::Call& call, const char* key, F set) {
    auto word = call::Args(call).req<std::string>(key);
    return qm::call::answer_job([word, set] { return set(word); });
}

}  // namespace

// The `advanced::` qualifier is needed throughout, because the commands share their names with the
// functions they call: unqualified, the name would find the command itself, which takes a Call.
call::Answer a11y_get_prefs(call::Call&) { return qm::call::answer_job([] { return advanced::a11y_get_prefs(); }); }

call::Answer a11y_set_reduced_motion(call::Call& call) {
    return with_word(call, "mode", advanced::a11y_set_reduced_motion);
}

call::Answer a11y_set_default_politeness(call::Call& call) {
    return with_word(call, "politeness", advanced::a11y_set_default_politeness);
}

call::Answer a11y_set_announcer_enabled(call::Call& call) {
    return with_enabled(call, advanced::a11y_set_announcer_enabled);
}

call::Answer a11y_set_focus_ring_always_visible(call::Call& call) {
    return with_enabled(call, advanced::a11y_set_focus_ring_always_visible);
}

call::Answer a11y_set_high_visibility_focus(call::Call& call) {
    return with_enabled(call, advanced::a11y_set_high_visibility_focus);
}

call::Answer a11y_reset_to_defaults(call::Call&) {
    return qm::call::answer_job([] { return advanced::a11y_reset_to_defaults(); });
}

call::Answer a11y_prefs_get(call::Call&) {
    // Despite the similar name, this loads the feedback preferences, a different record from the
    // one a11y_get_prefs answers with.
    return qm::call::answer_job([] { return advanced::a11y_feedback_prefs_load(); });
}

call::Answer rtl_set(call::Call& call) { return with_enabled(call, advanced::rtl_set); }

call::Answer sound_effects_set(call::Call& call) { return with_enabled(call, advanced::sound_effects_set); }

call::Answer account_profile_list(call::Call&) {
    // An AppError while loading does not surface here: the function answers with an empty store.
    return qm::call::answer_job([] { return advanced::account_profile_list(); });
}

call::Answer account_profile_set(call::Call& call) {
    // Read as a whole record in which only `account_id` is required. A blank one gets past this
    // point and is refused inside the job.
    auto profile = call::Args(call).req<AccountProfile>("profile");
    return qm::call::answer_job([profile] { return advanced::account_profile_set(profile); });
}

call::Answer account_profile_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("accountId");
    // The lambda has no `return`, unlike those of the set and list commands, so the answer carries
    // no value.
    return qm::call::answer_job([id] { advanced::account_profile_remove(id); });
}

call::Answer custom_theme_list(call::Call&) {
    return qm::call::answer_job([] { return advanced::custom_theme_list(); });
}

call::Answer custom_theme_save(call::Call& call) {
    auto theme = call::Args(call).req<CustomTheme>("theme");
    return qm::call::answer_job([theme] { return advanced::custom_theme_save(theme); });
}

call::Answer custom_theme_remove(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    return qm::call::answer_job([id] { advanced::custom_theme_remove(id); });
}

call::Answer custom_theme_set_active(call::Call& call) {
    // Read with `opt` because the identifier may be null; the optional is passed on as it is,
    // leaving the function to deal with its absence.
    auto id = call::Args(call).opt<std::string>("id");
    return qm::call::answer_job([id] { return advanced::custom_theme_set_active(id); });
}

call::Answer custom_theme_preview(call::Call& call) {
    auto theme = call::Args(call).req<CustomTheme>("theme");
    // Takes the theme itself rather than an identifier, so the caller can preview one it has not
    // saved.
    return qm::call::answer_job([theme] { return advanced::custom_theme_preview(theme); });
}

call::Answer custom_theme_export_json(call::Call&) {
    return qm::call::answer_job([] { return advanced::custom_theme_export_json(); });
}

call::Answer custom_theme_import_json(call::Call& call) {
    // One reader serves both arguments. `merge` is required, so the caller has to choose and no
    // default is applied here.
    call::Args args(call);
    auto json = args.req<std::string>("json");
    bool merge = args.req<bool>("merge");
    return qm::call::answer_job([json, merge] { return advanced::custom_theme_import_json(json, merge); });
}

call::Answer onboarding_wizard_get(call::Call&) {
    return qm::call::answer_job([] { return advanced::onboarding_wizard_get(); });
}

call::Answer onboarding_wizard_submit(call::Call& call) {
    // The whole request is decoded before the job is made, so the job works on a complete record
    // of its own.
    auto req = call::Args(call).req<WizardSubmitRequest>("req");
    return qm::call::answer_job([req] { return advanced::onboarding_wizard_submit(req); });
}

call::Answer experience_mode_set(call::Call& call) { return with_word(call, "mode", advanced::experience_mode_set); }

call::Answer skill_mode_current(call::Call&) {
    return qm::call::answer_job([] { return advanced::skill_mode_current(); });
}

}  // namespace qm::advanced::commands
