#pragma once
// The built-in Git learning texts: the cheat sheet, the keyboard shortcuts the window binds, the
// Git command explainers and the voice intents. Built fresh on every call, in this order.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/advanced/inspection_records.hpp"

namespace qm::advanced {

struct CheatSheetEntry {
    std::string label;
    std::string command;
    std::string explainer;
};

constexpr auto record_fields(const CheatSheetEntry*) {
    using namespace records;
    using R = CheatSheetEntry;
    return record<R>("CheatSheetEntry", req("label", &R::label), req("command", &R::command),
                     req("explainer", &R::explainer));
}

struct CheatSheetSection {
    std::string title;
    std::vector<CheatSheetEntry> entries;
};

constexpr auto record_fields(const CheatSheetSection*) {
    using namespace records;
    using R = CheatSheetSection;
    return record<R>("CheatSheetSection", req("title", &R::title), req("entries", &R::entries));
}

struct CheatSheet {
    std::vector<CheatSheetSection> sections;
};

constexpr auto record_fields(const CheatSheet*) {
    using namespace records;
    return record<CheatSheet>("CheatSheet", req("sections", &CheatSheet::sections));
}

struct ShortcutBinding {
    std::string keys;  // "Mod" is the platform's main modifier
    std::string label;
    std::string category;
    std::string context;
    bool advanced = false;
};

constexpr auto record_fields(const ShortcutBinding*) {
    using namespace records;
    using R = ShortcutBinding;
    return record<R>("ShortcutBinding", req("keys", &R::keys), req("label", &R::label), req("category", &R::category),
                     req("context", &R::context), req("advanced", &R::advanced));
}

struct GitCommandExplainer {
    std::string key;
    std::string label;
    std::string command;
    std::string explanation;
    bool destructive = false;
};

struct InlineExplainer {
    std::string key;
    std::string topic;
    std::string plain_english;
    std::optional<std::string> cli_equivalent;
    bool destructive = false;
};

constexpr auto record_fields(const InlineExplainer*) {
    using namespace records;
    using R = InlineExplainer;
    return record<R>("InlineExplainer", req("key", &R::key), req("topic", &R::topic),
                     req("plain_english", &R::plain_english), opt("cli_equivalent", &R::cli_equivalent),
                     req("destructive", &R::destructive));
}

std::vector<CheatSheetSection> cheatsheet_sections();
std::vector<ShortcutBinding> shortcut_bindings();
std::vector<GitCommandExplainer> git_command_explainers();
std::vector<VoiceCommand> voice_intents();

// The explainer of `key` (trimmed, then compared exactly): the command explainers first, then the
// Git concepts; none for a blank or unknown key.
std::optional<InlineExplainer> inline_explainer_get(const std::string& key);

}  // namespace qm::advanced
