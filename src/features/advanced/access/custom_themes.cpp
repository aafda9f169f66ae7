/*
 * Keeps a set of colour themes in one JSON file and turns a theme into CSS text. Saving, removing,
 * activating and importing go through `change`, which holds the file's lock from load to save.
 * Themes given to save, preview or import pass `validate_theme_variables` first, before the file
 * is opened or text is built. Export serialises what `custom_theme_list` returns, the same record
 * form that import parses.
 */
#include "features/advanced/access/custom_themes.hpp"

#include <algorithm>
#include <chrono>

#include "core/error/app_error.hpp"
#include "core/records/read_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/advanced/access/display_prefs.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFile = "custom-themes.json";

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// Plain ASCII ranges, independent of the locale: a byte of a multi-byte UTF-8 letter is refused.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CustomThemeStore load_at(const fs::path& path) {
    return records::load_store(
        path, [](std::string_view text) { return records::from_json<CustomThemeStore>(text); },
        [] { return CustomThemeStore{}; });
}

// Load, change and save under the file's lock, so that changes made at once all stay. `apply` may
// throw to save nothing.
CustomThemeStore change(const std::function<void(CustomThemeStore&)>& apply) {
    // One resolved path serves the lock, the load and the save. The returned store is the one just
    // written, so callers need not read it again.
    fs::path path = advanced_settings_config_path(kFile);
    files::FileLock lock = records::lock_store_file(path);
    CustomThemeStore store = load_at(path);
    apply(store);
    records::save_json_store(path, store);
    return store;
}

// The pointer leads into the vector, so it holds only until `themes` grows or shrinks. Null means
// no theme has the id.
CustomTheme* find(CustomThemeStore& store, const std::string& id) {
    auto it = std::find_if(store.themes.begin(), store.themes.end(), [&](const CustomTheme& t) { return t.id == id; });
    return it == store.themes.end() ? nullptr : &*it;
}

}  // namespace

void validate_theme_variables(const CustomTheme& theme) {
    if (blank(theme.id)) throw AppError::invalid("theme id is empty");
    if (blank(theme.name)) throw AppError::invalid("theme name is empty");
    for (const auto& [key, value] : theme.variables) {
        // This test also guarantees two characters, which `key.begin() + 2` below relies on. The
        // bare "--" needs its own size test, because `all_of` is true for an empty range.
        if (!key.starts_with("--")) throw AppError::invalid("variable key '" + key + "' must start with '--'");
        // Only a plain custom property name: anything else could step out of the declaration.
        if (key.size() == 2 || !std::all_of(key.begin() + 2, key.end(), name_char))
            throw AppError::invalid("variable key '" + key + "' may hold only letters, digits, '-' and '_'");
        if (value.find_first_of("\n;") != std::string::npos)
            throw AppError::invalid("variable value for '" + key + "' contains newline or semicolon");
        if (value.find_first_of("{}<\\") != std::string::npos || value.find("/*") != std::string::npos)
            throw AppError::invalid("variable value for '" + key + "' holds a character a style sheet could break on");
    }
}

CustomThemeStore custom_theme_list() {
    try {
        fs::path path = advanced_settings_config_path(kFile);
        files::FileLock lock = records::lock_store_file(path);
        return load_at(path);
    } catch (const AppError&) {
        // A failed path, lock or read gives an empty list instead of an error; other exception
        // types still pass through.
        return {};
    }
}

CustomTheme custom_theme_save(const CustomTheme& theme) {
    validate_theme_variables(theme);
    // Filled inside the callback, so the caller gets the theme with its final time stamps.
    CustomTheme saved;
    change([&](CustomThemeStore& store) {
        const std::int64_t now = now_seconds();
        if (CustomTheme* old = find(store, theme.id)) {
            // An update copies only name, variables and author. The creation time sent by the
            // caller is ignored: stored 100 and sent 500 stays 100.
            old->name = theme.name;
            old->variables = theme.variables;
            old->author = theme.author;
            if (old->created_ts <= 0) old->created_ts = now;
            old->updated_ts = now;
            saved = *old;
        } else {
            saved = theme;
            // A new theme keeps a creation time it brings along, and 0 means none was given. The
            // update time is always the present.
            if (saved.created_ts == 0) saved.created_ts = now;
            saved.updated_ts = now;
            store.themes.push_back(saved);
        }
    });
    return saved;
}

void custom_theme_remove(const std::string& id) {
    change([&](CustomThemeStore& store) {
        std::erase_if(store.themes, [&](const CustomTheme& t) { return t.id == id; });
        // Cleared in the same save, so the active id does not outlive its theme. An unknown id is
        // no error.
        if (store.active_id == id) store.active_id.reset();
    });
}

CustomThemeStore custom_theme_set_active(const std::optional<std::string>& id) {
    return change([&](CustomThemeStore& store) {
        // Looked up under the lock, so the theme cannot be removed by another `change` before the
        // save. An empty `id` skips the lookup and leaves no theme active.
        if (id && !find(store, *id)) throw AppError::other("That theme is no longer saved.");
        store.active_id = id;
    });
}

std::string custom_theme_preview(const CustomTheme& theme) {
    // Names and values are joined below without escaping, so they must be checked first.
    validate_theme_variables(theme);
    std::string text = ":root {\n";
    for (const auto& [key, value] : theme.variables) text += "  " + key + ": " + value + ";\n";
    return text + "}\n";
}

std::string custom_theme_export_json() {
    try {
        return records::to_json(custom_theme_list(), {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
}

CustomThemeStore custom_theme_import_json(const std::string& json, bool merge) {
    CustomThemeStore bundle;
    try {
        bundle = records::from_json<CustomThemeStore>(json);
    } catch (const records::ReadError& e) {
        throw AppError::invalid(std::string("invalid theme bundle JSON: ") + e.what());
    }
    for (const CustomTheme& theme : bundle.themes) validate_theme_variables(theme);
    return change([&](CustomThemeStore& store) {
        // Replacing starts from an empty store, which also drops the active id; merging keeps it.
        // The bundle's own active id is not used in either case.
        if (!merge) store = CustomThemeStore{};
        // With A and B stored and B and C in the bundle, merging gives A, the new B, C; replacing
        // gives B, C. An id repeated in the bundle ends as its last entry. Time stamps are taken
        // over unchanged.
        for (const CustomTheme& theme : bundle.themes) {
            if (CustomTheme* old = find(store, theme.id))
                *old = theme;
            else
                store.themes.push_back(theme);
        }
    });
}

}  // namespace qm::advanced
