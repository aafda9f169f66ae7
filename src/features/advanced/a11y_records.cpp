/*
 * Routes reads and changes of the accessibility state through one process-wide SharedStore. A
 * snapshot turns an AppError into the defaults, while an update lets it reach the caller, so a
 * failed change is never reported as saved.
 */
#include "features/advanced/a11y_records.hpp"

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<A11yState>;

Store& store() {
    static Store* s = new Store();  // used by detached tasks until the process ends
    return *s;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

A11yState default_a11y_state() {
    A11yState state;
    // The member's own default is 0, the value for a file without the field, so a fresh state must
    // set 1 itself.
    state.schema_version = 1;
    return state;
}

fs::path a11y_state_path() { return state::app_config_dir_ensure() / "a11y_state.json"; }

A11yState a11y_state_load() {
    // Blank text is caught before the JSON reader and gets version 1, whereas `{}` reads as
    // version 0.
    return records::load_store(
        a11y_state_path(),
        [](std::string_view text) { return is_blank(text) ? default_a11y_state() : records::from_json<A11yState>(text); },
        default_a11y_state);
}

A11yState a11y_state_snapshot() {
    try {
        return store().current(a11y_state_path(), a11y_state_load).copy();
    } catch (const AppError& e) {
        // Nothing is kept: the next use tries the file again, and a change reports the trouble.
        log::logger("quillmoor_lib::a11y").warn("accessibility state not loaded: {}", e.text());
        return default_a11y_state();
    }
}

A11yState a11y_state_update(const std::function<void(A11yState&)>& change) {
    fs::path path = a11y_state_path();
    // The loader resolves the path again by itself, so it must name the same file as `path`, which
    // the save writes.
    return store().change(path, a11y_state_load, change,
                          [&](const A11yState& next) { records::save_json_store(path, next); });
}

void reset_a11y_state_for_tests() { store().forget(); }

}  // namespace qm::advanced
