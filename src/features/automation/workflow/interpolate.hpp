#pragma once
// Placeholders in workflow texts ("${" a variable name with an optional ".path" "}") and the
// conditions of `if`. Pure functions: no state, no files, never a failure.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::automation {

using WorkflowVars = std::map<std::string, nlohmann::json>;

// What one placeholder's content (the text between "${" and "}") becomes.
using PlaceholderFn = std::function<std::string(std::string_view content)>;

// The text with every placeholder replaced by `render` of its content. A "$" that starts no
// placeholder (no "{" after it, nothing after the "{", no "}" later) is copied as it stands.
std::string replace_placeholders(std::string_view text, const PlaceholderFn& render);

// A placeholder's content resolved against the variables: the name before the first ".", then
// each segment (a member key of an object; an index or "length" of an array), rendered as text
// (a string as it is, null or nothing as "", anything else as compact JSON).
std::string render_placeholder(std::string_view content, const WorkflowVars& vars);

std::string interpolate_vars(std::string_view text, const WorkflowVars& vars);

// A copy with every string, at any depth, interpolated; keys stay as written.
nlohmann::json interpolate_value(const nlohmann::json& value, const WorkflowVars& vars);

// A copy of the value with every string passed through `render` placeholder by placeholder.
nlohmann::json replace_placeholders_in(const nlohmann::json& value, const PlaceholderFn& render);

// The whole text as a decimal floating-point number: an optional sign, then digits with an
// optional point (digits on at least one side) and an optional exponent, or inf, infinity or nan
// in any letter case. Nothing for any other text (no blanks, separators or hexadecimal forms).
std::optional<double> decimal_number(std::string_view text);

// A condition text (already interpolated): "==", "!=", ">=", "<=", ">", "<" (the first of these
// found, in that order) compare numbers as numbers and other texts byte for byte (texts are not
// ordered); without an operator the text is false only when empty, "0" or "false" in any case.
bool compare_values(std::string_view condition);

// A shell line whose placeholders stand as "${QVX_V1}", "${QVX_V2}"... and the values of those
// variables, for the child's environment: a value never becomes shell text, so quotes, "$(...)"
// or backticks in it are never run. The same content gets the same variable.
struct ShellLine {
    std::string line;
    std::vector<std::pair<std::string, std::string>> env;
};
ShellLine shell_line_with_env(std::string_view text, const PlaceholderFn& render);

}  // namespace qm::automation
