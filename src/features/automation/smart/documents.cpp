/*
 * Checks and keeps two documents in a repository's smart-rules store: a flow of nodes and edges,
 * and a rules text. Writes go through change_repo_smart_rules with a function that touches one
 * field, and reads load the store anew. Checking only reports and does not block: both setters
 * save what they are given and return the findings beside it.
 */
#include "features/automation/smart/documents.hpp"

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/toml_reader.hpp"
#include "features/automation/rules_text_records.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"

namespace qm::automation::smart {

// Collects every problem instead of stopping at the first, so an empty document yields two errors
// and an edge with two unknown ends adds two more.
FlowValidation validate_flow_doc(const FlowDoc& doc) {
    FlowValidation v;
    for (const FlowNode& node : doc.nodes) {
        if (node.kind == "trigger") ++v.trigger_count;
        else if (node.kind == "action") ++v.action_count;
        else if (node.kind == "condition") ++v.condition_count;
        else v.errors.push_back(fmt::format("unknown node kind: {}", node.kind));
    }
    if (v.trigger_count == 0) v.errors.push_back("flow must have at least one trigger node");
    if (v.action_count == 0) v.errors.push_back("flow must have at least one action node");
    auto known = [&](const std::string& id) {
        for (const FlowNode& node : doc.nodes)
            if (node.id == id) return true;
        return false;
    };
    for (const FlowEdge& edge : doc.edges) {
        if (!known(edge.from)) v.errors.push_back(fmt::format("edge from unknown node: {}", edge.from));
        if (!known(edge.to)) v.errors.push_back(fmt::format("edge to unknown node: {}", edge.to));
    }
    v.valid = v.errors.empty();
    return v;
}

// The document is stored even when the report says it is invalid, so callers must look at `valid`.
FlowValidation flow_composer_set(const std::string& repo, const FlowDoc& doc) {
    FlowValidation v = validate_flow_doc(doc);
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) { rules.flow_doc = doc; });
    return v;
}

std::optional<FlowDoc> flow_composer_get(const std::string& repo) { return read_repo_smart_rules(repo).flow_doc; }

void flow_composer_clear(const std::string& repo) {
    change_repo_smart_rules(repo, [](RepoPolicyStore& rules) { rules.flow_doc.reset(); });
}

// Tries the text as TOML first and, if that throws, estimates from the lines. A TOML parse that
// succeeds is final, even with 0 rules.
std::uint64_t count_rules_yaml(std::string_view text) {
    if (utf8::trim_white_space(text).empty()) return 0;
    try {
        return records::from_toml_text<automation::YamlRoot>(text).rules.size();
    } catch (...) {
    }
    auto key_text = [](std::string_view line) {
        std::size_t i = 0;
        while (i < line.size()) {
            const std::size_t w = utf8::white_space_at(line, i);
            if (w == 0) break;
            i += w;
        }
        return line.substr(i);
    };
    const auto lines = split_lines(text);
    std::uint64_t count = 0;
    bool in_rules = false;
    for (std::string_view line : lines) {
        const std::string_view key = key_text(line);
        if (key.starts_with("rules:")) {
            in_rules = true;
            continue;
        }
        if (!in_rules) continue;
        if (key.starts_with("- ")) ++count;
        // An unindented line ending in a colon closes the section. In "rules:", "  - a", "  - b",
        // "other:", "  - c" the count is 2.
        if (!line.empty() && utf8::white_space_at(line, 0) == 0 && key.ends_with(':')) in_rules = false;
    }
    if (count > 0) return count;
    // Reached when no item was found under "rules:"; any "- " line then counts, so a bare list
    // still gets a number.
    for (std::string_view line : lines)
        if (key_text(line).starts_with("- ")) ++count;
    return count;
}

RulesYamlReport rules_yaml_validate(const std::string& yaml) { return {yaml, std::nullopt, count_rules_yaml(yaml)}; }

RulesYamlReport rules_yaml_set(const std::string& repo, const std::string& yaml) {
    const std::uint64_t count = count_rules_yaml(yaml);
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) { rules.rules_yaml = yaml; });
    return {yaml, std::nullopt, count};
}

// The count is worked out again from the stored text, so it cannot drift from it.
RulesYamlReport rules_yaml_get(const std::string& repo) {
    const std::string stored = read_repo_smart_rules(repo).rules_yaml;
    return {stored, std::nullopt, count_rules_yaml(stored)};
}

}  // namespace qm::automation::smart
