#pragma once
// The user's own colour themes as CSS custom properties, kept in "custom-themes.json" in the
// program's configuration folder (also the form of a theme bundle). The window applies a theme
// value by value, never as style-sheet text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct CustomTheme {
    std::string id;
    std::string name;
    std::map<std::string, std::string> variables;  // in byte order of the names
    std::optional<std::string> author;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;

    bool operator==(const CustomTheme&) const = default;
};

constexpr auto record_fields(const CustomTheme*) {
    using namespace records;
    using R = CustomTheme;
    return record<R>("CustomTheme", req("id", &R::id), req("name", &R::name), req("variables", &R::variables),
                     opt("author", &R::author), req("created_ts", &R::created_ts), req("updated_ts", &R::updated_ts));
}

struct CustomThemeStore {
    std::vector<CustomTheme> themes;  // in the order they were added
    std::optional<std::string> active_id;

    bool operator==(const CustomThemeStore&) const = default;
};

constexpr auto record_fields(const CustomThemeStore*) {
    using namespace records;
    using R = CustomThemeStore;
    return record<R>("CustomThemeStore", def("themes", &R::themes), opt("active_id", &R::active_id));
}

// Throws AppError Invalid for the first fault: a blank id or name, a variable name that is not
// "--" and letters, digits, '-' or '_', or a value a style sheet could break on.
void validate_theme_variables(const CustomTheme& theme);

// Every command loads, changes and saves the whole file under its lock; a file that does not read
// is set aside once ("custom-themes.json.invalid") with its themes, never saved over.
CustomThemeStore custom_theme_list();
CustomTheme custom_theme_save(const CustomTheme& theme);
void custom_theme_remove(const std::string& id);
// Throws AppError Other "That theme is no longer saved." for an id no stored theme has.
CustomThemeStore custom_theme_set_active(const std::optional<std::string>& id);
// ":root {", one "  name: value;" line a variable, "}", each line ending in a line feed.
std::string custom_theme_preview(const CustomTheme& theme);
std::string custom_theme_export_json();
// Checks the whole bundle first: one bad theme refuses it and nothing changes.
CustomThemeStore custom_theme_import_json(const std::string& json, bool merge);

}  // namespace qm::advanced
