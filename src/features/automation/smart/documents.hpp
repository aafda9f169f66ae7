#pragma once
// The two documents a repository's rules carry for the window: the flow composer's drawing
// (nodes and edges, checked for structure) and the rules text, whose rules are counted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/automation/smart/result_records.hpp"
#include "features/automation/smart/rules_records.hpp"

namespace qm::automation::smart {

// Node kinds in node order, then one trigger and one action at least, then edge ends that name
// no node. Changes nothing.
FlowValidation validate_flow_doc(const FlowDoc& doc);
// Stores the document (also one that fails the check) and answers its check.
FlowValidation flow_composer_set(const std::string& repo, const FlowDoc& doc);
std::optional<FlowDoc> flow_composer_get(const std::string& repo);
void flow_composer_clear(const std::string& repo);

// The number of rules a text holds: 0 for a blank text; a TOML text's `rules` array; else the
// "- " items of the "rules:" section; else every "- " item. Never fails.
std::uint64_t count_rules_yaml(std::string_view text);
RulesYamlReport rules_yaml_validate(const std::string& yaml);
RulesYamlReport rules_yaml_set(const std::string& repo, const std::string& yaml);
RulesYamlReport rules_yaml_get(const std::string& repo);

}  // namespace qm::automation::smart
