/*
 * Checks the commands and UI contributions of an add-on manifest and reports the first broken rule
 * as a code with a message, where nullopt means that the value passed. A command goes through its
 * ID, texts and capabilities and then its data sources, whose argument names are compared with
 * each other last. The UI check looks command references up in a set supplied by the caller, so
 * that set has to be filled beforehand. The order of the checks is part of the behaviour, because
 * it decides which of several errors is reported.
 */
#include "features/addons/contribution_validation.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"

namespace qm::addons {
namespace {

// Converts to a failed ValidationResult at the return statement, so in the checks below `return
// fail(...)` refuses and `return std::nullopt` accepts.
ManifestValidationError fail(std::string_view code, std::string message) {
    return {std::string(code), std::move(message)};
}

// Plain range tests, unlike the <cctype> functions, do not depend on the locale and accept any
// char value. Bytes from 0x80 up match none of the three, so non-ASCII text fails wherever they
// are used.
constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_lower(c) || is_digit(c) || (c >= 'A' && c <= 'Z'); }

// A source's `argument`: 1 to 128 bytes, a lowercase ASCII letter, then ASCII letters and digits.
bool is_source_argument(std::string_view argument) {
    // The empty test has to come first, because front() on an empty view is undefined. As an
    // example, "changedFiles2" passes, while "Files" fails on its first letter and "changed_files"
    // on the underscore.
    if (argument.empty() || argument.size() > 128 || !is_lower(argument.front())) return false;
    for (char c : argument)
        if (!is_ascii_alnum(c)) return false;
    return true;
}

// The state `key` and the HTTP `historyKey`: 1 to 64 bytes, a lowercase letter first, then
// lowercase letters, digits and "-" (a trailing "-" included).
bool is_source_key(std::string_view key) {
    // "run-history-2" passes, while "2-runs" fails on its first character and "runHistory" on its
    // capital letter.
    if (key.empty() || key.size() > 64 || !is_lower(key.front())) return false;
    for (char c : key)
        if (!is_lower(c) && !is_digit(c) && c != '-') return false;
    return true;
}

// The first of `needed` that `command` does not require.
std::optional<CapabilityId> first_missing(const CommandContribution& command,
                                          std::initializer_list<CapabilityId> needed) {
    // The answer follows the order of `needed`, not that of the command's own list. If
    // WorkspaceRead and GitRead are needed and neither is required, WorkspaceRead is the one
    // reported.
    const CapabilitySet required(command.required_capabilities);
    for (auto id : needed)
        if (!required.contains(id)) return id;
    return std::nullopt;
}

// `include` of a workspace or fleet source: the count, then each pattern by the pattern rule
// and against the ones before it.
ValidationResult validate_include(const CommandContribution& command, const std::vector<std::string>& include,
                                  std::string_view count_name, std::string_view code, std::string_view kind) {
    if (auto e = check_collection_limit(count_name, include.size(), 1, 32)) return e;
    // The views point into `include`, which outlives the set and is not changed while it is in
    // use.
    std::unordered_set<std::string_view> seen;
    for (const auto& pattern : include) {
        if (!validate_source_pattern(pattern) || !seen.insert(pattern).second)
            return fail(code, fmt::format("command {} declares an invalid or duplicate {} pattern", command.id, kind));
    }
    return std::nullopt;
}

// What the workspace, changed and fleet sources (`kind`) check first, in this order: the
// capabilities they need, the input flag, their argument. Codes "{kind}_source_without_capability",
// "{kind}_source_without_input" and "invalid_{kind}_argument"; only the fleet source reports its
// argument with the shared host-source message.
ValidationResult validate_repository_source(const CommandContribution& command, std::string_view kind,
                                            std::initializer_list<CapabilityId> needed, std::string_view argument) {
    if (auto missing = first_missing(command, needed))
        return fail(fmt::format("{}_source_without_capability", kind),
                    fmt::format("command {} declares a {} source without requiring {}", command.id, kind,
                                capability_text(*missing)));
    if (!command.accepts_input)
        return fail(fmt::format("{}_source_without_input", kind),
                    fmt::format("command {} declares a {} source but does not accept input", command.id, kind));
    const auto code = fmt::format("invalid_{}_argument", kind);
    // Both branches apply is_source_argument, so the kinds accept the same names and differ only
    // in the wording of the error.
    if (kind == "fleet") return validate_source_argument(command.id, argument, code);
    if (!is_source_argument(argument))
        return fail(code, fmt::format("command {} declares an invalid {} source argument", command.id, kind));
    return std::nullopt;
}

// True when some value is listed twice.
template <class T>
bool has_repeat(const std::vector<T>& values) {
    // Compares each value with those before it, which needs only equality and no hash. The callers
    // limit the lists to 5 and 3 entries first, so this takes at most 10 and 3 comparisons. Empty
    // and single-entry lists have no repeat.
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (values[i] == values[j]) return true;
    return false;
}

ValidationResult validate_task_source(const CommandContribution& command, const TaskSource& source) {
    if (first_missing(command, {CapabilityId::TaskRun}))
        return fail("task_source_without_capability",
                    fmt::format("command {} declares a task source without requiring task.run", command.id));
    if (auto e = validate_source_argument(command.id, source.argument, "invalid_task_argument")) return e;
    // TaskProfile has five values, so the limit lets a list name each of them once. Sizes are
    // checked before repeats: six profiles are reported as collection_limit even though one of
    // them must occur twice.
    if (auto e = check_collection_limit("taskSource.profiles", source.profiles.size(), 1, 5)) return e;
    if (auto e = check_collection_limit("taskSource.selections", source.selections.size(), 1, 3)) return e;
    if (has_repeat(source.profiles))
        return fail("duplicate_task_profile", fmt::format("command {} declares a duplicate task profile", command.id));
    if (has_repeat(source.selections))
        return fail("duplicate_task_selection",
                    fmt::format("command {} declares a duplicate task selection", command.id));
    return std::nullopt;
}

ValidationResult validate_state_source(const CommandContribution& command, const StateSource& source) {
    // The input flag is not tested here, nor in the task, HTTP and database checks.
    // validate_host_sources tests it once for all four after their own checks.
    if (first_missing(command, {CapabilityId::EvidenceWrite}))
        return fail("state_source_without_capability",
                    fmt::format("command {} declares a state source without requiring evidence.write", command.id));
    if (auto e = validate_source_argument(command.id, source.argument, "invalid_state_argument")) return e;
    if (!is_source_key(source.key))
        return fail("invalid_state_key", fmt::format("command {} declares an invalid state key", command.id));
    return std::nullopt;
}

ValidationResult validate_http_source(const CommandContribution& command, const HttpSource& source) {
    // With several capabilities missing, the first in this list is named. A command that requires
    // only WorkspaceRead is told about NetworkDomain, and about SecretUse only after that has been
    // added.
    if (auto missing = first_missing(command, {CapabilityId::WorkspaceRead, CapabilityId::NetworkDomain,
                                               CapabilityId::SecretUse, CapabilityId::EvidenceWrite}))
        return fail("http_source_without_capability",
                    fmt::format("command {} declares an HTTP source without requiring {}", command.id,
                                capability_text(*missing)));
    if (auto e = validate_source_argument(command.id, source.argument, "invalid_http_argument")) return e;
    if (!is_source_key(source.history_key))
        return fail("invalid_http_history_key",
                    fmt::format("command {} declares an invalid HTTP history key", command.id));
    return std::nullopt;
}

ValidationResult validate_database_source(const CommandContribution& command, const DatabaseSource& source) {
    // The capabilities are settled before the argument, as in the other sources, so a command
    // wrong in both gets the capability error.
    if (auto missing = first_missing(command, {CapabilityId::DatabaseConnect, CapabilityId::SecretUse}))
        return fail("database_source_without_capability",
                    fmt::format("command {} declares a database source without requiring {}", command.id,
                                capability_text(*missing)));
    return validate_source_argument(command.id, source.argument, "invalid_database_argument");
}

}  // namespace

std::string_view capability_text(CapabilityId id) {
    // The keyword table keeps values and texts in parallel: the text at index i belongs to the
    // value at index i. The messages thus use the spelling the records use.
    const auto& def = records::keyword_def<CapabilityId>;
    for (std::size_t i = 0; i < def.values.size(); ++i)
        if (def.values[i] == id) return def.texts[i];
    // Reached only for a value that the table does not list, so that an error message can still be
    // built.
    return "unknown capability";
}

ValidationResult validate_display_text(std::string_view name, std::string_view text, std::size_t max) {
    // Counts code points, not bytes: with a maximum of 80, a title of 80 two-byte letters passes
    // although it takes 160 bytes. Empty text fails before the loop starts.
    std::size_t count = 0;
    bool valid = !text.empty();
    // Stops at the first character that is refused or exceeds the maximum. Control characters are
    // refused, both those below 0x20, such as tab and line feed, and those from 0x7F through 0x9F.
    for (std::size_t i = 0; valid && i < text.size();) {
        const auto cp = utf8::decode_at(text, i);
        // Records are read as UTF-8, so a broken sequence can only come from a caller's own
        // text; it is no display character either.
        valid = cp && cp->value >= 0x20 && !(cp->value >= 0x7F && cp->value <= 0x9F) && ++count <= max;
        // Moves on by the length of the decoded sequence. After a failed decode there is no
        // length, but `valid` is already false and ends the loop.
        if (cp) i += cp->length;
    }
    if (valid) return std::nullopt;
    return fail("invalid_text", fmt::format("{} must contain 1 through {} display characters", name, max));
}

bool is_lowercase_label(std::string_view text) {
    // The rule for one segment of a dotted identifier and for UI field IDs. "a-1" and "a--b" pass;
    // "a-", "1a" and empty text do not. No length is checked, so callers set their own bound.
    if (text.empty() || !is_lower(text.front()) || text.back() == '-') return false;
    for (char c : text)
        if (!is_lower(c) && !is_digit(c) && c != '-') return false;
    return true;
}

ValidationResult validate_dotted_identifier(std::string_view name, std::string_view text) {
    bool ascii = true;
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and
    // pass as less than 0x80.
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // The shortest text that can pass both this test and the next has three characters, as in
    // "a.b".
    if (text.size() < 3 || text.size() > 128 || !ascii)
        return fail("invalid_identifier", fmt::format("{} is not a bounded identifier", name));
    bool dotted = text.find('.') != std::string_view::npos;
    // Checks the text segment by segment. For "my.tool", start 0 finds the dot at 2 and checks
    // "my"; start 3 finds no dot, checks "tool" and ends. A leading, trailing or doubled dot gives
    // an empty segment, which is_lowercase_label refuses. Text without a dot never enters the
    // loop.
    for (std::size_t start = 0; dotted;) {
        const auto dot = text.find('.', start);
        // When no dot follows, npos serves as the length and substr takes the rest of the text.
        dotted = is_lowercase_label(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (!dotted) return fail("invalid_identifier", fmt::format("{} must be a lowercase dotted identifier", name));
    return std::nullopt;
}

ValidationResult check_collection_limit(std::string_view name, std::size_t count, std::size_t min, std::size_t max) {
    // Both bounds are inclusive: 1 through 32 accepts 1 and 32 and refuses 0 and 33. A minimum of
    // 0 makes an empty collection valid.
    if (count >= min && count <= max) return std::nullopt;
    return fail("collection_limit", fmt::format("{} must contain {} through {} items", name, min, max));
}

ValidationResult validate_contribution_id(std::string_view id, std::string_view prefix) {
    if (auto e = validate_dotted_identifier("contribution.id", id)) return e;
    // An ID that consists of the prefix alone does not get this far, since its trailing dot leaves
    // an empty last segment, refused above.
    if (!id.starts_with(prefix))
        return fail("invalid_contribution_id", fmt::format("contribution {} must be namespaced to the add-on", id));
    return std::nullopt;
}

ValidationResult validate_required_capabilities(std::string_view contribution_id,
                                                std::span<const CapabilityId> required,
                                                const CapabilitySet& declared) {
    // Repeats are looked for in a pass of their own, so a duplicate anywhere in the list is
    // reported before an undeclared capability, even one that stands earlier.
    CapabilitySet seen;
    for (auto id : required) {
        if (seen.contains(id))
            return fail("duplicate_value", "requiredCapabilities contains duplicate values");
        seen.insert(id);
    }
    for (auto id : required) {
        if (!declared.contains(id))
            return fail("undeclared_capability", fmt::format("contribution {} requires undeclared capability {}",
                                                             contribution_id, capability_text(id)));
    }
    return std::nullopt;
}

ValidationResult validate_source_argument(std::string_view command_id, std::string_view argument,
                                          std::string_view code) {
    // The message is the same for each source that uses this check; the code passed by the caller
    // tells them apart.
    if (is_source_argument(argument)) return std::nullopt;
    return fail(code, fmt::format("command {} declares an invalid host source argument", command_id));
}

bool validate_source_pattern(std::string_view pattern) {
    // A leading "/" is refused, so a pattern cannot be written as an absolute path. The length is
    // limited to 240 bytes.
    if (pattern.empty() || pattern.size() > 240 || pattern.front() == '/') return false;
    if (pattern.find("..") != std::string_view::npos || pattern.find("//") != std::string_view::npos) return false;
    // Letters, digits and "*._/-" only: this also keeps out "\", ":" and blanks.
    for (char c : pattern)
        if (!is_ascii_alnum(c) && c != '*' && c != '.' && c != '_' && c != '/' && c != '-') return false;
    return true;
}

ValidationResult validate_workspace_source(const CommandContribution& command) {
    // A command without this source passes, so callers need not test for it. The changed and fleet
    // checks do the same.
    if (!command.workspace_source) return std::nullopt;
    const auto& source = *command.workspace_source;
    if (auto e = validate_repository_source(command, "workspace", {CapabilityId::WorkspaceRead}, source.argument))
        return e;
    return validate_include(command, source.include, "workspaceSource.include", "invalid_workspace_pattern",
                            "workspace");
}

ValidationResult validate_changed_source(const CommandContribution& command) {
    if (!command.changed_source) return std::nullopt;
    const auto& source = *command.changed_source;
    if (auto e = validate_repository_source(command, "changed", {CapabilityId::GitRead}, source.argument)) return e;
    // This pair has an error code of its own. validate_host_sources would also find the clash, but
    // it runs later in validate_command_contribution and reports the general
    // host_source_argument_conflict.
    if (command.workspace_source && command.workspace_source->argument == source.argument)
        return fail("changed_source_argument_conflict",
                    fmt::format("command {} points its workspace and changed sources at the same argument",
                                command.id));
    return std::nullopt;
}

ValidationResult validate_fleet_source(const CommandContribution& command) {
    if (!command.fleet_source) return std::nullopt;
    const auto& source = *command.fleet_source;
    if (auto e = validate_repository_source(command, "fleet", {CapabilityId::WorkspaceRead, CapabilityId::GitRead},
                                            source.argument))
        return e;
    return validate_include(command, source.include, "fleetSource.include", "invalid_fleet_pattern", "fleet");
}

ValidationResult validate_host_sources(const CommandContribution& command) {
    // Every source's argument in the order workspace, changed, fleet, task, state, HTTP, database.
    std::vector<std::string_view> arguments;
    // These three arguments are collected without being checked here.
    // validate_command_contribution runs the checks of their sources before it calls this method,
    // and another caller would have to do likewise.
    if (command.workspace_source) arguments.push_back(command.workspace_source->argument);
    if (command.changed_source) arguments.push_back(command.changed_source->argument);
    if (command.fleet_source) arguments.push_back(command.fleet_source->argument);
    // A host source's own checks; once it passes, its argument joins the others.
    auto check = [&](const auto& source, auto validate_source) -> ValidationResult {
        // The generic parameters let one lambda serve four different source types, each with an
        // `argument` member. An absent source adds nothing to the list.
        if (!source) return std::nullopt;
        if (auto e = validate_source(command, *source)) return e;
        arguments.push_back(source->argument);
        return std::nullopt;
    };
    if (auto e = check(command.task_source, validate_task_source)) return e;
    if (auto e = check(command.state_source, validate_state_source)) return e;
    if (auto e = check(command.http_source, validate_http_source)) return e;
    if (auto e = check(command.database_source, validate_database_source)) return e;
    // Tested after the four sources, so a faulty task source is reported ahead of the missing
    // input flag. The workspace, changed and fleet sources are left out because
    // validate_repository_source tests the flag for them.
    const bool has_host_source =
        command.task_source || command.state_source || command.http_source || command.database_source;
    if (has_host_source && !command.accepts_input)
        return fail("host_source_without_input",
                    fmt::format("command {} declares a host source but does not accept input", command.id));
    std::unordered_set<std::string_view> seen;
    for (auto argument : arguments) {
        // Two sources filling the same input argument would collide, so names must differ across
        // all seven. If workspace and task both use "files", the second occurrence fails and
        // "files" is named in the message.
        if (!seen.insert(argument).second)
            return fail("host_source_argument_conflict",
                        fmt::format("command {} points more than one host source at argument {}", command.id,
                                    argument));
    }
    return std::nullopt;
}

ValidationResult validate_command_contribution(const CommandContribution& command, std::string_view prefix,
                                               const CapabilitySet& declared,
                                               std::unordered_set<std::string>& seen_ids) {
    // The ID comes first because the later messages quote it, and by then it is known to be well
    // formed.
    if (auto e = validate_contribution_id(command.id, prefix)) return e;
    // The insert both tests and records the ID. It stays recorded even if a later check refuses
    // the command, which does no harm as long as the caller stops at the first error.
    if (!seen_ids.insert(command.id).second)
        return fail("duplicate_contribution_id", fmt::format("contribution ID {} is duplicated", command.id));
    if (auto e = validate_display_text("command.title", command.title, 80)) return e;
    if (auto e = validate_display_text("command.description", command.description, 500)) return e;
    if (auto e = validate_required_capabilities(command.id, command.required_capabilities, declared)) return e;
    if (auto e = validate_workspace_source(command)) return e;
    if (auto e = validate_changed_source(command)) return e;
    if (auto e = validate_fleet_source(command)) return e;
    return validate_host_sources(command);
}

ValidationResult validate_ui_contribution(const UiContribution& contribution, std::string_view prefix,
                                          const CapabilitySet& declared,
                                          const std::unordered_set<std::string>& command_ids,
                                          std::unordered_set<std::string>& seen_ids) {
    if (auto e = validate_contribution_id(contribution.id, prefix)) return e;
    // If the caller passes the set already used for the commands, a UI contribution cannot reuse a
    // command's ID either.
    if (!seen_ids.insert(contribution.id).second)
        return fail("duplicate_contribution_id", fmt::format("contribution ID {} is duplicated", contribution.id));
    if (auto e = validate_display_text("uiContribution.title", contribution.title, 80)) return e;
    if (auto e = validate_required_capabilities(contribution.id, contribution.required_capabilities, declared))
        return e;
    // The command reference is optional. When present it must match an entry of `command_ids`
    // exactly, and an empty string counts as present.
    if (contribution.command_id && !command_ids.contains(*contribution.command_id))
        return fail("unknown_command", fmt::format("UI contribution {} references undeclared command {}",
                                                   contribution.id, *contribution.command_id));
    return validate_ui_contributions(contribution.fields);
}

ValidationResult validate_ui_contributions(std::span<const UiField> fields) {
    if (auto e = check_collection_limit("uiContribution.fields", fields.size(), 0, 64)) return e;
    std::unordered_set<std::string_view> field_ids;
    for (const auto& field : fields) {
        // The length is tested here because is_lowercase_label sets no bound.
        if (field.id.size() > 128 || !is_lowercase_label(field.id))
            return fail("invalid_ui_field_id", fmt::format("UI field {} has an invalid identifier", field.id));
        if (!field_ids.insert(field.id).second)
            return fail("duplicate_ui_field", fmt::format("UI field {} is duplicated", field.id));
        if (auto e = validate_display_text("uiField.label", field.label, 80)) return e;
        if (auto e = check_collection_limit("uiField.options", field.options.size(), 0, 128)) return e;
        const bool select = field.kind == UiFieldKind::select;
        // Kind and options have to agree in both directions: a select field needs at least one
        // option, and a field of another kind must have none.
        if (select && field.options.empty())
            return fail("missing_select_options", fmt::format("select field {} has no options", field.id));
        if (!select && !field.options.empty())
            return fail("unexpected_select_options", fmt::format("non-select field {} has options", field.id));
        // A new set for each field, so two fields may offer the same value. Only the values must
        // differ within a field; labels may repeat.
        std::unordered_set<std::string_view> values;
        for (const auto& option : field.options) {
            if (auto e = validate_display_text("uiSelectOption.value", option.value, 128)) return e;
            if (auto e = validate_display_text("uiSelectOption.label", option.label, 80)) return e;
            if (!values.insert(option.value).second)
                return fail("duplicate_select_option",
                            fmt::format("select field {} has duplicate option {}", field.id, option.value));
        }
    }
    return std::nullopt;
}

ValidationResult validate_command_contributions(std::string_view addon_id,
                                                std::span<const CapabilityId> declared_capabilities,
                                                std::span<const CommandContribution> commands) {
    // The trailing dot keeps similar names apart: for the add-on "my.tool", the command
    // "my.tool.run" matches but "my.toolbox.run" does not.
    const std::string prefix = std::string(addon_id) + ".";
    const CapabilitySet declared(declared_capabilities);
    // One set for the whole list, so an ID used by the first command is still found when the last
    // one repeats it. An empty list of commands passes.
    std::unordered_set<std::string> seen_ids;
    for (const auto& command : commands)
        if (auto e = validate_command_contribution(command, prefix, declared, seen_ids)) return e;
    return std::nullopt;
}

}  // namespace qm::addons
